// Bitmap and JPEG files: the writer's exact layout, the readers' variants and refusals,
// and (natively, where ImageMagick 6 is installed) files checked by an independent
// decoder in both directions.
#include "files/image_files.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixels/surface.h"
#include "test_files.h"

namespace brisolan {
namespace {

namespace fs = std::filesystem;
using testing_files::Bytes;
using testing_files::ReadAll;
using testing_files::WriteAll;
using ImageFilesTest = testing_files::TempFolderTest;

void Put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A picture with smooth areas and edges (JPEG-friendly), opaque.
void FillPicture(Surface& s, uint32_t seed = 0) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / std::max(1, s.Width() - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / std::max(1, s.Height() - 1));
            const uint32_t b = (x / 8 + y / 8 + seed) % 2 ? 200u : 40u;
            s.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
}

void FillRandom(Surface& s, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.SetPixel(x, y, static_cast<uint32_t>(rng()));
}

// Largest difference of R, G, B between a surface and packed RGB bytes (top row first).
int MaxRgbDifference(const Surface& s, const Bytes& rgb) {
    if (rgb.size() != static_cast<size_t>(s.Width()) * s.Height() * 3) return 1000;
    int worst = 0;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t p = s.GetPixel(x, y);
            const uint8_t* q = &rgb[(static_cast<size_t>(y) * s.Width() + x) * 3];
            for (int k = 0; k < 3; ++k)
                worst =
                    std::max(worst, std::abs(static_cast<int>((p >> (16 - 8 * k)) & 0xFF) - q[k]));
        }
    return worst;
}

void ExpectOpaque(const Surface& s) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) ASSERT_EQ(s.GetPixel(x, y) >> 24, 0xFFu);
}

// ---------------------------------------------------------------------------------
// Bitmap writer

TEST(BmpWriter, LayoutOfTheFile) {
    struct Case {
        int w, h;
        size_t size;
    };
    for (const Case c : {Case{3, 2, 78}, Case{4, 1, 66}, Case{1, 1, 58}, Case{5, 3, 102}}) {
        Surface s;
        s.SetSize(c.w, c.h);
        FillRandom(s, static_cast<uint32_t>(c.w * 10 + c.h));
        s.SetPixel(0, c.h - 1, 0x80112233);  // A 128, R 17, G 34, B 51: bottom-left
        Bytes b;
        EncodeBMP(s, b);
        ASSERT_EQ(b.size(), c.size) << c.w << "x" << c.h;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(Get32(b, 2), c.size);
        EXPECT_EQ(Get32(b, 6), 0u);
        EXPECT_EQ(Get32(b, 10), 54u);
        EXPECT_EQ(Get32(b, 14), 40u);
        EXPECT_EQ(Get32(b, 18), static_cast<uint32_t>(c.w));
        EXPECT_EQ(Get32(b, 22), static_cast<uint32_t>(c.h));
        EXPECT_EQ(Get32(b, 26), 1u | 24u << 16);
        for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(Get32(b, at), 0u) << at;
        // The first stored row is the bottom row, B, G, R per pixel, then zero padding.
        const size_t row = (3 * c.w + 3) / 4 * 4;
        EXPECT_EQ(b[54], 0x33);
        EXPECT_EQ(b[55], 0x22);
        EXPECT_EQ(b[56], 0x11);
        for (int i = 0; i < c.h; ++i) {
            for (int x = 0; x < c.w; ++x) {
                const uint32_t p = s.GetPixel(x, c.h - 1 - i);
                const size_t at = 54 + i * row + 3 * x;
                ASSERT_EQ(b[at] | b[at + 1] << 8 | b[at + 2] << 16, p & 0xFFFFFF);
            }
            for (size_t k = 3 * c.w; k < row; ++k) ASSERT_EQ(b[54 + i * row + k], 0);
        }
    }
}

// ---------------------------------------------------------------------------------
// Bitmap reader: crafted variants (these run in both builds)

// A bitmap file: header of headerSize bytes, then extra (masks or palette), then rows
// of stride bytes made by row(i) for stored row i (bottom row first unless top-down).
Bytes MakeBmp(int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t headerSize,
              const Bytes& extra, const std::function<Bytes(int)>& row) {
    const int rows = h < 0 ? -h : h;
    const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
    const size_t off = 14 + headerSize + extra.size();
    Bytes b(off + stride * rows, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(off));
    Put32(b, 14, headerSize);
    if (headerSize == 12) {
        Put16(b, 18, static_cast<uint32_t>(w));
        Put16(b, 20, static_cast<uint32_t>(h));
        Put16(b, 22, 1);
        Put16(b, 24, static_cast<uint32_t>(bpp));
    } else {
        Put32(b, 18, static_cast<uint32_t>(w));
        Put32(b, 22, static_cast<uint32_t>(h));
        Put16(b, 26, 1);
        Put16(b, 28, static_cast<uint32_t>(bpp));
        Put32(b, 30, compression);
    }
    std::copy(extra.begin(), extra.end(), b.begin() + 14 + headerSize);
    for (int i = 0; i < rows; ++i) {
        const Bytes r = row(i);  // may be longer than the stride: cut
        std::copy(r.begin(), r.begin() + static_cast<long>(std::min(r.size(), stride)),
                  b.begin() + static_cast<long>(off + i * stride));
    }
    return b;
}

TEST(BmpReader, CraftedVariants) {
    // Expected picture: pixel (x, y) of a 7 x 3 picture, from a palette of 4 colours.
    const uint32_t pal[4] = {0x000000, 0xFF0000, 0x00FF80, 0x123456};
    auto index = [](int x, int y) { return (x + 2 * y) % 4; };
    auto expect = [&](int x, int y) { return 0xFF000000u | pal[index(x, y)]; };
    const int W = 7, H = 3;
    Bytes pal4;  // B, G, R, 0 entries
    for (uint32_t c : pal)
        pal4.insert(pal4.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
    Bytes pal3;
    for (uint32_t c : pal) pal3.insert(pal3.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    auto packed = [&](int bpp, bool topDown) {
        return [=](int i) {
            const int y = topDown ? i : H - 1 - i;
            Bytes r(8, 0);
            for (int x = 0; x < W; ++x) {
                const int v = index(x, y);
                if (bpp == 8) r[x] = static_cast<uint8_t>(v);
                if (bpp == 4) r[x / 2] |= static_cast<uint8_t>(v << (x % 2 ? 0 : 4));
                if (bpp == 2) r[x / 4] |= static_cast<uint8_t>(v << (6 - 2 * (x % 4)));
            }
            return r;
        };
    };
    auto direct = [&](int bytesPer, bool topDown, std::function<uint32_t(uint32_t)> encode) {
        return [=](int i) {
            const int y = topDown ? i : H - 1 - i;
            Bytes r(W * bytesPer + 4, 0);
            for (int x = 0; x < W; ++x) {
                const uint32_t v = encode(pal[index(x, y)]);
                for (int k = 0; k < bytesPer; ++k)
                    r[x * bytesPer + k] = static_cast<uint8_t>(v >> (8 * k));
            }
            return r;
        };
    };
    auto masks = [](std::initializer_list<uint32_t> m) {
        Bytes b;
        for (uint32_t v : m)
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        return b;
    };
    // 16-bit 5-6-5 and 5-5-5 of the palette colours, widened back as the reader does.
    auto to565 = [](uint32_t c) {
        return ((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31);
    };
    auto to555 = [](uint32_t c) {
        return ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
    };
    auto widen = [](uint32_t v, int bits) {
        const uint32_t m = (1u << bits) - 1;
        return (v * 255 + m / 2) / m;
    };
    auto expect565 = [&](int x, int y) {
        const uint32_t v = to565(pal[index(x, y)]);
        return 0xFF000000u | widen(v >> 11, 5) << 16 | widen((v >> 5) & 63, 6) << 8 |
               widen(v & 31, 5);
    };
    auto expect555 = [&](int x, int y) {
        const uint32_t v = to555(pal[index(x, y)]);
        return 0xFF000000u | widen(v >> 10, 5) << 16 | widen((v >> 5) & 31, 5) << 8 |
               widen(v & 31, 5);
    };
    // 1 bit: colours 0 and 1 of the palette for even and odd indices.
    auto bilevel = [&](int i) {
        const int y = H - 1 - i;
        Bytes r(4, 0);
        for (int x = 0; x < W; ++x) r[0] |= static_cast<uint8_t>((index(x, y) & 1) << (7 - x));
        return r;
    };
    auto expectBilevel = [&](int x, int y) { return 0xFF000000u | pal[index(x, y) & 1]; };

    struct Case {
        const char* name;
        Bytes file;
        std::function<uint32_t(int, int)> want;
    };
    const Case cases[] = {
        {"8-bit palette", MakeBmp(W, H, 8, 0, 40, pal4, packed(8, false)), expect},
        {"8-bit top-down", MakeBmp(W, -H, 8, 0, 40, pal4, packed(8, true)), expect},
        {"4-bit palette", MakeBmp(W, H, 4, 0, 40, pal4, packed(4, false)), expect},
        {"1-bit palette", MakeBmp(W, H, 1, 0, 40, Bytes(pal4.begin(), pal4.begin() + 8), bilevel),
         expectBilevel},
        {"core header 8-bit", MakeBmp(W, H, 8, 0, 12, pal3, packed(8, false)), expect},
        // OS/2 2.x: the fields of the 40-byte header and 24 more; 4-byte palette entries.
        {"OS/2 2.x 8-bit", MakeBmp(W, H, 8, 0, 64, pal4, packed(8, false)), expect},
        {"OS/2 2.x 24-bit",
         MakeBmp(W, -H, 24, 0, 64, {}, direct(3, true, [](uint32_t c) { return c; })), expect},
        {"24-bit", MakeBmp(W, H, 24, 0, 40, {}, direct(3, false, [](uint32_t c) { return c; })),
         expect},
        {"24-bit top-down",
         MakeBmp(W, -H, 24, 0, 40, {}, direct(3, true, [](uint32_t c) { return c; })), expect},
        {"core header 24-bit",
         MakeBmp(W, H, 24, 0, 12, {}, direct(3, false, [](uint32_t c) { return c; })), expect},
        {"32-bit BGRX",
         MakeBmp(W, H, 32, 0, 40, {}, direct(4, false, [](uint32_t c) { return c | 0x7F000000; })),
         expect},
        {"32-bit masks R-G-B-X",
         MakeBmp(W, H, 32, 3, 40, masks({0xFF000000, 0x00FF0000, 0x0000FF00}),
                 direct(4, false, [](uint32_t c) { return c << 8 | 0x55; })),
         expect},
        {"32-bit V5 masks",
         MakeBmp(W, -H, 32, 3, 124, {}, direct(4, true, [](uint32_t c) { return c; })), expect},
        {"16-bit 5-5-5", MakeBmp(W, H, 16, 0, 40, {}, direct(2, false, to555)), expect555},
        {"16-bit 5-6-5 masks",
         MakeBmp(W, H, 16, 3, 40, masks({0xF800, 0x07E0, 0x001F}), direct(2, false, to565)),
         expect565},
    };
    for (const Case& c : cases) {
        Bytes file = c.file;
        if (std::string(c.name) == "32-bit V5 masks") {  // masks inside the header
            Put32(file, 14 + 40, 0x00FF0000);
            Put32(file, 14 + 44, 0x0000FF00);
            Put32(file, 14 + 48, 0x000000FF);
        }
        Surface s;
        ASSERT_EQ(DecodeBMP(s, file.data(), file.size()), ImageResult::Ok) << c.name;
        ASSERT_EQ(s.Width(), W) << c.name;
        ASSERT_EQ(s.Height(), H) << c.name;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(s.GetPixel(x, y), c.want(x, y)) << c.name << " at " << x << "," << y;
    }
}

TEST(BmpReader, RoundTripOfOurOwnFiles) {
    for (int w = 1; w <= 9; ++w) {
        Surface s, back;
        s.SetSize(w, 4 + w % 3);
        FillRandom(s, static_cast<uint32_t>(w));
        Bytes b;
        EncodeBMP(s, b);
        // Other writers may leave out the last row's padding: those files read the same.
        const bool padded = (w * 3) % 4 != 0;
        for (const size_t size : {b.size(), padded ? b.size() - 1 : b.size()}) {
            SCOPED_TRACE(testing::Message() << "width " << w << ", " << b.size() - size
                                            << " bytes of padding missing");
            ASSERT_EQ(DecodeBMP(back, b.data(), size), ImageResult::Ok);
            ASSERT_EQ(back.Width(), s.Width());
            ASSERT_EQ(back.Height(), s.Height());
            for (int y = 0; y < s.Height(); ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(back.GetPixel(x, y), s.GetPixel(x, y) | 0xFF000000u);
        }
    }
}

TEST(BmpReader, RefusalsLeaveTheSurfaceAlone) {
    Surface good;
    good.SetSize(5, 4);
    FillRandom(good, 3);
    Bytes base;
    EncodeBMP(good, base);
    auto with = [&](std::function<void(Bytes&)> change) {
        Bytes b = base;
        change(b);
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        ImageResult want;
    };
    const Case cases[] = {
        {"empty", {}, ImageResult::UnknownFormat},
        {"one byte", {'B'}, ImageResult::UnknownFormat},
        {"text",
         {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
         ImageResult::UnknownFormat},
        {"BM only", {'B', 'M'}, ImageResult::Damaged},
        {"header cut", Bytes(base.begin(), base.begin() + 30), ImageResult::Damaged},
        {"pixels cut", Bytes(base.begin(), base.end() - 5), ImageResult::Damaged},
        {"header size 48", with([](Bytes& b) { Put32(b, 14, 48); }), ImageResult::UnknownFormat},
        // What OS/2 2.x calls compressions 3 and 4 (not masks).
        {"OS/2 2.x compression 3 (Huffman, not masks)",
         MakeBmp(2, 1, 32, 3, 64, {}, [](int) { return Bytes(8, 0); }), ImageResult::UnknownFormat},
        {"OS/2 2.x RLE24", MakeBmp(2, 1, 24, 4, 64, {}, [](int) { return Bytes(8, 0); }),
         ImageResult::UnknownFormat},
        {"RLE8 on 24 bits", with([](Bytes& b) { Put32(b, 30, 1); }), ImageResult::UnknownFormat},
        {"RLE4 on 8 bits",
         MakeBmp(4, 1, 8, 2, 40, Bytes(1024, 0),
                 [](int) {
                     return Bytes{0, 1};
                 }),
         ImageResult::UnknownFormat},
        {"RLE8 top-down",
         MakeBmp(4, -1, 8, 1, 40, Bytes(1024, 0),
                 [](int) {
                     return Bytes{0, 1};
                 }),
         ImageResult::Damaged},
        {"RLE8 without a stream", with([](Bytes& b) {
             b = MakeBmp(4, 1, 8, 1, 40, Bytes(1024, 0), [](int) { return Bytes{}; });
             b.resize(b.size() - 4);
         }),
         ImageResult::Damaged},
        {"embedded PNG", with([](Bytes& b) { Put32(b, 30, 5); }), ImageResult::UnknownFormat},
        {"2 bits", with([](Bytes& b) { Put16(b, 28, 2); }), ImageResult::UnknownFormat},
        {"24 bits with masks", with([](Bytes& b) { Put32(b, 30, 3); }), ImageResult::UnknownFormat},
        {"width 0", with([](Bytes& b) { Put32(b, 18, 0); }), ImageResult::Damaged},
        {"width negative", with([](Bytes& b) { Put32(b, 18, 0xFFFFFFFB); }), ImageResult::Damaged},
        // Larger pictures are cut to what a canvas holds, but their rows must be there.
        {"width 5001 without its pixels", with([](Bytes& b) { Put32(b, 18, 5001); }),
         ImageResult::Damaged},
        {"7000 x 10 without its pixels",
         with([](Bytes& b) { Put32(b, 18, 7000), Put32(b, 22, 10); }), ImageResult::Damaged},
        {"height -5001 without its pixels",
         with([](Bytes& b) { Put32(b, 22, static_cast<uint32_t>(-5001)); }), ImageResult::Damaged},
        {"height INT_MIN", with([](Bytes& b) { Put32(b, 22, 0x80000000u); }),
         ImageResult::TooLarge},
        {"sides near 2^31",
         with([](Bytes& b) { Put32(b, 18, 0x7FFFFFFF), Put32(b, 22, 0x7FFFFFFF); }),
         ImageResult::TooLarge},
        {"pixels beyond 256 MB", with([](Bytes& b) { Put32(b, 18, 10000), Put32(b, 22, 10000); }),
         ImageResult::TooLarge},
        {"5000 x 5000 without pixels",
         with([](Bytes& b) { Put32(b, 18, 5000), Put32(b, 22, 5000); }), ImageResult::Damaged},
        {"offset inside the header", with([](Bytes& b) { Put32(b, 10, 20); }),
         ImageResult::Damaged},
        {"offset past the end", with([](Bytes& b) { Put32(b, 10, 0x7FFFFFF0); }),
         ImageResult::Damaged},
        {"palette past the end", MakeBmp(4, 1, 8, 0, 40, {}, [](int) { return Bytes(4, 0); }),
         ImageResult::Damaged},
        {"masks with holes",
         MakeBmp(2, 1, 32, 3, 40, {0x0F, 0xF0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0x0F},
                 [](int) { return Bytes(8, 0); }),
         ImageResult::UnknownFormat},
        {"16-bit mask beyond 16 bits",
         MakeBmp(2, 1, 16, 3, 40, {0, 0, 1, 0, 0xE0, 7, 0, 0, 0x1F, 0, 0, 0},
                 [](int) { return Bytes(4, 0); }),
         ImageResult::UnknownFormat},
    };
    for (const Case& c : cases) {
        Surface s;
        s.Fill(0x01020304);
        EXPECT_EQ(DecodeBMP(s, c.file.data(), c.file.size()), c.want) << c.name;
        ASSERT_EQ(s.Width(), 4) << c.name;
        ASSERT_EQ(s.Height(), 4) << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) ASSERT_EQ(s.GetPixel(x, y), 0x01020304u) << c.name;
    }
}

TEST_F(ImageFilesTest, BmpFilesOnDisk) {
    Surface s, back;
    s.SetSize(31, 17);
    FillPicture(s);
    const std::string path = Path("a.bmp");
    WriteAll(path, {'o', 'l', 'd'});
    ASSERT_EQ(SaveToBMP(s, path.c_str()), ImageResult::Ok);  // replaces the old file
    Bytes expected;
    EncodeBMP(s, expected);
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_FALSE(fs::exists(path + "~tmp"));
    ASSERT_EQ(LoadFromBMP(back, path.c_str()), ImageResult::Ok);
    EXPECT_EQ(back.Width(), 31);
    EXPECT_EQ(back.GetPixel(30, 16), s.GetPixel(30, 16));

    // A target that cannot be written is reported, and leaves nothing behind.
    const std::string nowhere = Path("missing-folder/b.bmp");
    EXPECT_EQ(SaveToBMP(s, nowhere.c_str()), ImageResult::WriteFailed);
    EXPECT_EQ(SaveToJPEG(s, nowhere.c_str(), 80), ImageResult::WriteFailed);
    EXPECT_EQ(SaveToBMP(s, Path("").c_str()), ImageResult::WriteFailed);  // the folder itself

    // Missing files and text files change nothing.
    Surface fresh;
    fresh.Fill(0x01020304);
    EXPECT_EQ(LoadFromBMP(fresh, Path("none.bmp").c_str()), ImageResult::NotFound);
    EXPECT_EQ(LoadFromJPEG(fresh, Path("none.jpg").c_str()), ImageResult::NotFound);
    WriteAll(Path("text.bmp"), {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
    EXPECT_EQ(LoadFromBMP(fresh, Path("text.bmp").c_str()), ImageResult::UnknownFormat);
    EXPECT_EQ(LoadFromJPEG(fresh, Path("text.bmp").c_str()), ImageResult::UnknownFormat);
    EXPECT_NE(LoadFromBMP(fresh, dir_.string().c_str()), ImageResult::Ok);  // a folder
    EXPECT_EQ(fresh.Width(), 4);
    EXPECT_EQ(fresh.GetPixel(2, 2), 0x01020304u);
}

// ---------------------------------------------------------------------------------
// JPEG (libjpeg-made inputs, so these run in both builds)

// How a JPEG made for a test is coded: one interleaved scan, the scans of libjpeg's
// progression (spectral selection and successive approximation), a scan per component,
// or spectral selection only (the DC of all components, then each one's AC band).
enum class Scans { Baseline, Progressive, NonInterleaved, SpectralOnly };

// Row y of a picture: width x components samples.
using MakeRow = std::function<void(int y, JSAMPLE* row)>;

// A JPEG written straight through libjpeg from RGB (or CMYK, or grey) rows, Huffman- or
// arithmetic-coded. The two scan scripts of our own are for three components. Every
// sample is (x * 7 + y * 3 + component * 60) & 255 unless makeRow says otherwise.
Bytes LibjpegFile(int w, int h, J_COLOR_SPACE space, int components, Scans scans,
                  bool arithmetic = false, const MakeRow& makeRow = nullptr) {
    static const jpeg_scan_info kNonInterleaved[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    static const jpeg_scan_info kSpectralOnly[] = {{3, {0, 1, 2}, 0, 0, 0, 0},
                                                   {1, {0}, 1, 63, 0, 0},
                                                   {1, {1}, 1, 63, 0, 0},
                                                   {1, {2}, 1, 63, 0, 0}};
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    c.arith_code = arithmetic ? TRUE : FALSE;
    if (scans == Scans::Progressive) jpeg_simple_progression(&c);
    if (scans == Scans::NonInterleaved) c.scan_info = kNonInterleaved, c.num_scans = 3;
    if (scans == Scans::SpectralOnly) c.scan_info = kSpectralOnly, c.num_scans = 4;
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(w) * components);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        if (makeRow) {
            makeRow(y, row.data());
        } else {
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < components; ++k)
                    row[x * components + k] = static_cast<JSAMPLE>((x * 7 + y * 3 + k * 60) & 255);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes b(out, out + size);
    free(out);
    return b;
}

Bytes LibjpegFile(int w, int h, J_COLOR_SPACE space, int components, bool progressive) {
    return LibjpegFile(w, h, space, components, progressive ? Scans::Progressive : Scans::Baseline);
}

// Where each start-of-scan marker is.
std::vector<size_t> ScanStarts(const Bytes& b) {
    std::vector<size_t> at;
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA) at.push_back(i);
    return at;
}

// The offset of the first start-of-frame marker's height field.
// The offset of the first marker 0xFF, code; 0 when there is none.
size_t MarkerAt(const Bytes& b, uint8_t code) {
    for (size_t i = 2; i + 3 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code) return i;
    return 0;
}

size_t FrameSizeAt(const Bytes& b) {
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) return i + 5;
    return 0;
}

TEST(Jpeg, RoundTripAndQuality) {
    Surface s, back;
    s.SetSize(64, 48);
    FillPicture(s);
    s.FillRect(0, 0, 16, 16, 0x80336699);  // a flat block, A not 255
    Bytes q80, q1, q0, q100, q200;
    ASSERT_EQ(EncodeJPEG(s, 80, q80), ImageResult::Ok);
    ASSERT_EQ(EncodeJPEG(s, 1, q1), ImageResult::Ok);
    ASSERT_EQ(EncodeJPEG(s, 0, q0), ImageResult::Ok);
    ASSERT_EQ(EncodeJPEG(s, 100, q100), ImageResult::Ok);
    ASSERT_EQ(EncodeJPEG(s, 200, q200), ImageResult::Ok);
    EXPECT_EQ(q0, q1);  // qualities are clamped to 1..100
    EXPECT_EQ(q200, q100);
    EXPECT_LT(q1.size(), q80.size());
    EXPECT_LT(q80.size(), q100.size());

    ASSERT_EQ(DecodeJPEG(back, q80.data(), q80.size()), ImageResult::Ok);
    ASSERT_EQ(back.Width(), 64);
    ASSERT_EQ(back.Height(), 48);
    ExpectOpaque(back);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) {
            const uint32_t p = back.GetPixel(x, y);
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 3);
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x66, 3);
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x99, 3);
        }
    // Top rows stay at the top: the gradient runs from green 0 at the top.
    EXPECT_LT((back.GetPixel(40, 1) >> 8) & 0xFF, 20u);
    EXPECT_GT((back.GetPixel(40, 46) >> 8) & 0xFF, 230u);
}

TEST_F(ImageFilesTest, JpegFilesOnDisk) {
    Surface s, back;
    s.SetSize(33, 17);
    FillPicture(s);
    const std::string path = Path("p.jpg");
    ASSERT_EQ(SaveToJPEG(s, path.c_str(), 90), ImageResult::Ok);
    Bytes mem;
    ASSERT_EQ(EncodeJPEG(s, 90, mem), ImageResult::Ok);
    EXPECT_EQ(ReadAll(path), mem);
    ASSERT_EQ(LoadFromJPEG(back, path.c_str()), ImageResult::Ok);
    EXPECT_EQ(back.Width(), 33);
    EXPECT_EQ(back.Height(), 17);
}

TEST(Jpeg, GrayscaleProgressiveAndRgbInputs) {
    struct Case {
        const char* name;
        J_COLOR_SPACE space;
        int components;
        bool progressive;
    };
    for (const Case c : {Case{"baseline", JCS_RGB, 3, false}, Case{"progressive", JCS_RGB, 3, true},
                         Case{"greyscale", JCS_GRAYSCALE, 1, false},
                         Case{"progressive greyscale", JCS_GRAYSCALE, 1, true}}) {
        const Bytes file = LibjpegFile(45, 29, c.space, c.components, c.progressive);
        Surface s;
        ASSERT_EQ(DecodeJPEG(s, file.data(), file.size()), ImageResult::Ok) << c.name;
        ASSERT_EQ(s.Width(), 45);
        ASSERT_EQ(s.Height(), 29);
        ExpectOpaque(s);
        // Pixel (10, 5): every component was (x * 7 + y * 3 + k * 60) & 255.
        const uint32_t p = s.GetPixel(10, 5);
        const int base = 10 * 7 + 5 * 3;
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), base, 6) << c.name;
        if (c.components == 1) {
            EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF) << c.name;
        } else {
            EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), base + 60, 6) << c.name;
            EXPECT_NEAR(static_cast<int>(p & 0xFF), base + 120, 6) << c.name;
        }
    }
}

TEST(Jpeg, RefusalsNeverEndTheProcess) {
    Surface good;
    good.SetSize(40, 30);
    FillPicture(good);
    Bytes base;
    ASSERT_EQ(EncodeJPEG(good, 80, base), ImageResult::Ok);
    const size_t frame = FrameSizeAt(base);
    ASSERT_NE(frame, 0u);
    // The scan data runs from after the start-of-scan header to the end marker.
    const size_t sos = MarkerAt(base, 0xDA);
    ASSERT_NE(sos, 0u);
    const size_t scan = sos + 2 + (size_t(base[sos + 2]) << 8 | base[sos + 3]);
    const size_t end = base.size() - 2;
    ASSERT_LT(scan + 64, end);
    auto sized = [&](uint32_t w, uint32_t h) {
        Bytes b = base;
        b[frame] = static_cast<uint8_t>(h >> 8), b[frame + 1] = static_cast<uint8_t>(h);
        b[frame + 2] = static_cast<uint8_t>(w >> 8), b[frame + 3] = static_cast<uint8_t>(w);
        return b;
    };
    Bytes garbage = {0xFF, 0xD8};
    for (int i = 0; i < 200; ++i) garbage.push_back(static_cast<uint8_t>(i * 37));
    struct Case {
        const char* name;
        Bytes file;
        ImageResult want;
        bool sized;  // the failure comes after the size was known
    };
    const Case cases[] = {
        {"empty", {}, ImageResult::UnknownFormat, false},
        {"bitmap", Bytes{'B', 'M', 0, 0, 0}, ImageResult::UnknownFormat, false},
        {"start marker only", {0xFF, 0xD8, 0xFF}, ImageResult::Damaged, false},
        {"garbage after the start", garbage, ImageResult::Damaged, false},
        {"header cut", Bytes(base.begin(), base.begin() + static_cast<long>(frame) + 4),
         ImageResult::Damaged, false},
        {"pixels cut",
         Bytes(base.begin(), base.begin() + static_cast<long>(scan + (end - scan) / 2)),
         ImageResult::Damaged, true},
        {"end marker and 10 bytes cut", Bytes(base.begin(), base.end() - 12), ImageResult::Damaged,
         true},
        // Sizes beyond a canvas are cut after decoding; these run out of coded data.
        {"7000 x 10", sized(7000, 10), ImageResult::Damaged, true},
        {"10 x 5001", sized(10, 5001), ImageResult::Damaged, true},
        {"65500 x 65500", sized(65500, 65500), ImageResult::Damaged, true},
        {"65535 x 65535", sized(65535, 65535), ImageResult::Damaged, false},
    };
    for (const Case& c : cases) {
        Surface s;
        s.Fill(0x01020304);
        EXPECT_EQ(DecodeJPEG(s, c.file.data(), c.file.size()), c.want) << c.name;
        if (!c.sized) {
            EXPECT_EQ(s.Width(), 4) << c.name;
            EXPECT_EQ(s.GetPixel(1, 1), 0x01020304u) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------
// Committed pictures made or decoded by ImageMagick 6 or cjpeg and djpeg
// (tests/data/pictures/make.sh): <name>.ppm is ImageMagick's or djpeg's decoding of
// <name> (of the complete file, for a JPEG without its end). These run in every build.

std::string Fixture(const std::string& name) {
    return std::string(BRISOLAN_TEST_DATA) + "/pictures/" + name;
}

struct Ppm {
    int width = 0, height = 0;
    Bytes rgb;  // top row first
};

// A binary PPM as ImageMagick writes it ("P6\n<w> <h>\n255\n", then the samples).
Ppm ReadPpm(const std::string& path) {
    const Bytes b = ReadAll(path);
    Ppm p;
    int maxValue = 0, consumed = 0;
    const std::string head(b.begin(),
                           b.begin() + static_cast<long>(std::min<size_t>(b.size(), 40)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &consumed) !=
            3 ||
        maxValue != 255)
        return {};
    const size_t at = static_cast<size_t>(consumed) + 1;
    if (b.size() != at + static_cast<size_t>(p.width) * p.height * 3) return {};
    p.rgb.assign(b.begin() + static_cast<long>(at), b.end());
    return p;
}

// Largest R, G, B difference between a window of a surface at (x0, y0) and a PPM.
int MaxDifferenceAt(const Surface& s, int x0, int y0, const Ppm& p) {
    if (p.width == 0 || x0 + p.width > s.Width() || y0 + p.height > s.Height()) return 1000;
    int worst = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = s.GetPixel(x0 + x, y0 + y);
            const uint8_t* q = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
            for (int k = 0; k < 3; ++k)
                worst =
                    std::max(worst, std::abs(static_cast<int>((v >> (16 - 8 * k)) & 0xFF) - q[k]));
        }
    return worst;
}

ImageResult LoadPicture(Surface& s, const std::string& path) {
    const bool jpeg = path.size() > 4 && path.substr(path.size() - 4) == ".jpg";
    return jpeg ? LoadFromJPEG(s, path) : LoadFromBMP(s, path);
}

TEST(PictureFixtures, ReadAsImageMagickOrDjpegReadThem) {
    struct Case {
        const char* file;
        int tolerance;  // JPEG against ImageMagick: two decoders' rounding
    };
    const Case cases[] = {
        {"rle8.bmp", 0},  // ImageMagick's RLE8: odd width, runs, literals, 200 colours
        {"rle8-12colours.bmp", 0},
        {"rle4.bmp", 0},         // crafted: odd runs, padded literals, delta, early end of line
        {"rle8-delta.bmp", 0},   // crafted: deltas, a clipped run, end before the top row
        {"rle8-no-eol.bmp", 0},  // rows complete, no end-of-line or end-of-bitmap codes
        {"os2v2-24.bmp", 0},     // OS/2 2.x header (64 bytes)
        {"no-end.jpg", 2},       // no end-of-image marker
        {"progressive-no-end.jpg", 2},
        {"non-interleaved-no-end.jpg", 0},  // cjpeg's, against djpeg's decoding
        {"arithmetic-progressive-no-end.jpg", 0},
        {"cmyk.jpg", 2},        // ImageMagick's CMYK: Adobe YCCK, inverted inks
        {"cmyk-plain.jpg", 2},  // Adobe CMYK without the YCC transform
    };
    for (const Case& c : cases) {
        const std::string file = Fixture(c.file);
        const Ppm want = ReadPpm(file.substr(0, file.size() - 4) + ".ppm");
        ASSERT_GT(want.width, 0) << c.file;
        Surface s;
        s.Fill(0x01020304);
        ASSERT_EQ(LoadPicture(s, file), ImageResult::Ok) << c.file;
        ASSERT_EQ(s.Width(), want.width) << c.file;
        ASSERT_EQ(s.Height(), want.height) << c.file;
        ExpectOpaque(s);
        EXPECT_LE(MaxDifferenceAt(s, 0, 0, want), c.tolerance) << c.file;
    }
}

// ---------------------------------------------------------------------------------
// Files people have: JPEGs cut just before their end, larger than a canvas, in CMYK;
// run-length bitmaps.

// libjpeg's own full decoding of a file as B, G, R, X rows (CMYK files as C, M, Y, K).
Bytes LibjpegDecode(const Bytes& file, int& w, int& h) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&c, TRUE);
    if (c.jpeg_color_space != JCS_CMYK && c.jpeg_color_space != JCS_YCCK)
        c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    w = static_cast<int>(c.output_width);
    h = static_cast<int>(c.output_height);
    Bytes out(static_cast<size_t>(w) * h * 4);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = &out[static_cast<size_t>(c.output_scanline) * w * 4];
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

// Whether the surface is exactly the top-left part of a full BGRX decoding.
bool IsTopLeftOf(const Surface& s, const Bytes& full, int fullWidth) {
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const uint8_t* p = &full[(static_cast<size_t>(y) * fullWidth + x) * 4];
            const uint32_t want = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
            if (s.GetPixel(x, y) != want) {
                ADD_FAILURE() << "first difference at " << x << "," << y << ": " << std::hex
                              << s.GetPixel(x, y) << " not " << want;
                return false;
            }
        }
    return true;
}

TEST(Jpeg, FilesWithoutTheirEndMarker) {
    // Cut just before the marker: the pixels of the whole file, exactly.
    Surface picture;
    picture.SetSize(61, 45);
    FillPicture(picture);
    Bytes whole;
    ASSERT_EQ(EncodeJPEG(picture, 85, whole), ImageResult::Ok);
    const Bytes progressive = LibjpegFile(61, 45, JCS_RGB, 3, true);
    const Bytes nonInterleaved = LibjpegFile(61, 45, JCS_RGB, 3, Scans::NonInterleaved);
    const Bytes spectral = LibjpegFile(61, 45, JCS_RGB, 3, Scans::SpectralOnly);
    const Bytes arithmetic = LibjpegFile(61, 45, JCS_RGB, 3, Scans::Progressive, true);
    const Bytes arithmeticBaseline = LibjpegFile(61, 45, JCS_RGB, 3, Scans::Baseline, true);
    // Bytes from a start-of-scan to the end: cut there, that scan and the rest are missing.
    auto fromScan = [](const Bytes& file, size_t scan) {
        const std::vector<size_t> at = ScanStarts(file);
        return scan < at.size() ? file.size() - at[scan] : file.size();
    };
    auto fromLastScan = [](const Bytes& file) { return file.size() - ScanStarts(file).back(); };
    struct Case {
        const char* name;
        const Bytes& file;
        size_t cut;  // bytes removed from the end
        ImageResult want;
    };
    const Case cases[] = {
        {"baseline, marker only", whole, 2, ImageResult::Ok},
        {"baseline, half the marker", whole, 1, ImageResult::Ok},
        {"baseline, marker and 1 byte", whole, 3, ImageResult::Damaged},
        {"baseline, into the last rows", whole, 40, ImageResult::Damaged},
        {"progressive, marker only", progressive, 2, ImageResult::Ok},
        {"progressive, into the last scan", progressive, 20, ImageResult::Damaged},
        {"progressive, before the last scan", progressive, fromLastScan(progressive),
         ImageResult::Damaged},
        {"scan per component, marker only", nonInterleaved, 2, ImageResult::Ok},
        {"scan per component, into the last scan", nonInterleaved, 20, ImageResult::Damaged},
        {"scan per component, before the last scan", nonInterleaved, fromLastScan(nonInterleaved),
         ImageResult::Damaged},
        {"spectral selection only, marker only", spectral, 2, ImageResult::Ok},
        // Its first scan complete and nothing else: the AC coefficients were never coded.
        {"spectral selection only, before the second scan", spectral, fromScan(spectral, 1),
         ImageResult::Damaged},
        {"arithmetic progressive, marker only", arithmetic, 2, ImageResult::Ok},
        {"arithmetic progressive, before the last scan", arithmetic, fromLastScan(arithmetic),
         ImageResult::Damaged},
        {"arithmetic baseline, marker only", arithmeticBaseline, 2, ImageResult::Ok},
    };
    for (const Case& c : cases) {
        const Bytes file(c.file.begin(), c.file.end() - static_cast<long>(c.cut));
        Surface s;
        ASSERT_EQ(DecodeJPEG(s, file.data(), file.size()), c.want) << c.name;
        if (c.want != ImageResult::Ok) continue;
        int w = 0, h = 0;
        const Bytes full = LibjpegDecode(c.file, w, h);
        EXPECT_TRUE(IsTopLeftOf(s, full, w)) << c.name;
    }
}

TEST(Jpeg, LargerPicturesKeepTheirTopLeftPart) {
    // Against libjpeg's full decoding of the same file: the kept part is identical.
    struct Case {
        const char* name;
        Bytes file;
        int width, height;  // the picture's own size
        int keptWidth, keptHeight;
    };
    // Pictures of more than one scan keep their coefficients until the last scan: of
    // a cut one in a store of their own, whole only near the kept part. Wide ones of
    // more rows than the library asks for at once, so that blocks right of the kept
    // part go through the store before kept blocks below them are decoded.
    const Case cases[] = {
        {"wide baseline", LibjpegFile(6007, 24, JCS_RGB, 3, false), 6007, 24, 5000, 24},
        {"tall progressive", LibjpegFile(40, 5203, JCS_RGB, 3, true), 40, 5203, 40, 5000},
        {"wide greyscale", LibjpegFile(5001, 9, JCS_GRAYSCALE, 1, false), 5001, 9, 5000, 9},
        {"wide progressive", LibjpegFile(6007, 100, JCS_RGB, 3, true), 6007, 100, 5000, 100},
        {"wide progressive greyscale", LibjpegFile(5301, 60, JCS_GRAYSCALE, 1, true), 5301, 60,
         5000, 60},
        {"wide progressive, 5 rows", LibjpegFile(5100, 5, JCS_RGB, 3, true), 5100, 5, 5000, 5},
        {"wide scan per component", LibjpegFile(6007, 100, JCS_RGB, 3, Scans::NonInterleaved), 6007,
         100, 5000, 100},
        {"tall spectral selection only", LibjpegFile(33, 5100, JCS_RGB, 3, Scans::SpectralOnly), 33,
         5100, 33, 5000},
        {"wide arithmetic progressive",
         LibjpegFile(6007, 100, JCS_RGB, 3, Scans::Progressive, true), 6007, 100, 5000, 100},
    };
    for (const Case& c : cases) {
        Surface s;
        PictureSize picture;
        ASSERT_EQ(DecodeJPEG(s, c.file.data(), c.file.size(), &picture), ImageResult::Ok) << c.name;
        ASSERT_EQ(s.Width(), c.keptWidth) << c.name;
        ASSERT_EQ(s.Height(), c.keptHeight) << c.name;
        EXPECT_EQ(picture.width, c.width) << c.name;
        EXPECT_EQ(picture.height, c.height) << c.name;
        int w = 0, h = 0;
        const Bytes full = LibjpegDecode(c.file, w, h);
        EXPECT_TRUE(IsTopLeftOf(s, full, w)) << c.name;
    }

    // A 6000 x 4000 camera-sized picture made by ImageMagick opens as 5000 x 4000:
    // windows at the corners and across the cut compared with ImageMagick's decoding.
    const Bytes camera = ReadAll(Fixture("camera.jpg"));
    Surface s;
    ASSERT_EQ(DecodeJPEG(s, camera.data(), camera.size()), ImageResult::Ok);
    ASSERT_EQ(s.Width(), 5000);
    ASSERT_EQ(s.Height(), 4000);
    ExpectOpaque(s);
    struct Window {
        const char* ppm;
        int x, y;
    };
    for (const Window wnd :
         {Window{"camera.32_32_0_0.ppm", 0, 0}, Window{"camera.32_32_4984_0.ppm", 4984, 0},
          Window{"camera.32_32_4984_1984.ppm", 4984, 1984},
          Window{"camera.32_32_4968_3968.ppm", 4968, 3968},
          Window{"camera.32_16_0_3984.ppm", 0, 3984}}) {
        Ppm want = ReadPpm(Fixture(wnd.ppm));
        ASSERT_GT(want.width, 0) << wnd.ppm;
        if (wnd.x + want.width > 5000) {  // only the columns that are kept
            Ppm left;
            left.width = 5000 - wnd.x;
            left.height = want.height;
            for (int y = 0; y < want.height; ++y)
                left.rgb.insert(left.rgb.end(), want.rgb.begin() + y * want.width * 3,
                                want.rgb.begin() + (y * want.width + left.width) * 3);
            want = left;
        }
        EXPECT_LE(MaxDifferenceAt(s, wnd.x, wnd.y, want), 2) << wnd.ppm;
    }
    int w = 0, h = 0;
    const Bytes full = LibjpegDecode(camera, w, h);
    EXPECT_TRUE(IsTopLeftOf(s, full, w));
}

#if defined(__SANITIZE_ADDRESS__)
#define BRISOLAN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISOLAN_ASAN 1
#endif
#endif

#if defined(__linux__) && !defined(BRISOLAN_ASAN)
// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
int64_t StatusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + key.size());
    return -1;
}
#endif

// Memory: what decoding the 6000 x 4000 picture adds at its peak is the kept surface
// (5000 x 4000 x 4 bytes) and a few rows, not the 96 MB of the whole picture. Peak
// resident memory is measured natively on Linux (not under ASan, which adds its own).
TEST(Jpeg, LargerPicturePeakMemoryIsWhatIsKept) {
#if defined(__linux__) && !defined(BRISOLAN_ASAN)
    const Bytes camera = ReadAll(Fixture("camera.jpg"));
    ASSERT_FALSE(camera.empty());
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak becomes the current resident size
    }
    const int64_t before = StatusKb("VmRSS");
    if (before < 0 || StatusKb("VmHWM") > before + 1024) GTEST_SKIP() << "no resettable peak";
    int64_t peak = 0;
    {
        Surface s;
        ASSERT_EQ(DecodeJPEG(s, camera.data(), camera.size()), ImageResult::Ok);
        peak = StatusKb("VmHWM") - before;
    }
    const int64_t kept = int64_t{5000} * 4000 * 4 / 1024;
    const int64_t whole = int64_t{6000} * 4000 * 4 / 1024;
    RecordProperty("peak_kb", std::to_string(peak));
    std::printf("decoding 6000 x 4000: peak %lld kB above the start (kept %lld kB)\n",
                static_cast<long long>(peak), static_cast<long long>(kept));
    EXPECT_GE(peak, kept * 9 / 10);  // the measurement sees the surface
    EXPECT_LE(peak, kept + 4 * 1024);
    EXPECT_LT(kept + 4 * 1024, whole);
#else
    GTEST_SKIP() << "peak memory is measured natively on Linux without ASan";
#endif
}

// A panorama of 24000 x 4000 pixels (4:2:0) from cjpeg -progressive: its coefficients
// take 288 MB, more than a decoder may hold (256 MB), in libjpeg's arrays. It opens as
// its top-left 5000 x 4000, exactly as djpeg decodes it, and what decoding adds at its
// peak is the kept surface (78 MB) and the coefficient store: whole blocks (128 bytes)
// for the part decoded, 8 bytes a block for the rest, about 85 MB in all. Natively
// where cjpeg and djpeg are installed; the memory is measured without ASan.
TEST_F(ImageFilesTest, ProgressivePanoramaOpensAsDjpegShowsIt) {
#if defined(_WIN32) || defined(BRISOLAN_ASAN)
    GTEST_SKIP() << "the panorama is made and checked by the native build";
#else
    if (!fs::exists("/usr/bin/cjpeg") || !fs::exists("/usr/bin/djpeg"))
        GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are not installed";
    constexpr int W = 24000, H = 4000, kept = 5000;
    const std::string file = Path("panorama.jpg");
    {
        FILE* cjpeg = popen(("/usr/bin/cjpeg -progressive > '" + file + "'").c_str(), "w");
        ASSERT_NE(cjpeg, nullptr);
        std::fprintf(cjpeg, "P6\n%d %d\n255\n", W, H);
        Bytes row(W * 3);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                row[x * 3] = static_cast<uint8_t>(x * 255 / W);
                row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / H);
                row[x * 3 + 2] = (x / 8 + y / 8) % 2 ? 200 : 40;
            }
            std::fwrite(row.data(), 1, row.size(), cjpeg);
        }
        ASSERT_EQ(pclose(cjpeg), 0);
    }
    const Bytes jpeg = ReadAll(file);
    ASSERT_GT(jpeg.size(), 1000u);

    Surface s;
#if defined(__linux__)
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";  // the peak becomes the current resident size
    }
    const int64_t before = StatusKb("VmRSS");
    const bool measured = before > 0 && StatusKb("VmHWM") <= before + 1024;
#endif
    ASSERT_EQ(DecodeJPEG(s, jpeg.data(), jpeg.size()), ImageResult::Ok);
#if defined(__linux__)
    if (measured) {
        const int64_t peak = StatusKb("VmHWM") - before;
        const int64_t surface = int64_t{kept} * H * 4 / 1024;
        std::printf("decoding the 24000 x 4000 panorama: peak %lld kB above the start\n",
                    static_cast<long long>(peak));
        EXPECT_LE(peak, surface + 100 * 1024);
    }
#endif
    ASSERT_EQ(s.Width(), kept);
    ASSERT_EQ(s.Height(), H);

    FILE* djpeg = popen(("/usr/bin/djpeg '" + file + "'").c_str(), "r");
    ASSERT_NE(djpeg, nullptr);
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(std::fscanf(djpeg, "P6 %d %d %d", &w, &h, &max), 3);
    std::fgetc(djpeg);
    ASSERT_EQ(w, W);
    ASSERT_EQ(h, H);
    Bytes row(W * 3);
    int differing = 0;
    for (int y = 0; y < H; ++y) {
        ASSERT_EQ(std::fread(row.data(), 1, row.size(), djpeg), row.size());
        for (int x = 0; x < kept; ++x) {
            const uint32_t want = 0xFF000000u | uint32_t{row[x * 3]} << 16 |
                                  uint32_t{row[x * 3 + 1]} << 8 | row[x * 3 + 2];
            if (s.GetPixel(x, y) != want && differing++ == 0)
                ADD_FAILURE() << "first difference at " << x << "," << y;
        }
    }
    pclose(djpeg);
    EXPECT_EQ(differing, 0);
#endif
}

// The same in the Windows build, made by libjpeg in the test the way cjpeg -progressive
// makes it, in flat grey 8 x 8 blocks, which come back within a level or two.
TEST(Jpeg, ProgressivePanoramaOpensInTheWindowsBuild) {
#if defined(_WIN32)
    constexpr int W = 24000, H = 4000, kept = 5000;
    auto gray = [](int x, int y) { return (x / 8 + y / 8) % 2 ? 200 - x / 200 : 40 + x / 200; };
    const Bytes jpeg =
        LibjpegFile(W, H, JCS_RGB, 3, Scans::Progressive, false, [&](int y, JSAMPLE* row) {
            for (int x = 0; x < W; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<JSAMPLE>(gray(x, y));
        });
    Surface s;
    ASSERT_EQ(DecodeJPEG(s, jpeg.data(), jpeg.size()), ImageResult::Ok);
    ASSERT_EQ(s.Width(), kept);
    ASSERT_EQ(s.Height(), H);
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < kept; ++x) {
            const uint32_t p = s.GetPixel(x, y);
            for (int k = 0; k < 3; ++k)
                worst =
                    std::max(worst, std::abs(static_cast<int>((p >> (8 * k)) & 0xFF) - gray(x, y)));
        }
    EXPECT_LE(worst, 2);
#else
    GTEST_SKIP() << "natively: ProgressivePanoramaOpensAsDjpegShowsIt (under ASan it takes 40 s)";
#endif
}

TEST(BmpReader, LargerPicturesKeepTheirTopLeftPart) {
    // Index (x / 7 + y / 5) % 256 (or % 16) on a palette of distinct colours.
    auto index = [](int x, int y) { return static_cast<uint8_t>((x / 7 + y / 5) % 256); };
    Bytes palette;
    for (int i = 0; i < 256; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    struct Case {
        const char* name;
        int w, h;  // negative h: top-down
        int bpp;
        int keptWidth, keptHeight;
    };
    for (const Case c :
         {Case{"6000 x 12", 6000, 12, 8, 5000, 12}, Case{"top-down 7 x 5002", 7, -5002, 8, 7, 5000},
          Case{"bottom-up 3 x 5009, 4 bits", 3, 5009, 4, 3, 5000}}) {
        const int rows = std::abs(c.h);
        const Bytes file =
            MakeBmp(c.w, c.h, c.bpp, 0, 40, Bytes(palette.begin(), palette.begin() + (4 << c.bpp)),
                    [&](int i) {
                        const int y = c.h < 0 ? i : rows - 1 - i;
                        Bytes r((static_cast<size_t>(c.w) * c.bpp + 31) / 32 * 4, 0);
                        for (int x = 0; x < c.w; ++x) {
                            const uint8_t v = index(x, y) % (1 << c.bpp);
                            if (c.bpp == 8)
                                r[x] = v;
                            else
                                r[x / 2] |= static_cast<uint8_t>(v << (x % 2 ? 0 : 4));
                        }
                        return r;
                    });
        Surface s;
        PictureSize picture;
        ASSERT_EQ(DecodeBMP(s, file.data(), file.size(), &picture), ImageResult::Ok) << c.name;
        ASSERT_EQ(s.Width(), c.keptWidth) << c.name;
        ASSERT_EQ(s.Height(), c.keptHeight) << c.name;
        EXPECT_EQ(picture.width, c.w) << c.name;
        EXPECT_EQ(picture.height, rows) << c.name;
        for (int y = 0; y < c.keptHeight; ++y)
            for (int x = 0; x < c.keptWidth; ++x) {
                const uint8_t v = index(x, y) % (1 << c.bpp);
                const uint32_t want = 0xFF000000u | (v / 2u) << 16 | (255u - v) << 8 | v;
                ASSERT_EQ(s.GetPixel(x, y), want) << c.name << " at " << x << "," << y;
            }
    }
}

// An 8-bit (or 4-bit) run-length bitmap of w x h with a 16-colour palette
// (colour i is 0x010101 * i * 16) around a stream. Bytes after the stream (after) are
// outside it: its length is then given in the header.
Bytes RleBmp(int w, int h, int bits, const Bytes& stream, const Bytes& after = {}) {
    Bytes palette;
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 16);
        palette.insert(palette.end(), {v, v, v, 0});
    }
    Bytes b = MakeBmp(w, h, bits, bits == 8 ? 1 : 2, 40, palette, [](int) { return Bytes{}; });
    b.resize(14 + 40 + palette.size());
    b.insert(b.end(), stream.begin(), stream.end());
    b.insert(b.end(), after.begin(), after.end());
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    if (!after.empty()) Put32(b, 34, static_cast<uint32_t>(stream.size()));  // image size
    Put32(b, 46, 16);                                                        // colours used
    return b;
}

TEST(BmpReader, HostileRunLengthStreams) {
    // Every run and delta stays inside the picture (ASan checks the writes): rows of
    // the result as palette indices. A damaged stream is refused before anything is
    // sized.
    struct Case {
        const char* name;
        int w, h, bits;
        Bytes stream;
        ImageResult want;
        std::vector<std::string> rows;  // top row first; '.' is index 0
        Bytes after = {};               // file bytes after the stream's given end
    };
    Bytes longLine;  // 40 runs of 255 without an end of line: x passes 10000
    for (int i = 0; i < 40; ++i) longLine.insert(longLine.end(), {255, 3});
    longLine.insert(longLine.end(), {0, 0, 2, 5, 0, 1});
    const Case cases[] = {
        {"run of 255 on a 3-wide row",
         3,
         2,
         8,
         {255, 1, 0, 0, 1, 2, 0, 1},
         ImageResult::Ok,
         {"2..", "111"}},
        {"runs far past the row, then a line", 3, 2, 8, longLine, ImageResult::Ok, {"55.", "333"}},
        {"delta past the top",
         3,
         2,
         8,
         {1, 4, 0, 2, 200, 200, 1, 9, 0, 1},
         ImageResult::Ok,
         {"...", "4.."}},
        {"delta past the right, then a run",
         2,
         1,
         8,
         {0, 2, 255, 0, 200, 7, 0, 1},
         ImageResult::Ok,
         {".."}},
        {"literal run past the row",
         2,
         1,
         8,
         {0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
         ImageResult::Ok,
         {"12"}},
        {"4-bit run of 255", 3, 1, 4, {255, 0x12, 0, 1}, ImageResult::Ok, {"121"}},
        {"4-bit odd literal", 3, 1, 4, {0, 3, 0x9A, 0xB0, 0, 1}, ImageResult::Ok, {"9AB"}},
        {"index beyond the palette", 2, 1, 8, {2, 200, 0, 1}, ImageResult::Ok, {"##"}},
        {"ends after its last line", 2, 1, 8, {2, 1, 0, 0}, ImageResult::Ok, {"11"}},
        // Rows that end only by being complete (pixels after a full row begin the next),
        // a stream that stops with its top row, and an encoder's padding pixels after a
        // full row, which its end of line takes back.
        {"no end-of-line codes",
         3,
         3,
         8,
         {2, 1, 1, 2, 0, 3, 4, 5, 6, 0, 3, 7},
         ImageResult::Ok,
         {"777", "456", "112"}},
        {"4-bit, no end-of-line codes",
         3,
         2,
         4,
         {3, 0x12, 3, 0x34},
         ImageResult::Ok,
         {"343", "121"}},
        {"stops after its top row", 2, 2, 8, {2, 1, 0, 0, 2, 3}, ImageResult::Ok, {"33", "11"}},
        {"padding after full rows",
         3,
         2,
         8,
         {3, 1, 1, 9, 0, 0, 2, 2, 1, 3, 1, 9, 0, 0, 0, 1},
         ImageResult::Ok,
         {"223", "111"}},
        {"stops inside its top row", 2, 2, 8, {2, 1, 0, 0, 1, 3}, ImageResult::Damaged, {}},
        {"ends without its end", 2, 2, 8, {2, 1, 0, 0}, ImageResult::Damaged, {}},
        {"literal run cut", 4, 1, 8, {0, 4, 1, 2}, ImageResult::Damaged, {}},
        {"delta cut", 4, 1, 8, {0, 2, 1}, ImageResult::Damaged, {}},
        // The stream's given length ends inside a delta; the bytes after it in the file
        // would complete it (a move past the top, which ends the picture).
        {"ends after a delta's code", 4, 2, 8, {4, 1, 0, 2}, ImageResult::Damaged, {}, {0, 5}},
        {"ends inside a delta", 4, 2, 8, {4, 1, 0, 2, 0}, ImageResult::Damaged, {}, {5}},
        {"odd byte at the end", 4, 1, 8, {2, 1, 0}, ImageResult::Damaged, {}},
    };
    for (const Case& c : cases) {
        const Bytes file = RleBmp(c.w, c.h, c.bits, c.stream, c.after);
        Surface s;
        s.Fill(0x01020304);
        ASSERT_EQ(DecodeBMP(s, file.data(), file.size()), c.want) << c.name;
        if (c.want != ImageResult::Ok) {  // refused before the surface was sized
            EXPECT_EQ(s.Width(), 4) << c.name;
            EXPECT_EQ(s.GetPixel(1, 1), 0x01020304u) << c.name;
            continue;
        }
        ASSERT_EQ(s.Width(), c.w);
        ASSERT_EQ(s.Height(), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const char k = c.rows[y][x];
                // '.' is colour 0; '#' an index beyond the palette, which reads black.
                const uint32_t v =
                    k == '.' || k == '#'
                        ? 0
                        : static_cast<uint32_t>(k <= '9' ? k - '0' : k - 'A' + 10) * 16;
                EXPECT_EQ(s.GetPixel(x, y), 0xFF000000u | v * 0x010101u)
                    << c.name << " at " << x << "," << y;
            }
    }
    // A run-length picture wider than a canvas: runs across the cut are clipped.
    Bytes wide;
    for (int i = 0; i < 20; ++i) wide.insert(wide.end(), {251, static_cast<uint8_t>(i % 16)});
    wide.insert(wide.end(), {0, 1});
    const Bytes file = RleBmp(5020, 1, 8, wide);
    Surface s;
    ASSERT_EQ(DecodeBMP(s, file.data(), file.size()), ImageResult::Ok);
    ASSERT_EQ(s.Width(), 5000);
    EXPECT_EQ(s.GetPixel(4999, 0), 0xFF000000u | (4999 / 251 % 16 * 16) * 0x010101u);
}

// ---------------------------------------------------------------------------------
// ImageMagick 6 as the independent decoder and encoder (native builds only).

#if defined(_WIN32)
bool HaveImageMagick() {
    return false;
}
int Convert(const std::string&) {
    return -1;
}
#else
constexpr const char* kConvert = "/usr/bin/convert";
bool HaveImageMagick() {
    return fs::exists(kConvert) && fs::exists("/usr/bin/identify");
}
int Convert(const std::string& args) {
    return std::system((std::string(kConvert) + " " + args + " >/dev/null 2>&1").c_str());
}
std::string Identify(const std::string& format, const std::string& path) {
    const std::string out = path + ".id";
    std::system(
        ("/usr/bin/identify -format '" + format + "' '" + path + "' > '" + out + "' 2>/dev/null")
            .c_str());
    const Bytes b = ReadAll(out);
    return std::string(b.begin(), b.end());
}
#endif

// ImageMagick's reading of a file as 8-bit RGB, top row first.
Bytes MagickPixels(const std::string& path, const std::string& dir) {
    const std::string raw = dir + "/magick.rgb";
    std::remove(raw.c_str());
    if (Convert("'" + path + "' -depth 8 rgb:'" + raw + "'") != 0) return {};
    return ReadAll(raw);
}

#if defined(_WIN32)
#define REQUIRE_IMAGEMAGICK() GTEST_SKIP() << "ImageMagick is used by the native build only"
#else
#define REQUIRE_IMAGEMAGICK() \
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick 6 (/usr/bin/convert) is not installed"
#endif

TEST_F(ImageFilesTest, ImageMagickReadsOurBmpAndJpeg) {
    REQUIRE_IMAGEMAGICK();
#if !defined(_WIN32)
    for (const auto& size : {std::pair{3, 2}, std::pair{4, 1}, std::pair{37, 23}}) {
        Surface s;
        s.SetSize(size.first, size.second);
        FillRandom(s, static_cast<uint32_t>(size.first));
        const std::string bmp = Path("ours.bmp");
        ASSERT_EQ(SaveToBMP(s, bmp.c_str()), ImageResult::Ok);
        EXPECT_EQ(Identify("%m %w %h %z", bmp),
                  "BMP3 " + std::to_string(size.first) + " " + std::to_string(size.second) + " 8");
        EXPECT_EQ(MaxRgbDifference(s, MagickPixels(bmp, dir_.string())), 0) << size.first;
    }
    Surface s, ours;
    s.SetSize(64, 48);
    FillPicture(s);
    s.FillRect(0, 0, 16, 16, 0xFF336699);
    const std::string jpg = Path("ours.jpg");
    ASSERT_EQ(SaveToJPEG(s, jpg.c_str(), 80), ImageResult::Ok);
    EXPECT_EQ(Identify("%m %w %h %Q", jpg), "JPEG 64 48 80");
    const Bytes magick = MagickPixels(jpg, dir_.string());
    ASSERT_EQ(LoadFromJPEG(ours, jpg.c_str()), ImageResult::Ok);
    EXPECT_LE(MaxRgbDifference(ours, magick), 2);  // two decoders of one file
    const uint8_t* flat = &magick[(8 * 64 + 8) * 3];
    EXPECT_NEAR(flat[0], 0x33, 3);
    EXPECT_NEAR(flat[1], 0x66, 3);
    EXPECT_NEAR(flat[2], 0x99, 3);
#endif
}

TEST_F(ImageFilesTest, WeReadImageMagickBitmaps) {
    REQUIRE_IMAGEMAGICK();
    const std::string src = Path("src.ppm");
    ASSERT_EQ(
        Convert("-size 37x21 gradient:red-blue -fill '#20C040' -draw 'rectangle 3,3 12,15' '" +
                src + "'"),
        0);
    struct Case {
        const char* name;
        std::string args;  // between the source and the output
        std::string format;
        int bits;
        int tolerance;
    };
    const Case cases[] = {
        {"24-bit", "-type TrueColor", "BMP3", 24, 0},
        {"24-bit V5 header", "-type TrueColor", "BMP", 24, 0},
        {"8-bit palette", "-colors 200 -type Palette -compress None", "BMP3", 8, 0},
        {"4-bit palette", "-colors 12 -type Palette -compress None", "BMP3", 4, 0},
        {"1-bit", "-threshold 50% -type Bilevel", "BMP3", 1, 0},
        {"OS/2 core header", "-type TrueColor", "BMP2", 24, 0},
        {"32-bit with alpha", "-alpha on", "BMP", 32, 0},
        {"16-bit 5-6-5", "-define bmp:subtype=RGB565", "BMP", 16, 1},
        {"16-bit 5-5-5", "-define bmp:subtype=RGB555", "BMP", 16, 1},
        {"RLE8", "-colors 16 -type Palette -compress RLE", "BMP3", 8, 0},
    };
    for (const Case& c : cases) {
        const std::string file = Path(std::string("m") + std::to_string(c.bits) + ".bmp");
        ASSERT_EQ(Convert("'" + src + "' " + c.args + " " + c.format + ":'" + file + "'"), 0)
            << c.name;
        const Bytes b = ReadAll(file);
        ASSERT_GT(b.size(), 30u);
        const int bits = Get32(b, 14) == 12 ? b[24] : b[28];
        EXPECT_EQ(bits, c.bits) << c.name;
        Surface s;
        ASSERT_EQ(LoadFromBMP(s, file.c_str()), ImageResult::Ok) << c.name;
        EXPECT_EQ(s.Width(), 37);
        EXPECT_EQ(s.Height(), 21);
        ExpectOpaque(s);
        EXPECT_LE(MaxRgbDifference(s, MagickPixels(file, dir_.string())), c.tolerance) << c.name;
    }
}

TEST_F(ImageFilesTest, WeReadImageMagickJpegs) {
    REQUIRE_IMAGEMAGICK();
    const std::string src = Path("src.ppm");
    ASSERT_EQ(
        Convert("-size 33x17 gradient:yellow-navy -fill '#E03020' -draw 'circle 16,8 20,12' '" +
                src + "'"),
        0);
    struct Case {
        const char* name;
        std::string args;
        ImageResult want;
    };
    const Case cases[] = {
        {"baseline", "-quality 90", ImageResult::Ok},
        {"progressive", "-quality 85 -interlace Plane", ImageResult::Ok},
        {"greyscale", "-colorspace Gray -quality 90", ImageResult::Ok},
        {"progressive greyscale", "-colorspace Gray -interlace Plane", ImageResult::Ok},
        {"4:4:4", "-sampling-factor 1x1 -quality 95", ImageResult::Ok},
        {"arithmetic-free optimised", "-define jpeg:optimize-coding=true", ImageResult::Ok},
        {"CMYK (stored as YCCK)", "-colorspace CMYK", ImageResult::Ok},
    };
    for (const Case& c : cases) {
        const std::string file = Path("m.jpg");
        ASSERT_EQ(Convert("'" + src + "' " + c.args + " '" + file + "'"), 0) << c.name;
        Surface s;
        ASSERT_EQ(LoadFromJPEG(s, file.c_str()), c.want) << c.name;
        if (c.want != ImageResult::Ok) continue;
        EXPECT_EQ(s.Width(), 33);
        EXPECT_EQ(s.Height(), 17);
        ExpectOpaque(s);
        EXPECT_LE(MaxRgbDifference(s, MagickPixels(file, dir_.string())), 2) << c.name;
    }
    // A picture wider than a canvas is cut to its left part.
    const std::string wide = Path("wide.jpg");
    ASSERT_EQ(Convert("-size 7000x10 gradient:red-blue '" + wide + "'"), 0);
    ASSERT_EQ(Convert("'" + wide + "' -crop 5000x10+0+0 +repage '" + Path("left.ppm") + "'"), 0);
    Surface s;
    ASSERT_EQ(LoadFromJPEG(s, wide.c_str()), ImageResult::Ok);
    EXPECT_EQ(s.Width(), 5000);
    EXPECT_EQ(s.Height(), 10);
    EXPECT_LE(MaxRgbDifference(s, MagickPixels(Path("left.ppm"), dir_.string())), 2);
}

}  // namespace
}  // namespace brisolan
