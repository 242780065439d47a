// The picture size a bitmap's or JPEG's header declares, read before decoding, so that a
// target can pass over the few bytes that ask for a picture of millions of pixels: such
// an input decodes, converts and compares for a tenth of a second, and a run that has
// learnt to make them slows down a hundredfold. The large sizes themselves are covered
// by the readers' tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace brisolan::fuzz {

inline constexpr int64_t kMaxDeclaredPixels = int64_t{1} << 16;

inline uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Width × height from a bitmap's info header (either form); 0 when there is none.
inline int64_t BmpDeclaredPixels(const uint8_t* data, size_t size) {
    if (size < 26) return 0;
    if (Le32(data + 14) == 12)
        return int64_t{data[18] | data[19] << 8} * int64_t{data[20] | data[21] << 8};
    return std::llabs(int64_t{int32_t(Le32(data + 18))}) *
           std::llabs(int64_t{int32_t(Le32(data + 22))});
}

// The largest width × height among a JPEG's frame headers (SOF0..SOF15 but DHT, JPG and
// DAC); 0 when there is none.
inline int64_t JpegDeclaredPixels(const uint8_t* data, size_t size) {
    int64_t largest = 0;
    for (size_t i = 0; i + 8 < size; ++i) {
        if (data[i] != 0xFF) continue;
        const uint8_t m = data[i + 1];
        if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        const int64_t h = data[i + 5] << 8 | data[i + 6], w = data[i + 7] << 8 | data[i + 8];
        if (h * w > largest) largest = h * w;
    }
    return largest;
}

}  // namespace brisolan::fuzz
