// The brush's parameters, presets and dirty rectangles.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "preset_store.h"
#include "stroke.h"
#include "surface.h"

namespace brisolan {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A default stroke starts with zeroed parameters and flags, both regions empty and a 2 by 1
// MixCanvas, so any of these expectations fails if the constructor starts seeding real brush
// defaults.
TEST(StrokeParams, NewBrush) {
    TStroke b;
    EXPECT_EQ(b.Kind, bkPen);
    EXPECT_EQ(b.Color, 0u);
    EXPECT_EQ(b.LayerIndex, 0);
    EXPECT_FALSE(b.ifSIZE || b.ifTRANSPARENCY || b.ifEDGE || b.Changed);
    EXPECT_EQ(b.WIDTH, 0.0f);
    EXPECT_EQ(b.GAMMA, 0.0f);
    EXPECT_TRUE(b.SegmentRegion.Empty);
    EXPECT_TRUE(b.StrokeRegion.Empty);
    ASSERT_NE(b.MixCanvas, nullptr);
    EXPECT_EQ(b.MixCanvas->Width(), 2);
    EXPECT_EQ(b.MixCanvas->Height(), 1);
    // Nothing included yet: the snapped rectangle of the all-zero edges.
    const TIntRect r = b.GetStrokeRect();
    // Snapping moves each edge outward, so the zero edges of an empty region still give a 4 by 4
    // rectangle rather than a zero-sized one.
    EXPECT_EQ(r.Left, -2);
    EXPECT_EQ(r.Top, -2);
    EXPECT_EQ(r.Right, 2);
    EXPECT_EQ(r.Bottom, 2);
}

// Each case gets a fresh stroke, runs setup, clears Changed, runs action, then checks one float
// field and whether the action alone raised Changed.
struct SetterCase {
    const char* name;
    std::function<void(TStroke&)> setup;  // runs before Changed is cleared
    std::function<void(TStroke&)> action;
    std::function<float(const TStroke&)> field;
    // Compared with EXPECT_EQ, so it must equal the clamped result exactly, as 0.1f and 0.01f do.
    float expected;
    bool changed;
};

// Together the cases pin the setter ranges: WIDTH 0.1 to 200, GAMMA 0.01 to 6, MIN 0 to 256,
// EFFECT up to 256 and SPEED from 0. NaN lands on the lower bound. Set* with an unchanged value
// leaves Changed false, while every Add* case leaves it false even when the value moves.
TEST(StrokeParams, SettersClampAndRaiseChanged) {
    auto width = [](const TStroke& b) { return b.WIDTH; };
    auto gamma = [](const TStroke& b) { return b.GAMMA; };
    auto min = [](const TStroke& b) { return b.MIN; };
    auto effect = [](const TStroke& b) { return b.EFFECT; };
    auto none = [](TStroke&) {};
    // The second case raises Changed although WIDTH stays 200, so the flag follows the requested
    // 500 rather than the clamped result; only an exactly equal request is quiet.
    const SetterCase cases[] = {
        {"width 0 -> 0.1", [](TStroke& b) { b.SetWidth(5); }, [](TStroke& b) { b.SetWidth(0); },
         width, 0.1f, true},
        {"width 500 on 200 raises, stays 200", [](TStroke& b) { b.SetWidth(200); },
         [](TStroke& b) { b.SetWidth(500); }, width, 200, true},
        {"width equal is quiet", [](TStroke& b) { b.SetWidth(12); },
         [](TStroke& b) { b.SetWidth(12); }, width, 12, false},
        {"width NaN -> 0.1", none, [](TStroke& b) { b.SetWidth(kNaN); }, width, 0.1f, true},
        {"add 1000 to width -> 200", [](TStroke& b) { b.SetWidth(5); },
         [](TStroke& b) { b.AddWidth(1000); }, width, 200, false},
        {"add -50 to width -> 0.1", [](TStroke& b) { b.SetWidth(5); },
         [](TStroke& b) { b.AddWidth(-50); }, width, 0.1f, false},
        {"gamma -3 -> 0.01", none, [](TStroke& b) { b.SetGamma(-3); }, gamma, 0.01f, true},
        {"gamma 0 -> 0.01", [](TStroke& b) { b.SetGamma(1); }, [](TStroke& b) { b.SetGamma(0); },
         gamma, 0.01f, true},
        {"gamma NaN -> 0.01", none, [](TStroke& b) { b.SetGamma(kNaN); }, gamma, 0.01f, true},
        {"gamma 10 -> 6", none, [](TStroke& b) { b.SetGamma(10); }, gamma, 6, true},
        {"gamma equal is quiet", [](TStroke& b) { b.SetGamma(2.5f); },
         [](TStroke& b) { b.SetGamma(2.5f); }, gamma, 2.5f, false},
        {"add -5 to min 3 -> 0", [](TStroke& b) { b.SetMin(3); }, [](TStroke& b) { b.AddMin(-5); },
         min, 0, false},
        {"add 50 to min 80 -> 100", [](TStroke& b) { b.SetMin(80); },
         [](TStroke& b) { b.AddMin(50); }, min, 100, false},
        {"min keeps 0..256 unclamped", none, [](TStroke& b) { b.SetMin(255.5f); }, min, 255.5f,
         true},
        {"min 1e20 -> 256", none, [](TStroke& b) { b.SetMin(1e20f); }, min, 256, true},
        {"min -1 -> 0", [](TStroke& b) { b.SetMin(5); }, [](TStroke& b) { b.SetMin(-1); }, min, 0,
         true},
        {"min NaN -> 0", [](TStroke& b) { b.SetMin(5); }, [](TStroke& b) { b.SetMin(kNaN); }, min,
         0, true},
        {"effect 300 -> 256", none, [](TStroke& b) { b.SetEffect(300); }, effect, 256, true},
        {"env 120 stays", none, [](TStroke& b) { b.SetEnv(120); },
         [](const TStroke& b) { return b.ENV; }, 120, true},
        {"speed -7 -> 0 (from 3)", [](TStroke& b) { b.SetSpeed(3); },
         [](TStroke& b) { b.SetSpeed(-7); }, [](const TStroke& b) { return b.SPEED; }, 0, true},
        {"add env, speed, effect clamp to 100", none,
         [](TStroke& b) {
             // ENV, SPEED and EFFECT each start at 0, and each Add is capped at 100, so a sum of
             // 300 means all three hit that cap rather than SetEffect's 256.
             b.AddEnv(150);
             b.AddSpeed(150);
             b.AddEffect(150);
         },
         [](const TStroke& b) { return b.ENV + b.SPEED + b.EFFECT; }, 300, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStroke b;
        c.setup(b);
        // Cleared after setup so only the action's effect on Changed is measured.
        b.SetChanged(false);
        c.action(b);
        EXPECT_EQ(c.field(b), c.expected);
        EXPECT_EQ(b.Changed, c.changed);
    }
}

// LayerIndex never raises Changed. Kind, Color and the three flags raise it only when the value
// differs.
TEST(StrokeParams, ChangedForKindColourFlagsButNotLayer) {
    TStroke b;
    b.SetLayerIndex(5);
    EXPECT_EQ(b.LayerIndex, 5);
    EXPECT_FALSE(b.Changed);

    // These repeat the default kind, colour and edge flag, so the flag must stay down.
    b.SetKind(bkPen);
    b.SetColor(0);
    b.SetIfEdge(false);
    EXPECT_FALSE(b.Changed);

    const std::function<void(TStroke&)> changes[] = {
        [](TStroke& s) { s.SetKind(bkEraser); }, [](TStroke& s) { s.SetColor(0x123456); },
        [](TStroke& s) { s.SetIfSize(true); },   [](TStroke& s) { s.SetIfTransparency(true); },
        [](TStroke& s) { s.SetIfEdge(true); },
    };
    for (const auto& change : changes) {
        // The changes stack on one stroke; each still sets a value that differs from the current
        // one, so each must raise the flag on its own.
        b.SetChanged(false);
        change(b);
        EXPECT_TRUE(b.Changed);
    }
}

// With ifSIZE on, size runs linearly from WIDTH*MIN/100 at pressure 0 to WIDTH at pressure 1:
// 10*75/100 = 7.5, and halfway gives 8.75.
TEST(StrokeParams, SizeAtPressure) {
    TStroke b;
    b.SetWidth(10);
    b.SetMin(75);
    b.SetIfSize(true);
    EXPECT_EQ(b.SizeAtPressure(0), 7.5f);
    EXPECT_EQ(b.SizeAtPressure(1), 10.0f);
    EXPECT_EQ(b.SizeAtPressure(0.5f), 8.75f);
    // Watercolour still scales by MIN here, although the table below reports UsesMin false for it.
    b.SetKind(bkWatercolor);
    EXPECT_EQ(b.SizeAtPressure(0), 7.5f);
    // Former blur ignores MIN and always gets the full WIDTH.
    b.SetKind(bkBlurFormer);
    EXPECT_EQ(b.SizeAtPressure(0), 10.0f);
    b.SetKind(bkPen);
    b.SetIfSize(false);
    EXPECT_EQ(b.SizeAtPressure(0), 10.0f);
}

// Up to slider 40 the width equals the slider; above it each slider step adds 4: 60 gives 40+20*4
// = 120, and 80 gives 200. SliderFromWidth is the exact inverse on these pairs.
TEST(StrokeParams, WidthSliderMapping) {
    const struct {
        float slider, width;
    } pairs[] = {{0, 0}, {12.5f, 12.5f}, {39.5f, 39.5f}, {40, 40}, {60, 120}, {80, 200}};
    for (const auto& p : pairs) {
        EXPECT_EQ(TStroke::WidthFromSlider(p.slider), p.width) << p.slider;
        EXPECT_EQ(TStroke::SliderFromWidth(p.width), p.slider) << p.width;
    }
    // A negative input gives 0.1 in both directions, though 0 maps to 0.
    EXPECT_EQ(TStroke::WidthFromSlider(-1), 0.1f);
    EXPECT_EQ(TStroke::SliderFromWidth(-1), 0.1f);
}

// Rows are indexed by the numeric BrushKind 0 to 4, and columns follow the order the uses lambda
// builds its array.
TEST(StrokeParams, ParametersUsedByKind) {
    // MIN, EFFECT, ENV, SPEED, ifSIZE, ifTRANSPARENCY, ifEDGE
    const bool table[5][7] = {
        {1, 0, 0, 0, 1, 1, 0},  // pen
        {0, 1, 1, 1, 1, 1, 1},  // watercolor
        {0, 1, 0, 0, 0, 0, 0},  // former blur
        {0, 0, 0, 0, 0, 1, 1},  // eraser
        {0, 0, 0, 0, 0, 0, 0},  // new blur
    };
    auto uses = [](const TStroke& b) {
        return std::array<bool, 7>{b.UsesMin(),   b.UsesEffect(), b.UsesEnv(),
                                   b.UsesSpeed(), b.UsesIfSize(), b.UsesIfTransparency(),
                                   b.UsesIfEdge()};
    };
    for (int k = 0; k < 5; ++k) {
        TStroke b;
        b.SetKind(static_cast<BrushKind>(k));
        EXPECT_EQ(b.GetKind(), k);
        // Width and gamma are used by every kind, including the out-of-range one below.
        EXPECT_TRUE(b.UsesWidth() && b.UsesGamma());
        const auto got = uses(b);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], table[k][i]) << "kind " << k << " param " << i;
    }
    TStroke odd;
    odd.SetKind(static_cast<BrushKind>(7));
    // A kind outside 0..4 reads back as -1 and uses none of the seven optional parameters.
    EXPECT_EQ(odd.GetKind(), -1);
    EXPECT_TRUE(odd.UsesWidth() && odd.UsesGamma());
    for (bool u : uses(odd)) EXPECT_FALSE(u);
}

// ---- Presets ----

TStoredValue Binary(double v) {
    // Eight bytes of the double's bit pattern, least significant first; bit_cast copies the bits
    // without numeric conversion.
    TStoredValue s{kValueBinary, std::vector<uint8_t>(8)};
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) s.Data[i] = static_cast<uint8_t>(bits >> (8 * i));
    return s;
}

TStoredValue Dword(uint32_t v) {
    // Four bytes, least significant first.
    return {kValueDword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}

// Expected values for the nine preset fields, in the order ExpectParams compares them.
struct Params {
    float min, width, gamma, effect, env, speed;
    bool size, transparency, edge;
};

void ExpectParams(const TStroke& b, const Params& p) {
    EXPECT_EQ(b.MIN, p.min);
    EXPECT_EQ(b.WIDTH, p.width);
    EXPECT_EQ(b.GAMMA, p.gamma);
    EXPECT_EQ(b.EFFECT, p.effect);
    EXPECT_EQ(b.ENV, p.env);
    EXPECT_EQ(b.SPEED, p.speed);
    EXPECT_EQ(b.ifSIZE, p.size);
    EXPECT_EQ(b.ifTRANSPARENCY, p.transparency);
    EXPECT_EQ(b.ifEDGE, p.edge);
}

TEST(StrokePresets, KeyPaths) {
    // Each kind has its own stem under a shared prefix, followed by the slot number.
    EXPECT_EQ(TStroke::PresetKeyPath(bkPen, 1), "Software\\Stellwane\\Brisolan\\pen1");
    EXPECT_EQ(TStroke::PresetKeyPath(bkWatercolor, 3), "Software\\Stellwane\\Brisolan\\wc3");
    EXPECT_EQ(TStroke::PresetKeyPath(bkBlurFormer, 5), "Software\\Stellwane\\Brisolan\\blur5");
    EXPECT_EQ(TStroke::PresetKeyPath(bkEraser, 2), "Software\\Stellwane\\Brisolan\\erase2");
    // The new blur's stem already ends in 2, so slot 4 reads as blur24.
    EXPECT_EQ(TStroke::PresetKeyPath(bkBlurNew, 4), "Software\\Stellwane\\Brisolan\\blur24");
    // Slots outside 1..5 and kinds outside 0..4 give an empty path.
    EXPECT_EQ(TStroke::PresetKeyPath(bkPen, 0), "");
    EXPECT_EQ(TStroke::PresetKeyPath(bkPen, 6), "");
    EXPECT_EQ(TStroke::PresetKeyPath(static_cast<BrushKind>(5), 1), "");
}

// A missing key still loads: all nine fields take the requested kind's defaults, the stroke's own
// Kind is kept, Changed is raised, true is returned and an empty key is created.
TEST(StrokePresets, EmptyStoreGivesDefaultsAndCreatesTheKey) {
    const Params defaults[5] = {
        {75, 1.5f, 1, 0, 0, 0, true, true, false}, {0, 16, 1, 65, 40, 30, true, true, false},
        {0, 12, 1, 5, 0, 0, false, false, false},  {0, 12, 1, 0, 0, 0, false, true, true},
        {0, 12, 1, 0, 0, 0, false, false, false},
    };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        TMemoryPresetStore store;
        TStroke b;
        // The stroke's own kind and leftover values differ from the requested kind's defaults, so
        // every field must be overwritten.
        b.SetKind(bkBlurNew);
        // Leftovers of another preset must not survive.
        b.SetMin(33);
        b.SetGamma(4);
        b.SetIfEdge(true);
        b.SetChanged(false);
        EXPECT_TRUE(b.LoadPreset(store, static_cast<BrushKind>(k), 2));
        ExpectParams(b, defaults[k]);
        EXPECT_EQ(b.Kind, bkBlurNew);
        EXPECT_TRUE(b.Changed);
        EXPECT_TRUE(store.HasKey(TStroke::PresetKeyPath(static_cast<BrushKind>(k), 2)));
        // A fresh store holds only the key just created, so begin() is that key, and it gets no
        // values.
        EXPECT_TRUE(store.Keys.begin()->second.empty());
    }
}

// Values absent from a key keep the kind's defaults; present ones replace them.
TEST(StrokePresets, StoredValuesOverrideDefaults) {
    TMemoryPresetStore store;
    auto& key = store.Keys["Software\\Stellwane\\Brisolan\\erase1"];
    key["WIDTH"] = Binary(30);
    TStroke b;
    EXPECT_TRUE(b.LoadPreset(store, bkEraser, 1));
    ExpectParams(b, {0, 30, 1, 0, 0, 0, false, true, true});

    auto& wc = store.Keys["Software\\Stellwane\\Brisolan\\wc4"];
    wc["MIN"] = Binary(20);
    wc["GAMMA"] = Binary(0);  // raw: 0 leaves pressures unchanged
    wc["SPEED"] = Binary(7.25);
    wc["ifSIZE"] = Dword(0);
    wc["ifEDGE"] = Dword(0x100);  // any non-zero value is on
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 4));
    // The second load starts again from watercolour defaults (WIDTH 16, EFFECT 65, ENV 40), not
    // from what the eraser load left.
    ExpectParams(b, {20, 16, 0, 65, 40, 7.25f, false, true, true});
}

// A stored GAMMA bypasses SetGamma's clamp (which would turn -3 into 0.01).
TEST(StrokePresets, GammaIsStoredRaw) {
    TMemoryPresetStore store;
    store.Keys["Software\\Stellwane\\Brisolan\\blur23"]["GAMMA"] = Binary(-3);
    TStroke b;
    ASSERT_TRUE(b.LoadPreset(store, bkBlurNew, 3));
    EXPECT_EQ(b.GAMMA, -3.0f);
}

// A value of the wrong type or length stops the load and returns false. Fields read before it keep
// their stored values and later ones keep defaults, which shows MIN read before WIDTH, and SPEED
// and ifSIZE before ifTRANSPARENCY, which comes before ifEDGE.
TEST(StrokePresets, WrongTypeOrSizeEndsTheLoad) {
    struct Case {
        const char* name;
        const char* bad;
        TStoredValue value;
    } cases[] = {
        {"WIDTH as DWORD", "WIDTH", Dword(30)},
        {"WIDTH of 4 bytes", "WIDTH", {kValueBinary, {0, 0, 0xF0, 0x41}}},
        {"WIDTH as string", "WIDTH", {1, {'3', '0', 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryPresetStore store;
        auto& key = store.Keys["Software\\Stellwane\\Brisolan\\pen1"];
        key["MIN"] = Binary(50);
        key[c.bad] = c.value;
        key["GAMMA"] = Binary(2);
        key["ifEDGE"] = Dword(1);
        TStroke b;
        EXPECT_FALSE(b.LoadPreset(store, bkPen, 1));
        // MIN was applied before the error; nothing after it was.
        ExpectParams(b, {50, 1.5f, 1, 0, 0, 0, true, true, false});
    }
    TMemoryPresetStore store;
    auto& key = store.Keys["Software\\Stellwane\\Brisolan\\pen1"];
    key["SPEED"] = Binary(9);
    key["ifSIZE"] = Dword(0);
    // A binary value where a flag expects a dword.
    key["ifTRANSPARENCY"] = Binary(1);
    key["ifEDGE"] = Dword(1);
    TStroke b;
    EXPECT_FALSE(b.LoadPreset(store, bkPen, 1));
    ExpectParams(b, {75, 1.5f, 1, 0, 0, 9, false, true, false});
}

// NaN, infinities and doubles beyond single precision are skipped, so each field keeps its default
// and the load goes on. Finite values out of range pass through the setter clamps, so SPEED 1e30
// becomes 256.
TEST(StrokePresets, UnusableDoublesKeepTheDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    TMemoryPresetStore store;
    auto& key = store.Keys["Software\\Stellwane\\Brisolan\\wc1"];
    key["MIN"] = Binary(std::numeric_limits<double>::quiet_NaN());
    key["WIDTH"] = Binary(inf);
    key["GAMMA"] = Binary(std::numeric_limits<double>::quiet_NaN());
    key["EFFECT"] = Binary(1e300);  // beyond single precision
    key["ENV"] = Binary(-inf);
    key["SPEED"] = Binary(1e30);  // representable, clamped
    key["ifEDGE"] = Dword(1);     // still read after the skipped values
    TStroke b;
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 1));
    ExpectParams(b, {0, 16, 1, 65, 40, 256, true, true, true});

    // clear() empties the value map but keeps the key, so the next load reads the same path and
    // finds only MIN and WIDTH.
    key.clear();
    key["MIN"] = Binary(-40);
    key["WIDTH"] = Binary(1e6);
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 1));
    EXPECT_EQ(b.MIN, 0.0f);
    EXPECT_EQ(b.WIDTH, 200.0f);
}

// SavePreset writes all nine fields whatever the kind uses: the six floats as eight-byte binaries
// and the three flags as four-byte dwords of 1 or 0.
TEST(StrokePresets, SaveWritesAllNineValues) {
    TMemoryPresetStore store;
    TStroke b;
    b.SetKind(bkBlurFormer);  // every value is written, whatever the kind uses
    b.SetMin(12.5f);
    b.SetWidth(16);
    b.SetGamma(0.5f);
    b.SetEffect(5);
    b.SetEnv(40);
    b.SetSpeed(30);
    b.SetIfSize(true);
    b.SetIfEdge(true);
    ASSERT_TRUE(b.SavePreset(store, bkWatercolor, 5));
    const auto& key = store.Keys.at("Software\\Stellwane\\Brisolan\\wc5");
    ASSERT_EQ(key.size(), 9u);
    EXPECT_EQ(key.at("WIDTH").Type, kValueBinary);
    // The same eight little-endian bytes Binary builds for the width that was set.
    EXPECT_EQ(key.at("WIDTH").Data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x30, 0x40}));
    EXPECT_EQ(key.at("ifSIZE").Type, kValueDword);
    EXPECT_EQ(key.at("ifSIZE").Data, (std::vector<uint8_t>{1, 0, 0, 0}));
    EXPECT_EQ(key.at("ifTRANSPARENCY").Data, (std::vector<uint8_t>{0, 0, 0, 0}));

    TStroke back;
    ASSERT_TRUE(back.LoadPreset(store, bkWatercolor, 5));
    // ifTRANSPARENCY comes back false: a new stroke starts with it off, and the stored 0 overrides
    // watercolour's default of true.
    ExpectParams(back, {12.5f, 16, 0.5f, 5, 40, 30, true, false, true});
    // Loading sets parameters only, so the new stroke keeps its default kind.
    EXPECT_EQ(back.Kind, bkPen);
}

// Store failures make SavePreset and LoadPreset return false.
TEST(StrokePresets, FailuresAreReported) {
    TMemoryPresetStore store;
    TStroke b;
    store.FailWrite = true;
    EXPECT_FALSE(b.SavePreset(store, bkPen, 1));
    store.FailWrite = false;
    store.FailOpen = true;
    EXPECT_FALSE(b.SavePreset(store, bkPen, 1));
    // A key that cannot be opened still leaves the defaults.
    EXPECT_FALSE(b.LoadPreset(store, bkEraser, 1));
    // A failed open on load still applies the eraser defaults first.
    ExpectParams(b, {0, 12, 1, 0, 0, 0, false, true, true});

    TMemoryPresetStore fresh;
    b.SetChanged(false);
    // Invalid slots are rejected before the store is touched: no key is created, and Changed stays
    // down.
    EXPECT_FALSE(b.LoadPreset(fresh, bkEraser, 0));
    EXPECT_FALSE(b.SavePreset(fresh, bkEraser, 6));
    EXPECT_FALSE(b.Changed);
    EXPECT_TRUE(fresh.Keys.empty());
}

// ---- Dirty rectangles ----

TEST(StrokeRects, DabIntoEmptyRegionAndSnapping) {
    // The expected edges fit a reach of the dab size plus two around the truncated point: (10.7,
    // 20.2) with size 3 gives 10-5 to 10+5 across and 20-5 to 20+5 down.
    TStroke b;
    b.SetWidth(10);
    b.IncludeDab(10.7f, 20.2f, 3);
    EXPECT_EQ(b.SegmentRegion.Left, 5);
    EXPECT_EQ(b.SegmentRegion.Top, 15);
    EXPECT_EQ(b.SegmentRegion.Right, 15);
    EXPECT_EQ(b.SegmentRegion.Bottom, 25);
    // Each edge moves outward, 5 to 2 and 15 to 16, so the snapped rectangle always holds the
    // region.
    const TIntRect r = b.GetSegmentRect();
    EXPECT_EQ(r.Left, 2);
    EXPECT_EQ(r.Top, 12);
    EXPECT_EQ(r.Right, 16);
    EXPECT_EQ(r.Bottom, 26);

    // Division truncates toward zero: a Left of -3 snaps to -4, a Right of 5 to 6.
    TRectRegion g;
    g.Include(-3, -1);
    g.Include(5, 3);
    const TIntRect s = TStroke::SnapRect(g);
    EXPECT_EQ(s.Left, -4);
    EXPECT_EQ(s.Top, -2);
    EXPECT_EQ(s.Right, 6);
    EXPECT_EQ(s.Bottom, 4);

    // After a reset the next point starts a new rectangle; until then the old edges stay.
    b.SegmentRegion.Reset();
    // Reset only marks the region empty; the stale edges still snap to the earlier rectangle.
    EXPECT_EQ(b.GetSegmentRect().Right, 16);
    // The first point after a reset replaces the edges instead of widening the old ones: a size of
    // 0 plus two gives 98 to 102.
    b.IncludeDab(100, 100, 0);
    EXPECT_EQ(b.SegmentRegion.Left, 98);
    EXPECT_EQ(b.SegmentRegion.Right, 102);

    // Extreme edges saturate instead of overflowing.
    TRectRegion far;
    // Moving these edges outward would pass the int32 limits.
    far.Include(INT32_MIN, INT32_MIN);
    far.Include(INT32_MAX, INT32_MAX);
    const TIntRect f = TStroke::SnapRect(far);
    EXPECT_EQ(f.Left, INT32_MIN);
    EXPECT_EQ(f.Right, INT32_MAX);
}

// IncludeDab widens StrokeRegion as well as SegmentRegion, so dabs larger than WIDTH are still
// covered.
TEST(StrokeRects, StrokeRectangleCoversDabsLargerThanWidth) {
    TStroke b;
    b.SetWidth(10);
    b.SetMin(250);  // a pen from a stroke record: dabs up to 2.5 x WIDTH
    b.SetIfSize(true);
    // Reset so the first IncludeStrokeBounds starts the region rather than widening the
    // constructor's edges.
    b.StrokeRegion.Reset();
    // Stroke bounds reach WIDTH plus two: the x values 100 and 110 with WIDTH 10 give 88 to 122.
    b.IncludeStrokeBounds(100, 100, b.WIDTH);
    b.IncludeStrokeBounds(110, 100, b.WIDTH);
    EXPECT_EQ(b.StrokeRegion.Left, 88);
    EXPECT_EQ(b.StrokeRegion.Right, 122);

    b.IncludeDab(105.5f, 100.5f, 8);  // within WIDTH: the stroke bounds already hold it
    EXPECT_EQ(b.StrokeRegion.Left, 88);
    EXPECT_EQ(b.StrokeRegion.Top, 88);

    // 10*250/100 = 25, plus two around the truncated point (105, 100) gives 78 to 132 across and
    // 73 to 127 down.
    b.IncludeDab(105.5f, 100.5f, b.SizeAtPressure(0));  // 25
    EXPECT_EQ(b.StrokeRegion.Left, 78);
    EXPECT_EQ(b.StrokeRegion.Top, 73);
    EXPECT_EQ(b.StrokeRegion.Right, 132);
    EXPECT_EQ(b.StrokeRegion.Bottom, 127);
}

}  // namespace
}  // namespace brisolan
