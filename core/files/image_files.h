// Windows bitmaps and JPEG files of a surface: the portable reader and writer of both
// formats, used by both builds (and by the fuzzers, through the in-memory forms).
//
// Bitmaps are read when uncompressed with 1, 4, 8, 16, 24 or 32 bits per pixel,
// bottom-up or top-down, with or without BITFIELDS masks, and when run-length coded
// with 8 or 4 bits per pixel (RLE8, RLE4), behind a Windows header or an OS/2 one (1.x,
// 12 bytes; 2.x, 64 bytes); anything else (embedded JPEG/PNG, OS/2 Huffman or RLE24,
// other depths) is an unknown format. A run-length stream may leave out the end-of-line
// codes of rows it fills exactly and its end-of-bitmap code. They are written as 24-bit
// bottom-up files with the 54-byte header. JPEG goes through libjpeg-turbo with an
// error manager of our own (libjpeg's default one ends the process), a memory limit and
// a limit on progressive scans; CMYK and YCCK pictures are converted to RGB. A JPEG
// that lacks only its end-of-image marker is read, whatever its scans and coding; one
// cut between its scans, or inside Huffman-coded data, is damaged.
//
// A surface read from a picture is at most MaxPictureSide pixels on each side (what a
// canvas opened from a picture may hold): of a larger picture the readers keep the
// top-left part, with memory for that part only: a JPEG's rows are decoded into a
// bounded buffer, and a progressive or multi-scan JPEG keeps whole coefficients only for
// that part, 8 bytes per 8 x 8 block of the rest (at most 256 MB beyond the surface and
// the file's bytes; a larger one is too large). Sizes are checked before anything is
// allocated. A reader that fails before the picture's size is known leaves the surface
// as it was; one that fails while decoding pixels leaves it sized with undefined pixels
// (callers read into a temporary surface). On success every pixel's A byte is 255.
//
// Writers report failure truthfully and go through a temporary file renamed over the
// target, so a failed write keeps the previous file. Paths are wide (FilePath). GUI
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_buffer.h"

namespace brisolan {

class Surface;

// The largest side of a surface read from a picture (larger pictures are cut).
constexpr int32_t MaxPictureSide = 5000;
// JPEG quality range of the writer (values outside are clamped into it).
constexpr int32_t MinJpegQuality = 1;
constexpr int32_t MaxJpegQuality = 100;

enum class ImageResult : uint8_t {
    Ok,
    NotFound,       // no file at the path (or it cannot be opened)
    ReadFailed,     // the file could not be read whole
    UnknownFormat,  // not a bitmap / JPEG of a kind we read
    Damaged,        // inconsistent or truncated header or data
    TooLarge,       // beyond a reader's file or memory limit
    Unsupported,    // a JPEG in a colour space other than grey, YCbCr, RGB, CMYK, YCCK
    OutOfMemory,    // the surface could not be sized
    WriteFailed,    // the target could not be written (any previous file is kept)
};

// A short English name of a result, for logs and test messages.
const char* ImageResultName(ImageResult result);

// The size of the picture a file holds, whatever part of it a reader kept.
struct PictureSize {
    int64_t width = 0;
    int64_t height = 0;
};

// Bitmaps. The readers also give the picture's own size when asked (set once the
// header has been read, also when the pixels then fail).
ImageResult SaveToBMP(const Surface& surface, const FilePath& path);
ImageResult LoadFromBMP(Surface& surface, const FilePath& path, PictureSize* picture = nullptr);
ImageResult DecodeBMP(Surface& surface, const uint8_t* data, size_t size,
                      PictureSize* picture = nullptr);
// The bytes SaveToBMP writes.
void EncodeBMP(const Surface& surface, std::vector<uint8_t>& out);

// JPEG files.
ImageResult SaveToJPEG(const Surface& surface, const FilePath& path, int32_t quality);
ImageResult LoadFromJPEG(Surface& surface, const FilePath& path, PictureSize* picture = nullptr);
ImageResult DecodeJPEG(Surface& surface, const uint8_t* data, size_t size,
                       PictureSize* picture = nullptr);
ImageResult EncodeJPEG(const Surface& surface, int32_t quality, std::vector<uint8_t>& out);

// What a failed file read means for a picture reader.
ImageResult PictureReadResult(FileReadStatus status);

}  // namespace brisolan
