#include "stroke.h"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "numeric.h"
#include "preset_store.h"
#include "surface.h"

namespace brisolan {

void TRectRegion::Include(int32_t x, int32_t y) {
    if (Empty) {
        Left = Right = x;
        Top = Bottom = y;
        Empty = false;
        return;
    }
    if (x < Left) Left = x;
    if (y < Top) Top = y;
    if (x > Right) Right = x;
    if (y > Bottom) Bottom = y;
}

TStroke::TStroke() : MixCanvas(std::make_unique<TTC>()) {
    MixCanvas->SetSize(2, 1);
}
TStroke::~TStroke() = default;

void TStroke::SetKind(BrushKind kind) {
    if (Kind == kind) return;
    Kind = kind;
    Changed = true;
}

void TStroke::SetColor(uint32_t color) {
    if (Color == color) return;
    Color = color;
    Changed = true;
}

void TStroke::SetIfSize(bool on) {
    if (ifSIZE == on) return;
    ifSIZE = on;
    Changed = true;
}

void TStroke::SetIfTransparency(bool on) {
    if (ifTRANSPARENCY == on) return;
    ifTRANSPARENCY = on;
    Changed = true;
}

void TStroke::SetIfEdge(bool on) {
    if (ifEDGE == on) return;
    ifEDGE = on;
    Changed = true;
}

// MIN, EFFECT, ENV and SPEED keep the range the user interface (0..100) and the
// stroke records (0..255.996) can express. Anything wider (a hand-edited preset)
// would size dabs and blur boxes in the millions of pixels. NaN becomes 0.
static float ClampParam(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 256.0f ? 256.0f : v;
}

// The same compare-store-clamp order as SetWidth: an argument that differs from
// the stored value raises Changed even when the clamp gives the old value back.
void TStroke::SetClampedParam(float& field, float v) {
    if (v == field) return;
    field = ClampParam(v);
    Changed = true;
}

void TStroke::SetMin(float v) {
    SetClampedParam(MIN, v);
}
void TStroke::SetEffect(float v) {
    SetClampedParam(EFFECT, v);
}
void TStroke::SetEnv(float v) {
    SetClampedParam(ENV, v);
}
void TStroke::SetSpeed(float v) {
    SetClampedParam(SPEED, v);
}

// Written as "not at least 0.1" so that NaN ends at 0.1 as well.
static float ClampWidth(float w) {
    if (!(w >= 0.1f)) return 0.1f;
    return w > 200.0f ? 200.0f : w;
}

void TStroke::SetWidth(float v) {
    if (v != WIDTH) {
        WIDTH = v;
        Changed = true;
    }
    WIDTH = ClampWidth(WIDTH);
}

void TStroke::SetGamma(float v) {
    if (v == GAMMA) return;
    if (!(v > 0.0f))
        v = 0.01f;  // also NaN
    else if (v > 6.0f)
        v = 6.0f;
    GAMMA = v;
    Changed = true;
}

static float ClampPercent(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 100.0f ? 100.0f : v;
}

void TStroke::AddMin(float delta) {
    MIN = ClampPercent(MIN + delta);
}
void TStroke::AddEffect(float delta) {
    EFFECT = ClampPercent(EFFECT + delta);
}
void TStroke::AddEnv(float delta) {
    ENV = ClampPercent(ENV + delta);
}
void TStroke::AddSpeed(float delta) {
    SPEED = ClampPercent(SPEED + delta);
}
void TStroke::AddWidth(float delta) {
    WIDTH = ClampWidth(WIDTH + delta);
}

float TStroke::SizeAtPressure(float p) const {
    if ((Kind == bkPen || Kind == bkWatercolor) && ifSIZE) {
        float m = WIDTH * MIN;
        m = m / 100.0f;
        const float span = WIDTH - m;
        const float grown = p * span;
        return m + grown;
    }
    return WIDTH;
}

// Slider positions 0..40 are widths 0..40 one to one; 40..80 cover 40..200 in
// steps of four.
float TStroke::WidthFromSlider(float s) {
    if (!(s >= 0.0f)) s = 0.1f;
    if (s < 40.0f) return s;
    const float above = s - 40.0f;
    const float scaled = above * 4.0f;
    return scaled + 40.0f;
}

float TStroke::SliderFromWidth(float w) {
    if (!(w >= 0.0f)) w = 0.1f;
    if (w < 40.0f) return w;
    float t = w - 40.0f;
    t = t / 160.0f;
    t = t * 40.0f;
    return t + 40.0f;
}

namespace {
// Bits of the parameter table: which kind uses which parameter.
enum : uint16_t {
    uMin = 1,
    uEffect = 2,
    uEnv = 4,
    uSpeed = 8,
    uIfSize = 16,
    uIfTransparency = 32,
    uIfEdge = 64,
};
constexpr uint16_t kUses[5] = {
    uMin | uIfSize | uIfTransparency,                               // pen
    uEffect | uEnv | uSpeed | uIfSize | uIfTransparency | uIfEdge,  // watercolor
    uEffect,                                                        // former blur
    uIfTransparency | uIfEdge,                                      // eraser
    0,                                                              // new blur
};
bool KindUses(BrushKind kind, uint16_t bit) {
    return kind <= bkBlurNew && (kUses[kind] & bit);
}
}  // namespace

bool TStroke::UsesMin() const {
    return KindUses(Kind, uMin);
}
bool TStroke::UsesEffect() const {
    return KindUses(Kind, uEffect);
}
bool TStroke::UsesEnv() const {
    return KindUses(Kind, uEnv);
}
bool TStroke::UsesSpeed() const {
    return KindUses(Kind, uSpeed);
}
bool TStroke::UsesIfSize() const {
    return KindUses(Kind, uIfSize);
}
bool TStroke::UsesIfTransparency() const {
    return KindUses(Kind, uIfTransparency);
}
bool TStroke::UsesIfEdge() const {
    return KindUses(Kind, uIfEdge);
}

// ---- Presets ----

namespace {
const char* const kPresetBase[5] = {"pen", "wc", "blur", "erase", "blur2"};
const char* const kParamNames[6] = {"MIN", "WIDTH", "GAMMA", "EFFECT", "ENV", "SPEED"};
const char* const kFlagNames[3] = {"ifSIZE", "ifTRANSPARENCY", "ifEDGE"};

struct TPresetDefaults {
    float Min, Width, Effect, Env, Speed;
    bool IfSize, IfTransparency, IfEdge;
};
// GAMMA is 1 for every kind.
constexpr TPresetDefaults kDefaults[5] = {
    {75, 1.5f, 0, 0, 0, true, true, false},  // pen
    {0, 16, 65, 40, 30, true, true, false},  // watercolor
    {0, 12, 5, 0, 0, false, false, false},   // former blur
    {0, 12, 0, 0, 0, false, true, true},     // eraser
    {0, 12, 0, 0, 0, false, false, false},   // new blur
};

bool ValidPreset(BrushKind kind, int32_t slot) {
    return kind <= bkBlurNew && slot >= 1 && slot <= 5;
}

double DoubleFromLE(const std::vector<uint8_t>& d) {
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | d[i];
    return std::bit_cast<double>(bits);
}

void DoubleToLE(double v, uint8_t out[8]) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}
}  // namespace

std::string TStroke::PresetKeyPath(BrushKind kind, int32_t slot) {
    if (!ValidPreset(kind, slot)) return {};
    return std::string("Software\\Stellwane\\Brisolan\\") + kPresetBase[kind] +
           static_cast<char>('0' + slot);
}

bool TStroke::LoadPreset(TPresetStore& store, BrushKind kind, int32_t slot) {
    if (!ValidPreset(kind, slot)) return false;

    SetMin(0);
    SetWidth(0);
    SetEffect(0);
    SetEnv(0);
    SetSpeed(0);
    SetIfSize(false);
    SetIfTransparency(false);
    SetIfEdge(false);
    SetGamma(1);

    std::unique_ptr<TPresetKey> key = store.OpenKey(PresetKeyPath(kind, slot));

    // Setting a value equal to the reset one would be a no-op through the setter anyway.
    const TPresetDefaults& d = kDefaults[kind];
    SetMin(d.Min);
    SetWidth(d.Width);
    SetEffect(d.Effect);
    SetEnv(d.Env);
    SetSpeed(d.Speed);
    SetIfSize(d.IfSize);
    SetIfTransparency(d.IfTransparency);
    SetIfEdge(d.IfEdge);

    if (!key) return false;

    for (int i = 0; i < 6; ++i) {
        TStoredValue v;
        const TReadStatus status = key->Read(kParamNames[i], v);
        if (status == TReadStatus::Absent) continue;
        if (status == TReadStatus::Failed || v.Type != kValueBinary || v.Data.size() != 8)
            return false;
        const double value = DoubleFromLE(v.Data);
        // Non-finite values and values beyond single precision cannot be narrowed
        // into a parameter; the default stays.
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) continue;
        const float f = static_cast<float>(value);
        switch (i) {
            case 0:
                SetMin(f);
                break;
            case 1:
                SetWidth(f);
                break;
            case 2:
                GAMMA = f;
                break;  // stored as it is, without clamp or Changed
            case 3:
                SetEffect(f);
                break;
            case 4:
                SetEnv(f);
                break;
            case 5:
                SetSpeed(f);
                break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        TStoredValue v;
        const TReadStatus status = key->Read(kFlagNames[i], v);
        if (status == TReadStatus::Absent) continue;
        if (status == TReadStatus::Failed || v.Type != kValueDword || v.Data.size() != 4)
            return false;
        const bool on = (v.Data[0] | v.Data[1] | v.Data[2] | v.Data[3]) != 0;
        switch (i) {
            case 0:
                SetIfSize(on);
                break;
            case 1:
                SetIfTransparency(on);
                break;
            case 2:
                SetIfEdge(on);
                break;
        }
    }
    return true;
}

bool TStroke::SavePreset(TPresetStore& store, BrushKind kind, int32_t slot) const {
    if (!ValidPreset(kind, slot)) return false;
    std::unique_ptr<TPresetKey> key = store.OpenKey(PresetKeyPath(kind, slot));
    if (!key) return false;

    const float params[6] = {MIN, WIDTH, GAMMA, EFFECT, ENV, SPEED};
    for (int i = 0; i < 6; ++i) {
        uint8_t bytes[8];
        DoubleToLE(static_cast<double>(params[i]), bytes);
        if (!key->Write(kParamNames[i], kValueBinary, bytes, 8)) return false;
    }
    const bool flags[3] = {ifSIZE, ifTRANSPARENCY, ifEDGE};
    for (int i = 0; i < 3; ++i) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(flags[i] ? 1 : 0), 0, 0, 0};
        if (!key->Write(kFlagNames[i], kValueDword, bytes, 4)) return false;
    }
    return true;
}

// ---- Stroke state ----

float TStroke::HistoryX(int32_t i) const {
    assert(i >= 0 && i < 8);
    return HistX[i & 7];
}

float TStroke::HistoryY(int32_t i) const {
    assert(i >= 0 && i < 8);
    return HistY[i & 7];
}

float TStroke::HistoryPressure(int32_t i) const {
    assert(i >= 0 && i < 8);
    return HistPressure[i & 7];
}

static void IncludeSquare(TRectRegion& region, float x, float y, float s) {
    const float s2 = s + 2.0f;
    region.Include(TruncToInt(x - s2), TruncToInt(y - s2));
    region.Include(TruncToInt(x + s2), TruncToInt(y + s2));
}

// The stroke rectangle is built from WIDTH-sized squares at the segment ends, which
// covers every dab no larger than WIDTH. A pen whose MIN exceeds 100 (possible from
// stroke records) makes larger dabs: those go into the stroke rectangle as well, so
// that everything painted is committed and undoable.
void TStroke::IncludeDab(float x, float y, float s) {
    IncludeSquare(SegmentRegion, x, y, s);
    if (s > WIDTH) IncludeSquare(StrokeRegion, x, y, s);
}

void TStroke::IncludeStrokeBounds(float x, float y, float s) {
    IncludeSquare(StrokeRegion, x, y, s);
}

// Outwards to even coordinates with a margin of two; division truncates toward zero.
TIntRect TStroke::SnapRect(const TRectRegion& r) {
    auto lower = [](int32_t v) { return ClampInt(int64_t{v / 2} * 2 - 2, INT32_MIN, INT32_MAX); };
    auto upper = [](int32_t v) { return ClampInt(int64_t{v / 2} * 2 + 2, INT32_MIN, INT32_MAX); };
    return {lower(r.Left), lower(r.Top), upper(r.Right), upper(r.Bottom)};
}

}  // namespace brisolan
