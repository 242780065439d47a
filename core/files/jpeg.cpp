// JPEG reader and writer through libjpeg-turbo (see image_files.h).
//
// libjpeg reports errors by calling error_exit, whose default ends the process; ours
// jumps back (longjmp) to the function that called into the library. Those functions
// are plain C-style code: no C++ object with a destructor lives in the frames a jump
// crosses, and every buffer they use is owned by the caller. Data warnings are
// ignored except a premature end of the file: inside the header it is a refusal; while
// decoding it is only noted (the decoder reads ahead, and a file that lacks just its
// end-of-image marker reaches the end while every pixel it needs is in), and the file is
// refused when data it needs turns out to be missing (see InputComplete).
// Pixels go straight between the surface's rows and the library (BGRX, the surface's
// memory order), without an intermediate bitmap, except for pictures wider than the
// surface (decoded row by row into a buffer of the kept width plus a margin) and CMYK
// pictures (decoded into the rows as C, M, Y, K bytes and converted in place).
//
// Progressive and multi-scan pictures hold every coefficient until their last scan is
// in: libjpeg keeps 128 bytes per 8 x 8 block and component for the whole picture (its
// backing store for larger arrays is not built in, in any of our builds, so it can only
// refuse them). Of a picture that is cut, the coefficients go to a store of our own
// instead (CutCoefficients): whole blocks only for the part that is decoded and its
// neighbours, and 8 bytes a block for the rest. That suffices because the coded data's
// meaning never depends on a block's values, only on which of its coefficients are
// nonzero (successive approximation refines those, Huffman and arithmetic coding
// alike): blocks outside the kept part come back from the store with every nonzero
// coefficient as 1 and decode the rest of the stream exactly as the whole block would.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "base/byte_buffer.h"
#include "files/image_files.h"
#include "pixels/surface.h"

namespace brisolan {
namespace {

// A decoder's own memory beyond the surface and the file's bytes: progressive and
// multi-scan pictures keep their coefficients (about 150 MB for a 5000-pixel square with
// three full components; for a cut picture see CutCoefficients). Sequential pictures
// decoded in one scan need a few rows.
constexpr long kMaxJpegMemory = 256L * 1024 * 1024;
// Progressive pictures seldom use more than a few dozen scans; each scan walks the
// whole picture, so a flood of tiny scans is refused rather than decoded.
constexpr int kMaxJpegScans = 100;
// The largest JPEG file read into memory.
constexpr int64_t kMaxJpegFileBytes = int64_t{256} * 1024 * 1024;

// Columns decoded beyond the kept width of a wide picture, so that the chroma
// upsampling of the last kept columns sees the same neighbours as in a full decode.
constexpr JDIMENSION kCropMargin = 32;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    ImageResult result;  // what a jump reports
    bool endIsFatal;     // a premature end of the file fails at once (the header)
    bool sawEnd;         // the file ended before its end-of-image marker
    bool cut;            // only part of the picture is kept (see OnJpegMessage)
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
    ErrorManager& e = ErrorsOf(cinfo);
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        if (e.endIsFatal) Fail(cinfo, ImageResult::Damaged);
        e.sawEnd = true;
    }
    // After the end of the file, coded data that is still needed is missing: the rest
    // would be decoded from zeros.
    if (e.sawEnd && (code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC))
        Fail(cinfo, ImageResult::Damaged);
    // Coded data that runs out at the end-of-image marker of a picture larger than
    // what is kept (a size from a damaged header, perhaps up to 65500 on each side):
    // refused rather than decoded from zeros. Pictures kept whole decode as before.
    if (e.cut && code == JWRN_HIT_MARKER && cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI)
        Fail(cinfo, ImageResult::Damaged);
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
    e.endIsFatal = true;
    e.sawEnd = false;
    e.cut = false;
}

// ---------------------------------------------------------------------------------
// Decoding, in two steps so that the surface is sized between them, outside the
// library: the header (checked before anything is allocated), then the pixels.

// One component's coefficients of a cut picture, in place of libjpeg's virtual block
// array: the blocks of the decoded part and its neighbours whole (block smoothing reads
// two blocks around, the upsampling the next iMCU row: kept here are two iMCU columns
// more to the right and four iMCU rows more below), every block's nonzero coefficients
// as a bit mask, and a window of full-width rows handed to the library, stored back when
// the library asks for other rows. At most kMaxJpegMemory in all (for 24000 x 4000 at
// 4:2:0 about 85 MB, where libjpeg's arrays would take 288 MB). Plain C: the library
// may jump out of any of these calls.
struct CutCoefficients {
    JDIMENSION blocksPerRow;
    JDIMENSION rows;
    JDIMENSION maxAccess;    // rows the library asks for at once, at most
    JDIMENSION keptColumns;  // blocks kept whole: the first keptColumns of the first keptRows
    JDIMENSION keptRows;
    JBLOCK* kept;       // keptRows x keptColumns
    uint64_t* nonzero;  // rows x blocksPerRow (used outside the kept blocks)
    JBLOCK* window;     // maxAccess x blocksPerRow
    JBLOCKROW* windowRows;
    JDIMENSION windowStart;
    JDIMENSION windowCount;  // rows held in the window (0: none yet)
    bool dirty;              // the window was handed out writable
};

struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    bool created = false;
    bool cmyk = false;         // decoded as C, M, Y, K (CMYK and YCCK pictures)
    JDIMENSION keptWidth = 0;  // the top-left part that is kept
    JDIMENSION keptHeight = 0;
    JDIMENSION decodeWidth = 0;  // columns decoded: the kept ones plus a margin, or all
    // The coefficient store of a cut picture, one array per component.
    CutCoefficients cutArrays[MAX_COMPONENTS] = {};
    int cutArrayCount = 0;
    void (*libraryRealize)(j_common_ptr) = nullptr;
};

Decoder& DecoderOf(j_common_ptr cinfo) {
    return *static_cast<Decoder*>(cinfo->client_data);
}

void FreeCutCoefficients(Decoder& d) {
    for (int i = 0; i < d.cutArrayCount; ++i) {
        CutCoefficients& a = d.cutArrays[i];
        std::free(a.kept);
        std::free(a.nonzero);
        std::free(a.window);
        std::free(a.windowRows);
        a = CutCoefficients{};
    }
    d.cutArrayCount = 0;
}

uint64_t CutCoefficientBytes(const CutCoefficients& a) {
    return uint64_t{a.keptRows} * a.keptColumns * sizeof(JBLOCK) +
           uint64_t{a.rows} * a.blocksPerRow * sizeof(uint64_t) +
           uint64_t{a.maxAccess} * a.blocksPerRow * sizeof(JBLOCK) +
           uint64_t{a.maxAccess} * sizeof(JBLOCKROW);
}

extern "C" jvirt_barray_ptr OnRequestCoefficients(j_common_ptr cinfo, int, boolean,
                                                  JDIMENSION blocksPerRow, JDIMENSION rows,
                                                  JDIMENSION maxAccess) {
    Decoder& d = DecoderOf(cinfo);
    if (d.cutArrayCount >= MAX_COMPONENTS || blocksPerRow < 1 || rows < 1 || maxAccess < 1)
        Fail(cinfo, ImageResult::Damaged);
    CutCoefficients& a = d.cutArrays[d.cutArrayCount];
    a = CutCoefficients{};
    a.blocksPerRow = blocksPerRow;
    a.rows = rows;
    a.maxAccess = std::min(maxAccess, rows);  // a short picture is asked for fewer rows
    a.keptColumns = blocksPerRow;
    a.keptRows = rows;
    // The coefficient controller asks for one array per component, in their order,
    // padded to whole sampling factors.
    const jpeg_decompress_struct& c = d.cinfo;
    if (d.cutArrayCount < c.num_components) {
        const jpeg_component_info& comp = c.comp_info[d.cutArrayCount];
        const auto h = static_cast<JDIMENSION>(comp.h_samp_factor);
        const auto v = static_cast<JDIMENSION>(comp.v_samp_factor);
        const auto imcuWidth = static_cast<JDIMENSION>(DCTSIZE * c.max_h_samp_factor);
        const auto imcuHeight = static_cast<JDIMENSION>(DCTSIZE * c.max_v_samp_factor);
        if ((comp.width_in_blocks + h - 1) / h * h == blocksPerRow &&
            (comp.height_in_blocks + v - 1) / v * v == rows) {
            const JDIMENSION columns = ((d.decodeWidth + imcuWidth - 1) / imcuWidth + 2) * h;
            const JDIMENSION keptRows = ((d.keptHeight + imcuHeight - 1) / imcuHeight + 4) * v;
            a.keptColumns = std::min(blocksPerRow, columns);
            a.keptRows = std::min(rows, keptRows);
        }
    }
    ++d.cutArrayCount;
    return reinterpret_cast<jvirt_barray_ptr>(&a);
}

extern "C" void OnRealizeArrays(j_common_ptr cinfo) {
    Decoder& d = DecoderOf(cinfo);
    d.libraryRealize(cinfo);  // arrays of other kinds, if any
    uint64_t total = 0;
    for (int i = 0; i < d.cutArrayCount; ++i) total += CutCoefficientBytes(d.cutArrays[i]);
    if (total > static_cast<uint64_t>(kMaxJpegMemory)) Fail(cinfo, ImageResult::TooLarge);
    for (int i = 0; i < d.cutArrayCount; ++i) {
        CutCoefficients& a = d.cutArrays[i];
        // Zeroed, as the coefficient controller asks: an untouched block is all zeros.
        a.kept =
            static_cast<JBLOCK*>(std::calloc(size_t{a.keptRows} * a.keptColumns, sizeof(JBLOCK)));
        a.nonzero =
            static_cast<uint64_t*>(std::calloc(size_t{a.rows} * a.blocksPerRow, sizeof(uint64_t)));
        a.window = static_cast<JBLOCK*>(
            std::malloc(size_t{a.maxAccess} * a.blocksPerRow * sizeof(JBLOCK)));
        a.windowRows = static_cast<JBLOCKROW*>(std::malloc(a.maxAccess * sizeof(JBLOCKROW)));
        if (!a.kept || !a.nonzero || !a.window || !a.windowRows)
            Fail(cinfo, ImageResult::OutOfMemory);
        for (JDIMENSION r = 0; r < a.maxAccess; ++r)
            a.windowRows[r] = a.window + size_t{r} * a.blocksPerRow;
    }
}

// The window's rows to the store, and back.
void StoreWindow(CutCoefficients& a) {
    for (JDIMENSION i = 0; i < a.windowCount; ++i) {
        const JDIMENSION row = a.windowStart + i;
        const JBLOCK* from = a.windowRows[i];
        JDIMENSION x = 0;
        if (row < a.keptRows) {
            std::memcpy(a.kept[size_t{row} * a.keptColumns], from, a.keptColumns * sizeof(JBLOCK));
            x = a.keptColumns;
        }
        uint64_t* masks = a.nonzero + size_t{row} * a.blocksPerRow;
        for (; x < a.blocksPerRow; ++x) {
            uint64_t m = 0;
            for (int k = 0; k < DCTSIZE2; ++k) m |= uint64_t{from[x][k] != 0} << k;
            masks[x] = m;
        }
    }
}

void LoadWindow(CutCoefficients& a) {
    for (JDIMENSION i = 0; i < a.windowCount; ++i) {
        const JDIMENSION row = a.windowStart + i;
        JBLOCK* to = a.windowRows[i];
        JDIMENSION x = 0;
        if (row < a.keptRows) {
            std::memcpy(to, a.kept[size_t{row} * a.keptColumns], a.keptColumns * sizeof(JBLOCK));
            x = a.keptColumns;
        }
        const uint64_t* masks = a.nonzero + size_t{row} * a.blocksPerRow;
        for (; x < a.blocksPerRow; ++x) {
            const uint64_t m = masks[x];
            if (m == 0) {
                std::memset(to[x], 0, sizeof(JBLOCK));
                continue;
            }
            for (int k = 0; k < DCTSIZE2; ++k) to[x][k] = static_cast<JCOEF>((m >> k) & 1);
        }
    }
}

extern "C" JBLOCKARRAY OnAccessCoefficients(j_common_ptr cinfo, jvirt_barray_ptr array,
                                            JDIMENSION start, JDIMENSION count, boolean writable) {
    CutCoefficients& a = *reinterpret_cast<CutCoefficients*>(array);
    if (a.window == nullptr || count > a.maxAccess || start > a.rows || count > a.rows - start)
        Fail(cinfo, ImageResult::Damaged);
    if (a.windowCount == 0 || start < a.windowStart ||
        start + count > a.windowStart + a.windowCount) {
        if (a.dirty) StoreWindow(a);
        a.dirty = false;
        a.windowStart = start;
        a.windowCount = std::min(a.maxAccess, a.rows - start);
        LoadWindow(a);
    }
    if (writable) a.dirty = true;
    return a.windowRows + (start - a.windowStart);
}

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
    const bool gray = space == JCS_GRAYSCALE && d.cinfo.num_components == 1;
    const bool color = (space == JCS_YCbCr || space == JCS_RGB) && d.cinfo.num_components == 3;
    d.cmyk = (space == JCS_CMYK || space == JCS_YCCK) && d.cinfo.num_components == 4;
    if (!gray && !color && !d.cmyk) return ImageResult::Unsupported;
    // libjpeg refuses sides beyond its own limit (65500) while reading the header.
    if (d.cinfo.image_width < 1 || d.cinfo.image_height < 1) return ImageResult::Damaged;
    const auto side = static_cast<JDIMENSION>(MaxPictureSide);
    d.keptWidth = std::min(d.cinfo.image_width, side);
    d.keptHeight = std::min(d.cinfo.image_height, side);
    d.decodeWidth = std::min(d.cinfo.image_width, d.keptWidth + kCropMargin);
    d.errors.cut = d.keptWidth < d.cinfo.image_width || d.keptHeight < d.cinfo.image_height;
    if (d.errors.cut) {  // the coefficients of a cut picture go to our store
        d.cinfo.client_data = &d;
        d.libraryRealize = d.cinfo.mem->realize_virt_arrays;
        d.cinfo.mem->request_virt_barray = OnRequestCoefficients;
        d.cinfo.mem->realize_virt_arrays = OnRealizeArrays;
        d.cinfo.mem->access_virt_barray = OnAccessCoefficients;
    }

    d.cinfo.out_color_space = d.cmyk ? JCS_CMYK : JCS_EXT_BGRX;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = 1;
    jpeg_calc_output_dimensions(&d.cinfo);
    if (d.cinfo.output_width != d.cinfo.image_width ||
        d.cinfo.output_height != d.cinfo.image_height || d.cinfo.output_components != 4)
        return ImageResult::Damaged;
    return ImageResult::Ok;
}

// After the file ended early: whether everything the picture needs was read anyway.
// A Huffman-coded scan that ran out of coded data failed already (OnJpegMessage); a
// file cut between scans lacks a scan: a progressive picture must have every
// coefficient refined to its last bit (coef_bits 0; -1 is never coded), a sequential one
// every component in a scan (its first scan fixed its quantisation table). Arithmetic
// coding supplies zeros past the end of the data, which its coder leaves out when they
// end a scan: a cut inside the last scan reads as djpeg reads it.
bool InputComplete(const jpeg_decompress_struct& cinfo) {
    if (cinfo.progressive_mode) {
        if (cinfo.coef_bits == nullptr) return false;
        for (int c = 0; c < cinfo.num_components; ++c)
            for (int k = 0; k < DCTSIZE2; ++k)
                if (cinfo.coef_bits[c][k] != 0) return false;
        return true;
    }
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.comp_info[c].quant_table == nullptr) return false;
    return true;
}

// Decodes the kept rows into rows[0..keptHeight). A picture wider than the kept width
// goes through spare (decodeWidth pixels), one row at a time.
[[gnu::noinline]] ImageResult ReadPixels(Decoder& d, JSAMPROW* rows, JSAMPROW spare) {
    if (setjmp(d.errors.jump)) return d.errors.result;
    d.errors.endIsFatal = false;
    jpeg_start_decompress(&d.cinfo);
    if (d.decodeWidth < d.cinfo.output_width) {
        JDIMENSION x = 0, width = d.decodeWidth;
        jpeg_crop_scanline(&d.cinfo, &x, &width);
    }
    const bool buffered = d.cinfo.output_width != d.keptWidth;
    if (buffered && (spare == nullptr || d.cinfo.output_width > d.decodeWidth))
        return ImageResult::Damaged;
    const JDIMENSION h = d.keptHeight;
    while (d.cinfo.output_scanline < h) {
        const JDIMENSION at = d.cinfo.output_scanline;
        if (buffered) {
            if (jpeg_read_scanlines(&d.cinfo, &spare, 1) != 1) return ImageResult::Damaged;
            std::memcpy(rows[at], spare, size_t{d.keptWidth} * 4);
        } else if (jpeg_read_scanlines(&d.cinfo, rows + at, h - at) == 0) {
            return ImageResult::Damaged;
        }
    }
    // The end-of-image marker is not waited for: every kept row is in.
    if (d.errors.sawEnd && !InputComplete(d.cinfo)) return ImageResult::Damaged;
    return ImageResult::Ok;
}

// C, M, Y, K bytes to B, G, R, X in place. Adobe's files (those with its marker, which
// is nearly all of them) store the inks inverted: 255 is no ink.
void CmykToBgrx(uint8_t* p, size_t count, bool inverted) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        p[0] = static_cast<uint8_t>((y * k + 127) / 255);
        p[1] = static_cast<uint8_t>((m * k + 127) / 255);
        p[2] = static_cast<uint8_t>((c * k + 127) / 255);
        p[3] = 255;
    }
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

ImageResult DecodeJPEG(Surface& surface, const uint8_t* data, size_t size, PictureSize* picture) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) return ImageResult::UnknownFormat;
    auto d = std::make_unique<Decoder>();
    ImageResult r = ReadHeader(*d, data, size);
    if (r == ImageResult::Ok) {
        if (picture) *picture = PictureSize{d->cinfo.image_width, d->cinfo.image_height};
        const auto w = static_cast<int32_t>(d->keptWidth);
        const auto h = static_cast<int32_t>(d->keptHeight);
        std::vector<JSAMPLE> spare;
        if (!surface.SetSize(w, h) || surface.Width() != w || surface.Height() != h) {
            r = ImageResult::OutOfMemory;
        } else {
            std::vector<JSAMPROW> rows(static_cast<size_t>(h));
            for (int32_t y = 0; y < h; ++y)
                rows[static_cast<size_t>(y)] = reinterpret_cast<JSAMPROW>(surface.PixelRow(y));
            if (d->decodeWidth > d->keptWidth) spare.resize(size_t{d->decodeWidth} * 4);
            r = ReadPixels(*d, rows.data(), spare.empty() ? nullptr : spare.data());
            if (r == ImageResult::Ok && d->cmyk) {
                const bool inverted = d->cinfo.saw_Adobe_marker != 0;
                for (int32_t y = 0; y < h; ++y)
                    CmykToBgrx(reinterpret_cast<uint8_t*>(surface.PixelRow(y)),
                               static_cast<size_t>(w), inverted);
            }
            surface.OrPixels(0xFF000000u);
        }
    }
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
    FreeCutCoefficients(*d);
    return r;
}

ImageResult LoadFromJPEG(Surface& surface, const FilePath& path, PictureSize* picture) {
    std::vector<uint8_t> bytes;
    const ImageResult read = PictureReadResult(ReadWholeFile(path, bytes, kMaxJpegFileBytes));
    if (read != ImageResult::Ok) return read;
    return DecodeJPEG(surface, bytes.data(), bytes.size(), picture);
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
