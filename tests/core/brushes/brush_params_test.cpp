// The brush's parameters, presets and dirty rectangles.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "brushes/brush.h"
#include "brushes/preset_store.h"
#include "pixels/surface.h"

namespace brisolan {
namespace {

// Fed to every setter that clamps, to show that NaN lands on the lower bound.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(StrokeParams, NewBrush) {
    Brush b;
    EXPECT_EQ(b.kind, bkPen);
    EXPECT_EQ(b.color, 0u);
    EXPECT_EQ(b.layerIndex, 0);
    EXPECT_FALSE(b.pressureSize || b.pressureOpacity || b.softEdge || b.changed);
    EXPECT_EQ(b.width, 0.0f);
    EXPECT_EQ(b.gamma, 0.0f);
    EXPECT_TRUE(b.segmentRegion.empty);
    EXPECT_TRUE(b.strokeRegion.empty);
    ASSERT_NE(b.mixCanvas, nullptr);
    // A new brush already owns a 2 × 1 mix canvas, so the pointer is never null.
    EXPECT_EQ(b.mixCanvas->Width(), 2);
    EXPECT_EQ(b.mixCanvas->Height(), 1);
    // Nothing included yet: the snapped rectangle of the all-zero edges.
    const EdgeRect r = b.GetStrokeRect();
    EXPECT_EQ(r.left, -2);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(r.bottom, 2);
}

// setup runs before the changed flag is cleared, so only action's effect on that flag is checked.
struct SetterCase {
    const char* name;
    std::function<void(Brush&)> setup;  // runs before Changed is cleared
    std::function<void(Brush&)> action;
    std::function<float(const Brush&)> field;
    float expected;
    bool changed;
};

// The ranges these cases pin down are width 0.1..200, gamma 0.01..6, min size 0..256, and effect
// and speed capped at 256. The Add methods clamp min, env, speed and effect to 0..100 instead, and
// they never raise changed.
TEST(StrokeParams, SettersClampAndRaiseChanged) {
    auto width = [](const Brush& b) { return b.width; };
    auto gamma = [](const Brush& b) { return b.gamma; };
    auto min = [](const Brush& b) { return b.minSize; };
    auto effect = [](const Brush& b) { return b.effect; };
    auto none = [](Brush&) {};
    const SetterCase cases[] = {
        {"width 0 -> 0.1", [](Brush& b) { b.SetWidth(5); }, [](Brush& b) { b.SetWidth(0); }, width,
         0.1f, true},
        {"width 500 on 200 raises, stays 200", [](Brush& b) { b.SetWidth(200); },
         [](Brush& b) { b.SetWidth(500); }, width, 200, true},
        {"width equal is quiet", [](Brush& b) { b.SetWidth(12); }, [](Brush& b) { b.SetWidth(12); },
         width, 12, false},
        {"width NaN -> 0.1", none, [](Brush& b) { b.SetWidth(kNaN); }, width, 0.1f, true},
        {"add 1000 to width -> 200", [](Brush& b) { b.SetWidth(5); },
         [](Brush& b) { b.AddWidth(1000); }, width, 200, false},
        {"add -50 to width -> 0.1", [](Brush& b) { b.SetWidth(5); },
         [](Brush& b) { b.AddWidth(-50); }, width, 0.1f, false},
        {"gamma -3 -> 0.01", none, [](Brush& b) { b.SetGamma(-3); }, gamma, 0.01f, true},
        {"gamma 0 -> 0.01", [](Brush& b) { b.SetGamma(1); }, [](Brush& b) { b.SetGamma(0); }, gamma,
         0.01f, true},
        {"gamma NaN -> 0.01", none, [](Brush& b) { b.SetGamma(kNaN); }, gamma, 0.01f, true},
        {"gamma 10 -> 6", none, [](Brush& b) { b.SetGamma(10); }, gamma, 6, true},
        {"gamma equal is quiet", [](Brush& b) { b.SetGamma(2.5f); },
         [](Brush& b) { b.SetGamma(2.5f); }, gamma, 2.5f, false},
        {"add -5 to min 3 -> 0", [](Brush& b) { b.SetMinSize(3); },
         [](Brush& b) { b.AddMinSize(-5); }, min, 0, false},
        {"add 50 to min 80 -> 100", [](Brush& b) { b.SetMinSize(80); },
         [](Brush& b) { b.AddMinSize(50); }, min, 100, false},
        {"min keeps 0..256 unclamped", none, [](Brush& b) { b.SetMinSize(255.5f); }, min, 255.5f,
         true},
        {"min 1e20 -> 256", none, [](Brush& b) { b.SetMinSize(1e20f); }, min, 256, true},
        {"min -1 -> 0", [](Brush& b) { b.SetMinSize(5); }, [](Brush& b) { b.SetMinSize(-1); }, min,
         0, true},
        {"min NaN -> 0", [](Brush& b) { b.SetMinSize(5); }, [](Brush& b) { b.SetMinSize(kNaN); },
         min, 0, true},
        {"effect 300 -> 256", none, [](Brush& b) { b.SetEffect(300); }, effect, 256, true},
        {"env 120 stays", none, [](Brush& b) { b.SetEnvMix(120); },
         [](const Brush& b) { return b.envMix; }, 120, true},
        {"speed -7 -> 0 (from 3)", [](Brush& b) { b.SetSpeed(3); },
         [](Brush& b) { b.SetSpeed(-7); }, [](const Brush& b) { return b.speed; }, 0, true},
        {"add env, speed, effect clamp to 100", none,
         [](Brush& b) {
             b.AddEnvMix(150);
             b.AddSpeed(150);
             b.AddEffect(150);
         },
         [](const Brush& b) { return b.envMix + b.speed + b.effect; }, 300, false},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Brush b;
        c.setup(b);
        // Clearing here means a setter that leaves the value as it was can be told apart from one
        // that raises the flag.
        b.SetChanged(false);
        c.action(b);
        EXPECT_EQ(c.field(b), c.expected);
        EXPECT_EQ(b.changed, c.changed);
    }
}

// The layer index is not a stroke parameter. Setting kind, colour or a flag to the value it
// already holds also stays quiet.
TEST(StrokeParams, ChangedForKindColorFlagsButNotLayer) {
    Brush b;
    b.SetLayerIndex(5);
    EXPECT_EQ(b.layerIndex, 5);
    EXPECT_FALSE(b.changed);

    b.SetKind(bkPen);
    b.SetColor(0);
    b.SetSoftEdge(false);
    EXPECT_FALSE(b.changed);

    const std::function<void(Brush&)> changes[] = {
        [](Brush& s) { s.SetKind(bkEraser); },     [](Brush& s) { s.SetColor(0x123456); },
        [](Brush& s) { s.SetPressureSize(true); }, [](Brush& s) { s.SetPressureOpacity(true); },
        [](Brush& s) { s.SetSoftEdge(true); },
    };
    for (const auto& change : changes) {
        b.SetChanged(false);
        change(b);
        EXPECT_TRUE(b.changed);
    }
}

TEST(StrokeParams, SizeAtPressure) {
    Brush b;
    b.SetWidth(10);
    b.SetMinSize(75);
    b.SetPressureSize(true);
    EXPECT_EQ(b.SizeAtPressure(0), 7.5f);
    EXPECT_EQ(b.SizeAtPressure(1), 10.0f);
    EXPECT_EQ(b.SizeAtPressure(0.5f), 8.75f);
    b.SetKind(bkWatercolor);
    EXPECT_EQ(b.SizeAtPressure(0), 7.5f);
    b.SetKind(bkBlurFormer);
    EXPECT_EQ(b.SizeAtPressure(0), 10.0f);
    b.SetKind(bkPen);
    b.SetPressureSize(false);
    EXPECT_EQ(b.SizeAtPressure(0), 10.0f);
}

// The expected pairs are the identity up to 40, then 40 + 4 × (slider − 40), so 80 gives 200. Both
// directions send negative input to 0.1.
TEST(StrokeParams, WidthSliderMapping) {
    const struct {
        float slider, width;
    } pairs[] = {{0, 0}, {12.5f, 12.5f}, {39.5f, 39.5f}, {40, 40}, {60, 120}, {80, 200}};
    for (const auto& p : pairs) {
        EXPECT_EQ(Brush::WidthFromSlider(p.slider), p.width) << p.slider;
        EXPECT_EQ(Brush::SliderFromWidth(p.width), p.slider) << p.width;
    }
    EXPECT_EQ(Brush::WidthFromSlider(-1), 0.1f);
    EXPECT_EQ(Brush::SliderFromWidth(-1), 0.1f);
}

// Kinds 0..4 are cast in the order of the table rows.
TEST(StrokeParams, ParametersUsedByKind) {
    // MinSize, Effect, EnvMix, Speed, PressureSize, PressureOpacity, SoftEdge
    const bool table[5][7] = {
        {1, 0, 0, 0, 1, 1, 0},  // pen
        {0, 1, 1, 1, 1, 1, 1},  // watercolor
        {0, 1, 0, 0, 0, 0, 0},  // former blur
        {0, 0, 0, 0, 0, 1, 1},  // eraser
        {0, 0, 0, 0, 0, 0, 0},  // new blur
    };
    auto uses = [](const Brush& b) {
        return std::array<bool, 7>{b.UsesMinSize(), b.UsesEffect(),       b.UsesEnvMix(),
                                   b.UsesSpeed(),   b.UsesPressureSize(), b.UsesPressureOpacity(),
                                   b.UsesSoftEdge()};
    };
    for (int k = 0; k < 5; ++k) {
        Brush b;
        b.SetKind(static_cast<BrushKind>(k));
        EXPECT_EQ(b.GetKind(), k);
        EXPECT_TRUE(b.UsesWidth() && b.UsesGamma());
        const auto got = uses(b);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], table[k][i]) << "kind " << k << " param " << i;
    }
    // An unknown kind reports −1 and uses only width and gamma.
    Brush odd;
    odd.SetKind(static_cast<BrushKind>(7));
    EXPECT_EQ(odd.GetKind(), -1);
    EXPECT_TRUE(odd.UsesWidth() && odd.UsesGamma());
    for (bool u : uses(odd)) EXPECT_FALSE(u);
}

// ---- Presets ----

StoredValue Binary(double v) {
    // A binary value holds the eight bytes of a double, least significant first.
    StoredValue s{kValueBinary, std::vector<uint8_t>(8)};
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) s.data[i] = static_cast<uint8_t>(bits >> (8 * i));
    return s;
}

StoredValue Dword(uint32_t v) {
    // A dword value holds four bytes, least significant first.
    return {kValueDword, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}

struct Params {
    float min, width, gamma, effect, env, speed;
    bool size, transparency, edge;
};

void ExpectParams(const Brush& b, const Params& p) {
    EXPECT_EQ(b.minSize, p.min);
    EXPECT_EQ(b.width, p.width);
    EXPECT_EQ(b.gamma, p.gamma);
    EXPECT_EQ(b.effect, p.effect);
    EXPECT_EQ(b.envMix, p.env);
    EXPECT_EQ(b.speed, p.speed);
    EXPECT_EQ(b.pressureSize, p.size);
    EXPECT_EQ(b.pressureOpacity, p.transparency);
    EXPECT_EQ(b.softEdge, p.edge);
}

TEST(StrokePresets, KeyPaths) {
    // Only slots 1..5 have a key, and kind 5 has none.
    EXPECT_EQ(Brush::PresetKeyPath(bkPen, 1), "Software\\Stellwane\\Brisolan\\pen1");
    EXPECT_EQ(Brush::PresetKeyPath(bkWatercolor, 3), "Software\\Stellwane\\Brisolan\\wc3");
    EXPECT_EQ(Brush::PresetKeyPath(bkBlurFormer, 5), "Software\\Stellwane\\Brisolan\\blur5");
    EXPECT_EQ(Brush::PresetKeyPath(bkEraser, 2), "Software\\Stellwane\\Brisolan\\erase2");
    EXPECT_EQ(Brush::PresetKeyPath(bkBlurNew, 4), "Software\\Stellwane\\Brisolan\\blur24");
    EXPECT_EQ(Brush::PresetKeyPath(bkPen, 0), "");
    EXPECT_EQ(Brush::PresetKeyPath(bkPen, 6), "");
    EXPECT_EQ(Brush::PresetKeyPath(static_cast<BrushKind>(5), 1), "");
}

TEST(StrokePresets, EmptyStoreGivesDefaultsAndCreatesTheKey) {
    // One row of defaults per kind, in the order pen, watercolor, former blur, eraser, new blur.
    const Params defaults[5] = {
        {75, 1.5f, 1, 0, 0, 0, true, true, false}, {0, 16, 1, 65, 40, 30, true, true, false},
        {0, 12, 1, 5, 0, 0, false, false, false},  {0, 12, 1, 0, 0, 0, false, true, true},
        {0, 12, 1, 0, 0, 0, false, false, false},
    };
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        MemoryPresetStore store;
        Brush b;
        b.SetKind(bkBlurNew);
        // Leftovers of another preset must not survive.
        b.SetMinSize(33);
        b.SetGamma(4);
        b.SetSoftEdge(true);
        b.SetChanged(false);
        // Loading writes the defaults of the requested kind but leaves the brush's own kind alone.
        EXPECT_TRUE(b.LoadPreset(store, static_cast<BrushKind>(k), 2));
        ExpectParams(b, defaults[k]);
        EXPECT_EQ(b.kind, bkBlurNew);
        EXPECT_TRUE(b.changed);
        EXPECT_TRUE(store.HasKey(Brush::PresetKeyPath(static_cast<BrushKind>(k), 2)));
        // The store starts empty, so its first key is the one the load created, and no values were
        // written into it.
        EXPECT_TRUE(store.keys.begin()->second.empty());
    }
}

TEST(StrokePresets, StoredValuesOverrideDefaults) {
    MemoryPresetStore store;
    auto& key = store.keys["Software\\Stellwane\\Brisolan\\erase1"];
    key["WIDTH"] = Binary(30);
    Brush b;
    EXPECT_TRUE(b.LoadPreset(store, bkEraser, 1));
    // The stored width replaces the eraser default, and every other field keeps it.
    ExpectParams(b, {0, 30, 1, 0, 0, 0, false, true, true});

    auto& wc = store.keys["Software\\Stellwane\\Brisolan\\wc4"];
    wc["MIN"] = Binary(20);
    wc["GAMMA"] = Binary(0);  // raw: 0 leaves pressures unchanged
    wc["SPEED"] = Binary(7.25);
    wc["ifSIZE"] = Dword(0);
    wc["ifEDGE"] = Dword(0x100);  // any non-zero value is on
    // Loading onto the same brush resets it to watercolor defaults first, so nothing from the
    // eraser load survives.
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 4));
    ExpectParams(b, {20, 16, 0, 65, 40, 7.25f, false, true, true});
}

// A stored Gamma bypasses SetGamma's clamp (which would turn -3 into 0.01).
TEST(StrokePresets, GammaIsStoredRaw) {
    MemoryPresetStore store;
    store.keys["Software\\Stellwane\\Brisolan\\blur23"]["GAMMA"] = Binary(-3);
    Brush b;
    ASSERT_TRUE(b.LoadPreset(store, bkBlurNew, 3));
    EXPECT_EQ(b.gamma, -3.0f);
}

// Values are read in the order MIN, WIDTH, GAMMA, EFFECT, ENV, SPEED, ifSIZE, ifTRANSPARENCY,
// ifEDGE. The first bad one stops the load and returns false.
TEST(StrokePresets, WrongTypeOrSizeEndsTheLoad) {
    struct Case {
        const char* name;
        const char* bad;
        StoredValue value;
    } cases[] = {
        {"WIDTH as DWORD", "WIDTH", Dword(30)},
        {"WIDTH of 4 bytes", "WIDTH", {kValueBinary, {0, 0, 0xF0, 0x41}}},
        {"WIDTH as string", "WIDTH", {1, {'3', '0', 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPresetStore store;
        auto& key = store.keys["Software\\Stellwane\\Brisolan\\pen1"];
        key["MIN"] = Binary(50);
        key[c.bad] = c.value;
        key["GAMMA"] = Binary(2);
        key["ifEDGE"] = Dword(1);
        Brush b;
        EXPECT_FALSE(b.LoadPreset(store, bkPen, 1));
        // MinSize was applied before the error; nothing after it was.
        ExpectParams(b, {50, 1.5f, 1, 0, 0, 0, true, true, false});
    }
    // A binary ifTRANSPARENCY ends the load after SPEED and ifSIZE were applied, so ifEDGE = 1
    // never takes effect.
    MemoryPresetStore store;
    auto& key = store.keys["Software\\Stellwane\\Brisolan\\pen1"];
    key["SPEED"] = Binary(9);
    key["ifSIZE"] = Dword(0);
    key["ifTRANSPARENCY"] = Binary(1);
    key["ifEDGE"] = Dword(1);
    Brush b;
    EXPECT_FALSE(b.LoadPreset(store, bkPen, 1));
    ExpectParams(b, {75, 1.5f, 1, 0, 0, 9, false, true, false});
}

// NaN, infinities and doubles too large for a float are skipped, keeping the default. A finite
// value goes through the setter's clamp, so speed 1e30 becomes 256.
TEST(StrokePresets, UnusableDoublesKeepTheDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    MemoryPresetStore store;
    auto& key = store.keys["Software\\Stellwane\\Brisolan\\wc1"];
    key["MIN"] = Binary(std::numeric_limits<double>::quiet_NaN());
    key["WIDTH"] = Binary(inf);
    key["GAMMA"] = Binary(std::numeric_limits<double>::quiet_NaN());
    key["EFFECT"] = Binary(1e300);  // beyond single precision
    key["ENV"] = Binary(-inf);
    key["SPEED"] = Binary(1e30);  // representable, clamped
    key["ifEDGE"] = Dword(1);     // still read after the skipped values
    Brush b;
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 1));
    ExpectParams(b, {0, 16, 1, 65, 40, 256, true, true, true});

    key.clear();
    key["MIN"] = Binary(-40);
    key["WIDTH"] = Binary(1e6);
    // Finite values out of range are clamped: −40 gives min 0, and 1e6 gives width 200.
    EXPECT_TRUE(b.LoadPreset(store, bkWatercolor, 1));
    EXPECT_EQ(b.minSize, 0.0f);
    EXPECT_EQ(b.width, 200.0f);
}

TEST(StrokePresets, SaveWritesAllNineValues) {
    MemoryPresetStore store;
    Brush b;
    b.SetKind(bkBlurFormer);  // every value is written, whatever the kind uses
    b.SetMinSize(12.5f);
    b.SetWidth(16);
    b.SetGamma(0.5f);
    b.SetEffect(5);
    b.SetEnvMix(40);
    b.SetSpeed(30);
    b.SetPressureSize(true);
    b.SetSoftEdge(true);
    ASSERT_TRUE(b.SavePreset(store, bkWatercolor, 5));
    const auto& key = store.keys.at("Software\\Stellwane\\Brisolan\\wc5");
    ASSERT_EQ(key.size(), 9u);
    EXPECT_EQ(key.at("WIDTH").type, kValueBinary);
    // 16.0 as a double has the bits 0x4030000000000000, stored low byte first.
    EXPECT_EQ(key.at("WIDTH").data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x30, 0x40}));
    EXPECT_EQ(key.at("ifSIZE").type, kValueDword);
    EXPECT_EQ(key.at("ifSIZE").data, (std::vector<uint8_t>{1, 0, 0, 0}));
    // pressureOpacity was never set on this brush, so ifTRANSPARENCY is saved as 0.
    EXPECT_EQ(key.at("ifTRANSPARENCY").data, (std::vector<uint8_t>{0, 0, 0, 0}));

    Brush back;
    ASSERT_TRUE(back.LoadPreset(store, bkWatercolor, 5));
    ExpectParams(back, {12.5f, 16, 0.5f, 5, 40, 30, true, false, true});
    // The load changes parameters only, so the brush keeps its default kind, pen.
    EXPECT_EQ(back.kind, bkPen);
}

TEST(StrokePresets, FailuresAreReported) {
    MemoryPresetStore store;
    Brush b;
    store.failWrite = true;
    EXPECT_FALSE(b.SavePreset(store, bkPen, 1));
    store.failWrite = false;
    store.failOpen = true;
    // With failOpen set, the load still applies the eraser defaults before reporting the failure.
    EXPECT_FALSE(b.SavePreset(store, bkPen, 1));
    // A key that cannot be opened still leaves the defaults.
    EXPECT_FALSE(b.LoadPreset(store, bkEraser, 1));
    ExpectParams(b, {0, 12, 1, 0, 0, 0, false, true, true});

    MemoryPresetStore fresh;
    b.SetChanged(false);
    // Slots 0 and 6 are refused before the store is touched and before changed is raised.
    EXPECT_FALSE(b.LoadPreset(fresh, bkEraser, 0));
    EXPECT_FALSE(b.SavePreset(fresh, bkEraser, 6));
    EXPECT_FALSE(b.changed);
    EXPECT_TRUE(fresh.keys.empty());
}

// ---- Dirty rectangles ----

TEST(StrokeRects, DabIntoEmptyRegionAndSnapping) {
    Brush b;
    b.SetWidth(10);
    // The expected edges fit a margin of size + 2 around the truncated centre: 10.7 with size 3
    // gives 10 − 5 = 5 and 10 + 5 = 15. Snapping then makes each edge even by truncating division
    // by 2 and moves it 2 outward, so 5 becomes 2 and 15 becomes 16.
    b.IncludeDab(10.7f, 20.2f, 3);
    EXPECT_EQ(b.segmentRegion.left, 5);
    EXPECT_EQ(b.segmentRegion.top, 15);
    EXPECT_EQ(b.segmentRegion.right, 15);
    EXPECT_EQ(b.segmentRegion.bottom, 25);
    const EdgeRect r = b.GetSegmentRect();
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 12);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.bottom, 26);

    // Division truncates toward zero: a Left of -3 snaps to -4, a Right of 5 to 6.
    BoundsRegion g;
    g.Include(-3, -1);
    g.Include(5, 3);
    const EdgeRect s = Brush::SnapRect(g);
    EXPECT_EQ(s.left, -4);
    EXPECT_EQ(s.top, -2);
    EXPECT_EQ(s.right, 6);
    EXPECT_EQ(s.bottom, 4);

    // After a reset the next point starts a new rectangle; until then the old edges stay.
    b.segmentRegion.Reset();
    // Reset clears only the empty state, so the snapped rectangle still uses the old edges.
    EXPECT_EQ(b.GetSegmentRect().right, 16);
    b.IncludeDab(100, 100, 0);
    EXPECT_EQ(b.segmentRegion.left, 98);
    EXPECT_EQ(b.segmentRegion.right, 102);

    // Extreme edges saturate instead of overflowing.
    BoundsRegion far;
    // Snapping would overflow past INT32_MIN and INT32_MAX, so these edges are clamped instead.
    far.Include(INT32_MIN, INT32_MIN);
    far.Include(INT32_MAX, INT32_MAX);
    const EdgeRect f = Brush::SnapRect(far);
    EXPECT_EQ(f.left, INT32_MIN);
    EXPECT_EQ(f.right, INT32_MAX);
}

TEST(StrokeRects, StrokeRectangleCoversDabsLargerThanWidth) {
    Brush b;
    b.SetWidth(10);
    b.SetMinSize(250);  // a pen from a stroke record: dabs up to 2.5 x Width
    b.SetPressureSize(true);
    b.strokeRegion.Reset();
    // Each point adds width + 2 on every side: 100 − 12 = 88, and 110 + 12 = 122.
    b.IncludeStrokeBounds(100, 100, b.width);
    b.IncludeStrokeBounds(110, 100, b.width);
    EXPECT_EQ(b.strokeRegion.left, 88);
    EXPECT_EQ(b.strokeRegion.right, 122);

    b.IncludeDab(105.5f, 100.5f, 8);  // within Width: the stroke bounds already hold it
    EXPECT_EQ(b.strokeRegion.left, 88);
    EXPECT_EQ(b.strokeRegion.top, 88);

    // A pressure-scaled dab of 25 at the truncated centre (105, 100) adds 27 on every side. This
    // gives 78, 73, 132 and 127, which widens the stroke bounds.
    b.IncludeDab(105.5f, 100.5f, b.SizeAtPressure(0));  // 25
    EXPECT_EQ(b.strokeRegion.left, 78);
    EXPECT_EQ(b.strokeRegion.top, 73);
    EXPECT_EQ(b.strokeRegion.right, 132);
    EXPECT_EQ(b.strokeRegion.bottom, 127);
}

}  // namespace
}  // namespace brisolan
