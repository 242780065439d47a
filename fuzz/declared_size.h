// The picture size a bitmap's or JPEG's header declares, read before decoding, so that a
// target can pass over the few bytes that ask for a picture of millions of pixels: such
// an input decodes, converts and compares for a tenth of a second, and a run that has
// learnt to make them slows down a hundredfold. The large sizes themselves are covered
// by the readers' tests. Long thin pictures (a side over the kept 5000 pixels, the other
// a few) pass at a few times the count, so that the cropping of larger pictures runs at
// fuzzing speed too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace brisolan::fuzz {

inline constexpr int64_t kMaxDeclaredPixels = int64_t{1} << 16;
inline constexpr int64_t kMaxThinSide = 16;
inline constexpr int64_t kMaxThinPixels = int64_t{1} << 18;

// Whether a picture of w x h pixels is worth decoding here.
inline bool FastToDecode(int64_t w, int64_t h) {
    const int64_t pixels = w * h;
    return pixels <= kMaxDeclaredPixels ||
           (std::min(w, h) <= kMaxThinSide && pixels <= kMaxThinPixels);
}

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether the size in a bitmap's info header (either form) is fast to decode; true
// when there is none.
inline bool BmpFastToDecode(const uint8_t* data, size_t size) {
    if (size < 26) return true;
    if (Le32(data + 14) == 12)
        return FastToDecode(data[18] | data[19] << 8, data[20] | data[21] << 8);
    return FastToDecode(std::llabs(int64_t{int32_t(Le32(data + 18))}),
                        std::llabs(int64_t{int32_t(Le32(data + 22))}));
}

// Whether every size among a JPEG's frame headers (SOF0..SOF15 but DHT, JPG and DAC) is
// fast to decode; true when there is none.
inline bool JpegFastToDecode(const uint8_t* data, size_t size) {
    for (size_t i = 0; i + 8 < size; ++i) {
        if (data[i] != 0xFF) continue;
        const uint8_t m = data[i + 1];
        if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        const int64_t h = data[i + 5] << 8 | data[i + 6], w = data[i + 7] << 8 | data[i + 8];
        if (!FastToDecode(w, h)) return false;
    }
    return true;
}

}  // namespace brisolan::fuzz
