// The JPEG reader on arbitrary bytes: libjpeg's errors must come back as a refusal
// (never end the process), within the size, memory and scan limits.
#include <cstddef>
#include <cstdint>

#include "declared_size.h"
#include "image_files.h"
#include "surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (brisolan::fuzz::JpegDeclaredPixels(data, size) > brisolan::fuzz::kMaxDeclaredPixels)
        return 0;
    brisolan::Surface surface;
    const brisolan::ImageResult r = brisolan::DecodeJPEG(surface, data, size);
    if (r == brisolan::ImageResult::Ok &&
        (surface.Width() < 1 || surface.Width() > brisolan::MaxPictureSide ||
         surface.Height() < 1 || surface.Height() > brisolan::MaxPictureSide))
        __builtin_trap();
    if (r == brisolan::ImageResult::Ok)
        for (int32_t y = 0; y < surface.Height(); ++y)
            if ((surface.GetPixel(surface.Width() - 1, y) >> 24) != 0xFF) __builtin_trap();
    return 0;
}
