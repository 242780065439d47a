// The bitmap reader on arbitrary bytes: it must refuse or decode, never read outside
// the input, and size the surface only within the picture limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "declared_size.h"
#include "files/image_files.h"
#include "pixels/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!brisolan::fuzz::BmpFastToDecode(data, size)) return 0;
    brisolan::Surface surface;
    const brisolan::ImageResult r = brisolan::DecodeBMP(surface, data, size);
    if (r == brisolan::ImageResult::Ok) {
        if (surface.Width() < 1 || surface.Width() > brisolan::MaxPictureSide ||
            surface.Height() < 1 || surface.Height() > brisolan::MaxPictureSide)
            __builtin_trap();
        // Our own writer's bytes must read back to the same picture.
        std::vector<uint8_t> again;
        brisolan::EncodeBMP(surface, again);
        brisolan::Surface copy;
        if (brisolan::DecodeBMP(copy, again.data(), again.size()) != brisolan::ImageResult::Ok)
            __builtin_trap();
        for (int32_t y = 0; y < surface.Height(); ++y)
            for (int32_t x = 0; x < surface.Width(); ++x)
                if (copy.GetPixel(x, y) != surface.GetPixel(x, y)) __builtin_trap();
    } else if (surface.Width() != 4 || surface.Height() != 4) {
        __builtin_trap();  // a refused file leaves the surface alone
    }
    return 0;
}
