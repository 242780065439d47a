// Windows bitmap reader and writer (see image_files.h), and the file reading shared
// with the JPEG reader.
//
// The reader trusts nothing in the file: every header field is checked against the
// bytes present before it is used, and the picture's size before the surface is sized.
// Of a picture larger than MaxPictureSide on a side only the top-left part is kept; the
// rest is checked (the pixel rows must all be in the file) but not decoded.
#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byte_buffer.h"
#include "files/image_files.h"
#include "pixels/surface.h"

namespace brisolan {

const char* ImageResultName(ImageResult result) {
    switch (result) {
        case ImageResult::Ok:
            return "ok";
        case ImageResult::NotFound:
            return "not found";
        case ImageResult::ReadFailed:
            return "read failed";
        case ImageResult::UnknownFormat:
            return "unknown format";
        case ImageResult::Damaged:
            return "damaged";
        case ImageResult::TooLarge:
            return "too large";
        case ImageResult::Unsupported:
            return "unsupported";
        case ImageResult::OutOfMemory:
            return "out of memory";
        case ImageResult::WriteFailed:
            return "write failed";
    }
    return "?";
}

ImageResult PictureReadResult(FileReadStatus status) {
    switch (status) {
        case FileReadStatus::Ok:
            return ImageResult::Ok;
        case FileReadStatus::CannotOpen:
            return ImageResult::NotFound;
        case FileReadStatus::TooLarge:
            return ImageResult::TooLarge;
        case FileReadStatus::ReadFailed:
            return ImageResult::ReadFailed;
        case FileReadStatus::OutOfMemory:
            return ImageResult::OutOfMemory;
    }
    return ImageResult::ReadFailed;
}

namespace {

constexpr int64_t kFileHeaderSize = 14;
constexpr int64_t kInfoHeaderSize = 40;
constexpr int64_t kBmpHeaderSize = kFileHeaderSize + kInfoHeaderSize;

// The largest bitmap read: pixel rows (uncompressed, whatever the file holds) beyond
// this are refused as too large, and no more of a file is read into memory.
constexpr int64_t kMaxBmpBytes = int64_t{256} * 1024 * 1024;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// One colour channel of a 16- or 32-bit pixel, given by a contiguous bit mask and
// widened to 8 bits (shorter fields scaled so that all ones gives 255).
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint32_t Get(uint32_t px) const {
        if (bits == 0) return 0;
        const uint32_t v = (px & mask) >> shift;
        if (bits >= 8) return v >> (bits - 8);
        const uint32_t max = (1u << bits) - 1;
        return (v * 255 + max / 2) / max;
    }
};

bool MakeChannel(uint32_t mask, int bpp, MaskChannel& c) {
    c = MaskChannel{};
    if (mask == 0) return true;
    if (bpp < 32 && (mask >> bpp) != 0) return false;
    const int shift = std::countr_zero(mask);
    const uint32_t m = mask >> shift;
    if ((m & (m + 1)) != 0) return false;  // holes in the mask
    c.mask = mask;
    c.shift = shift;
    c.bits = std::popcount(m);
    return true;
}

struct BmpLayout {
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
    int bpp = 0;
    int64_t offset = 0;  // of the first stored row, or of the run-length stream
    int64_t stride = 0;
    int rle = 0;            // 8 or 4: run-length coded with that many bits per pixel
    int64_t streamEnd = 0;  // end of the run-length stream
    MaskChannel r, g, b;
    bool plainMasks = true;  // 16: 5-5-5, 32: B, G, R, X bytes
    uint32_t palette[256];
};

ImageResult ParseBmp(const uint8_t* d, size_t n, BmpLayout& L) {
    if (n < 2 || d[0] != 'B' || d[1] != 'M') return ImageResult::UnknownFormat;
    if (n < 18) return ImageResult::Damaged;
    const int64_t headerSize = U32(d + 14);
    const bool core = headerSize == 12;
    // OS/2 2.x: the 40-byte header's fields and 24 of its own (units, halftoning, colour
    // encoding), which do not change how the pixels read, and 4-byte palette entries;
    // its compression 3 is Huffman coding (not masks) and 4 RLE24, neither read here.
    const bool os2 = headerSize == 64;
    if (!(core || os2 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
          headerSize == 108 || headerSize == 124))
        return ImageResult::UnknownFormat;
    if (static_cast<int64_t>(n) < kFileHeaderSize + headerSize) return ImageResult::Damaged;
    const uint8_t* h = d + kFileHeaderSize;
    uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        L.width = U16(h + 4);
        L.height = U16(h + 6);
        L.bpp = U16(h + 10);
    } else {
        L.width = static_cast<int32_t>(U32(h + 4));
        L.height = static_cast<int32_t>(U32(h + 8));
        L.bpp = U16(h + 14);
        compression = U32(h + 16);
        colorsUsed = U32(h + 32);
    }

    // Uncompressed with or without masks (masks only on 16 and 32 bits), or
    // run-length coded 8- and 4-bit pictures.
    constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;
    const bool masked =
        !core && !os2 && (compression == kBitfields || compression == kAlphaBitfields);
    const int bpp = L.bpp;
    if (!core && compression == kRle8 && bpp == 8) L.rle = 8;
    if (!core && compression == kRle4 && bpp == 4) L.rle = 4;
    if (compression != kRgb && !masked && L.rle == 0) return ImageResult::UnknownFormat;
    if (masked ? !(bpp == 16 || bpp == 32)
               : !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 ||
                   (!core && (bpp == 16 || bpp == 32))))
        return ImageResult::UnknownFormat;

    L.topDown = L.height < 0;
    if (L.topDown) L.height = -L.height;
    if (L.width < 1 || L.height < 1) return ImageResult::Damaged;
    if (L.topDown && L.rle != 0) return ImageResult::Damaged;  // run-length rows go up
    L.stride = (L.width * bpp + 31) / 32 * 4;
    if (L.stride > kMaxBmpBytes / L.height) return ImageResult::TooLarge;  // no overflow

    int64_t tableEnd = kFileHeaderSize + headerSize;
    if (masked) {
        const uint8_t* m = h + 40;
        if (headerSize == 40) {  // the masks follow the header
            const int64_t count = compression == kAlphaBitfields ? 4 : 3;
            if (static_cast<int64_t>(n) < tableEnd + 4 * count) return ImageResult::Damaged;
            m = d + tableEnd;
            tableEnd += 4 * count;
        }
        if (!MakeChannel(U32(m), bpp, L.r) || !MakeChannel(U32(m + 4), bpp, L.g) ||
            !MakeChannel(U32(m + 8), bpp, L.b))
            return ImageResult::UnknownFormat;
        L.plainMasks = false;
    } else if (bpp == 16) {
        MakeChannel(0x7C00, 16, L.r);
        MakeChannel(0x03E0, 16, L.g);
        MakeChannel(0x001F, 16, L.b);
        L.plainMasks = false;
    }
    if (bpp == 32 && L.r.mask == 0x00FF0000 && L.g.mask == 0x0000FF00 && L.b.mask == 0x000000FF)
        L.plainMasks = true;

    // The pixels start at the stored offset, which must not point into the headers.
    L.offset = U32(d + 10);
    if (L.offset < tableEnd) return ImageResult::Damaged;

    std::fill(std::begin(L.palette), std::end(L.palette), 0xFF000000u);
    if (bpp <= 8) {
        // As many entries as the header says (all 2^bpp when it says 0, and always for
        // the old core header) but never past the pixels; indices beyond read black.
        const int64_t most = int64_t{1} << bpp;
        const int64_t entry = core ? 3 : 4;
        int64_t count = colorsUsed == 0 ? most : std::min<int64_t>(colorsUsed, most);
        count = std::min(count, (L.offset - tableEnd) / entry);
        if (count < 1 || static_cast<int64_t>(n) < tableEnd + count * entry)
            return ImageResult::Damaged;
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* e = d + tableEnd + i * entry;
            L.palette[i] = 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
        }
        tableEnd += count * entry;
    }

    if (L.rle != 0) {
        // The stream runs to the stored image size when one is given, else to the end.
        const int64_t imageSize = U32(h + 20);
        L.streamEnd = static_cast<int64_t>(n);
        if (imageSize > 0 && L.offset + imageSize < L.streamEnd) L.streamEnd = L.offset + imageSize;
        return L.offset < L.streamEnd ? ImageResult::Ok : ImageResult::Damaged;
    }
    const int64_t lastRow = (L.width * bpp + 7) / 8;
    if (L.offset + L.stride * (L.height - 1) + lastRow > static_cast<int64_t>(n))
        return ImageResult::Damaged;
    return ImageResult::Ok;
}

// The first w pixels of a stored row.
void DecodeRow(const BmpLayout& L, const uint8_t* s, uint32_t* out, int64_t w) {
    switch (L.bpp) {
        case 1:
            for (int64_t x = 0; x < w; ++x) out[x] = L.palette[(s[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int64_t x = 0; x < w; ++x)
                out[x] = L.palette[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int64_t x = 0; x < w; ++x) out[x] = L.palette[s[x]];
            break;
        case 24:
            for (int64_t x = 0; x < w; ++x, s += 3)
                out[x] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
            break;
        case 16:
            for (int64_t x = 0; x < w; ++x, s += 2) {
                const uint32_t v = U16(s);
                out[x] = 0xFF000000u | L.r.Get(v) << 16 | L.g.Get(v) << 8 | L.b.Get(v);
            }
            break;
        case 32:
            if (L.plainMasks) {
                for (int64_t x = 0; x < w; ++x, s += 4)
                    out[x] = 0xFF000000u | uint32_t{s[2]} << 16 | uint32_t{s[1]} << 8 | s[0];
            } else {
                for (int64_t x = 0; x < w; ++x, s += 4) {
                    const uint32_t v = U32(s);
                    out[x] = 0xFF000000u | L.r.Get(v) << 16 | L.g.Get(v) << 8 | L.b.Get(v);
                }
            }
            break;
    }
}

// Run-length coded pixels, bottom row first: runs of one index (two alternating ones
// for 4 bits), literal runs padded to 16 bits, end of line, delta (a move right and
// up) and end of bitmap. Pixels outside the kept part, or outside the picture, are
// dropped; pixels the stream skips keep palette colour 0. A run past a row's end is cut
// there, but pixels that follow a row filled exactly to its end begin the next row, as
// ImageMagick reads them: a stream may leave out its end-of-line codes, and an
// end-of-line code after such pixels (an encoder's padding of a row) begins that next
// row again. A stream may stop once its top row is complete, without end-of-line or
// end-of-bitmap codes; one that stops before is damaged. Without a surface the stream
// is only checked (before the surface is sized, so that a refusal leaves it alone).
ImageResult DecodeRle(const BmpLayout& L, const uint8_t* d, Surface* surface) {
    const int64_t keptWidth = surface ? surface->Width() : 0;
    const int64_t keptHeight = surface ? surface->Height() : 0;
    if (surface) surface->Fill(L.palette[0]);
    const uint8_t* p = d + L.offset;
    const uint8_t* const end = d + L.streamEnd;
    const bool four = L.rle == 4;
    int64_t x = 0, row = 0;  // row 0 is the bottom row
    int64_t lineRow = 0;     // the row of the last end of line or delta (row, but for wraps)
    // count pixels at (x, row), the i-th of them with the index index(i).
    auto put = [&](int64_t count, auto index) {
        const int64_t y = L.height - 1 - row;
        if (y < keptHeight && x < keptWidth) {
            uint32_t* out = surface->PixelRow(static_cast<int32_t>(y)) + x;
            const int64_t n = std::min(count, keptWidth - x);
            for (int64_t i = 0; i < n; ++i) out[i] = L.palette[index(i)];
        }
        x += count;
    };
    while (row < L.height) {
        if (end - p < 2)  // the stream stops: complete when its top row is
            return row == L.height - 1 && x >= L.width ? ImageResult::Ok : ImageResult::Damaged;
        const uint8_t count = p[0], code = p[1];
        p += 2;
        if (x == L.width && (count > 0 || code > 2)) {  // pixels after a full row
            x = 0;
            if (++row == L.height) break;
        }
        if (count > 0) {
            put(count, [=](int64_t i) { return four ? (i & 1 ? code & 15 : code >> 4) : code; });
        } else if (code == 0) {  // end of line
            x = 0;
            row = ++lineRow;
        } else if (code == 1) {  // end of bitmap
            break;
        } else if (code == 2) {  // delta
            if (end - p < 2) return ImageResult::Damaged;
            x += p[0];
            row += p[1];
            lineRow += p[1];
            p += 2;
        } else {  // a literal run of code pixels
            const int64_t bytes = four ? (code + 1) / 2 : code;
            if (end - p < bytes) return ImageResult::Damaged;
            const uint8_t* literal = p;
            put(code, [=](int64_t i) {
                return four ? (i & 1 ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i];
            });
            p += std::min<int64_t>((bytes + 1) & ~int64_t{1}, end - p);
        }
    }
    return ImageResult::Ok;
}

void BmpHeader(int32_t W, int32_t H, uint8_t* h) {
    const uint32_t pad = (4 - (3 * static_cast<uint32_t>(W)) % 4) % 4;
    std::memset(h, 0, kBmpHeaderSize);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<uint32_t>(kBmpHeaderSize + int64_t{H} * (3 * int64_t{W} + pad)));
    Put32(h + 10, kBmpHeaderSize);
    Put32(h + 14, kInfoHeaderSize);
    Put32(h + 18, static_cast<uint32_t>(W));
    Put32(h + 22, static_cast<uint32_t>(H));
    Put16(h + 26, 1);
    Put16(h + 28, 24);
}

// File row i (i = 0 is the bottom row) as B, G, R bytes plus zero padding.
void EncodeRow(const Surface& S, int32_t i, uint8_t* out) {
    const int32_t w = S.Width();
    const uint32_t* p = S.PixelRow(S.Height() - 1 - i);
    for (int32_t x = 0; x < w; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(p[x]);
        out[1] = static_cast<uint8_t>(p[x] >> 8);
        out[2] = static_cast<uint8_t>(p[x] >> 16);
    }
}

int64_t RowBytes(int32_t W) {
    return (3 * int64_t{W} + 3) / 4 * 4;
}

}  // namespace

ImageResult DecodeBMP(Surface& surface, const uint8_t* data, size_t size, PictureSize* picture) {
    BmpLayout L;
    const ImageResult parsed = ParseBmp(data, size, L);
    if (parsed != ImageResult::Ok) return parsed;
    if (picture) *picture = PictureSize{L.width, L.height};
    if (L.rle != 0 && DecodeRle(L, data, nullptr) != ImageResult::Ok) return ImageResult::Damaged;
    const auto w = static_cast<int32_t>(std::min<int64_t>(L.width, MaxPictureSide));
    const auto h = static_cast<int32_t>(std::min<int64_t>(L.height, MaxPictureSide));
    if (!surface.SetSize(w, h) || surface.Width() != w || surface.Height() != h)
        return ImageResult::OutOfMemory;
    if (L.rle != 0) return DecodeRle(L, data, &surface);
    for (int64_t i = 0; i < L.height; ++i) {
        const int64_t y = L.topDown ? i : L.height - 1 - i;
        if (y >= h) continue;
        DecodeRow(L, data + L.offset + i * L.stride, surface.PixelRow(static_cast<int32_t>(y)), w);
    }
    return ImageResult::Ok;
}

ImageResult LoadFromBMP(Surface& surface, const FilePath& path, PictureSize* picture) {
    std::vector<uint8_t> bytes;
    // Headers, palette and any gap before the pixels come on top of the pixel rows.
    const ImageResult read =
        PictureReadResult(ReadFileHead(path, bytes, kMaxBmpBytes + 1024 * 1024));
    if (read != ImageResult::Ok) return read;
    return DecodeBMP(surface, bytes.data(), bytes.size(), picture);
}

void EncodeBMP(const Surface& surface, std::vector<uint8_t>& out) {
    const int32_t w = surface.Width(), h = surface.Height();
    const int64_t row = RowBytes(w);
    out.assign(static_cast<size_t>(kBmpHeaderSize + row * h), 0);
    BmpHeader(w, h, out.data());
    for (int32_t i = 0; i < h; ++i) EncodeRow(surface, i, out.data() + kBmpHeaderSize + i * row);
}

ImageResult SaveToBMP(const Surface& surface, const FilePath& path) {
    const int32_t w = surface.Width(), h = surface.Height();
    if (w < 1 || h < 1 || surface.Pixels() == nullptr) return ImageResult::WriteFailed;
    AtomicFileWriter out;
    if (!out.Open(path)) return ImageResult::WriteFailed;
    uint8_t header[kBmpHeaderSize];
    BmpHeader(w, h, header);
    bool ok = out.Write(header, sizeof header);
    std::vector<uint8_t> row(static_cast<size_t>(RowBytes(w)), 0);
    for (int32_t i = 0; ok && i < h; ++i) {
        EncodeRow(surface, i, row.data());
        ok = out.Write(row.data(), row.size());
    }
    return ok && out.Commit() ? ImageResult::Ok : ImageResult::WriteFailed;
}

}  // namespace brisolan
