/*
 * Tests the layer stack and its cache of working copies, mostly by comparing state before and
 * after an operation. Fingerprint turns everything an operation could change (layer order by
 * address, modes, opacities, visibility, undo depth, pixel and thumbnail hashes, cache slots) into
 * text, so an operation that must do nothing is checked by comparing two strings. Named records
 * layer identities by address so that reordering can be read back as letters. Stroke replays the
 * paper's commit sequence, whose order matters: acquire and pin the slot, draw, push undo, copy
 * back, clear the mask, unpin. The merge and combine tests build a reference on a plain Surface
 * and compare it with the tiled result tile by tile.
 */
#include "layers/layer_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "address_space_limit.h"

using namespace brisolan;

namespace {

// FNV-1a over the image area and the thumbnail of a layer: enough to see any change.
uint64_t Hash(uint64_t h, uint32_t v) {
    // Folds the four bytes of v in, lowest byte first: xor, then multiply by the 64-bit FNV prime,
    // with wrap-around on overflow.
    for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    return h;
}

uint64_t ImageHash(const TiledImage& image) {
    // The 64-bit FNV-1a offset basis. Only pixels inside Width x Height are read, so tile content
    // beyond the image edge never reaches this hash; ExpectSameTiles covers that part.
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) h = Hash(h, image.GetPixel(x, y));
    return h;
}

// Same hashing as ImageHash, over a Surface such as a thumbnail.
uint64_t SurfaceHash(const Surface& s) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < s.Height(); ++y)
        for (int32_t x = 0; x < s.Width(); ++x) h = Hash(h, s.GetPixel(x, y));
    return h;
}

// Everything a stack operation could change, as text, so that a difference shows.
std::string Fingerprint(LayerStack& m) {
    // The header line holds the stack-wide state; one line per layer follows, then one per cache
    // slot.
    std::string s = "last " + std::to_string(m.LastIndex()) + " cur " +
                    std::to_string(m.CurrentIndex()) + " paper " + std::to_string(m.PaperColor()) +
                    "\n";
    for (int32_t k = 0; k <= m.LastIndex(); ++k) {
        const Layer& l = *m.GetLayer(k);
        // The layer's address is part of the line, so a layer replaced or moved shows up even when
        // its pixels are unchanged.
        s += std::to_string(reinterpret_cast<uintptr_t>(&l)) + " m" + std::to_string(l.Mode()) +
             " o" + std::to_string(l.Opacity()) + " v" + std::to_string(l.Visible()) + " u" +
             std::to_string(l.UndoCount()) + "/" + std::to_string(l.UndoTop()) + " i" +
             std::to_string(ImageHash(l.Image())) + " t" +
             std::to_string(SurfaceHash(l.Thumbnail())) + "\n";
    }
    const WorkingCopies& f = m.Flow();
    // Every slot is listed, empty ones included, so a change of key, stamp or pin anywhere in the
    // cache breaks equality.
    for (int32_t k = 0; k < WorkingCopySlots; ++k) {
        s += "slot " + std::to_string(f.Key(k)) + " " + std::to_string(f.Stamp(k)) + " " +
             std::to_string(f.Pinned(k)) + "\n";
    }
    // The current layer's cached copy is hashed only when one exists; a copy that appears or
    // disappears still changes the text.
    if (TiledImage* work = m.GetWorkImage(m.CurrentIndex())) {
        s += "work " + std::to_string(ImageHash(*work)) + "\n";
    }
    return s;
}

// Names the layers of a stack by identity: layers move by ownership, so a layer keeps
// its address wherever it goes.
struct Named {
    // Keyed by address, because a layer keeps its address when the stack moves it.
    std::map<const Layer*, char> names;
    void Name(LayerStack& m) {
        names.clear();
        // Letters follow index at naming time: with four layers, index 0 is 'A' and index 3 is
        // 'D'.
        for (int32_t k = 0; k <= m.LastIndex(); ++k) names[m.GetLayer(k)] = char('A' + k);
    }
    std::string Order(LayerStack& m) {
        std::string s;
        for (int32_t k = 0; k <= m.LastIndex(); ++k)
            s += names.count(m.GetLayer(k)) ? names[m.GetLayer(k)] : '?';
        return s;
    }
};

void AddLayers(LayerStack& m, int32_t n, uint8_t mode = lmMultiply) {
    // A failing ASSERT_TRUE here returns only from this helper, and the calling test goes on with
    // fewer layers than it asked for.
    for (int32_t k = 0; k < n; ++k) ASSERT_TRUE(m.AddLayer(mode));
}

// The paper's side of a stroke on layer L, as far as the stack is concerned: acquire
// and pin, draw into the working copy, then snapshot, commit and unpin.
void Stroke(LayerStack& m, int32_t L, int32_t x, int32_t y, uint32_t color) {
    // Acquiring before pinning matters: SetPinned on a layer with no slot does nothing, as
    // PinnedSlotIsNeverTouchedByOtherLayers shows.
    ASSERT_TRUE(m.Flow().Acquire(L, *m.GetLayerImage(L)));
    m.Flow().SetPinned(L, true);
    // Valid only while the slot stays pinned; an unpinned slot can be handed to another layer.
    WorkingCopy wc = m.GetWorkingCopy(L);
    ASSERT_TRUE(wc);
    wc.image->FillRect(x, y, 10, 10, color);
    wc.mask->FillChannelRect(x, y, 10, 10, 255);
    const int32_t W = m.Width(), H = m.Height();
    // The undo snapshot must be taken before the copy-back below, so it holds the layer as it was
    // before the stroke.
    ASSERT_TRUE(m.PushUndoRect(L, 0, 0, W, H));
    // The whole working copy is copied back, not just the 10 x 10 square, so any stale pixels in
    // it would reach the layer.
    wc.image->CopyRectTo(*m.GetLayerImage(L), 0, 0, W, H, 0, 0);
    // The mask is emptied so the next stroke starts with no coverage.
    wc.mask->FillChannelRect(0, 0, W, H, 0);
    m.Flow().SetPinned(L, false);
}

}  // namespace

// A new stack has one layer that cannot be deleted, white paper, a single cache slot holding layer
// 0, and no layer 1.
TEST(LayerStack, NewStack) {
    LayerStack m(640, 480);
    EXPECT_EQ(m.LastIndex(), 0);
    EXPECT_EQ(m.CurrentIndex(), 0);
    EXPECT_EQ(m.PaperColor(), 0x00FFFFFFu);
    EXPECT_FALSE(m.CanDeleteLayer());
    EXPECT_TRUE(m.CanAddLayer());
    EXPECT_EQ(m.GetLayerMode(0), lmMultiply);
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(10, 10), 0x00FFFFFFu);
    EXPECT_EQ(m.GetLayerThumbnail(0)->GetPixel(0, 0), 0x00FFFFFFu);  // cleared: the fill value
    EXPECT_EQ(m.Flow().SlotCount(), 1);
    EXPECT_EQ(m.Flow().Key(0), 0);  // the current layer is cached
    EXPECT_NE(m.GetWorkImage(0), nullptr);
    EXPECT_EQ(m.GetWorkImage(1), nullptr);
}

// An untouched layer costs its thumbnail and nothing for its absent tiles.
TEST(LayerStack, UntouchedLargeLayersCostOnlyTheirThumbnails) {
    // 5000 x 5000 with four layers in all.
    LayerStack m(5000, 5000);
    AddLayers(m, 3);
    // Four layers at 47 * 46 * 4 = 8648 bytes each, 34592 bytes in all; the untouched tiles add
    // nothing.
    EXPECT_EQ(m.GetImageMemory(), 4 * 47 * 46 * 4);
    EXPECT_EQ(m.GetUndoMemory(), 0);
    // The snapshot of a layer with no tiles copies none, so undo memory stays at zero.
    m.PushUndoAll(2);
    EXPECT_EQ(m.GetUndoMemory(), 0);  // a snapshot of nothing holds no tiles
}

TEST(LayerStack, LayerOrderTable) {
    // Each case builds a fresh stack of `layers` layers, runs setup, names the layers, runs op and
    // checks the resulting order as letters and the current index.
    struct Case {
        const char* what;
        int32_t layers;
        std::function<void(LayerStack&)> setup;
        std::function<bool(LayerStack&)> op;
        std::string order;
        int32_t current;
    };
    // The returned setup lambda keeps its own copy of the hidden indices, so it outlives this
    // call.
    auto hide = [](std::vector<int32_t> hidden) {
        return [hidden](LayerStack& m) {
            for (int32_t k : hidden) m.SetLayerVisible(k, 0);
        };
    };
    auto none = [](LayerStack&) {};
    // As the table shows, delete leaves the current index on the layer that moved into the gap, or
    // on the new top; a move makes the moved layer current at its target; a merge makes the lower
    // layer current; combining keeps the lowest visible layer's identity.
    const Case cases[] = {
        {"delete 1", 3, none, [](LayerStack& m) { return m.DeleteLayer(1); }, "AC", 1},
        {"delete top", 3, none, [](LayerStack& m) { return m.DeleteLayer(2); }, "AB", 1},
        {"delete 0", 3, none, [](LayerStack& m) { return m.DeleteLayer(0); }, "BC", 0},
        {"move 0 to 1", 3, none, [](LayerStack& m) { return m.MoveLayer(0, 1); }, "BAC", 1},
        {"move 1 to 0", 3, none, [](LayerStack& m) { return m.MoveLayer(1, 0); }, "BAC", 0},
        {"move 0 to 2", 3, none, [](LayerStack& m) { return m.MoveLayer(0, 2); }, "BCA", 2},
        {"move 2 to 0", 3, none, [](LayerStack& m) { return m.MoveLayer(2, 0); }, "CAB", 0},
        {"move 1 to 3", 4, none, [](LayerStack& m) { return m.MoveLayer(1, 3); }, "ACDB", 3},
        {"move 3 to 1", 4, none, [](LayerStack& m) { return m.MoveLayer(3, 1); }, "ADBC", 1},
        {"merge 1", 3, none, [](LayerStack& m) { return m.MergeDown(1); }, "AC", 0},
        {"merge top", 3, none, [](LayerStack& m) { return m.MergeDown(2); }, "AB", 1},
        {"combine 1+3", 4, hide({0, 2}), [](LayerStack& m) { return m.CombineVisible(); }, "ABC",
         0},
        {"combine 1+3+4", 5, hide({0, 2}), [](LayerStack& m) { return m.CombineVisible(); }, "ABC",
         0},
        {"combine all", 4, none, [](LayerStack& m) { return m.CombineVisible(); }, "A", 0},
    };
    for (const Case& c : cases) {
        LayerStack m(100, 80);
        // The stack starts with one layer, so layers - 1 are added.
        AddLayers(m, c.layers - 1);
        c.setup(m);
        Named n;
        // Naming runs after setup, so the letters name the layers the operation actually sees.
        n.Name(m);
        EXPECT_TRUE(c.op(m)) << c.what;
        EXPECT_EQ(n.Order(m), c.order) << c.what;
        EXPECT_EQ(m.CurrentIndex(), c.current) << c.what;
        // Slot 0 is the only slot with the default count, so its key shows which layer is cached.
        EXPECT_EQ(m.Flow().Key(0), c.current) << c.what;  // the new current layer is cached
    }
}

TEST(LayerStack, CombineBakesOpacityAndKeepsHiddenLayers) {
    // Four layers; only 1 and 3 stay visible and combine, so LastIndex drops from 3 to 2.
    LayerStack m(100, 80);
    AddLayers(m, 3);
    m.SetLayerVisible(0, 0);
    m.SetLayerVisible(2, 0);
    // Layer 1 gets opacity 100 before combining; afterwards the result reads 255, the opacity
    // having gone into its pixels.
    m.SetLayerOpacity(1, 100);
    m.FillLayerRect(0, 0, 0, 10, 10, 0x123456);
    m.FillLayerRect(2, 0, 0, 10, 10, 0x654321);
    // Hashes taken before combining: the hidden layers must come out identical.
    const uint64_t hidden0 = ImageHash(*m.GetLayerImage(0));
    const uint64_t hidden2 = ImageHash(*m.GetLayerImage(2));
    ASSERT_TRUE(m.CombineVisible());
    EXPECT_EQ(m.LastIndex(), 2);
    EXPECT_EQ(m.GetLayerOpacity(1), 255);
    EXPECT_EQ(m.GetLayerVisible(1), 1);
    EXPECT_EQ(ImageHash(*m.GetLayerImage(0)), hidden0);
    EXPECT_EQ(ImageHash(*m.GetLayerImage(2)), hidden2);
}

TEST(LayerStack, CanCombineVisible) {
    // modes and visible give per-layer values from index 0 up; can, mode, first and count are the
    // answer expected from CanCombineVisible.
    struct Case {
        std::vector<uint8_t> modes;
        std::vector<uint8_t> visible;
        bool can;
        uint8_t mode;
        int32_t first, count;
    } cases[] = {
        {{0, 0}, {1, 0}, false, 0, 0, 1},       {{0, 1}, {1, 1}, false, 0, 0, 2},
        {{0, 3, 3}, {0, 1, 1}, false, 3, 1, 2},  // lmAlpha has no neutral colour
        {{0, 1, 1}, {0, 1, 1}, true, 1, 1, 2},  {{2, 2, 0, 2}, {1, 1, 0, 1}, true, 2, 0, 3},
    };
    for (const Case& c : cases) {
        LayerStack m(64, 64);
        m.SetLayerMode(0, c.modes[0]);
        for (size_t k = 1; k < c.modes.size(); ++k) ASSERT_TRUE(m.AddLayer(c.modes[k]));
        for (size_t k = 0; k < c.visible.size(); ++k) m.SetLayerVisible(int32_t(k), c.visible[k]);
        // Sentinels outside every expected value, so the check shows that all three outputs are
        // written even when the answer is false.
        uint8_t mode = 99;
        int32_t first = -5, count = -5;
        EXPECT_EQ(m.CanCombineVisible(mode, first, count), c.can);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
        // CombineVisible must succeed exactly when CanCombineVisible says it can.
        EXPECT_EQ(m.CombineVisible(), c.can);
    }
}

TEST(LayerStack, StackLimitsAndMergeBasics) {
    LayerStack m(100, 100);
    // With a single layer there is nothing below layer 0 to merge into.
    EXPECT_FALSE(m.MergeDown(0));
    EXPECT_FALSE(m.CanMergeDown(0));
    EXPECT_FALSE(m.CanMergeDown(1));  // no layer 1 yet
    AddLayers(m, MaxLayers - 1);
    // With the stack full, the top index is 23, so MaxLayers is 24 here.
    EXPECT_EQ(m.LastIndex(), 23);
    EXPECT_FALSE(m.CanAddLayer());
    // Taken at the limit: a refused add or duplicate must leave every layer and slot as they were.
    const std::string full = Fingerprint(m);
    EXPECT_FALSE(m.AddLayer(lmMultiply));
    EXPECT_FALSE(m.DuplicateLayer(3));
    EXPECT_EQ(Fingerprint(m), full);

    // A multiply layer at opacity 0 merges into nothing: the lower pixels stay.
    m.FillLayerRect(4, 0, 0, 50, 50, 0x204060);
    // The black square of layer 5 overlaps layer 4's square at 20..49, so an opacity that was not
    // honoured would change layer 4.
    m.FillLayerRect(5, 20, 20, 50, 50, 0x000000);
    m.SetLayerOpacity(5, 0);
    const uint64_t lower = ImageHash(*m.GetLayerImage(4));
    // Layer 6 should slide down to index 5 after the merge, keeping its address.
    const Layer* above = m.GetLayer(6);
    ASSERT_TRUE(m.MergeDown(5));
    EXPECT_EQ(m.LastIndex(), 22);
    EXPECT_EQ(ImageHash(*m.GetLayerImage(4)), lower);
    EXPECT_EQ(m.GetLayer(5), above);
    // The merge target, the layer below the merged one, becomes current.
    EXPECT_EQ(m.CurrentIndex(), 4);
}

// Merging and combining work tile by tile instead of through a paper-sized surface;
// the reference here is the surface version, and every tile must come out the same,
// the part beyond the image edge and the alpha bytes included.
namespace {

// Only the three modes with a surface composer are handled; any other mode composes nothing, so
// for upper mode 3 the reference is the lower layer alone.
void Compose(uint8_t mode, const TiledImage& image, Surface& s, uint8_t op) {
    if (mode == lmMultiply) image.MultiplyTo(s, 0, 0, op);
    if (mode == lmAdd) image.AddTo(s, 0, 0, op);
    if (mode == lmSubtract) image.SubtractTo(s, 0, 0, op);
}

void Paint(TiledImage& image, std::mt19937& rng, uint32_t back) {
    // Positions from -20 let rectangles start off the image; `any` never sets bit 31, so the six
    // colours all have the alpha byte's top bit clear.
    std::uniform_int_distribution<int32_t> pos(-20, 200), size(1, 90), any(0, 0x7FFFFFFF);
    for (int k = 0; k < 6; ++k) {
        const uint32_t color = static_cast<uint32_t>(any(rng));
        image.FillRect(pos(rng), pos(rng), size(rng), size(rng), color);
    }
    // One opaque rectangle in the layer's background colour.
    image.FillRect(pos(rng), pos(rng), 70, 70, 0xFF000000u | back);  // background, opaque
    // Something beyond the image edge, in a valid tile.
    image.SetPixel(image.Width() + 3, 1, static_cast<uint32_t>(any(rng)));
    // These pixels lie outside Width x Height, where ImageHash cannot see them but ExpectSameTiles
    // does.
    image.SetPixel(1, image.Height() + 3, static_cast<uint32_t>(any(rng)));
}

// Compares fill colour, tile presence and every pixel of every present tile, including the part of
// an edge tile past the image.
void ExpectSameTiles(const TiledImage& a, const TiledImage& b, const std::string& what) {
    ASSERT_EQ(a.FillColor(), b.FillColor()) << what;
    // The bound is inclusive: for a width that is an exact multiple of TileSize this also visits
    // the tile just past the edge, and both images must agree whether it exists.
    for (int32_t ty = 0; ty <= a.Height() / TileSize; ++ty) {
        for (int32_t tx = 0; tx <= a.Width() / TileSize; ++tx) {
            const Surface* ta = a.GetTile(tx, ty);
            const Surface* tb = b.GetTile(tx, ty);
            // An absent tile stands for the fill colour, so a present tile against an absent one
            // fails even if the present tile holds only fill.
            ASSERT_EQ(ta != nullptr, tb != nullptr) << what << " tile " << tx << "," << ty;
            if (ta == nullptr) continue;
            for (int32_t y = 0; y < TileSize; ++y)
                for (int32_t x = 0; x < TileSize; ++x)
                    ASSERT_EQ(ta->GetPixel(x, y), tb->GetPixel(x, y))
                        << what << " tile " << tx << "," << ty << " at " << x << "," << y;
        }
    }
}

}  // namespace

TEST(LayerStack, MergeDownEqualsSurfaceComposition) {
    // A fixed seed gives the same pictures on every run; the generator is shared across the loops,
    // so every case paints different pictures.
    std::mt19937 rng(7);
    // Sizes both off and on tile boundaries, so partial edge tiles and whole ones are both
    // exercised.
    const std::pair<int32_t, int32_t> sizes[] = {{150, 100}, {128, 64}, {64, 200}};
    for (const auto& [W, H] : sizes) {
        for (uint8_t lowerMode = 0; lowerMode <= 2; ++lowerMode) {
            for (uint8_t upperMode = 0; upperMode <= 3; ++upperMode) {
                // Opacity 0 should leave the lower layer as it was, 255 composes fully, and 77
                // lies in between.
                for (uint8_t op : {uint8_t{0}, uint8_t{77}, uint8_t{255}}) {
                    LayerStack m(W, H);
                    ASSERT_TRUE(m.SetLayerMode(0, lowerMode));
                    ASSERT_TRUE(m.AddLayer(upperMode));
                    m.SetLayerOpacity(1, op);
                    // Each layer's background rectangle uses the colour that belongs to its own
                    // mode.
                    Paint(*m.GetLayerImage(0), rng, LayerBackColor(lowerMode));
                    Paint(*m.GetLayerImage(1), rng, LayerBackColor(upperMode));

                    const TiledImage& lower = *m.GetLayerImage(0);
                    Surface s;
                    ASSERT_TRUE(s.SetSize(W, H));
                    // The surface starts from the lower layer's fill colour so that areas with no
                    // tiles compose the same as in the tiled merge.
                    s.Fill(lower.FillColor());
                    lower.DrawTo(s, 0, 0);
                    Compose(upperMode, *m.GetLayerImage(1), s, op);
                    TiledImage expected;
                    expected.SetSize(W, H);
                    expected.SetFillColor(lower.FillColor());
                    expected.LoadFromTTC(s);
                    // Compacting the reference means its tile presence can be compared, not just
                    // its pixel values.
                    expected.Compact();

                    ASSERT_TRUE(m.MergeDown(1));
                    // The description names size, modes and opacity, so a failing case can be
                    // found in the loops.
                    ExpectSameTiles(*m.GetLayerImage(0), expected,
                                    "merge " + std::to_string(W) + "x" + std::to_string(H) +
                                        " modes " + std::to_string(lowerMode) + "/" +
                                        std::to_string(upperMode) + " op " + std::to_string(op));
                }
            }
        }
    }
}

TEST(LayerStack, CombineVisibleEqualsRepeatedSurfaceMerges) {
    // A different seed from the merge test, so the two see different pictures.
    std::mt19937 rng(11);
    const std::pair<int32_t, int32_t> sizes[] = {{150, 100}, {128, 128}};
    for (const auto& [W, H] : sizes) {
        for (uint8_t mode = 0; mode <= 2; ++mode) {
            LayerStack m(W, H);
            ASSERT_TRUE(m.SetLayerMode(0, mode));
            AddLayers(m, 4, mode);
            // Layer 2 is hidden, so the visible layers are 0, 1, 3 and 4, and 2 must survive the
            // combine.
            m.SetLayerVisible(2, 0);
            // Indexed by layer; the hidden layer's 90 must not enter the result.
            const uint8_t ops[] = {200, 255, 90, 255, 31};
            for (int32_t k = 0; k <= 4; ++k) {
                m.SetLayerOpacity(k, ops[k]);
                Paint(*m.GetLayerImage(k), rng, LayerBackColor(mode));
            }
            // Layer 4 only paints where nothing else does.
            m.GetLayerImage(4)->FillRect(W - 5, H - 5, 5, 5, 0xFF0F1E2D);

            // The reference: merge the visible layers one after another on a surface.
            TiledImage result;
            result.SetSize(W, H);
            // The reference starts as a copy of the lowest visible layer, opacity not yet applied.
            m.GetLayerImage(0)->CloneTo(result);
            // Layer 0's opacity applies on the first merge only; after that its pixels already
            // carry it, so it becomes 255.
            uint8_t firstOp = ops[0];
            Surface s;
            ASSERT_TRUE(s.SetSize(W, H));
            for (int32_t next : {1, 3, 4}) {
                // Each merge starts from the neutral colour of the mode: white for multiply,
                // opaque black for the other two.
                s.Fill(mode == lmMultiply ? 0xFFFFFFFFu : 0xFF000000u);
                // The result so far is composed first, then the next visible layer over it with
                // its own opacity.
                Compose(mode, result, s, firstOp);
                Compose(mode, *m.GetLayerImage(next), s, ops[next]);
                result.LoadFromTTC(s);
                firstOp = 255;
            }
            result.Compact();

            ASSERT_TRUE(m.CombineVisible());
            // The four visible layers become one at index 0, and hidden layer 2 moves down to
            // index 1.
            EXPECT_EQ(m.LastIndex(), 1);
            ExpectSameTiles(*m.GetLayerImage(0), result,
                            "combine " + std::to_string(W) + "x" + std::to_string(H) + " mode " +
                                std::to_string(mode));
        }
    }
}

TEST(LayerStack, ToggleSoloAndProperties) {
    LayerStack m(64, 64);
    AddLayers(m, 3);
    // Applied to three layers: the named layer is hidden and all the others shown, or the reverse.
    m.ToggleSolo(1);  // visible: all shown, then 1 hidden
    EXPECT_EQ(m.GetLayerVisible(0), 1);
    EXPECT_EQ(m.GetLayerVisible(1), 0);
    EXPECT_EQ(m.GetLayerVisible(3), 1);
    m.ToggleSolo(1);  // hidden: all hidden, then 1 shown
    EXPECT_EQ(m.GetLayerVisible(0), 0);
    EXPECT_EQ(m.GetLayerVisible(1), 1);
    EXPECT_EQ(m.GetLayerVisible(2), 0);
    // The check pins the stored opacity at exactly 9 after the call.
    m.ChangeLayerOpacity(2, 9);
    EXPECT_EQ(m.GetLayerOpacity(2), 9);
    m.SetPaperColor(0x112233);
    EXPECT_EQ(m.PaperColor(), 0x112233u);
}

TEST(LayerStack, UndoRestoresLayerWorkingCopyAndThumbnail) {
    LayerStack m(200, 200);
    // Undo with nothing pushed returns an empty rectangle.
    EXPECT_EQ(m.Undo(0), (PixelRect{}));
    const uint64_t thumb = SurfaceHash(*m.GetLayerThumbnail(0));
    // The snapshot rectangle covers the fill at 20..49, so undo can restore it.
    ASSERT_TRUE(m.PushUndoRect(0, 10, 10, 100, 100));
    ASSERT_TRUE(m.FillLayerRect(0, 20, 20, 30, 30, 0x000000));
    EXPECT_NE(SurfaceHash(*m.GetLayerThumbnail(0)), thumb);
    EXPECT_TRUE(m.CanUndo(0));
    // Undo returns the rectangle it restored, here the one pushed.
    EXPECT_EQ(m.Undo(0), (PixelRect{10, 10, 100, 100}));
    // Both the layer and its cached copy go back to no tiles at all, not to tiles holding fill.
    EXPECT_EQ(m.GetLayerImage(0)->TileCount(), 0);
    EXPECT_EQ(m.GetWorkImage(0)->TileCount(), 0);
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(25, 25), 0x00FFFFFFu);
    EXPECT_FALSE(m.CanUndo(0));
    // The single snapshot is used up, so a second Undo restores nothing.
    EXPECT_EQ(m.Undo(0), (PixelRect{}));
}

// With thumbnails off (the viewer's paper) edits leave them as they were; switching them
// on again redraws every layer's thumbnail as if it had followed each edit.
TEST(LayerStack, ThumbnailsOffSkipsRedrawsUntilSwitchedOn) {
    LayerStack on(200, 120), off(200, 120);
    off.SetThumbnailsOff(true);
    // Taken before any edit, when thumbnails are blank.
    const uint64_t blank = SurfaceHash(*off.GetLayerThumbnail(0));
    // Both stacks get the same edits, so with thumbnails on again the off stack must match the on
    // stack.
    for (LayerStack* m : {&on, &off}) {
        ASSERT_TRUE(m->AddLayer(lmMultiply));
        ASSERT_TRUE(m->FillLayerRect(0, 20, 20, 30, 30, 0x000000));
        ASSERT_TRUE(m->NegativeLayer(1));
    }
    EXPECT_NE(SurfaceHash(*on.GetLayerThumbnail(0)), blank);
    // Layer 1 was added after thumbnails went off, and its thumbnail is still the same blank one.
    for (int32_t i = 0; i <= 1; ++i) EXPECT_EQ(SurfaceHash(*off.GetLayerThumbnail(i)), blank);
    off.SetThumbnailsOff(false);
    for (int32_t i = 0; i <= 1; ++i)
        EXPECT_EQ(SurfaceHash(*off.GetLayerThumbnail(i)), SurfaceHash(*on.GetLayerThumbnail(i)));
}

// Record bytes name layers 0..255 and modes 0..255: an index that names no layer, or a
// byte that is no mode, leaves the whole stack unchanged in every operation.
TEST(LayerStack, InvalidIndexIgnoredByEveryOperation) {
    // A square well inside the 100 x 100 paper, so a polygon op would have something to change if
    // it accepted the index.
    const IntPoint square[] = {{1, 1}, {50, 1}, {50, 50}, {1, 50}};
    Surface bitmap;
    bitmap.SetSize(30, 30);
    bitmap.Fill(0xFFFF0000);
    struct Op {
        const char* name;
        // The getters and Can* checks also count: each must answer as if the index named nothing.
        std::function<bool(LayerStack&, SelectionSlots&, int32_t)> run;  // false: did nothing
    };
    const std::vector<Op> ops = {
        {"SetCurrent",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             // Ops that return nothing report false, so only the fingerprint and selection checks
             // apply to them.
             m.SetCurrent(i);
             return false;
         }},
        {"DuplicateLayer",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.DuplicateLayer(i); }},
        {"DeleteLayer", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.DeleteLayer(i); }},
        {"MoveLayer from",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.MoveLayer(i, 0); }},
        {"MoveLayer to",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.MoveLayer(0, i); }},
        {"MergeDown", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.MergeDown(i); }},
        {"CanMergeDown",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.CanMergeDown(i); }},
        {"CanUndo", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.CanUndo(i); }},
        {"SetLayerVisible",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.SetLayerVisible(i, 0);
             return false;
         }},
        {"ToggleSolo",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.ToggleSolo(i);
             return false;
         }},
        {"SetLayerOpacity",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.SetLayerOpacity(i, 1);
             return false;
         }},
        {"ChangeLayerOpacity",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.ChangeLayerOpacity(i, 1);
             return false;
         }},
        {"SetLayerMode",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.SetLayerMode(i, lmAdd); }},
        {"FillLayer", [](LayerStack& m, SelectionSlots& s,
                         int32_t i) { return m.FillLayer(s.GetCurrentSlot(), i, 0x123456); }},
        {"ClearLayer", [](LayerStack& m, SelectionSlots& s,
                          int32_t i) { return m.ClearLayer(s.GetCurrentSlot(), i); }},
        {"FlipLayerVertical",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.FlipLayerVertical(i); }},
        {"MirrorLayer", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.MirrorLayer(i); }},
        {"NegativeLayer",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.NegativeLayer(i); }},
        {"RotateLayer180",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.RotateLayer180(i); }},
        {"OffsetLayer",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.OffsetLayer(i, 5, 5); }},
        {"ClearLayerRect",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.ClearLayerRect(i, 0, 0, 9, 9); }},
        {"FillLayerRect", [](LayerStack& m, SelectionSlots&,
                             int32_t i) { return m.FillLayerRect(i, 0, 0, 9, 9, 7); }},
        {"ClearLayerPolygon", [&](LayerStack& m, SelectionSlots& s,
                                  int32_t i) { return m.ClearLayerPolygon(i, s, square, 4); }},
        {"FillLayerPolygon", [&](LayerStack& m, SelectionSlots& s,
                                 int32_t i) { return m.FillLayerPolygon(i, s, square, 4, 7); }},
        {"PasteBitmap",
         [&](LayerStack& m, SelectionSlots&, int32_t i) { return m.PasteBitmap(i, bitmap); }},
        {"AfterLayerChange",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.AfterLayerChange(i);
             return false;
         }},
        {"PushUndoAll", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.PushUndoAll(i); }},
        {"PushUndoRect",
         [](LayerStack& m, SelectionSlots&, int32_t i) { return m.PushUndoRect(i, 0, 0, 9, 9); }},
        {"Undo", [](LayerStack& m, SelectionSlots&, int32_t i) { return m.Undo(i).W != 0; }},
        {"ClearLayerUndo",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             m.ClearLayerUndo(i);
             return false;
         }},
        {"getters",
         [](LayerStack& m, SelectionSlots&, int32_t i) {
             // Every getter must return null or zero for an index that names no layer.
             return m.GetLayer(i) || m.GetLayerImage(i) || m.GetLayerThumbnail(i) ||
                    m.GetWorkImage(i) || m.GetWorkMask(i) || m.GetWorkingCopy(i) ||
                    m.GetLayerMode(i) || m.GetLayerOpacity(i) || m.GetLayerVisible(i);
         }},
        // Mode bytes: 4 + (i & 127) is never a mode (4..131).
        {"AddLayer mode", [](LayerStack& m, SelectionSlots&,
                             int32_t i) { return m.AddLayer(uint8_t(4 + (i & 127))); }},
        {"SetLayerMode mode", [](LayerStack& m, SelectionSlots&,
                                 int32_t i) { return m.SetLayerMode(0, uint8_t(4 + (i & 127))); }},
    };
    for (const Op& op : ops) {
        LayerStack m(100, 100);
        // A fresh selection, so any write into slot 0 by a polygon op shows.
        SelectionSlots sel(100, 100);
        // Three layers in all, so valid indices are 0..2 and 3 is the first past the top.
        AddLayers(m, 2, lmAdd);
        m.SetCurrent(1);
        // Pixels, undo entries on two layers and a non-zero current index, so that an operation
        // acting on the wrong layer changes the fingerprint.
        m.FillLayerRect(1, 10, 10, 40, 40, 0x445566);
        m.PushUndoRect(1, 0, 0, 50, 50);
        m.PushUndoRect(2, 0, 0, 50, 50);
        const std::string before = Fingerprint(m);
        // Just past the top (3 and 4), far past it (255), and negative (-1).
        for (int32_t i : {255, m.LastIndex() + 1, 4, -1}) {
            EXPECT_FALSE(op.run(m, sel, i)) << op.name << " " << i;
            EXPECT_EQ(Fingerprint(m), before) << op.name << " " << i;
            // An invalid layer must leave the selection alone too, even for the polygon ops that
            // empty it on success.
            EXPECT_TRUE(sel.IsEmpty(0)) << op.name << " " << i;
        }
    }
}

// A working copy is taken tile by tile: Prepare copies the tiles a rectangle touches
// and no others; a Store into a slot no stroke holds starts over lazily, into a pinned
// one it copies everything at once; FindImage always gives the complete copy.
TEST(WorkingCopies, WorkingCopyTilesAreCopiedWhenFirstNeeded) {
    TiledImage layer;
    layer.SetSize(300, 200);  // 5 x 4 tiles, all painted
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) layer.SetPixel(x, y, 0xFF000000u | uint32_t(x * 977 + y));
    WorkingCopies f;
    ASSERT_TRUE(f.Acquire(0, layer));
    // 5 x 4 = 20 tiles, none copied yet.
    EXPECT_EQ(f.PendingTiles(0), 20);
    EXPECT_EQ(f.GetMemory(), 20 * 16384);  // counted as the complete copy it stands for
    // The copy's image as it stands, with only the tiles prepared so far.
    TiledImage* work = f.FindUnprepared(0).image;
    // The rectangle covers x 70..129 and y 60..69.
    ASSERT_TRUE(f.Prepare(0, 70, 60, 60, 10));  // tiles (1..2, 0..1)
    EXPECT_EQ(f.PendingTiles(0), 16);
    EXPECT_EQ(work->TileCount(), 4);
    // (127, 63) lies in tile (1, 0), one of the four copied.
    EXPECT_EQ(work->GetPixel(127, 63), layer.GetPixel(127, 63));
    EXPECT_FALSE(work->HasTile(0, 0));
    // A rectangle entirely outside the grid copies nothing and still succeeds.
    ASSERT_TRUE(f.Prepare(0, -500, -500, 20, 20));  // off the grid: nothing
    EXPECT_EQ(f.PendingTiles(0), 16);

    layer.FillRect(0, 0, 300, 200, 0xFF123456u);
    // Unpinned Store: all 20 tiles become pending again, to be copied when next prepared.
    ASSERT_TRUE(f.Store(0, layer));
    EXPECT_EQ(f.PendingTiles(0), 20);
    EXPECT_EQ(f.GetMemory(), 20 * 16384);  // the four copied tiles are kept for reuse
    ASSERT_TRUE(f.Prepare(0, 0, 0, 1, 1));
    // A tile prepared after the Store shows the layer's new pixels, not the old copy.
    EXPECT_EQ(work->GetPixel(0, 0), 0xFF123456u);
    f.SetPinned(0, true);
    layer.FillRect(0, 0, 10, 10, 0xFF000000u);
    // Pinned Store copies the whole layer at once, so pending drops to 0 and all 20 tiles are
    // present.
    ASSERT_TRUE(f.Store(0, layer));
    EXPECT_EQ(f.PendingTiles(0), 0);
    EXPECT_EQ(work->TileCount(), 20);
    EXPECT_EQ(work->GetPixel(5, 5), 0xFF000000u);
    EXPECT_EQ(work->GetPixel(299, 199), 0xFF123456u);

    f.SetPinned(0, false);
    layer.Compact();  // nothing to drop
    ASSERT_TRUE(f.Store(0, layer));
    // The pointer is the same object as before the Stores: the slot keeps its image.
    ASSERT_EQ(f.FindImage(0), work);
    EXPECT_EQ(f.PendingTiles(0), 0);
    // Every pixel of the complete copy equals the layer.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300; ++x) ASSERT_EQ(work->GetPixel(x, y), layer.GetPixel(x, y));
}

// Four fresh slots: layers 0..3 fill slots 0..3; layer 4 takes the slot filled longest
// ago that is not pinned; a hit changes nothing; stamps survive a reset.
TEST(WorkingCopies, WorkingCopyReuseWithFourSlots) {
    TiledImage images[6];
    for (int32_t k = 0; k < 6; ++k) {
        images[k].SetSize(100, 100);
        // A distinct pixel at (0, 0) in each image tells which layer a slot holds.
        images[k].FillRect(0, 0, 1, 1, 0xFF000000u | k);
    }
    struct Case {
        bool pinSlot0;
        int32_t expectSlotOf4;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        WorkingCopies f;
        f.SetSlotCount(4);
        for (int32_t k = 0; k < 4; ++k) {
            ASSERT_TRUE(f.Acquire(k, images[k]));
            EXPECT_EQ(f.FindSlot(k), k);
            // Stamps count fills: the slot filled k-th has stamp k.
            EXPECT_EQ(f.Stamp(k), k);
        }
        // With slot 0 pinned, the oldest unpinned slot is slot 1 (stamp 1).
        if (c.pinSlot0) f.SetPinned(0, true);
        ASSERT_TRUE(f.Acquire(4, images[4]));
        EXPECT_EQ(f.FindSlot(4), c.expectSlotOf4);
        EXPECT_EQ(f.FindImage(4)->GetPixel(0, 0), 0xFF000004u);
        EXPECT_EQ(f.FindChannel(4)->GetChannelValue(0, 0), 0);
        // A new mask starts with no tiles.
        EXPECT_EQ(f.FindChannel(4)->TileCount(), 0);  // absent mask tiles read 0
        // The takeover is the fifth fill, so stamp 4.
        EXPECT_EQ(f.Stamp(c.expectSlotOf4), 4);

        ASSERT_TRUE(f.Acquire(2, images[2]));  // a hit: nothing changes
        EXPECT_EQ(f.FindSlot(2), 2);
        EXPECT_EQ(f.Stamp(2), 2);
        // Each of the four images has one painted tile, so four tiles are counted.
        EXPECT_EQ(f.GetMemory(), 4 * 16384);

        // With a pinned slot, Reset would keep it; that case is covered at the end.
        if (c.pinSlot0) continue;
        f.Reset();
        // Reset empties unpinned slots but keeps their stamps, which decides the next takeover.
        for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(f.Key(s), -1);
        EXPECT_EQ(f.GetMemory(), 0);
        ASSERT_TRUE(f.Acquire(5, images[5]));
        EXPECT_EQ(f.FindSlot(5), 1);  // slot 0 was filled last (layer 4)
    }

    WorkingCopies f;
    // Both 0 and 5 leave a fresh cache at one slot.
    f.SetSlotCount(0);
    EXPECT_EQ(f.SlotCount(), 1);
    f.SetSlotCount(5);
    EXPECT_EQ(f.SlotCount(), 1);
    ASSERT_TRUE(f.Acquire(0, images[0]));
    // With one unpinned slot, layer 1 takes it over and layer 0 is no longer cached.
    ASSERT_TRUE(f.Acquire(1, images[1]));  // one slot: taken over
    EXPECT_EQ(f.FindSlot(0), -1);
    EXPECT_EQ(f.FindImage(0), nullptr);
    f.SetPinned(1, true);
    // Acquire fails rather than take a pinned slot, and layer 1 stays cached.
    EXPECT_FALSE(f.Acquire(2, images[2]));  // every slot pinned: nothing cached
    EXPECT_EQ(f.FindSlot(1), 0);
    f.Reset();  // a pinned slot keeps its working copy
    EXPECT_EQ(f.FindSlot(1), 0);
    EXPECT_EQ(f.FindImage(1)->GetPixel(0, 0), 0xFF000001u);
}

// With one slot: an edit of layer 1 takes the slot over, a paste goes into layer 0, and
// then a stroke on layer 1 must commit layer 1's pixels, never the pasted ones.
TEST(LayerStack, PasteAfterTakeoverNeverReachesAnotherLayer) {
    LayerStack m(200, 200);
    ASSERT_TRUE(m.AddLayer(lmMultiply));
    m.SetCurrent(0);
    ASSERT_TRUE(m.FillLayerRect(1, 0, 0, 50, 50, 0x0000FF));  // takes the slot over
    EXPECT_EQ(m.Flow().Key(0), 1);

    Surface bitmap;
    ASSERT_TRUE(bitmap.SetSize(200, 200));
    bitmap.Fill(0xFFFF0000);
    // The snapshot is taken while layer 0 may not be cached, so it has to come from the layer
    // itself.
    ASSERT_TRUE(m.PushUndoRect(0, 0, 0, 200, 200));
    ASSERT_TRUE(m.PasteBitmap(0, bitmap));
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(150, 150), 0xFFFF0000u);

    // The stroke re-acquires the single slot for layer 1, now holding layer 0's pasted pixels
    // before it does so.
    Stroke(m, 1, 100, 100, 0xFF00FF00);
    const TiledImage& layer1 = *m.GetLayerImage(1);
    // The pasted red must appear nowhere in layer 1.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x)
            ASSERT_NE(layer1.GetPixel(x, y), 0xFFFF0000u) << x << "," << y;
    EXPECT_EQ(layer1.GetPixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(layer1.GetPixel(105, 105), 0xFF00FF00u);
    // Outside both squares layer 1 keeps its fill.
    EXPECT_EQ(layer1.GetPixel(150, 150), 0x00FFFFFFu);
    // The paste stayed in layer 0.
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(150, 150), 0xFFFF0000u);
}

// While a stroke pins the only slot, everything else works on layers alone and never
// on the pinned working copy; restructuring is refused, adding a layer is not.
TEST(LayerStack, PinnedSlotIsNeverTouchedByOtherLayers) {
    LayerStack m(150, 150);
    AddLayers(m, 2);
    m.SetCurrent(0);
    // Layer 0 is current, so it holds the single slot; pinning it stands for a stroke in progress.
    m.Flow().SetPinned(0, true);
    WorkingCopy wc = m.GetWorkingCopy(0);
    ASSERT_TRUE(wc);
    wc.image->FillRect(0, 0, 30, 30, 0xFF00FF00);  // the stroke in progress
    // Hashed now; after all the edits below, the pinned copy must hash the same.
    const uint64_t stroke = ImageHash(*wc.image);

    // Layer 1 has no slot and cannot take the pinned one, so the snapshot and fill work on the
    // layer directly.
    ASSERT_TRUE(m.PushUndoAll(1));
    ASSERT_TRUE(m.FillLayerRect(1, 0, 0, 100, 100, 0x0000FF));
    EXPECT_EQ(m.GetLayerImage(1)->GetPixel(50, 50), 0xFF0000FFu);
    // The fill did not cache layer 1.
    EXPECT_EQ(m.GetWorkImage(1), nullptr);
    m.Flow().SetPinned(1, false);  // a miss: nothing
    EXPECT_TRUE(m.Flow().Pinned(0));
    // Undo restores the whole paper, which the PushUndoAll snapshot covered.
    EXPECT_EQ(m.Undo(1), (PixelRect{0, 0, 150, 150}));
    EXPECT_EQ(m.GetLayerImage(1)->GetPixel(50, 50), 0x00FFFFFFu);
    Surface bitmap;
    bitmap.Fill(0xFFFF0000);
    // The paste and mode change on layer 2 also work on the layer alone.
    ASSERT_TRUE(m.PasteBitmap(2, bitmap));
    EXPECT_TRUE(m.SetLayerMode(2, lmAdd));
    m.SetCurrent(2);
    EXPECT_EQ(m.CurrentIndex(), 2);
    // The pinned slot keeps layer 0 even though layer 2 is now current.
    m.ResetWorkCopies();
    EXPECT_EQ(m.Flow().Key(0), 0);

    const std::string before = Fingerprint(m);
    // The pin counts as an open stroke.
    EXPECT_TRUE(m.IsStrokeOpen());
    // Each of these would change indices or layers under the pinned copy, so each is refused and
    // the fingerprint stays.
    EXPECT_FALSE(m.DeleteLayer(1));
    EXPECT_FALSE(m.MoveLayer(0, 2));
    EXPECT_FALSE(m.MergeDown(1));
    EXPECT_FALSE(m.CombineVisible());
    EXPECT_FALSE(m.MirrorVisible());
    EXPECT_EQ(Fingerprint(m), before);
    EXPECT_TRUE(m.AddLayer(lmMultiply));  // on top: no index changes
    // Like adding, duplicating goes on top, so layer 0's slot is still right.
    EXPECT_TRUE(m.DuplicateLayer(1));
    EXPECT_EQ(m.LastIndex(), 4);
    EXPECT_EQ(m.Flow().Key(0), 0);
    EXPECT_EQ(ImageHash(*m.GetWorkImage(0)), stroke);

    m.Flow().SetPinned(0, false);
    // Once the pin is released, the same delete is allowed.
    EXPECT_TRUE(m.DeleteLayer(1));
}

TEST(LayerStack, DuplicateCopiesTheNamedLayer) {
    LayerStack m(120, 90);
    AddLayers(m, 2);
    m.FillLayerRect(1, 5, 5, 20, 20, 0xABCDEF);
    m.SetLayerOpacity(1, 99);
    m.SetLayerMode(1, lmSubtract);
    // One snapshot on layer 1, to check that undo history is copied too.
    m.PushUndoAll(1);
    // Current is layer 2, not the duplicated layer, so the copy is not taken from the current
    // layer.
    m.SetCurrent(2);
    ASSERT_TRUE(m.DuplicateLayer(1));
    EXPECT_EQ(m.LastIndex(), 3);
    // The duplicate goes on top and becomes current.
    EXPECT_EQ(m.CurrentIndex(), 3);
    EXPECT_EQ(ImageHash(*m.GetLayerImage(3)), ImageHash(*m.GetLayerImage(1)));
    EXPECT_EQ(m.GetLayerMode(3), lmSubtract);
    EXPECT_EQ(m.GetLayerOpacity(3), 99);
    // The duplicate carries the one snapshot of layer 1.
    EXPECT_EQ(m.GetLayer(3)->UndoCount(), 1);
    EXPECT_EQ(SurfaceHash(*m.GetLayerThumbnail(3)), SurfaceHash(*m.GetLayerThumbnail(1)));
}

// A mode change refreshes any cached copy of the layer, also of a layer that is not the
// current one, so the copy's fill colour always matches the layer's.
TEST(LayerStack, ModeChangeRefreshesEveryCachedCopy) {
    LayerStack m(100, 100);
    // Four slots, so layers 0, 1 and 2 all stay cached as current moves over them.
    m.Flow().SetSlotCount(4);
    AddLayers(m, 2);
    m.SetCurrent(0);
    m.SetCurrent(1);
    m.SetCurrent(2);
    ASSERT_NE(m.GetWorkImage(1), nullptr);
    ASSERT_TRUE(m.SetLayerMode(1, lmAdd));
    // The cached copy of layer 1 now has fill colour 0 although layer 2 is current.
    EXPECT_EQ(m.GetWorkImage(1)->FillColor(), 0u);
    EXPECT_EQ(ImageHash(*m.GetWorkImage(1)), ImageHash(*m.GetLayerImage(1)));
    // Only the fill colour changes; the pixels' colour bits stay white.
    EXPECT_EQ(m.GetLayerImage(1)->GetPixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);  // pixels kept
}

TEST(LayerStack, PolygonFillsGoThroughTheCurrentSlotAndEmptyIt) {
    const IntPoint square[] = {{10, 10}, {40, 10}, {40, 40}, {10, 40}};
    LayerStack m(100, 100);
    SelectionSlots sel(100, 100);
    // The current selection slot is made non-empty before the polygon op.
    sel.SelectAll(0);
    ASSERT_TRUE(m.FillLayerPolygon(0, sel, square, 4, 0x000000));
    EXPECT_TRUE(sel.IsEmpty(0));  // the earlier selection is lost
    // The test pins the colour bits of the filled pixel at 0x010101.
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(20, 20) & 0xFFFFFF, 0x010101u);
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(60, 60), 0x00FFFFFFu);
    // The working copy has been kept equal to the layer.
    EXPECT_EQ(ImageHash(*m.GetWorkImage(0)), ImageHash(*m.GetLayerImage(0)));
    ASSERT_TRUE(m.ClearLayerPolygon(0, sel, square, 4));
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(20, 20), 0x00FFFFFFu);

    // Through another current slot, that slot is the one emptied.
    sel.AddPolygon(0, square, 4, smReplace);
    // The polygon is stored in slot 0 before switching, to show that the non-current slot
    // survives.
    ASSERT_TRUE(sel.StoreSlot(0));
    sel.SetCurrent(1);
    sel.SelectAll(0);
    ASSERT_TRUE(m.FillLayerPolygon(0, sel, square, 4, 0x000000));
    // Slot 1, the current one, is emptied; slot 0 keeps its stored polygon.
    EXPECT_TRUE(sel.IsEmpty(1));
    EXPECT_FALSE(sel.IsEmpty(0));
}

// Rectangle and polygon edits keep up only the tiles and the thumbnail part they can
// change, and whole-layer edits keep up everything in their own pass: afterwards the
// thumbnail is what a whole redraw gives, and compacting the whole layer or its working
// copy finds nothing more to drop.
TEST(LayerStack, EditsKeepUpWhatTheyChange) {
    constexpr int32_t W = 700, H = 500;
    LayerStack m(W, H);
    SelectionSlots sel(W, H);
    AddLayers(m, 1);
    std::mt19937 rng(7);
    // Draws from the test's seeded generator, so the 110 steps repeat identically.
    auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    // 110 steps, ten of each of the 11 edit kinds.
    for (int step = 0; step < 110; ++step) {
        int32_t L = pick(0, 1);
        SCOPED_TRACE("step " + std::to_string(step) + " layer " + std::to_string(L));
        // Rectangles may start up to 80 pixels off the paper and reach past its far side.
        const int32_t x = pick(-80, W), y = pick(-80, H), w = pick(1, 300), h = pick(1, 300);
        const uint32_t color = pick(0, 1) ? 0x000000u : 0x2080C0u;
        switch (step % 11) {
            case 0:
                // Strokes commit to layer L, then AfterLayerChange brings the thumbnail and cached
                // copy up to date.
                for (int k = 0; k < 6; ++k) Stroke(m, L, pick(0, W - 10), pick(0, H - 10), color);
                m.AfterLayerChange(L);
                break;
            case 1:
                ASSERT_TRUE(m.FillLayerRect(L, x, y, w, h, color));
                break;
            case 2:
                ASSERT_TRUE(m.ClearLayerRect(L, x, y, w, h));
                break;
            case 3: {
                const IntPoint triangle[] = {{x, y}, {x + w, y + h / 3}, {x + w / 4, y + h}};
                ASSERT_TRUE(m.FillLayerPolygon(L, sel, triangle, 3, color));
                break;
            }
            case 4: {
                const IntPoint square[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
                ASSERT_TRUE(m.ClearLayerPolygon(L, sel, square, 4));
                break;
            }
            case 5:
                ASSERT_TRUE(m.FlipLayerVertical(L));
                break;
            case 6:
                ASSERT_TRUE(m.MirrorLayer(L));
                break;
            case 7:
                ASSERT_TRUE(m.RotateLayer180(L));
                break;
            case 8:
                // Offsets range from -20 to the quarter of the paper size, negative included.
                ASSERT_TRUE(m.OffsetLayer(L, x / 4, y / 4));
                break;
            case 9:
                ASSERT_TRUE(m.NegativeLayer(L));
                break;
            case 10:
                // Layer 1 merges into 0 at a random opacity and a new layer 1 is added, so the
                // stack always has two layers.
                m.SetLayerOpacity(1, uint8_t(pick(0, 255)));
                ASSERT_TRUE(m.MergeDown(1));
                AddLayers(m, 1);
                // The layer checked is the merge target, since the new layer 1 is empty.
                L = 0;
                break;
        }
        Layer& layer = *m.GetLayer(L);
        const uint64_t thumbnail = SurfaceHash(layer.Thumbnail());
        // Redrawing the whole thumbnail must not change it if the edit kept it up.
        layer.UpdateThumbnail();
        EXPECT_EQ(thumbnail, SurfaceHash(layer.Thumbnail()));
        const int32_t tiles = layer.Image().TileCount();
        // Compacting must drop nothing: the edit has already removed tiles that hold only fill.
        layer.Image().Compact();
        EXPECT_EQ(tiles, layer.Image().TileCount());
        if (TiledImage* work = m.GetWorkImage(L)) {
            const int32_t workTiles = work->TileCount();
            // The cached copy is checked the same way, then for equality with its layer.
            m.Flow().Compact(L);
            EXPECT_EQ(workTiles, work->TileCount());
            EXPECT_EQ(ImageHash(*work), ImageHash(layer.Image()));
        }
    }
}

TEST(LayerStack, WholePaperTransformsSkipHiddenLayers) {
    LayerStack m(100, 60);
    AddLayers(m, 1);
    // A black square at 0..9 on both layers.
    for (int32_t k = 0; k <= 1; ++k) m.FillLayerRect(k, 0, 0, 10, 10, 0x000000);
    m.SetLayerVisible(1, 0);
    // Only the visible layer 0 is mirrored: its square moves to x 90..99 on this 100-wide paper.
    ASSERT_TRUE(m.MirrorVisible());
    EXPECT_EQ(m.GetLayerImage(0)->GetPixel(95, 5), 0xFF000000u);
    // Hidden layer 1 is left in place.
    EXPECT_EQ(m.GetLayerImage(1)->GetPixel(5, 5), 0xFF000000u);
    EXPECT_EQ(m.GetLayerThumbnail(0)->GetPixel(45, 2) & 0xFFFFFF, 0u);
    // The hidden layer's cached copy still equals it.
    EXPECT_EQ(ImageHash(*m.GetWorkImage(1)), ImageHash(*m.GetLayerImage(1)));
}

#if defined(BRISOLAN_TEST_ADDRESS_LIMIT)
namespace {

// Runs in the child: the exit code names the first check that failed (0: all held).
int OutOfMemoryChecks() {
    // Both layers have 5000 x 5000 pixels, so a full set of tiles for one of them is large.
    LayerStack m(5000, 5000);
    m.AddLayer(lmMultiply);
    m.SetCurrent(0);
    // Filled through the image directly, so no stack bookkeeping runs before the limit.
    m.GetLayerImage(1)->FillRect(0, 0, 5000, 5000, 0xFF204060);  // every tile of layer 1
    // Leaves 48 << 20 = 50331648 bytes of address space beyond what is in use; exit code 10 means
    // the limit could not be set.
    if (!test::LimitAddressSpaceToHeadroom(48 << 20)) return 10;

    if (m.MergeDown(1)) return 11;  // layer 0 would need 100 MB of tiles
    if (m.LastIndex() != 1 || m.GetLayerImage(0)->TileCount() != 0) return 12;
    // A failed whole-layer snapshot must leave no partial undo entry behind.
    if (m.PushUndoAll(1) || m.GetLayer(1)->UndoCount() != 0) return 13;
    // A failed duplicate must leave the stack at two layers.
    if (m.DuplicateLayer(1) || m.LastIndex() != 1) return 14;
    if (m.OffsetLayer(1, 7, 7)) return 15;
    // A failed offset must not have moved the pixels of layer 1.
    if (m.GetLayerImage(1)->GetPixel(3, 3) != 0xFF204060u) return 16;
    // A fill of all of layer 0 needs every tile, so with the limit it must fail.
    if (m.FillLayer(SelectionView{}, 0, 0x000000)) return 17;
    TiledImage* work = m.GetWorkImage(0);
    // If layer 0 is cached, its copy must hold as many tiles as the layer itself.
    if (work != nullptr && work->TileCount() != m.GetLayerImage(0)->TileCount()) return 18;
    return 0;
}

}  // namespace

// Running out of memory in the middle of an edit is reported, never a crash, and leaves
// the stack consistent: a merge or a snapshot either completes or changes nothing, and a
// working copy is never left unequal to its layer. The child process gets an address
// space limit a little above what it uses, so that a 5000 x 5000 edit cannot complete.
TEST(LayerStackDeathTest, OutOfMemoryIsReportedAndChangesNothingItCannotFinish) {
    // The threadsafe style runs the child as a fresh run of the test binary, so the limit set in
    // the child does not reach the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 means every check held; any other code is the number of the first check that
    // failed.
    EXPECT_EXIT(std::exit(OutOfMemoryChecks()), ::testing::ExitedWithCode(0), "");
}
#endif
