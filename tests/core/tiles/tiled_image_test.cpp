// The tiled image store against a dense reference: a plain array over the whole valid
// tile grid plus one presence flag per tile, changed pixel by pixel by the literal rules
// (absent tiles read the fill colour or 0, writes create tiles filled with the fill
// colour or 0, invalid indices drop writes). Random sequences of operations on blocks
// of awkward sizes must leave both with the same pixels and the same set of tiles.
#include "tiles/tiled_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "pixels/blend.h"

namespace brisolan {
namespace {

// Floor division by 64 for 64-bit input, so negative positions fall into the tile to their left.
// For example, -1 gives -((1 + 63) / 64) = -1, -64 gives -1 and -65 gives -2. The compact step of
// the model uses it to find the tiles a rectangle touches.
int FloorDiv64(int64_t v) {
    return static_cast<int>(v >= 0 ? v / 64 : -((-v + 63) / 64));
}

// Mixes the B, G and R bytes of d toward c by a, one byte at a time through LerpStep, and keeps
// d's alpha byte unchanged. It gives the model's expected result for partial pixel blends and mask
// fills.
uint32_t LerpPixel(uint32_t d, uint32_t c, uint8_t a) {
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= uint32_t{LerpStep(uint8_t(d >> sh), uint8_t(c >> sh), a)} << sh;
    return out;
}

// Per byte B, G, R of the layer modes; A of d kept.
template <class F>
uint32_t PerChannel(uint32_t d, uint32_t s, F f) {
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= uint32_t(f(int((d >> sh) & 0xFF), int((s >> sh) & 0xFF))) << sh;
    return out;
}
// At full opacity each byte is MulDivTable[a][b]. Otherwise the source byte is first faded through
// FadeTable[o] and then multiplied with the destination byte through MulTable.
uint32_t ModeMultiply(uint32_t d, uint32_t s, uint8_t o) {
    return PerChannel(d, s, [o](int a, int b) {
        return o == 255 ? MulDivTable[a][b] : MulTable[a][FadeTable[o][b]];
    });
}
// Adds the source byte, scaled through MulTable[o] unless o is 255, and caps the sum at 255.
uint32_t ModeAdd(uint32_t d, uint32_t s, uint8_t o) {
    return PerChannel(
        d, s, [o](int a, int b) { return std::min(255, a + (o == 255 ? b : MulTable[o][b])); });
}
// Subtracts the source byte, scaled the same way as in ModeAdd, and stops at 0.
uint32_t ModeSubtract(uint32_t d, uint32_t s, uint8_t o) {
    return PerChannel(
        d, s, [o](int a, int b) { return std::max(0, a - (o == 255 ? b : MulTable[o][b])); });
}

// The dense reference of one block (image or channel: values kept as uint32).
struct Model {
    // W and H are the block's size. cols and rows count the valid tiles, which is always one more
    // than the number of whole tiles: w = 100 gives 2 columns, w = 128 gives 3, and w = 0 still
    // gives 1.
    int W = 0, H = 0, cols = 1, rows = 1;
    // The default matches what a new TiledImage reports. SetSize does not reset it, so it carries
    // over resizes.
    uint32_t fill = 0x00FFFFFF;
    // In a channel model, absent tiles read 0 and new tiles start at 0, whatever fill holds.
    bool channel = false;
    // Row-major over the whole grid of GW() x GH() pixels, including the pixels past W and H
    // inside the last tiles. Values in absent tiles are stale and never compared.
    std::vector<uint32_t> px;
    // One flag per tile at index ty * cols + tx. Clearing a flag, as compaction does, leaves the
    // tile's pixels in px.
    std::vector<uint8_t> present;

    // Starts as a 0 x 0 block, which still has one 64 x 64 tile slot.
    explicit Model(bool isChannel) : channel(isChannel) { SetSize(0, 0); }
    // Drops every tile and zeroes every pixel. Resizing a TiledImage or TiledMask is expected to
    // leave it with no tiles too.
    void SetSize(int w, int h) {
        W = w;
        H = h;
        cols = w / 64 + 1;
        rows = h / 64 + 1;
        px.assign(size_t(cols) * 64 * rows * 64, 0);
        present.assign(size_t(cols) * rows, 0);
    }
    // The value an absent pixel reads, and the value a newly created tile starts with.
    uint32_t Absent() const { return channel ? 0 : fill; }
    int GW() const { return cols * 64; }
    int GH() const { return rows * 64; }
    // Checks against the tile grid rather than the image. For example, with W = 128 the pixel x =
    // 150 is valid because it lies in column 2.
    bool InGrid(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < GW() && y < GH(); }
    uint8_t& Present(int64_t x, int64_t y) {
        return present[size_t(y / 64) * cols + size_t(x / 64)];
    }
    // False for any position outside the grid, so negative coordinates read Absent() without any
    // index being computed.
    bool Has(int64_t x, int64_t y) const {
        return InGrid(x, y) && present[size_t(y / 64) * cols + size_t(x / 64)];
    }
    // No bounds check: callers must pass an in-grid position.
    uint32_t& At(int64_t x, int64_t y) { return px[size_t(y) * GW() + size_t(x)]; }
    uint32_t Get(int64_t x, int64_t y) const {
        return Has(x, y) ? px[size_t(y) * GW() + size_t(x)] : Absent();
    }
    // A new tile takes Absent() at the moment of creation, so a later fill change does not alter
    // it. A tile already present is left untouched.
    void EnsureTile(int tx, int ty) {
        if (present[size_t(ty) * cols + tx]) return;
        present[size_t(ty) * cols + tx] = 1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) At(tx * 64 + x, ty * 64 + y) = Absent();
    }
    // The pixel's storage, its tile created; null outside the grid.
    uint32_t* Write(int64_t x, int64_t y) {
        // Positions outside the grid drop the write, the same rule the store follows for invalid
        // tile indices.
        if (!InGrid(x, y)) return nullptr;
        EnsureTile(int(x / 64), int(y / 64));
        return &At(x, y);
    }
    // Clamps the position into the image, not the grid. With W < 1 the lower bound becomes -1,
    // which lies outside the grid, so the read falls back to Absent(). For example, with W = 0, x
    // goes to min(x, -1) and then max(x, -1) = -1.
    uint32_t GetClamped(int64_t x, int64_t y) const {
        x = std::min<int64_t>(x, W - 1);
        y = std::min<int64_t>(y, H - 1);
        return Get(std::max<int64_t>(x, W < 1 ? -1 : 0), std::max<int64_t>(y, H < 1 ? -1 : 0));
    }
};

// Visits the rectangle's pixels that lie inside [0, gw) x [0, gh) (the rest of it only
// ever meets invalid indices), handing both the pixel and its offset in the rectangle.
template <class F>
void ForRect(int64_t x, int64_t y, int64_t w, int64_t h, int64_t gw, int64_t gh, F f) {
    // Zero or negative sizes visit nothing.
    if (w < 1 || h < 1) return;
    // The bounds are 64-bit so that y + h cannot overflow, e.g. INT_MIN / 2 + INT_MAX. Clipping
    // the loops to the grid keeps a huge rectangle's cost at the grid's size.
    for (int64_t py = std::max<int64_t>(y, 0); py < std::min(y + h, gh); ++py)
        for (int64_t px = std::max<int64_t>(x, 0); px < std::min(x + w, gw); ++px) f(px, py);
}

// The model of a rectangle filled with v.
void FillModel(Model& m, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t v) {
    // Write never returns null here, because ForRect only hands over in-grid pixels.
    ForRect(x, y, w, h, m.GW(), m.GH(), [&](int64_t px, int64_t py) { *m.Write(px, py) = v; });
}

// The model of a rectangle of src moved to (dx, dy) in d: f(px, py, lx, ly) for each of
// its pixels (px, py) whose place (lx, ly) lies in d's grid.
template <class F>
void ForMovedRect(const Model& src, const Model& d, int64_t x, int64_t y, int64_t w, int64_t h,
                  int64_t dx, int64_t dy, F f) {
    // Source pixels outside src's grid are never visited. The target is computed in 64 bits, so
    // far-off offsets such as INT_MIN cannot wrap.
    ForRect(x, y, w, h, src.GW(), src.GH(), [&](int64_t px, int64_t py) {
        const int64_t lx = dx + (px - x), ly = dy + (py - y);
        // Targets outside d's grid are skipped, so the callback may call Write and dereference the
        // result without a null check.
        if (d.InGrid(lx, ly)) f(px, py, lx, ly);
    });
}

// Compares size, fill and the set of tiles, then every pixel of each present tile, including the
// pixels past the image edge. Absent tiles' stale model pixels are ignored.
void ExpectSame(const TiledImage& b, const Model& m, const char* what) {
    ASSERT_EQ(b.Width(), m.W) << what;
    ASSERT_EQ(b.Height(), m.H) << what;
    ASSERT_EQ(b.FillColor(), m.fill) << what;
    int count = 0;
    for (int ty = 0; ty < m.rows; ++ty) {
        for (int tx = 0; tx < m.cols; ++tx) {
            const bool want = m.present[size_t(ty) * m.cols + tx] != 0;
            ASSERT_EQ(b.HasTile(tx, ty), want) << what << " tile " << tx << "," << ty;
            if (!want) continue;
            ++count;
            const Surface* t = b.GetTile(tx, ty);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(t->PixelRow(y)[x], m.px[size_t(ty * 64 + y) * m.GW() + tx * 64 + x])
                        << what << " pixel " << tx * 64 + x << "," << ty * 64 + y;
        }
    }
    // Catches tiles created outside the flags the model knows about.
    ASSERT_EQ(b.TileCount(), count) << what;
    // The first tile slot past the grid in each direction must never hold a tile.
    ASSERT_FALSE(b.HasTile(m.cols, 0)) << what;
    ASSERT_FALSE(b.HasTile(0, m.rows)) << what;
}

// Same comparison for a mask, minus the fill and the tile count. Each Plane value is compared as
// uint32 against the model.
void ExpectSame(const TiledMask& b, const Model& m, const char* what) {
    ASSERT_EQ(b.Width(), m.W) << what;
    ASSERT_EQ(b.Height(), m.H) << what;
    for (int ty = 0; ty < m.rows; ++ty) {
        for (int tx = 0; tx < m.cols; ++tx) {
            const bool want = m.present[size_t(ty) * m.cols + tx] != 0;
            ASSERT_EQ(b.HasTile(tx, ty), want) << what << " tile " << tx << "," << ty;
            if (!want) continue;
            const Plane* t = b.GetTile(tx, ty);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(t->Row(y)[x], m.px[size_t(ty * 64 + y) * m.GW() + tx * 64 + x])
                        << what << " value " << tx * 64 + x << "," << ty * 64 + y;
        }
    }
}

// The parameter seeds the generator, so each seed replays the same operation sequence.
class TiledImageModelTest : public ::testing::TestWithParam<uint32_t> {
protected:
    std::mt19937 rng_{GetParam()};

    // Both bounds are inclusive.
    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    uint32_t RandU32() { return rng_(); }
    // True with the given chance in percent.
    bool Chance(int percent) { return Rand(0, 99) < percent; }
    // The sides cluster at 0, 1 and just below, at and above multiples of 64, where the extra tile
    // column and row begin.
    int RandSide() {
        static const int sides[] = {0, 1, 37, 63, 64, 65, 100, 127, 128, 129, 150, 191};
        return sides[Rand(0, int(std::size(sides)) - 1)];
    }
    // 80% of the time this is one of four fixed fills, so fills often repeat and copies between
    // blocks with equal fills stay common.
    uint32_t RandFill() {
        static const uint32_t fills[] = {0x00FFFFFF, 0x00000000, 0xFF000000, 0x00123456};
        return Chance(80) ? fills[Rand(0, 3)] : RandU32();
    }
    // 30% of the time the colour equals the fill, with the lowest alpha bit possibly flipped. This
    // gives compaction tiles that differ from the fill only in alpha.
    uint32_t RandColor(uint32_t fill) {
        return Chance(30) ? (fill ^ (Rand(0, 1) << 24)) : RandU32();
    }
    // A rectangle around a w x h image: mostly nearby and unaligned, sometimes empty,
    // negative or reaching far beyond the grid.
    void RandRect(int w, int h, int& x, int& y, int& rw, int& rh) {
        x = Rand(-80, w + 40);
        y = Rand(-80, h + 40);
        rw = Rand(-5, w + 100);
        rh = Rand(-5, h + 100);
        // A 5% chance of spanning x from far left to far right of any grid.
        if (Chance(5)) {
            x = Rand(-100000, 0);
            rw = 200000;
        }
        // A 3% chance of a vertical extent whose int end, INT_MIN / 2 + INT_MAX, still fits in int
        // while reaching past any grid.
        if (Chance(3)) {
            y = INT_MIN / 2;
            rh = INT_MAX;
        }
    }
    // Every pixel is random, including the alpha byte.
    void RandSurface(Surface& s, int w, int h) {
        s.SetSize(w, h);
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x) s.PixelRow(y)[x] = RandU32();
    }
};

// Image and channel blocks through random operations; every step compared in full.
TEST_P(TiledImageModelTest, MatchesDenseReference) {
    // Two blocks of each kind, so copy, clone, rotate and combine always run between distinct
    // blocks k and o.
    TiledImage img[2];
    TiledMask ch[2];
    Model mi[2] = {Model(false), Model(false)};
    Model mc[2] = {Model(true), Model(true)};
    // The store and its model are always resized together, so both keep the same size.
    const auto resizeImage = [&](int k) {
        const int w = RandSide(), h = RandSide();
        img[k].SetSize(w, h);
        mi[k].SetSize(w, h);
    };
    const auto resizeChannel = [&](int k) {
        const int w = RandSide(), h = RandSide();
        ch[k].SetSize(w, h);
        mc[k].SetSize(w, h);
    };
    for (int k = 0; k < 2; ++k) {
        resizeImage(k);
        resizeChannel(k);
    }

    // Each step applies one random operation and then compares all four blocks in full.
    for (int step = 0; step < 400; ++step) {
        // o is always the block other than k.
        const int k = Rand(0, 1), o = 1 - k;
        TiledImage& b = img[k];
        Model& m = mi[k];
        TiledMask& c = ch[k];
        Model& mm = mc[k];
        int x, y, w, h;
        // The rectangle is drawn relative to the image's size. The mask cases that need their own
        // rectangle draw a fresh one.
        RandRect(m.W, m.H, x, y, w, h);
        // Several cases share one operation, which weights it more heavily in the mix.
        const int op = Rand(0, 23);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op << " block " << k
                                        << " rect " << x << "," << y << "," << w << "," << h);
        switch (op) {
            case 0:
                // The image is resized 20% of the time and the channel otherwise, so images keep
                // their tiles across more steps.
                if (Chance(20))
                    resizeImage(k);
                else
                    resizeChannel(k);
                break;
            case 1: {
                const uint32_t f = RandFill();
                // Only the fill changes. Present tiles keep their pixels, and absent ones start
                // reading the new fill.
                b.SetFillColor(f);
                m.fill = f;
                break;
            }
            case 2: {  // pixels, in and around the grid
                for (int i = 0; i < 50; ++i) {
                    // Positions run 3 pixels past the grid on each side, so some writes must be
                    // dropped.
                    const int px = Rand(-3, m.GW() + 3), py = Rand(-3, m.GH() + 3);
                    const uint32_t v = RandColor(m.fill);
                    // A 30% chance of full opacity, where the model writes v directly instead of
                    // mixing.
                    const uint8_t a = uint8_t(Chance(30) ? 255 : Rand(0, 255));
                    if (Chance(50)) {
                        b.SetPixel(px, py, v);
                        if (uint32_t* p = m.Write(px, py)) *p = v;
                    } else {
                        b.BlendPixel(px, py, v, a);
                        // Write creates the tile first, so a partial blend into an absent tile
                        // mixes with Absent().
                        if (uint32_t* p = m.Write(px, py)) *p = a == 255 ? v : LerpPixel(*p, v, a);
                    }
                    // The read-back is checked right away, including for dropped positions, which
                    // must read the fill.
                    ASSERT_EQ(b.GetPixel(px, py), m.Get(px, py));
                }
                break;
            }
            case 3:
            case 4: {
                const uint32_t v = RandColor(m.fill);
                b.FillRect(x, y, w, h, v);
                FillModel(m, x, y, w, h, v);
                break;
            }
            case 5:
            case 6:
            case 7: {  // block copy, unaligned or at the same position
                int dx = Rand(-70, mi[o].W + 30), dy = Rand(-70, mi[o].H + 30);
                // 20% of copies land at the source position itself. Another 15% shift by whole
                // tiles, giving tile-aligned moves.
                if (Chance(20)) {
                    dx = x;
                    dy = y;
                } else if (Chance(15)) {
                    dx = x + 64 * Rand(-1, 1);
                    dy = y + 64;
                }
                // The source state is captured before the call.
                const Model src = m;
                Model& d = mi[o];
                b.CopyRectTo(img[o], x, y, w, h, dx, dy);
                ForMovedRect(src, d, x, y, w, h, dx, dy,
                             [&](int64_t px, int64_t py, int64_t lx, int64_t ly) {
                                 // A present source pixel is copied as it is. An absent one writes
                                 // the source fill only where the destination tile already exists
                                 // or the fills differ. So absent areas between blocks with equal
                                 // fills create no tiles.
                                 if (src.Has(px, py)) {
                                     *d.Write(lx, ly) = src.Get(px, py);
                                 } else if (d.Has(lx, ly) || src.fill != d.fill) {
                                     *d.Write(lx, ly) = src.fill;
                                 }
                             });
                break;
            }
            case 8:
                if (Chance(50)) {
                    // A tile is dropped when all of its 4096 pixels, including those past the
                    // image edge, match the fill in the B, G and R bytes. Alpha is ignored.
                    b.Compact();
                    for (int ty = 0; ty < m.rows; ++ty)
                        for (int tx = 0; tx < m.cols; ++tx) {
                            bool same = true;
                            for (int py = 0; py < 64; ++py)
                                for (int px = 0; px < 64; ++px)
                                    same &= ((m.At(tx * 64 + px, ty * 64 + py) ^ m.fill) &
                                             0xFFFFFF) == 0;
                            if (same) m.present[size_t(ty) * m.cols + tx] = 0;
                        }
                } else {
                    // Only tiles from one before the rectangle's first tile up to FloorDiv64(x) +
                    // w / 64 are checked, in each direction. For example, x = 130 and w = 70 give
                    // columns 1 to 3. Candidates outside the grid are skipped.
                    b.CompactRect(x, y, w, h);
                    // An empty or negative rectangle compacts nothing.
                    if (w >= 1 && h >= 1) {
                        for (int ty = FloorDiv64(y) - 1; ty <= FloorDiv64(y) + h / 64; ++ty)
                            for (int tx = FloorDiv64(x) - 1; tx <= FloorDiv64(x) + w / 64; ++tx) {
                                if (tx < 0 || ty < 0 || tx >= m.cols || ty >= m.rows) continue;
                                bool same = true;
                                for (int py = 0; py < 64; ++py)
                                    for (int px = 0; px < 64; ++px)
                                        same &= ((m.At(tx * 64 + px, ty * 64 + py) ^ m.fill) &
                                                 0xFFFFFF) == 0;
                                if (same) m.present[size_t(ty) * m.cols + tx] = 0;
                            }
                    }
                }
                break;
            case 9: {  // whole-image transforms, pixel by pixel
                const int which = Rand(0, 3);
                // A snapshot of the model, since the flips read from mirrored positions that the
                // loop below overwrites.
                const Model old = m;
                if (which == 0) b.FlipVertical();
                if (which == 1) b.FlipHorizontal();
                if (which == 2) b.Negate();
                if (which == 3) b.AllocateAllTiles();
                // Existing tiles keep their pixels, and every missing slot gets a fill-coloured
                // tile.
                if (which == 3) {
                    for (int ty = 0; ty < m.rows; ++ty)
                        for (int tx = 0; tx < m.cols; ++tx) m.EnsureTile(tx, ty);
                    break;
                }
                // Only pixels inside W x H are rewritten, which creates every tile covering the
                // image. Pixels past the edge keep their values. Negation flips alpha too, so an
                // absent pixel with fill 0x00FFFFFF becomes 0xFF000000.
                for (int py = 0; py < m.H; ++py)
                    for (int px = 0; px < m.W; ++px) {
                        uint32_t v = which == 0   ? old.Get(px, m.H - 1 - py)
                                     : which == 1 ? old.Get(m.W - 1 - px, py)
                                                  : ~old.Get(px, py);
                        *m.Write(px, py) = v;
                    }
                break;
            }
            case 10: {  // rotation into the other block (refused unless sizes match)
                // A 60% chance of matching the destination's size first. Otherwise a size mismatch
                // must leave it unchanged.
                if (Chance(60)) {
                    img[o].SetSize(m.W, m.H);
                    mi[o].SetSize(m.W, m.H);
                }
                Model& d = mi[o];
                b.Rotate180To(img[o]);
                // The model only changes when the sizes are equal. Each destination pixel takes
                // the source pixel at the point mirrored through the centre.
                if (d.W == m.W && d.H == m.H)
                    for (int py = 0; py < m.H; ++py)
                        for (int px = 0; px < m.W; ++px)
                            *d.Write(px, py) = m.Get(d.W - 1 - px, d.H - 1 - py);
                break;
            }
            case 11: {  // clone: the destination keeps its size
                b.CloneTo(img[o]);
                Model& d = mi[o];
                // The destination loses all its tiles and takes the source fill, but keeps its own
                // size. Only source tiles that fall inside its grid are copied.
                std::fill(d.present.begin(), d.present.end(), 0);
                d.fill = m.fill;
                for (int ty = 0; ty < m.rows; ++ty)
                    for (int tx = 0; tx < m.cols; ++tx) {
                        if (!m.present[size_t(ty) * m.cols + tx] || tx >= d.cols || ty >= d.rows)
                            continue;
                        d.EnsureTile(tx, ty);
                        for (int py = 0; py < 64; ++py)
                            for (int px = 0; px < 64; ++px)
                                d.At(tx * 64 + px, ty * 64 + py) = m.At(tx * 64 + px, ty * 64 + py);
                    }
                break;
            }
            case 12: {  // colour through a mask of the same or another size
                const uint32_t v = RandColor(m.fill);
                // Either mask may be chosen, so its size can differ from the image's. Mask
                // positions use the image's coordinates.
                const Model& mask = mc[Rand(0, 1)];
                // Picks the store that belongs to the chosen model by comparing addresses.
                const TiledMask& maskBlock = &mask == &mc[0] ? ch[0] : ch[1];
                b.FillThroughMask(maskBlock, x, y, w, h, v);
                ForRect(x, y, w, h, m.GW(), m.GH(), [&](int64_t px, int64_t py) {
                    // Where the mask has no tile, the image is untouched and no tile is created.
                    if (!mask.Has(px, py)) return;
                    // The image tile is created before the value is checked, so a present mask
                    // value of 0 still creates the tile, unchanged in colour.
                    uint32_t* p = m.Write(px, py);
                    const uint8_t a = uint8_t(mask.Get(px, py));
                    if (a != 0) *p = LerpPixel(*p, v, a);
                });
                break;
            }
            case 13: {  // surface pasted at an offset, read clamped
                Surface s;
                RandSurface(s, Rand(1, 90), Rand(1, 90));
                const int sx = Rand(-20, 100), sy = Rand(-20, 100);
                // Each rectangle pixel (px, py) takes the surface pixel at (sx + px - x, sy + py -
                // y), read through s.GetPixel.
                b.PutTTCRect(s, sx, sy, w, h, x, y);
                ForRect(x, y, w, h, m.GW(), m.GH(), [&](int64_t px, int64_t py) {
                    *m.Write(px, py) = s.GetPixel(int(sx + px - x), int(sy + py - y));
                });
                break;
            }
            case 14: {
                Surface s;
                RandSurface(s, Rand(1, 200), Rand(1, 200));
                b.LoadFromTTC(s);
                // Every tile becomes present and the size is kept. Surface pixels inside the grid
                // are copied, and the rest of the grid gets the fill.
                std::fill(m.present.begin(), m.present.end(), 1);
                for (int py = 0; py < m.GH(); ++py)
                    for (int px = 0; px < m.GW(); ++px)
                        m.At(px, py) =
                            px < s.Width() && py < s.Height() ? s.PixelRow(py)[px] : m.fill;
                break;
            }
            case 15:
            case 16: {  // mask values
                for (int i = 0; i < 60; ++i) {
                    // Positions again run 3 past the grid, so dropped writes must read back 0.
                    const int px = Rand(-3, mm.GW() + 3), py = Rand(-3, mm.GH() + 3);
                    const uint8_t v = uint8_t(Rand(0, 255)),
                                  a = uint8_t(Chance(40) ? 255 : Rand(0, 255));
                    c.BlendChannelValue(px, py, v, a);
                    if (uint32_t* p = mm.Write(px, py))
                        *p = a == 255 ? v : LerpStep(uint8_t(*p), v, a);
                    ASSERT_EQ(c.GetChannelValue(px, py), mm.Get(px, py));
                }
                break;
            }
            case 17: {
                // A rectangle of the mask's own size.
                RandRect(mm.W, mm.H, x, y, w, h);
                // A 30% chance of 0, to check that zero fills still create tiles.
                const uint8_t v = uint8_t(Chance(30) ? 0 : Rand(0, 255));
                if (Chance(10)) {
                    // The whole-channel fill is modelled as a fill of the image rectangle 0, 0, W,
                    // H. A 0 x 0 mask therefore gets no tile.
                    c.FillChannel(v);
                    x = y = 0;
                    w = mm.W;
                    h = mm.H;
                } else {
                    c.FillChannelRect(x, y, w, h, v);
                }
                FillModel(mm, x, y, w, h, v);
                break;
            }
            case 18:
            case 19:
            case 20: {  // mask combine, every mode and an unknown one
                RandRect(mm.W, mm.H, x, y, w, h);
                // Modes 0 to 3 plus the unknown 200. The unknown mode must leave the destination
                // unchanged.
                static const uint8_t modes[] = {0, 1, 2, 3, 4, 200};
                const uint8_t mode = modes[Rand(0, 5)];
                int dx = Rand(-70, mc[o].W + 30), dy = Rand(-70, mc[o].H + 30);
                if (Chance(25)) {
                    dx = x;
                    dy = y;
                }
                const Model& src = mm;
                Model& d = mc[o];
                c.CombineChannelRect(ch[o], x, y, w, h, dx, dy, mode);
                if (mode > 3) break;
                ForMovedRect(src, d, x, y, w, h, dx, dy,
                             [&](int64_t px, int64_t py, int64_t lx, int64_t ly) {
                                 // Where the source has no tile, modes 0 and 2 zero a destination
                                 // value whose tile exists and create nothing. Modes 1 and 3 leave
                                 // it as it is.
                                 if (!src.Has(px, py)) {
                                     if ((mode == 0 || mode == 2) && d.Has(lx, ly))
                                         d.At(lx, ly) = 0;
                                     return;
                                 }
                                 const int s = int(src.Get(px, py));
                                 // A present source value creates the destination tile at 0, then
                                 // copies, adds capped at 255, ANDs, or subtracts floored at 0.
                                 uint32_t& dv = *d.Write(lx, ly);
                                 const int dd = int(dv);
                                 dv = uint32_t(mode == 0   ? s
                                               : mode == 1 ? std::min(255, dd + s)
                                               : mode == 2 ? (dd & s)
                                                           : std::max(0, dd - s));
                             });
                break;
            }
            case 21: {
                c.CloneTo(ch[o]);
                Model& d = mc[o];
                std::fill(d.present.begin(), d.present.end(), 0);
                for (int ty = 0; ty < std::min(mm.rows, d.rows); ++ty)
                    for (int tx = 0; tx < std::min(mm.cols, d.cols); ++tx) {
                        if (!mm.present[size_t(ty) * mm.cols + tx]) continue;
                        d.EnsureTile(tx, ty);
                        for (int py = 0; py < 64; ++py)
                            for (int px = 0; px < 64; ++px)
                                d.At(tx * 64 + px, ty * 64 + py) =
                                    mm.At(tx * 64 + px, ty * 64 + py);
                    }
                break;
            }
            case 22: {  // composition onto a surface: read-only for the block
                Surface dest;
                RandSurface(dest, Rand(1, 160), Rand(1, 160));
                // A copy of the surface before the call. Pixels the rectangle never reaches must
                // come out unchanged.
                std::vector<uint32_t> want(size_t(dest.Width()) * dest.Height());
                for (int py = 0; py < dest.Height(); ++py)
                    std::memcpy(&want[size_t(py) * dest.Width()], dest.PixelRow(py),
                                size_t(dest.Width()) * 4);
                const int dx = Rand(-80, 100), dy = Rand(-80, 100);
                const int mode = Rand(0, 3);
                const uint8_t opa = uint8_t(Chance(30) ? 255 : Rand(0, 255));
                if (mode == 0) b.DrawRectTo(dest, x, y, w, h, dx, dy);
                if (mode == 1) b.MultiplyRectTo(dest, x, y, w, h, dx, dy, opa);
                if (mode == 2) b.AddRectTo(dest, x, y, w, h, dx, dy, opa);
                if (mode == 3) b.SubtractRectTo(dest, x, y, w, h, dx, dy, opa);
                ForRect(x, y, w, h, m.GW(), m.GH(), [&](int64_t px, int64_t py) {
                    const int64_t lx = dx + (px - x), ly = dy + (py - y);
                    // Only rectangle pixels inside the block's grid and landing inside the surface
                    // are drawn.
                    if (lx < 0 || ly < 0 || lx >= dest.Width() || ly >= dest.Height()) return;
                    uint32_t& d = want[size_t(ly) * dest.Width() + size_t(lx)];
                    if (mode == 0) {
                        // Mode 0 copies every such pixel, including absent ones, which carry the
                        // fill colour.
                        d = m.Get(px, py);
                        return;
                    }
                    // The blend modes skip absent pixels and zero opacity, leaving the surface
                    // pixel unchanged.
                    if (!m.Has(px, py) || opa == 0) return;
                    const uint32_t s = m.Get(px, py);
                    d = mode == 1   ? ModeMultiply(d, s, opa)
                        : mode == 2 ? ModeAdd(d, s, opa)
                                    : ModeSubtract(d, s, opa);
                });
                for (int py = 0; py < dest.Height(); ++py)
                    for (int px = 0; px < dest.Width(); ++px)
                        ASSERT_EQ(dest.PixelRow(py)[px], want[size_t(py) * dest.Width() + px])
                            << "mode " << mode << " at " << px << "," << py;
                break;
            }
            case 23: {  // thumbnails and clamped reads: read-only for the blocks
                Surface thumb;
                RandSurface(thumb, Rand(1, 70), Rand(1, 70));
                Surface want;
                want.SetSize(thumb.Width(), thumb.Height());
                for (int py = 0; py < thumb.Height(); ++py)
                    std::memcpy(want.PixelRow(py), thumb.PixelRow(py), size_t(thumb.Width()) * 4);
                // The cell rectangle runs from x0 to x0 + wa inclusive, so wa = 0 is one column
                // wide and a negative extent renders nothing.
                const int x0 = Rand(-5, thumb.Width()), y0 = Rand(-5, thumb.Height());
                const int wa = Rand(-1, thumb.Width()), ha = Rand(-1, thumb.Height());
                const bool useMask = Chance(40);
                if (useMask)
                    c.RenderChannelThumbnail(thumb, x0, y0, wa, ha);
                else
                    b.RenderThumbnailRect(thumb, x0, y0, wa, ha);
                const Model& src = useMask ? mm : m;
                const int tw = thumb.Width(), th = thumb.Height();
                // The scale is source pixels per thumbnail cell in 10-bit fixed point. For
                // example, 200 into 47 gives int(200 / 47 * 1024) = 4357.
                const int sx = int(double(src.W) / tw * 1024), sy = int(double(src.H) / th * 1024);
                // The sample box is (bx + 1) x (by + 1) pixels. For example, 200 / 47 = 4 gives 5
                // x 5 samples.
                const int bx = src.W / tw, by = src.H / th;
                if (wa >= 0 && ha >= 0)
                    for (int ty = std::max(y0, 0); ty <= std::min(y0 + ha, th - 1); ++ty)
                        for (int tx = std::max(x0, 0); tx <= std::min(x0 + wa, tw - 1); ++tx) {
                            // The multiplication is done in uint32 before shifting right by 10,
                            // the same arithmetic the expectation is checked against.
                            const int64_t baseX = (uint32_t(sx) * uint32_t(tx)) >> 10;
                            const int64_t baseY = (uint32_t(sy) * uint32_t(ty)) >> 10;
                            uint64_t sum[4] = {0, 0, 0, 0};
                            for (int j = 0; j <= by; ++j)
                                for (int i = 0; i <= bx; ++i) {
                                    // A mask value is repeated into all four bytes and read
                                    // without clamping, so positions outside the mask read 0.
                                    // Image pixels are read clamped to the image.
                                    const uint32_t p =
                                        useMask ? src.Get(baseX + i, baseY + j) * 0x01010101u
                                                : src.GetClamped(baseX + i, baseY + j);
                                    for (int q = 0; q < 4; ++q) sum[q] += (p >> (8 * q)) & 0xFF;
                                }
                            // Each byte is summed in 64 bits and divided by the sample count with
                            // truncation.
                            const uint64_t n = uint64_t(bx + 1) * (by + 1);
                            uint32_t v = 0;
                            for (int q = 0; q < 4; ++q) v |= uint32_t(sum[q] / n) << (8 * q);
                            // Mask thumbnails are opaque grey, with alpha forced to 0xFF.
                            if (useMask) v = 0xFF000000u | (v & 0xFFFFFF);
                            want.PixelRow(ty)[tx] = v;
                        }
                for (int py = 0; py < th; ++py)
                    for (int px = 0; px < tw; ++px)
                        ASSERT_EQ(thumb.PixelRow(py)[px], want.PixelRow(py)[px])
                            << "thumb " << px << "," << py;
                // GetPixelChannels reads clamped. With the flag set (odd i) it adds the bytes to
                // the incoming 1, 2, 3 and 4. Without it, it replaces them.
                for (int i = 0; i < 20; ++i) {
                    const int px = Rand(-10, m.W + 10), py = Rand(-10, m.H + 10);
                    uint32_t bb = 1, gg = 2, rr = 3, aa = 4;
                    b.GetPixelChannels(px, py, i % 2 == 1, bb, gg, rr, aa);
                    const uint32_t p = m.GetClamped(px, py), base = i % 2 == 1;
                    ASSERT_EQ(bb, (p & 0xFF) + base * 1);
                    ASSERT_EQ(gg, ((p >> 8) & 0xFF) + base * 2);
                    ASSERT_EQ(rr, ((p >> 16) & 0xFF) + base * 3);
                    ASSERT_EQ(aa, (p >> 24) + base * 4);
                }
                break;
            }
        }
        for (int j = 0; j < 2; ++j) {
            // Stops at the first difference, with the step's trace attached.
            ASSERT_NO_FATAL_FAILURE(ExpectSame(img[j], mi[j], j ? "image 1" : "image 0"));
            ASSERT_NO_FATAL_FAILURE(ExpectSame(ch[j], mc[j], j ? "mask 1" : "mask 0"));
        }
    }
}

// Seeds 1 to 25, since the range end is exclusive.
INSTANTIATE_TEST_SUITE_P(Seeds, TiledImageModelTest, ::testing::Range(1u, 26u));

// ---------------------------------------------------------------------------------------
// The examples that matter on their own.

TEST(TiledImage, NewImageIsUniformWhiteWithoutTiles) {
    TiledImage b;
    b.SetSize(300, 200);
    // Every pixel reads the default fill without any tile being stored.
    EXPECT_EQ(b.GetPixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(b.GetPixel(299, 199), 0x00FFFFFFu);
    EXPECT_EQ(b.TileCount(), 0);
    EXPECT_EQ(b.GetMemory(), 0);
    int x, y, w, h;
    // With no tiles the bounds report the first tile slot.
    b.TileBounds(x, y, w, h);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, 64, 64}));
    b.SetPixel(130, 70, 1);   // tile (2, 1)
    b.SetPixel(200, 150, 1);  // tile (3, 2)
    b.TileBounds(x, y, w, h);
    // The bounds span tile columns 2 and 3 and rows 1 and 2: x = 128, y = 64, two tiles wide and
    // tall.
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({128, 64, 128, 128}));
    // One 64 x 64 tile of 4-byte pixels takes 16384 bytes.
    EXPECT_EQ(b.GetMemory(), 2 * 16384);
}

TEST(TiledImage, ValidTileRangeIncludesTheColumnPastAMultipleOf64) {
    TiledImage a, b;
    a.SetSize(100, 100);
    b.SetSize(128, 128);
    // A side of 100 gives tile columns 0 and 1. A side of 128 gives 0 to 2.
    EXPECT_TRUE(a.IsTileIndexValid(1, 1));
    EXPECT_FALSE(a.IsTileIndexValid(2, 0));
    EXPECT_TRUE(b.IsTileIndexValid(2, 2));
    EXPECT_FALSE(b.IsTileIndexValid(3, 0));
    EXPECT_FALSE(b.IsTileIndexValid(-1, 0));
    b.SetPixel(150, 150, 0x42);  // beyond the image, inside tile (2, 2)
    EXPECT_EQ(b.GetPixel(150, 150), 0x42u);
    b.SetPixel(192, 0, 0x42);  // tile 3: dropped
    // Only tile (2, 2) exists.
    EXPECT_EQ(b.TileCount(), 1);
}

TEST(TiledImage, NegativeCoordinatesReadTheFillColor) {
    TiledImage b;
    b.SetSize(100, 100);
    // Creates tile (0, 0) only.
    b.FillRect(0, 0, 64, 64, 0xFF000000);
    EXPECT_EQ(b.GetPixel(0, 5), 0xFF000000u);
    // Column -1 has no tile, so it reads the fill.
    EXPECT_EQ(b.GetPixel(-1, 5), 0x00FFFFFFu);
    EXPECT_FALSE(b.HasTileAt(-1, 5));
    TiledMask c;
    c.SetSize(100, 100);
    c.FillChannel(9);
    EXPECT_EQ(c.GetChannelValue(0, 0), 9);
    // A channel reads 0 at negative positions, not the value filled inside the grid.
    EXPECT_EQ(c.GetChannelValue(-1, 0), 0);
}

TEST(TiledImage, TilePartsOfAnUnalignedRectangle) {
    ASSERT_EQ(TileGrid::TileCountInRect(60, 0, 10, 10), 2);
    // The rectangle covers x = 60 to 69. Tile 0 holds 60 to 63 (4 pixels), and tile 1 holds 0 to 5
    // at offset 4 in the rectangle.
    const TilePart a = TileGrid::GetTilePart(60, 0, 10, 10, 0);
    const TilePart b = TileGrid::GetTilePart(60, 0, 10, 10, 1);
    EXPECT_EQ(std::vector<int>({a.tx, a.x, a.y, a.w, a.h, a.ox}),
              std::vector<int>({0, 60, 0, 4, 10, 0}));
    EXPECT_EQ(std::vector<int>({b.tx, b.x, b.y, b.w, b.h, b.ox}),
              std::vector<int>({1, 0, 0, 6, 10, 4}));
    // Negative positions use floor division.
    EXPECT_EQ(TileGrid::TileOf(-1), -1);
    EXPECT_EQ(TileGrid::TileOf(-64), -1);
    EXPECT_EQ(TileGrid::TileOf(-65), -2);
    // -1 lies in tile -1, at -1 - (-1 * 64) = 63.
    EXPECT_EQ(TileGrid::OffsetInTile(-1), 63);
    // Empty and doubly negative rectangles have no parts.
    EXPECT_EQ(TileGrid::TileCountInRect(5, 5, 0, 10), 0);
    EXPECT_EQ(TileGrid::TileCountInRect(5, 5, -10, -10), 0);
}

TEST(TiledImage, CompactIgnoresTheAlphaByte) {
    TiledImage b;
    b.SetSize(200, 200);
    // A side of 200 gives a 4 x 4 grid, so all 16 tiles are created.
    b.Fill(0xFFFFFFFF);
    EXPECT_EQ(b.TileCount(), 16);
    // 0xFFFFFFFF differs from the fill 0x00FFFFFF only in alpha, so every tile is dropped.
    b.Compact();
    EXPECT_EQ(b.TileCount(), 0);
}

TEST(TiledImage, CopyFromAnEmptyImageCreatesTilesOnlyWhenTheFillsDiffer) {
    TiledImage src, dst;
    src.SetSize(100, 100);
    dst.SetSize(100, 100);
    // Equal fills and no source tiles, so nothing is written.
    src.CopyRectTo(dst, 10, 10, 50, 50, 30, 30);
    EXPECT_EQ(dst.TileCount(), 0);
    src.SetFillColor(0);
    // The copied area 30 to 79 spans tiles 0 and 1 in both directions, which makes 4 tiles.
    src.CopyRectTo(dst, 10, 10, 50, 50, 30, 30);
    EXPECT_EQ(dst.TileCount(), 4);
    EXPECT_EQ(dst.GetPixel(30, 30), 0u);
    EXPECT_EQ(dst.GetPixel(79, 79), 0u);
    // (80, 80) lies in a created tile but outside the copy, so it keeps the destination fill.
    EXPECT_EQ(dst.GetPixel(80, 80), 0x00FFFFFFu);
}

TEST(TiledImage, AndWithAnEmptyMaskClearsPresentTilesOnly) {
    TiledMask src, dst;
    src.SetSize(200, 200);
    dst.SetSize(200, 200);
    dst.FillChannelRect(0, 0, 64, 64, 200);
    // AND with an absent source zeroes the present tile's values and keeps the tile.
    src.CombineChannel(dst, 0, 0, cmAnd);
    EXPECT_EQ(dst.TileCount(), 1);
    EXPECT_EQ(dst.GetChannelValue(10, 10), 0);
    dst.FillChannelRect(0, 0, 64, 64, 200);
    // Adding an absent source leaves the destination value.
    src.CombineChannel(dst, 0, 0, cmAdd);
    EXPECT_EQ(dst.GetChannelValue(10, 10), 200);
}

TEST(TiledImage, NegateTwiceRestores) {
    TiledImage b;
    b.SetSize(70, 70);
    b.SetPixel(3, 3, 0x12345678);
    b.Negate();
    // Absent pixels negate the fill 0x00FFFFFF to 0xFF000000, which creates all four tiles over
    // the 70 x 70 image.
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(b.GetPixel(3, 3), ~0x12345678u);
    b.Negate();
    // After the second negation three tiles equal the fill again and are dropped. Only the tile
    // holding (3, 3) stays.
    b.Compact();
    EXPECT_EQ(b.GetPixel(3, 3), 0x12345678u);
    EXPECT_EQ(b.TileCount(), 1);
}

// A 200 x 200 image into 47 x 46: sx = 4357, sy = 4452, 5 x 5 samples per pixel.
TEST(TiledImage, ThumbnailAveragesTheSampleBox) {
    TiledImage b;
    b.SetSize(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t((x + y) & 0xFF) << 8 | uint32_t(x));
    Surface thumb;
    thumb.SetSize(47, 46);
    b.RenderThumbnail(thumb);
    for (int ty : {0, 1, 20, 45})
        for (int tx : {0, 1, 33, 46}) {
            // The same fixed-point base as the thumbnail, using the scale values from the comment
            // above.
            const int bx = (4357 * tx) >> 10, by = (4452 * ty) >> 10;
            uint32_t g = 0, bl = 0;
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i) {
                    // Samples past the last row or column are clamped to 199.
                    const int x = std::min(bx + i, 199), y = std::min(by + j, 199);
                    g += uint32_t(x + y) & 0xFF;
                    bl += uint32_t(x);
                }
            // Alpha is 0xFF in every pixel, red is 0, and G and B are the truncated means of 25
            // samples.
            EXPECT_EQ(thumb.GetPixel(tx, ty), 0xFF000000u | (g / 25) << 8 | (bl / 25))
                << tx << "," << ty;
        }
}

// ---------------------------------------------------------------------------------------
// Hostile sizes and arguments.

TEST(TiledImage, SizeIsClampedToTheGrid) {
    TiledImage b;
    // An oversized request reports false and clamps both sides.
    EXPECT_FALSE(b.SetSize(6400, 70000));
    EXPECT_EQ(b.Width(), MaxBlockSide);
    EXPECT_EQ(b.Height(), MaxBlockSide);
    // A clamped side allows fewer than 101 tile columns.
    EXPECT_FALSE(b.IsTileIndexValid(100, 0));
    // A negative side reports false and leaves a width of 0.
    EXPECT_FALSE(b.SetSize(-5, 10));
    EXPECT_EQ(b.Width(), 0);
    // 6399 / 64 + 1 = 100 columns, numbered 0 to 99.
    EXPECT_TRUE(b.SetSize(6399, 6399));
    b.SetPixel(6400, 0, 1);  // tile 100 does not exist
    b.SetPixel(6399, 6399, 1);
    EXPECT_EQ(b.TileCount(), 1);
    EXPECT_EQ(b.GetPixel(6400, 0), 0x00FFFFFFu);
}

TEST(TiledImage, HugeAndNegativeRectanglesStayBounded) {
    TiledImage b;
    b.SetSize(5000, 5000);
    // Negative and zero sizes create no tiles.
    b.FillRect(10, 10, -100, -100, 0);
    b.FillRect(10, 10, 0, 100, 0);
    EXPECT_EQ(b.TileCount(), 0);
    // INT_MIN + INT_MAX = -1, so the rectangle ends just before column 0.
    b.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0);  // ends before the grid
    EXPECT_EQ(b.TileCount(), 0);
    // Every one of the 5000 / 64 + 1 = 79 columns is reached. Rows -5 to 64 reach tile rows 0 and
    // 1.
    b.FillRect(INT_MIN / 2, -5, INT_MAX, 70, 0);
    EXPECT_EQ(b.TileCount(), 79 * 2);
    TiledImage other;
    other.SetSize(5000, 5000);
    // Destinations lie far outside the grid, so neither copy creates a tile.
    b.CopyRectTo(other, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    b.CopyRectTo(other, -5, -5, INT_MAX, INT_MAX, INT_MIN, 3);
    EXPECT_EQ(other.TileCount(), 0);
    Surface dest;
    dest.SetSize(16, 16);
    // Huge offsets and sizes only have to stay bounded here, and the surface contents are not
    // checked.
    b.DrawRectTo(dest, 0, 0, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    b.MultiplyRectTo(dest, INT_MAX - 2, 0, INT_MAX, 5, 0, 0, 255);
    Surface thumb;
    thumb.SetSize(1, 1);
    // Cells beyond the thumbnail render nothing.
    b.RenderThumbnailRect(thumb, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    // The scale 5000 gives bx = by = 5000, so 5001 x 5001 samples feed one cell.
    b.RenderThumbnailRect(thumb, -5, -5, 10, 10);  // one pixel over 5000 x 5000 samples
    // Rows 0..64 black, 65..5000 (the last clamped) white: 64-bit sums, no wrap.
    const uint32_t gray = uint32_t(uint64_t{255} * 4936 * 5001 / (uint64_t{5001} * 5001));
    // Both the black fill and the fill colour have alpha 0, so the cell's alpha is 0.
    EXPECT_EQ(thumb.GetPixel(0, 0), gray * 0x010101u);
}

TEST(TiledImage, OperationsOnThemselvesAreRefused) {
    TiledImage b;
    b.SetSize(100, 100);
    b.FillRect(0, 0, 10, 10, 0x01020304);
    // Self copy, clone and rotate must all leave the image unchanged.
    b.CopyRectTo(b, 0, 0, 100, 100, 5, 5);
    b.CloneTo(b);
    b.Rotate180To(b);
    EXPECT_EQ(b.TileCount(), 1);
    EXPECT_EQ(b.GetPixel(9, 9), 0x01020304u);
    // (12, 12) was not reached by the refused copy at offset 5, so it still reads the fill.
    EXPECT_EQ(b.GetPixel(12, 12), 0x00FFFFFFu);
    TiledMask c;
    c.SetSize(100, 100);
    c.FillChannelRect(0, 0, 10, 10, 7);
    // A self combine must not add the values to themselves.
    c.CombineChannelRect(c, 0, 0, 100, 100, 3, 3, cmAdd);
    c.CloneTo(c);
    EXPECT_EQ(c.GetChannelValue(9, 9), 7);
    // The refused self combine left (12, 12) without a value.
    EXPECT_EQ(c.GetChannelValue(12, 12), 0);
}

}  // namespace
}  // namespace brisolan
