// JPEG reader and writer through libjpeg-turbo (see image_files.h).
//
// libjpeg reports errors by calling error_exit, whose default ends the process; ours
// jumps back (longjmp) to the function that called into the library. Those functions
// are plain C-style code: no C++ object with a destructor lives in the frames a jump
// crosses, and every buffer they use is owned by the caller. Data warnings are
// ignored except a premature end of the data, which makes a truncated file a refusal.
// Pixels go straight between the surface's rows and the library (BGRX, the surface's
// memory order), without an intermediate bitmap.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "image_files.h"
#include "byte_buffer.h"
#include "surface.h"

namespace brisolan {
namespace {

// A decoder's own memory beyond the surface: progressive pictures keep all their
// coefficients (about 150 MB for a 5000-pixel square with three full components).
constexpr long kMaxJpegMemory = 256L * 1024 * 1024;
// Progressive pictures seldom use more than a few dozen scans; each scan walks the
// whole picture, so a flood of tiny scans is refused rather than decoded.
constexpr int kMaxJpegScans = 100;
// The largest JPEG file read into memory.
constexpr int64_t kMaxJpegFileBytes = int64_t{256} * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    ImageResult result;  // what a jump reports
};

ErrorManager& ErrorsOf(j_common_ptr cinfo) {
    return *reinterpret_cast<ErrorManager*>(cinfo->err);
}

[[noreturn]] void Fail(j_common_ptr cinfo, ImageResult result) {
    ErrorsOf(cinfo).result = result;
    std::longjmp(ErrorsOf(cinfo).jump, 1);
}

extern "C" void OnJpegError(j_common_ptr cinfo) {
    const int code = cinfo->err->msg_code;
    ImageResult r = ErrorsOf(cinfo).result;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) r = ImageResult::TooLarge;
    Fail(cinfo, r);
}

extern "C" void OnJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) Fail(cinfo, ImageResult::Damaged);
    cinfo->err->num_warnings++;
}

extern "C" void OnJpegOutput(j_common_ptr) {}  // never print

extern "C" void OnJpegProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        Fail(cinfo, ImageResult::Damaged);
}

void InitErrors(ErrorManager& e, ImageResult onError) {
    jpeg_std_error(&e.pub);
    e.pub.error_exit = OnJpegError;
    e.pub.emit_message = OnJpegMessage;
    e.pub.output_message = OnJpegOutput;
    e.result = onError;
}

// ---------------------------------------------------------------------------------
// Decoding, in two steps so that the surface is sized between them, outside the
// library: the header (checked before anything is allocated), then the pixels.

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    bool created = false;
};

[[gnu::noinline]] ImageResult ReadHeader(Decoder& d, const uint8_t* data, size_t size) {
    InitErrors(d.errors, ImageResult::Damaged);
    d.cinfo.err = &d.errors.pub;
    if (setjmp(d.errors.jump)) return d.errors.result;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.mem->max_memory_to_use = kMaxJpegMemory;
    d.progress.progress_monitor = OnJpegProgress;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d.cinfo, TRUE);

    const J_COLOR_SPACE space = d.cinfo.jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) return ImageResult::Unsupported;
    const bool grey = space == JCS_GRAYSCALE && d.cinfo.num_components == 1;
    const bool colour = (space == JCS_YCbCr || space == JCS_RGB) && d.cinfo.num_components == 3;
    if (!grey && !colour) return ImageResult::Unsupported;
    if (d.cinfo.image_width < 1 || d.cinfo.image_height < 1) return ImageResult::Damaged;
    if (d.cinfo.image_width > static_cast<JDIMENSION>(MaxPictureSide) ||
        d.cinfo.image_height > static_cast<JDIMENSION>(MaxPictureSide))
        return ImageResult::TooLarge;

    d.cinfo.out_color_space = JCS_EXT_BGRX;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 1;
    jpeg_calc_output_dimensions(&d.cinfo);
    if (d.cinfo.output_width != d.cinfo.image_width ||
        d.cinfo.output_height != d.cinfo.image_height || d.cinfo.output_components != 4)
        return ImageResult::Damaged;
    return ImageResult::Ok;
}

[[gnu::noinline]] ImageResult ReadPixels(Decoder& d, JSAMPROW* rows) {
    if (setjmp(d.errors.jump)) return d.errors.result;
    jpeg_start_decompress(&d.cinfo);
    const JDIMENSION h = d.cinfo.output_height;
    while (d.cinfo.output_scanline < h) {
        const JDIMENSION at = d.cinfo.output_scanline;
        if (jpeg_read_scanlines(&d.cinfo, rows + at, h - at) == 0) return ImageResult::Damaged;
    }
    // The end-of-image marker is not waited for: every row is in.
    return ImageResult::Ok;
}

// ---------------------------------------------------------------------------------
// Encoding into a sink, 64 KB at a time.

struct Sink {
    bool (*write)(void* context, const uint8_t* data, size_t n);
    void* context;
};

struct Encoder {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    jpeg_destination_mgr dest;
    Sink sink;
    bool created = false;
    uint8_t buffer[65536];
};

Encoder& EncoderOf(j_compress_ptr cinfo) {
    return *static_cast<Encoder*>(cinfo->client_data);
}

extern "C" void OnDestInit(j_compress_ptr cinfo) {
    Encoder& e = EncoderOf(cinfo);
    e.dest.next_output_byte = e.buffer;
    e.dest.free_in_buffer = sizeof e.buffer;
}

extern "C" boolean OnDestFull(j_compress_ptr cinfo) {
    Encoder& e = EncoderOf(cinfo);
    if (!e.sink.write(e.sink.context, e.buffer, sizeof e.buffer))
        Fail(reinterpret_cast<j_common_ptr>(cinfo), ImageResult::WriteFailed);
    OnDestInit(cinfo);
    return TRUE;
}

extern "C" void OnDestTerm(j_compress_ptr cinfo) {
    Encoder& e = EncoderOf(cinfo);
    const size_t n = sizeof e.buffer - e.dest.free_in_buffer;
    if (n > 0 && !e.sink.write(e.sink.context, e.buffer, n))
        Fail(reinterpret_cast<j_common_ptr>(cinfo), ImageResult::WriteFailed);
}

[[gnu::noinline]] ImageResult Compress(Encoder& e, JSAMPROW* rows, int32_t w, int32_t h,
                                       int32_t quality) {
    InitErrors(e.errors, ImageResult::WriteFailed);
    e.cinfo.err = &e.errors.pub;
    if (setjmp(e.errors.jump)) return e.errors.result;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    e.cinfo.client_data = &e;
    e.dest.init_destination = OnDestInit;
    e.dest.empty_output_buffer = OnDestFull;
    e.dest.term_destination = OnDestTerm;
    e.cinfo.dest = &e.dest;
    e.cinfo.image_width = static_cast<JDIMENSION>(w);
    e.cinfo.image_height = static_cast<JDIMENSION>(h);
    e.cinfo.input_components = 4;
    e.cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        const JDIMENSION at = e.cinfo.next_scanline;
        jpeg_write_scanlines(&e.cinfo, rows + at, e.cinfo.image_height - at);
    }
    jpeg_finish_compress(&e.cinfo);
    return ImageResult::Ok;
}

ImageResult EncodeToSink(const Surface& surface, int32_t quality, Sink sink) {
    const int32_t w = surface.Width(), h = surface.Height();
    if (w < 1 || h < 1 || surface.Pixels() == nullptr) return ImageResult::WriteFailed;
    std::vector<JSAMPROW> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        rows[static_cast<size_t>(y)] =
            const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(surface.PixelRow(y)));
    auto e = std::make_unique<Encoder>();
    e->sink = sink;
    const ImageResult r =
        Compress(*e, rows.data(), w, h, std::clamp(quality, MinJpegQuality, MaxJpegQuality));
    if (e->created) jpeg_destroy_compress(&e->cinfo);
    return r;
}

bool WriteToVector(void* context, const uint8_t* data, size_t n) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), data, data + n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool WriteToFile(void* context, const uint8_t* data, size_t n) {
    return static_cast<AtomicFileWriter*>(context)->Write(data, n);
}

}  // namespace

ImageResult DecodeJPEG(Surface& surface, const uint8_t* data, size_t size) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) return ImageResult::UnknownFormat;
    auto d = std::make_unique<Decoder>();
    ImageResult r = ReadHeader(*d, data, size);
    if (r == ImageResult::Ok) {
        const auto w = static_cast<int32_t>(d->cinfo.output_width);
        const auto h = static_cast<int32_t>(d->cinfo.output_height);
        if (!surface.SetSize(w, h) || surface.Width() != w || surface.Height() != h) {
            r = ImageResult::OutOfMemory;
        } else {
            std::vector<JSAMPROW> rows(static_cast<size_t>(h));
            for (int32_t y = 0; y < h; ++y)
                rows[static_cast<size_t>(y)] = reinterpret_cast<JSAMPROW>(surface.PixelRow(y));
            r = ReadPixels(*d, rows.data());
            surface.OrPixels(0xFF000000u);
        }
    }
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    return r;
}

ImageResult LoadFromJPEG(Surface& surface, const FilePath& path) {
    std::vector<uint8_t> bytes;
    const ImageResult read = PictureReadResult(ReadWholeFile(path, bytes, kMaxJpegFileBytes));
    if (read != ImageResult::Ok) return read;
    return DecodeJPEG(surface, bytes.data(), bytes.size());
}

ImageResult EncodeJPEG(const Surface& surface, int32_t quality, std::vector<uint8_t>& out) {
    out.clear();
    const ImageResult r = EncodeToSink(surface, quality, Sink{WriteToVector, &out});
    if (r != ImageResult::Ok) out.clear();
    return r;
}

ImageResult SaveToJPEG(const Surface& surface, const FilePath& path, int32_t quality) {
    if (surface.Width() < 1 || surface.Height() < 1 || surface.Pixels() == nullptr)
        return ImageResult::WriteFailed;
    AtomicFileWriter out;
    if (!out.Open(path)) return ImageResult::WriteFailed;
    const ImageResult r = EncodeToSink(surface, quality, Sink{WriteToFile, &out});
    if (r != ImageResult::Ok) return r;
    return out.Commit() ? ImageResult::Ok : ImageResult::WriteFailed;
}

}  // namespace brisolan
