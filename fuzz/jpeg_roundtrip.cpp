// The JPEG writer through the reader: any picture the writer takes must come back as a
// picture of the same size, opaque, and a flat picture written at quality 50 or more as
// that colour within a few levels. Input: bytes 0-1 the width and height (1..48 each),
// byte 2 the quality (-20..235, clamped by the writer), then R, G, B bytes repeated over
// the pixels (none: black; one pixel's worth: a flat picture).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/image_files.h"
#include "pixels/surface.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "jpeg_roundtrip: %s\n", what);
        __builtin_trap();
    }
}

// Up to three of the writer's 16 x 16 blocks a side, the last one partly filled unless
// the side is a multiple of 16.
constexpr int32_t kMaxSide = 48;
// How far a flat picture's pixels may come back from its colour at quality 50 or more
// (DC quantisation and the colour conversion both round; below 50 the DC steps grow).
constexpr int kFlatTolerance = 8;
constexpr int32_t kFlatQuality = 50;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t w = 1 + data[0] % kMaxSide, h = 1 + data[1] % kMaxSide;
    const int32_t quality = int32_t(data[2]) - 20;
    const uint8_t* rgb = data + 3;
    const size_t n = size - 3;
    const bool flat = n <= 3;
    const bool checkColor = flat && quality >= kFlatQuality;

    static Surface picture, back;  // kept from input to input
    Check(picture.SetSize(w, h), "size");
    size_t i = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t c = 0;
            for (int k = 0; k < 3; ++k, ++i) c = c << 8 | (n ? rgb[i % n] : 0);
            if (flat) c = n == 3 ? uint32_t(rgb[0] << 16 | rgb[1] << 8 | rgb[2]) : 0;
            picture.SetPixel(x, y, 0xFF000000u | c);
        }
    }

    static std::vector<uint8_t> jpeg;  // the writer empties it
    Check(EncodeJPEG(picture, quality, jpeg) == ImageResult::Ok, "the writer refused");
    Check(DecodeJPEG(back, jpeg.data(), jpeg.size()) == ImageResult::Ok,
          "the reader refused the writer's file");
    Check(back.Width() == w && back.Height() == h, "size changed");
    const uint32_t color = picture.GetPixel(0, 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = back.GetPixel(x, y);
            Check((p >> 24) == 0xFF, "not opaque");
            if (!checkColor) continue;
            for (int shift = 0; shift < 24; shift += 8)
                Check(std::abs(int((p >> shift) & 0xFF) - int((color >> shift) & 0xFF)) <=
                          kFlatTolerance,
                      "a flat picture came back in another colour");
        }
    }
    return 0;
}
