/*
 * Tests the WPB pixel coder and the file format built on it. Golden byte sequences pin the coder,
 * and further checks set streamed coding against whole coding, the fast decoder against the
 * reference decoder, the worst case against WpbCodedBound, and confirm that damaged data is
 * refused. The banded EncodeLayerImage and DecodeLayerImage must match the path through a whole
 * drawn Surface. The file tests build canvases through Paper and LayerStack and save them with a
 * recording held in an EventStream. They then check the golden bytes of a 3 x 2 canvas,
 * independence from the worker thread count, full round trips, damaged files that leave Paper and
 * packet untouched, and how the event part becomes the recording. The damage cases edit kSmallFile
 * at the offsets kLayer0, kLayer1 and kEvents, which must follow its layout.
 */
#include "files/wpb_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "pixels/surface.h"
#include "records/event_stream.h"
#include "test_files.h"
#include "tiled_compare.h"
#include "tiles/tiled_image.h"

using namespace brisolan;
namespace fs = std::filesystem;

namespace {

using testing_files::Bytes;
using testing_files::Data;
using testing_files::ReadAll;
using testing_files::WriteAll;

// Codes px in one call into a buffer of WpbCodedBound plus WpbCodedSlack bytes, then trims it to
// the length WpbEncode returns, so the result holds only the coded bytes.
Bytes Encode(const std::vector<uint32_t>& px, bool alpha) {
    Bytes out(static_cast<size_t>(WpbCodedBound(static_cast<int64_t>(px.size()), alpha)) +
              WpbCodedSlack);
    out.resize(WpbEncode(px.data(), px.size(), alpha, out.data()));
    return out;
}

// ---- Pixel coding -------------------------------------------------------------------------

TEST(WpbCoding, GoldenBlocks) {
    // The block format as these cases pin it: a count byte of 1..120 is a run of that many copies
    // of the one pixel that follows, and a count byte of 255 - n is a literal of n pixels (253 for
    // two, 247 for eight, 135 for 120). Each pixel is R, G, B, with A in front in alpha mode, so
    // 0x00102030 alone codes as 1, 0x10, 0x20, 0x30.
    const uint32_t W = 0x00FFFFFF, R = 0x00FF0000, G = 0x0000FF00, B = 0x000000FF;
    std::vector<uint32_t> mixed121;
    // 121 distinct values are one more than a literal holds: values 0..119 go into a literal with
    // count byte 135, and the last value, 120, becomes a run of 1.
    for (uint32_t i = 0; i < 121; ++i) mixed121.push_back(i);
    Bytes literal120 = {135};
    for (uint32_t i = 0; i < 120; ++i) literal120.insert(literal120.end(), {0, 0, uint8_t(i)});
    literal120.insert(literal120.end(), {1, 0, 0, 120});
    std::vector<uint32_t> eight;
    Bytes literal8 = {247}, literal8Alpha = {247};
    // The pixels i * 0x01020304 have bytes i, 2i, 3i, 4i from A down to B, so the literal of eight
    // holds 2i, 3i, 4i without alpha and all four bytes with it.
    for (uint32_t i = 1; i <= 8; ++i) {
        eight.push_back(i * 0x01020304u);
        literal8.insert(literal8.end(), {uint8_t(2 * i), uint8_t(3 * i), uint8_t(4 * i)});
        literal8Alpha.insert(literal8Alpha.end(),
                             {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(4 * i)});
    }

    // One golden case: the pixels, whether they are coded with alpha (mode 3), and the exact bytes
    // expected.
    struct Case {
        const char* name;
        std::vector<uint32_t> px;
        bool alpha;
        Bytes coded;
    };
    // In {R, G, B, B, B} the literal holds R, G and the first B, leaving a run of 2 B; in {W, W,
    // R, G, G} the literal is R, G and the last G is a run of 1.
    const Case cases[] = {
        {"one multiply pixel", {0x00102030}, false, {1, 0x10, 0x20, 0x30}},
        {"240 equal: two runs of 120",
         std::vector<uint32_t>(240, R),
         false,
         {120, 0xFF, 0, 0, 120, 0xFF, 0, 0}},
        {"121 equal: run of 120 and a single",
         std::vector<uint32_t>(121, R),
         false,
         {120, 0xFF, 0, 0, 1, 0xFF, 0, 0}},
        {"two different: literal 253", {R, G}, false, {253, 0xFF, 0, 0, 0, 0xFF, 0}},
        {"alpha layer pixel", {0x80102030}, true, {1, 0x80, 0x10, 0x20, 0x30}},
        {"literal takes the first of an equal pair",
         {R, G, B, B, B},
         false,
         {252, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 2, 0, 0, 0xFF}},
        {"alpha ignored below mode 3", {0xFF102030, 0x00102030}, false, {2, 0x10, 0x20, 0x30}},
        {"alpha compared in mode 3",
         {0xFF102030, 0x00102030},
         true,
         {253, 0xFF, 0x10, 0x20, 0x30, 0x00, 0x10, 0x20, 0x30}},
        {"literals stop at 120", mixed121, false, literal120},
        {"run then single then pair",
         {W, W, R, G, G},
         false,
         {2, 0xFF, 0xFF, 0xFF, 253, 0xFF, 0, 0, 0, 0xFF, 0, 1, 0, 0xFF, 0}},
        // A literal that ends the data, of the length the decoder reads word by word.
        {"literal of eight at the end", eight, false, literal8},
        {"alpha literal of eight at the end", eight, true, literal8Alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes coded = Encode(c.px, c.alpha);
        EXPECT_EQ(coded, c.coded);
        // Decoded from a copy of exactly its size: a read past the data is an ASan report.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[coded.size()]);
        std::copy(coded.begin(), coded.end(), exact.get());
        // back holds exactly the pixel count that WpbDecode is told to produce.
        std::vector<uint32_t> back(c.px.size());
        ASSERT_TRUE(WpbDecode(exact.get(), coded.size(), c.alpha, back.data(), back.size()));
        // Without alpha only the low 24 bits survive coding, so 0xFF102030 comes back as
        // 0x00102030.
        const uint32_t mask = c.alpha ? 0xFFFFFFFF : 0x00FFFFFF;
        for (size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i], c.px[i] & mask) << i;
            // A pixel of modes 0..2 comes back with alpha 0.
            if (!c.alpha) {
                EXPECT_EQ(back[i] >> 24, 0u);
            }
        }
    }
}

// Images with runs of every length from 1 to 300, a few colours, so that runs, literals
// and their limits all occur; half the pixels differ only in alpha.
std::vector<uint32_t> StructuredPixels(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> px;
    // 0x00123456 and 0x80123456 differ only in alpha, so without alpha they join one run, while
    // with alpha they break runs.
    const uint32_t palette[] = {0x00FFFFFF, 0xFF000000, 0x00123456, 0x80123456, 0xFFABCDEF};
    while (px.size() < count) {
        // One run in four is 1..300 pixels long and the rest are 1..3, so both long runs past 120
        // and short literals occur; each seed always gives the same image.
        const size_t run = 1 + rng() % (rng() % 4 == 0 ? 300 : 3);
        // One colour in three is a random 32-bit value, and the rest come from the palette.
        const uint32_t c = rng() % 3 == 0 ? rng() : palette[rng() % 5];
        for (size_t i = 0; i < run && px.size() < count; ++i) px.push_back(c);
    }
    return px;
}

// Each image is coded in one call and also through WpbEncoder fed in random pieces; both must give
// identical bytes, and the coding must decode back. Pixel counts are 1 + seed * 397, from 398 to
// 7941.
TEST(WpbCoding, StreamingEqualsWholeAndRoundTrips) {
    for (bool alpha : {false, true}) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            const auto px = StructuredPixels(1 + seed * 397, seed);
            const Bytes whole = Encode(px, alpha);
            EXPECT_LE(int64_t(whole.size()), WpbCodedBound(int64_t(px.size()), alpha));
            // Fed in pieces of random length, also pieces shorter than a block.
            std::mt19937 rng(seed);
            // The streaming encoder writes into a buffer 16 bytes longer than the whole coding;
            // Finish returns how many bytes were written, which trims the buffer for the
            // comparison.
            Bytes pieces(whole.size() + 16);
            WpbEncoder encoder(alpha, pieces.data());
            for (size_t p = 0; p < px.size();) {
                // rng() % 300 can be 0, so empty Put calls occur as well.
                const size_t n = std::min<size_t>(px.size() - p, rng() % 300);
                encoder.Put(px.data() + p, n);
                p += n;
            }
            pieces.resize(encoder.Finish());
            ASSERT_EQ(pieces, whole) << "seed " << seed;

            std::vector<uint32_t> back(px.size());
            ASSERT_TRUE(WpbDecode(whole.data(), whole.size(), alpha, back.data(), back.size()));
            for (size_t i = 0; i < px.size(); ++i)
                ASSERT_EQ(back[i], px[i] & (alpha ? 0xFFFFFFFF : 0x00FFFFFF));
        }
    }
}

// The fast decoder against the reference: the same verdict and the same pixels for the
// coder's own output and for damaged copies of it, read whole and in pieces (pieces end
// inside blocks; short blocks near the end of the pixels and of the bytes take the slow
// way).
TEST(WpbCoding, FastDecoderEqualsTheReference) {
    for (bool alpha : {false, true}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            const auto px = StructuredPixels(1 + seed * 211, seed);
            Bytes coded = Encode(px, alpha);
            std::mt19937 rng(seed);
            // Damage accumulates: round 0 decodes the coder's own output, and each later round
            // overwrites one more random byte of the same buffer.
            for (int damage = 0; damage <= 6; ++damage) {
                SCOPED_TRACE(testing::Message()
                             << "alpha " << alpha << " seed " << seed << " damage " << damage);
                if (damage > 0) coded[rng() % coded.size()] = static_cast<uint8_t>(rng());
                std::vector<uint32_t> fast(px.size()), ref(px.size());
                const bool okFast =
                    WpbDecode(coded.data(), coded.size(), alpha, fast.data(), px.size());
                const bool okRef =
                    WpbDecodeRef(coded.data(), coded.size(), alpha, ref.data(), px.size());
                // The verdicts must agree, and the pixels are compared only when both decoders
                // accept.
                ASSERT_EQ(okFast, okRef);
                if (okRef) {
                    ASSERT_EQ(fast, ref);
                }
                // pieces and refPieces, the latter built with the extra true, must give the same
                // verdict for every piece of 1..40 pixels and the same pixels while they accept;
                // the first refusal ends the reading.
                WpbDecoder pieces(coded.data(), coded.size(), alpha);
                WpbDecoder refPieces(coded.data(), coded.size(), alpha, true);
                for (size_t p = 0; p < px.size();) {
                    const size_t n = std::min<size_t>(px.size() - p, 1 + rng() % 40);
                    const bool a = pieces.Get(fast.data() + p, n);
                    ASSERT_EQ(a, refPieces.Get(ref.data() + p, n)) << "at " << p;
                    if (!a) break;
                    ASSERT_TRUE(std::equal(fast.begin() + p, fast.begin() + p + n, ref.begin() + p))
                        << "at " << p;
                    p += n;
                }
            }
        }
    }
}

TEST(WpbCoding, WorstCaseFitsTheBound) {
    // Pairs that never repeat across: X Y Y Z Z ... codes as literals of two.
    for (bool alpha : {false, true}) {
        // The pixels are 0, then 1, 1, 2, 2 up to 500, 500, for 1001 in all. By the golden rule
        // this codes as 500 literals of two (7 bytes each, 9 with alpha) and a final single 500 (4
        // or 5 bytes): 3504 bytes, or 4505 with alpha.
        std::vector<uint32_t> px = {0};
        for (uint32_t i = 1; px.size() < 1001; ++i) px.insert(px.end(), {i, i});
        const Bytes coded = Encode(px, alpha);
        EXPECT_LE(int64_t(coded.size()), WpbCodedBound(int64_t(px.size()), alpha));
        // Within 8 bytes of the bound, so WpbCodedBound sits close above this worst case.
        EXPECT_GT(int64_t(coded.size()), WpbCodedBound(int64_t(px.size()), alpha) - 8);
    }
}

TEST(WpbCoding, DecoderRefusesDamage) {
    struct Case {
        const char* name;
        Bytes coded;
        size_t count;
    };
    // None of these may decode. Count byte 3 is a run of three for two pixels, 252 is a literal of
    // three, {1, 1, 2, 3} codes only one pixel of two, and the second block of "bytes left over"
    // follows two pixels already complete.
    const Case cases[] = {
        {"count byte 0", {0, 1, 2, 3, 1, 1, 2, 3}, 2},
        {"run past the pixels", {3, 1, 2, 3}, 2},
        {"literal past the pixels", {252, 1, 1, 1, 2, 2, 2, 3, 3, 3}, 2},
        {"ends before the pixels", {1, 1, 2, 3}, 2},
        {"run pixel cut short", {2, 1, 2}, 2},
        {"literal cut short", {253, 1, 2, 3, 4, 5}, 2},
        {"bytes left over", {2, 1, 2, 3, 1, 1, 2, 3}, 2},
        {"empty data", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight spare sentinel pixels beyond count catch any write past the pixels asked for, even
        // when the decoder refuses.
        std::vector<uint32_t> out(c.count + 8, 0xDEADBEEF);
        EXPECT_FALSE(WpbDecode(c.coded.data(), c.coded.size(), false, out.data(), c.count));
        // Nothing is ever written beyond the pixels asked for.
        for (size_t i = c.count; i < out.size(); ++i) EXPECT_EQ(out[i], 0xDEADBEEFu);
    }
}

// ---- Layer images: the banded coder against the surface path of the file format ---------

void PaintRandomTiles(TiledImage& image, uint32_t seed) {
    std::mt19937 rng(seed);
    const int32_t w = image.Width(), h = image.Height();
    // Twelve rectangles of 1..70 pixels a side, with alpha 0xFF or 0 and a colour that is the fill
    // colour one time in four, then 200 single pixels with random alpha.
    for (int k = 0; k < 12; ++k) {
        const uint32_t c =
            (rng() % 2 ? 0xFF000000 : 0) | (rng() % 4 ? rng() & 0xFFFFFF : image.FillColor());
        image.FillRect(rng() % w - 8, rng() % h - 8, 1 + rng() % 70, 1 + rng() % 70, c);
    }
    for (int k = 0; k < 200; ++k) image.SetPixel(rng() % w, rng() % h, rng());
    // A tile whose colour is the fill colour with another alpha is dropped by Compact.
    image.FillRect(0, 0, 64, 64, image.FillColor() | 0x7F000000);
}

TEST(WpbLayerImage, BandsEqualTheWholeSurfacePath) {
    // The sizes cover a single pixel, exactly one 64 x 64 tile, sizes just past a tile edge in
    // either direction, and several tiles.
    const int32_t sizes[][2] = {{1, 1}, {64, 64}, {65, 3}, {3, 130}, {200, 129}, {128, 64}};
    for (const auto& s : sizes) {
        for (bool alpha : {false, true}) {
            SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                         (alpha ? " alpha" : ""));
            TiledImage image;
            image.SetSize(s[0], s[1]);
            // These fill colours are the ones kSmallFile's empty pixels show: white for a plain
            // layer and 0 for an alpha layer.
            image.SetFillColor(alpha ? 0 : 0x00FFFFFF);
            PaintRandomTiles(image, uint32_t(s[0] * 7 + s[1]));

            // The file's definition: the image drawn into a surface, taken in memory order.
            Surface surface;
            surface.SetSize(s[0], s[1]);
            image.DrawTo(surface, 0, 0);
            const size_t count = size_t(s[0]) * s[1];
            std::vector<uint32_t> px(reinterpret_cast<const uint32_t*>(surface.Pixels()),
                                     reinterpret_cast<const uint32_t*>(surface.Pixels()) + count);
            // The expected bytes come from coding the drawn surface in its memory order, which is
            // the file's definition of a layer.
            const Bytes expected = Encode(px, alpha);
            Bytes banded(expected.size() + 64);
            // EncodeLayerImage works from the tiles rather than a whole surface and must give
            // exactly those bytes, here written into a buffer 64 bytes longer than needed.
            banded.resize(EncodeLayerImage(image, alpha, banded.data()));
            ASSERT_EQ(banded, expected);

            // Loading: the decoded surface loaded into a block and compacted.
            Surface decoded;
            decoded.SetSize(s[0], s[1]);
            ASSERT_TRUE(WpbDecode(expected.data(), expected.size(), alpha,
                                  reinterpret_cast<uint32_t*>(decoded.Pixels()), count));
            TiledImage reference, loaded;
            // reference follows the surface path (WpbDecode, LoadFromTTC, Compact) and loaded uses
            // DecodeLayerImage; both get the source's size and fill colour first.
            for (TiledImage* b : {&reference, &loaded}) {
                b->SetSize(s[0], s[1]);
                b->SetFillColor(image.FillColor());
            }
            reference.LoadFromTTC(decoded);
            reference.Compact();
            ASSERT_TRUE(DecodeLayerImage(expected.data(), expected.size(), alpha, loaded));
            // Every slot of the TileGridSide square must agree on whether a tile exists, and each
            // existing tile must match byte for byte over 64 x 64 pixels of 4 bytes.
            for (int32_t ty = 0; ty < TileGridSide; ++ty) {
                for (int32_t tx = 0; tx < TileGridSide; ++tx) {
                    ASSERT_EQ(loaded.HasTile(tx, ty), reference.HasTile(tx, ty)) << tx << "," << ty;
                    if (!reference.HasTile(tx, ty)) continue;
                    const Surface& a = *reference.GetTile(tx, ty);
                    const Surface& b = *loaded.GetTile(tx, ty);
                    ASSERT_EQ(std::memcmp(a.Pixels(), b.Pixels(), 64 * 64 * 4), 0)
                        << tx << "," << ty;
                }
            }
        }
    }
}

// ---- Files ----------------------------------------------------------------------------

using WpbFileTest = testing_files::TempFolderTest;

// A 3 x 2 canvas, paper 0x102030: layer 0 multiply with red at (0, 0); layer 1 mode 3,
// opacity 128, hidden, green at (2, 1), current. Its recording holds only evNewPaper.
void MakeSmallCanvas(Paper& paper, EventStream& packet) {
    // ASSERT_ macros in a void helper only return from the helper, so the calling test goes on
    // after a failure here.
    ASSERT_TRUE(paper.NewPaper("NONAME", 3, 2));
    LayerStack& s = *paper.Layers();
    s.SetPaperColor(0x102030);
    // FillLayerRect takes the layer index, then x, y, width, height and colour: red at (0, 0) on
    // layer 0.
    s.FillLayerRect(0, 0, 0, 1, 1, 0xFF0000);
    ASSERT_TRUE(s.AddLayer(lmAlpha));
    s.FillLayerRect(1, 2, 1, 1, 1, 0x00FF00);
    s.SetLayerOpacity(1, 128);
    s.SetLayerVisible(1, 0);
    // The recording has no end record; the golden file shows the saved copy closed by 0xFF, 0xFF.
    packet.Add(records::NewPaper{3, 2});
}

// Integers are 32-bit little-endian: width at 8, height at 12, event length 8 at 24; byte 20 is
// the last layer index and byte 21 the current one. Each layer is a 12-byte head with N at its
// offset 8, then N coded bytes. Rows are stored bottom first, so red at (0, 0) opens the second
// row. Layer 0 codes a run of three W, a literal R W, then a single W: 6 pixels in 15 bytes.
const Bytes kSmallFile = {
    'W', 'P', 'B', '2', 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,   // magic, flag, width, height
    0x30, 0x20, 0x10, 0, 1, 1, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0,  // colour, last, current, ..., events
    // layer 0: multiply, 255, visible, N = 15. Bottom row W W W, then R W W.
    0, 255, 1, 0, 0, 0, 0, 0, 15, 0, 0, 0,  //
    3, 0xFF, 0xFF, 0xFF, 253, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 1, 0xFF, 0xFF, 0xFF,
    // layer 1: mode 3, 128, hidden, N = 19. Bottom row 0 0 G, then 0 0 0 (A, R, G, B).
    3, 128, 0, 0, 0, 0, 0, 0, 19, 0, 0, 0,  //
    2, 0, 0, 0, 0, 253, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0,
    // events: evNewPaper 3 x 2, evEnd
    0x00, 0x02, 3, 0, 2, 0, 0xFF, 0xFF};

TEST_F(WpbFileTest, GoldenBytesOfASmallCanvas) {
    Paper paper;
    EventStream packet;
    MakeSmallCanvas(paper, packet);
    const std::string path = Path("small.wpb");
    ASSERT_EQ(paper.SaveToFile(path, packet), WpbResult::Ok);
    EXPECT_EQ(ReadAll(path), kSmallFile);
    // The end record was only lent to the file.
    EXPECT_EQ(Data(packet).size(), 6u);
    // Saving goes through path + "~tmp", which must be gone afterwards.
    EXPECT_FALSE(fs::exists(path + "~tmp"));
}

// Layers are coded side by side on the worker threads and written in their order, and
// read in their order while decoded side by side. Four threads and one give the same
// file, to disk or to memory, and the same layers (tiles, thumbnails) from it, with
// layers of unequal coded sizes in an odd count.
TEST_F(WpbFileTest, WorkerThreadsWriteAndReadWhatOneThreadDoes) {
    Paper paper;
    ASSERT_TRUE(paper.NewPaper("NONAME", 300, 200));
    LayerStack& s = *paper.Layers();
    std::mt19937 rng(5);
    for (int32_t i = 0; i < 5; ++i) {
        // Layers 1..4 get modes 1, 2, 3, 0 from i % 4.
        if (i > 0) ASSERT_TRUE(s.AddLayer(uint8_t(i % 4)));
        // Layer i gets 40 * (5 - i) random pixels, from 200 down to 40, so the coded sizes differ.
        for (int32_t k = 0; k < 40 * (5 - i); ++k)
            s.GetLayer(i)->Image().SetPixel(int32_t(rng() % 300), int32_t(rng() % 200), rng());
    }
    // A NewPaper record of 300 x 200, written as 0x012C and 0x00C8 in little-endian 16-bit.
    const Bytes events = {0x00, 0x02, 0x2C, 0x01, 0xC8, 0x00};
    const std::string path = Path("layers.wpb");
    // The thread count is restored afterwards, so later tests run with the setting they began
    // with.
    const int32_t before = WorkerThreads();
    SetWorkerThreads(4);
    ASSERT_TRUE(WriteWpbFile(path, s, false, events.data(), events.size()));
    WpbContent many;
    ASSERT_EQ(ReadWpbFile(path, true, many), WpbStatus::Loaded);
    SetWorkerThreads(1);
    std::vector<uint8_t> inTurn;
    // The one-thread write goes to memory and must equal the four-thread disk file byte for byte.
    ASSERT_TRUE(WriteWpbMemory(inTurn, s, false, events.data(), events.size()));
    WpbContent one;
    // The same disk file is read again with one thread, so only the reading differs between many
    // and one.
    ASSERT_EQ(ReadWpbFile(path, true, one), WpbStatus::Loaded);
    SetWorkerThreads(before);
    EXPECT_EQ(ReadAll(path), Bytes(inTurn.begin(), inTurn.end()));
    for (int32_t i = 0; i < 5; ++i) {
        const Layer& a = *one.layers->GetLayer(i);
        const Layer& b = *many.layers->GetLayer(i);
        EXPECT_EQ(testing_blocks::DiffImages(b.Image(), a.Image()), "") << "layer " << i;
        for (int32_t y = 0; y < a.Thumbnail().Height(); ++y)
            for (int32_t x = 0; x < a.Thumbnail().Width(); ++x)
                ASSERT_EQ(b.Thumbnail().GetPixel(x, y), a.Thumbnail().GetPixel(x, y));
    }
}

// Returns one stored pixel of layer i, alpha included; callers mask alpha where the format drops
// it.
uint32_t Pixel(const Paper& p, int32_t i, int32_t x, int32_t y) {
    return p.Layers()->GetLayer(i)->Image().GetPixel(x, y);
}

TEST_F(WpbFileTest, SaveThenLoadKeepsEverything) {
    Paper paper;
    EventStream packet;
    ASSERT_TRUE(paper.NewPaper("NONAME", 150, 70));
    LayerStack& s = *paper.Layers();
    s.SetPaperColor(0xC0FFEE);
    s.FillLayerRect(0, 10, 10, 100, 20, 0x804020);
    ASSERT_TRUE(s.AddLayer(lmAdd));
    s.FillLayerRect(1, 60, 0, 90, 70, 0x203040);
    s.SetLayerOpacity(1, 100);
    s.SetLayerVisible(1, 0);
    ASSERT_TRUE(s.AddLayer(lmSubtract));
    s.FillLayerRect(2, 0, 40, 30, 30, 0x101010);
    s.SetLayerOpacity(2, 200);
    ASSERT_TRUE(s.AddLayer(lmAlpha));
    // The only alpha layer holds the one pixel whose alpha must survive the round trip.
    s.GetLayer(3)->Image().SetPixel(149, 69, 0x40AABBCC);
    s.SetCurrent(1);
    packet.Add(records::NewPaper{150, 70});
    packet.Add(records::FillRect{0, 10, 10, 100, 20, records::Rgb(0x80, 0x40, 0x20)});
    packet.Add(records::NewLayer{lmAdd});
    // The recording's bytes before saving; the save must leave them unchanged.
    const Bytes history = Data(packet);

    const std::string path = Path("round.wpb");
    ASSERT_EQ(paper.SaveToFile(path, packet), WpbResult::Ok);
    EXPECT_EQ(Data(packet), history);

    Paper loaded;
    EventStream recording;
    ASSERT_EQ(loaded.LoadFromFile(path, recording), WpbResult::Ok);
    // A loaded Paper takes the path it came from as its name.
    EXPECT_EQ(loaded.Name(), path);
    ASSERT_EQ(loaded.Width(), 150);
    ASSERT_EQ(loaded.Height(), 70);
    const LayerStack& l = *loaded.Layers();
    EXPECT_EQ(l.PaperColor(), 0xC0FFEEu);
    ASSERT_EQ(l.LastIndex(), 3);
    EXPECT_EQ(l.CurrentIndex(), 1);
    EXPECT_EQ(loaded.EventExportDisabled(), 0);
    for (int32_t i = 0; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.GetLayerMode(i), s.GetLayerMode(i));
        EXPECT_EQ(l.GetLayerOpacity(i), s.GetLayerOpacity(i));
        EXPECT_EQ(l.GetLayerVisible(i), s.GetLayerVisible(i));
        // Only layer 3 keeps alpha; the others come back with RGB alone, as in the coder.
        const uint32_t mask = i == 3 ? 0xFFFFFFFF : 0x00FFFFFF;
        for (int32_t y = 0; y < 70; ++y)
            for (int32_t x = 0; x < 150; ++x)
                ASSERT_EQ(Pixel(loaded, i, x, y) & mask, Pixel(paper, i, x, y) & mask)
                    << x << "," << y;
    }
    EXPECT_EQ(Pixel(loaded, 3, 149, 69), 0x40AABBCCu);
    // The history goes on as the recording, behind one evClearAllUndo.
    Bytes expected = history;
    expected.insert(expected.end(), {0x06, 0x02});
    EXPECT_EQ(Data(recording), expected);

    // And the canvas looks the same.
    paper.ComposeAll();
    loaded.ComposeAll();
    // Composing both canvases checks mode, opacity and visibility together with pixels, row by row
    // over 150 pixels of 4 bytes.
    for (int32_t y = 0; y < 70; ++y)
        ASSERT_EQ(std::memcmp(paper.Composite().Row(y), loaded.Composite().Row(y), 150 * 4), 0)
            << y;

    // Saved again, the file differs only by the recording's added record.
    ASSERT_EQ(loaded.SaveToFile(Path("again.wpb"), recording), WpbResult::Ok);
    const Bytes first = ReadAll(path), second = ReadAll(Path("again.wpb"));
    ASSERT_EQ(second.size(), first.size() + 2);
    // The comparison skips the first 28 bytes, which hold the event length at 24 that grew by 2.
    // It also skips the first file's closing end record, where the second file has 0x06, 0x02
    // before its own.
    EXPECT_TRUE(std::equal(first.begin() + 28, first.end() - 2, second.begin() + 28));
}

// Writes v little-endian at offset at, the byte order of the file's integers; b must already hold
// at + 4 bytes.
void PutInt(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Layer 0's head follows the 32-byte header; layer 1's head is at 32 + 12 + 15 = 59 and the event
// part at 59 + 12 + 19 = 90.
constexpr size_t kLayer0 = 32, kLayer1 = 32 + 12 + 15, kEvents = kLayer1 + 12 + 19;

TEST_F(WpbFileTest, DamagedFilesAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        WpbStatus status = WpbStatus::Damaged;  // the reader's verdict
    };
    const Case cases[] = {
        {"magic WPB space", [](Bytes& b) { b[3] = ' '; }, WpbStatus::UnknownFormat},
        {"shorter than a header", [](Bytes& b) { b.resize(20); }, WpbStatus::UnknownFormat},
        {"empty file", [](Bytes& b) { b.clear(); }, WpbStatus::UnknownFormat},
        {"no-pixels flag set", [](Bytes& b) { PutInt(b, 4, 1); }, WpbStatus::NoPixels},
        {"width 0", [](Bytes& b) { PutInt(b, 8, 0); }},
        {"width 7000", [](Bytes& b) { PutInt(b, 8, 7000); }},
        {"height negative", [](Bytes& b) { PutInt(b, 12, uint32_t(-2)); }},
        {"25 layers", [](Bytes& b) { b[20] = 24; }},
        // One more than a stack holds, every one of them in the file: the header is
        // refused, not the 25th layer for want of room.
        {"25 layers, all in the file",
         [](Bytes& b) {
             b[20] = 24;
             // Layer 0's whole record of 27 bytes, inserted 23 more times before the events, gives
             // 25 layer records to match a last index of 24.
             const Bytes layer(b.begin() + kLayer0, b.begin() + kLayer1);
             for (int i = 0; i < 23; ++i) b.insert(b.begin() + kEvents, layer.begin(), layer.end());
         }},
        {"31 layers", [](Bytes& b) { b[20] = 30; }},
        {"current above the last", [](Bytes& b) { b[21] = 2; }},
        {"mode 4", [](Bytes& b) { b[kLayer1] = 4; }},
        {"N negative", [](Bytes& b) { PutInt(b, kLayer0 + 8, uint32_t(-15)); }},
        {"N past the end", [](Bytes& b) { PutInt(b, kLayer1 + 8, 1000); }},
        {"count byte 0", [](Bytes& b) { b[kLayer0 + 12] = 0; }},
        {"run past the surface", [](Bytes& b) { b[kLayer0 + 12] = 7; }},
        {"short layer",
         [](Bytes& b) {
             b.erase(b.begin() + kLayer1 - 4, b.begin() + kLayer1);  // its last block
             // Layer 0 then codes five of its six pixels, in 11 bytes.
             PutInt(b, kLayer0 + 8, 11);
         }},
        {"bytes left over in a layer",
         [](Bytes& b) {
             // A block of one more pixel after layer 0's six, counted in N = 19, leaves bytes past
             // a full surface.
             b.insert(b.begin() + kLayer1, {1, 0, 0, 0});
             PutInt(b, kLayer0 + 8, 19);
         }},
        {"cut inside a layer", [](Bytes& b) { b.resize(kLayer1 + 20); }},
        {"event length past the end", [](Bytes& b) { PutInt(b, 24, 9); }},
        {"event length negative", [](Bytes& b) { PutInt(b, 24, uint32_t(-8)); }},
    };
    // A recording already in the packet (NewPaper 16 x 16) must come through any refusal
    // unchanged, read position included.
    const Bytes recording = {0x00, 0x02, 0x10, 0x00, 0x10, 0x00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = kSmallFile;
        c.damage(file);
        const std::string path = Path("damaged.wpb");
        WriteAll(path, file);
        WpbContent content;
        // ReadWpbMemory gives the specific status, while Paper::LoadFromFile reports all of these,
        // NoPixels and Damaged included, as UnknownFormat.
        EXPECT_EQ(ReadWpbMemory(file.data(), file.size(), false, content), c.status);
        Paper paper;
        EventStream packet;
        packet.Buffer().WriteBuffer(recording.data(), int32_t(recording.size()));
        EXPECT_EQ(paper.LoadFromFile(path, packet), WpbResult::UnknownFormat);
        // The Paper stays as new: no layers and the name NONAME.
        EXPECT_FALSE(paper.HasLayers());
        EXPECT_EQ(paper.Name(), "NONAME");
        EXPECT_EQ(Data(packet), recording);
        EXPECT_EQ(packet.Buffer().ReadPos(), 0);
    }
}

TEST_F(WpbFileTest, EventPartsThatCannotGoOn) {
    struct Case {
        const char* name;
        Bytes events;
        bool warned;
        Bytes recording;  // what the packet holds afterwards
    };
    const Bytes paper = {0x00, 0x02, 3, 0, 2, 0};
    const Case cases[] = {
        {"cut short", {0x00, 0x02, 3, 0, 2}, true, {}},
        {"no end record", paper, true, {}},
        {"first record not a paper", {0x01, 0x02, 1, 2, 3, 0xFF, 0xFF}, true, {}},
        {"empty", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The layers of kSmallFile are kept and its event part replaced, with the length at 24 set
        // to the new size.
        Bytes file(kSmallFile.begin(), kSmallFile.begin() + kEvents);
        file.insert(file.end(), c.events.begin(), c.events.end());
        PutInt(file, 24, uint32_t(c.events.size()));
        file[22] = 0;
        WriteAll(Path("events.wpb"), file);
        Paper p;
        EventStream packet;
        packet.Add(records::ClearAllUndo{});  // whatever the packet held goes
        const WpbResult result = p.LoadFromFile(Path("events.wpb"), packet);
        ASSERT_TRUE(WpbLoaded(result));
        EXPECT_EQ(p.Layers()->LastIndex(), 1);  // the layers are there
        EXPECT_EQ(Pixel(p, 0, 0, 0) & 0xFFFFFF, 0xFF0000u);
        // Only a non-empty event part that cannot go on warns; an empty one loads as Ok. Either
        // way the recording ends up empty and event export is disabled, whereas a good history
        // leaves it at 0.
        EXPECT_EQ(result, c.warned ? WpbResult::BrokenEventPart : WpbResult::Ok);
        EXPECT_EQ(Data(packet), c.recording);
        EXPECT_EQ(p.EventExportDisabled(), 1);
    }
}

TEST_F(WpbFileTest, HistoryEndsAtItsFirstEndRecord) {
    // Records behind the first evEnd would stay behind an end record in the recording.
    Bytes file(kSmallFile.begin(), kSmallFile.begin() + kEvents);
    // NewPaper, an end record, then a ClearAllUndo and a second end record.
    const Bytes events = {0x00, 0x02, 3, 0, 2, 0, 0xFF, 0xFF, 0x06, 0x02, 0xFF, 0xFF};
    file.insert(file.end(), events.begin(), events.end());
    PutInt(file, 24, uint32_t(events.size()));
    WriteAll(Path("tail.wpb"), file);
    Paper p;
    EventStream packet;
    ASSERT_EQ(p.LoadFromFile(Path("tail.wpb"), packet), WpbResult::Ok);
    // The 0x06, 0x02 after NewPaper is the ClearAllUndo that loading appends, as in the round
    // trip; the file's own copy behind the first end is dropped.
    EXPECT_EQ(Data(packet), (Bytes{0x00, 0x02, 3, 0, 2, 0, 0x06, 0x02}));
    EXPECT_EQ(p.EventExportDisabled(), 0);
}

TEST_F(WpbFileTest, FailedSaveLeavesTheOldFile) {
    Paper paper;
    EventStream packet;
    MakeSmallCanvas(paper, packet);
    const std::string path = Path("keep.wpb");
    const Bytes old = {'o', 'l', 'd'};
    // Three bytes that are not a WPB file, so any overwrite would show.
    WriteAll(path, old);
    // The temporary file cannot be made: a folder stands in its place.
    fs::create_directory(path + "~tmp");
    EXPECT_EQ(paper.SaveToFile(path, packet), WpbResult::WriteFailed);
    EXPECT_EQ(ReadAll(path), old);
    // The end record added for saving is taken off even when the save fails, leaving the 6-byte
    // NewPaper alone.
    EXPECT_EQ(Data(packet).size(), 6u);
    fs::remove(path + "~tmp");

    EXPECT_EQ(paper.SaveToFile(Path("missing/folder.wpb"), packet), WpbResult::WriteFailed);

    // Nor is anything written while a stroke is being recorded: its count is not final.
    Brush brush;
    packet.AddStrokeStart(brush, 1, 1, 1);
    const Bytes open = Data(packet);
    // The refusal changes neither the packet's bytes nor its open stroke.
    EXPECT_EQ(paper.SaveToFile(path, packet), WpbResult::WriteFailed);
    EXPECT_EQ(Data(packet), open);
    EXPECT_TRUE(packet.InWriteStroke());
    EXPECT_EQ(ReadAll(path), old);
}

}  // namespace
