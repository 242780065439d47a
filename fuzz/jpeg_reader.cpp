// The JPEG reader on arbitrary bytes: libjpeg's errors must come back as a refusal
// (never end the process), within the size, memory and scan limits. A picture read is
// also decoded whole by libjpeg alone: when that decodes without a warning, the
// reader's picture is exactly its top-left part (also for pictures the reader cuts,
// whose coefficients it keeps in its own store).
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "declared_size.h"
#include "files/image_files.h"
#include "pixels/surface.h"

namespace {

struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
}
extern "C" void OnOutput(j_common_ptr) {}

// libjpeg's own decoding of the whole picture as B, G, R, X rows (luminance and colour
// pictures only). False on an error or any warning.
[[gnu::noinline]] bool DecodeWhole(jpeg_decompress_struct& c, Errors& errors, const uint8_t* data,
                                   size_t size, std::vector<uint8_t>& out) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&c);
    c.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_RGB &&
        c.jpeg_color_space != JCS_GRAYSCALE)
        return false;
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    out.resize(size_t{c.output_width} * c.output_height * 4);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = &out[size_t{c.output_scanline} * c.output_width * 4];
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    return c.err->num_warnings == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!brisolan::fuzz::JpegFastToDecode(data, size)) return 0;
    brisolan::Surface surface;
    const brisolan::ImageResult r = brisolan::DecodeJPEG(surface, data, size);
    if (r != brisolan::ImageResult::Ok) return 0;
    if (surface.Width() < 1 || surface.Width() > brisolan::MaxPictureSide || surface.Height() < 1 ||
        surface.Height() > brisolan::MaxPictureSide)
        __builtin_trap();
    for (int32_t y = 0; y < surface.Height(); ++y)
        if ((surface.GetPixel(surface.Width() - 1, y) >> 24) != 0xFF) __builtin_trap();

    jpeg_decompress_struct c;
    Errors errors;
    c.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.output_message = OnOutput;
    std::vector<uint8_t> whole;
    const bool decoded = DecodeWhole(c, errors, data, size, whole);
    const auto width = static_cast<int32_t>(c.output_width);
    const auto height = static_cast<int32_t>(c.output_height);
    jpeg_destroy_decompress(&c);
    if (!decoded) return 0;
    if (surface.Width() != std::min(width, brisolan::MaxPictureSide) ||
        surface.Height() != std::min(height, brisolan::MaxPictureSide)) {
        std::fprintf(stderr, "jpeg_reader: %dx%d kept of %dx%d\n", surface.Width(),
                     surface.Height(), width, height);
        __builtin_trap();
    }
    for (int32_t y = 0; y < surface.Height(); ++y) {
        const uint8_t* p = &whole[size_t(y) * size_t(width) * 4];
        for (int32_t x = 0; x < surface.Width(); ++x, p += 4) {
            const uint32_t want = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            if (surface.GetPixel(x, y) != want) {
                std::fprintf(stderr, "jpeg_reader: pixel %d,%d of %dx%d differs\n", x, y, width,
                             height);
                __builtin_trap();
            }
        }
    }
    return 0;
}
