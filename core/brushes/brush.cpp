#include "brushes/brush.h"

#include <bit>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "base/numeric.h"
#include "brushes/preset_store.h"
#include "pixels/surface.h"

namespace brisolan {

void BoundsRegion::Include(int32_t x, int32_t y) {
    if (empty) {
        left = right = x;
        top = bottom = y;
        empty = false;
        return;
    }
    if (x < left) left = x;
    if (y < top) top = y;
    if (x > right) right = x;
    if (y > bottom) bottom = y;
}

Brush::Brush() : mixCanvas(std::make_unique<Surface>()) {
    mixCanvas->SetSize(2, 1);
}
Brush::~Brush() = default;

void Brush::SetKind(BrushKind value) {
    if (kind == value) return;
    kind = value;
    changed = true;
}

void Brush::SetColor(uint32_t value) {
    if (color == value) return;
    color = value;
    changed = true;
}

void Brush::SetPressureSize(bool on) {
    if (pressureSize == on) return;
    pressureSize = on;
    changed = true;
}

void Brush::SetPressureOpacity(bool on) {
    if (pressureOpacity == on) return;
    pressureOpacity = on;
    changed = true;
}

void Brush::SetSoftEdge(bool on) {
    if (softEdge == on) return;
    softEdge = on;
    changed = true;
}

// MinSize, Effect, EnvMix and Speed keep the range the user interface (0..100) and the
// stroke records (0..255.996) can express. Anything wider (a hand-edited preset)
// would size dabs and blur boxes in the millions of pixels. NaN becomes 0.
static float ClampParam(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 256.0f ? 256.0f : v;
}

// The same compare-store-clamp order as SetWidth: an argument that differs from
// the stored value raises Changed even when the clamp gives the old value back.
void Brush::SetClampedParam(float& field, float v) {
    if (v == field) return;
    field = ClampParam(v);
    changed = true;
}

void Brush::SetMinSize(float v) {
    SetClampedParam(minSize, v);
}
void Brush::SetEffect(float v) {
    SetClampedParam(effect, v);
}
void Brush::SetEnvMix(float v) {
    SetClampedParam(envMix, v);
}
void Brush::SetSpeed(float v) {
    SetClampedParam(speed, v);
}

// Written as "not at least 0.1" so that NaN ends at 0.1 as well.
static float ClampWidth(float w) {
    if (!(w >= 0.1f)) return 0.1f;
    return w > 200.0f ? 200.0f : w;
}

void Brush::SetWidth(float v) {
    if (v != width) {
        width = v;
        changed = true;
    }
    width = ClampWidth(width);
}

// Written as "not greater than 0" so that NaN ends at 0.01 as well.
static float ClampGamma(float v) {
    if (!(v > 0.0f)) return 0.01f;
    return v > 6.0f ? 6.0f : v;
}

void Brush::SetGamma(float v) {
    if (v == gamma) return;
    gamma = ClampGamma(v);
    changed = true;
}

// The value depends on the argument alone (SetGamma keeps whatever the brush holds when
// the argument equals it, a raw preset value too); Changed as SetGamma raises it.
void Brush::SetRecordedGamma(float v) {
    if (v != gamma) changed = true;
    gamma = v == 0.0f ? 0.0f : ClampGamma(v);
}

static float ClampPercent(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v > 100.0f ? 100.0f : v;
}

void Brush::AddMinSize(float delta) {
    minSize = ClampPercent(minSize + delta);
}
void Brush::AddEffect(float delta) {
    effect = ClampPercent(effect + delta);
}
void Brush::AddEnvMix(float delta) {
    envMix = ClampPercent(envMix + delta);
}
void Brush::AddSpeed(float delta) {
    speed = ClampPercent(speed + delta);
}
void Brush::AddWidth(float delta) {
    width = ClampWidth(width + delta);
}

float Brush::SizeAtPressure(float p) const {
    if ((kind == bkPen || kind == bkWatercolor) && pressureSize) {
        float m = width * minSize;
        m = m / 100.0f;
        const float span = width - m;
        const float grown = p * span;
        return m + grown;
    }
    return width;
}

// Slider positions 0..40 are widths 0..40 one to one; 40..80 cover 40..200 in
// steps of four.
float Brush::WidthFromSlider(float s) {
    if (!(s >= 0.0f)) s = 0.1f;
    if (s < 40.0f) return s;
    const float above = s - 40.0f;
    const float scaled = above * 4.0f;
    return scaled + 40.0f;
}

float Brush::SliderFromWidth(float w) {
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
    return kind < kBrushKindCount && (kUses[kind] & bit);
}
}  // namespace

bool Brush::UsesMinSize() const {
    return KindUses(kind, uMin);
}
bool Brush::UsesEffect() const {
    return KindUses(kind, uEffect);
}
bool Brush::UsesEnvMix() const {
    return KindUses(kind, uEnv);
}
bool Brush::UsesSpeed() const {
    return KindUses(kind, uSpeed);
}
bool Brush::UsesPressureSize() const {
    return KindUses(kind, uIfSize);
}
bool Brush::UsesPressureOpacity() const {
    return KindUses(kind, uIfTransparency);
}
bool Brush::UsesSoftEdge() const {
    return KindUses(kind, uIfEdge);
}

// ---- Presets ----

namespace {
const char* const kPresetBase[5] = {"pen", "wc", "blur", "erase", "blur2"};
const char* const kParamNames[6] = {"MIN", "WIDTH", "GAMMA", "EFFECT", "ENV", "SPEED"};
const char* const kFlagNames[3] = {"ifSIZE", "ifTRANSPARENCY", "ifEDGE"};

struct PresetDefaults {
    float min, width, effect, env, speed;
    bool ifSize, ifTransparency, ifEdge;
};
// Gamma is 1 for every kind.
constexpr PresetDefaults kDefaults[5] = {
    {75, 1.5f, 0, 0, 0, true, true, false},  // pen
    {0, 16, 65, 40, 30, true, true, false},  // watercolor
    {0, 12, 5, 0, 0, false, false, false},   // former blur
    {0, 12, 0, 0, 0, false, true, true},     // eraser
    {0, 12, 0, 0, 0, false, false, false},   // new blur
};

bool ValidPreset(BrushKind kind, int32_t slot) {
    return kind < kBrushKindCount && slot >= 1 && slot <= 5;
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

std::string Brush::PresetKeyPath(BrushKind kind, int32_t slot) {
    if (!ValidPreset(kind, slot)) return {};
    return std::string("Software\\Stellwane\\Brisolan\\") + kPresetBase[kind] +
           static_cast<char>('0' + slot);
}

bool Brush::LoadPreset(PresetStore& store, BrushKind kind, int32_t slot) {
    if (!ValidPreset(kind, slot)) return false;

    SetMinSize(0);
    SetWidth(0);
    SetEffect(0);
    SetEnvMix(0);
    SetSpeed(0);
    SetPressureSize(false);
    SetPressureOpacity(false);
    SetSoftEdge(false);
    SetGamma(1);

    std::unique_ptr<PresetKey> key = store.OpenKey(PresetKeyPath(kind, slot));

    // Setting a value equal to the reset one would be a no-op through the setter anyway.
    const PresetDefaults& d = kDefaults[kind];
    SetMinSize(d.min);
    SetWidth(d.width);
    SetEffect(d.effect);
    SetEnvMix(d.env);
    SetSpeed(d.speed);
    SetPressureSize(d.ifSize);
    SetPressureOpacity(d.ifTransparency);
    SetSoftEdge(d.ifEdge);

    if (!key) return false;

    for (int i = 0; i < 6; ++i) {
        StoredValue v;
        const ReadStatus status = key->Read(kParamNames[i], v);
        if (status == ReadStatus::Absent) continue;
        if (status == ReadStatus::Failed || v.type != kValueBinary || v.data.size() != 8)
            return false;
        const double value = DoubleFromLE(v.data);
        // Non-finite values and values beyond single precision cannot be narrowed
        // into a parameter; the default stays.
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) continue;
        const float f = static_cast<float>(value);
        switch (i) {
            case 0:
                SetMinSize(f);
                break;
            case 1:
                SetWidth(f);
                break;
            case 2:
                gamma = f;
                break;  // stored as it is, without clamp or Changed
            case 3:
                SetEffect(f);
                break;
            case 4:
                SetEnvMix(f);
                break;
            case 5:
                SetSpeed(f);
                break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        StoredValue v;
        const ReadStatus status = key->Read(kFlagNames[i], v);
        if (status == ReadStatus::Absent) continue;
        if (status == ReadStatus::Failed || v.type != kValueDword || v.data.size() != 4)
            return false;
        const bool on = (v.data[0] | v.data[1] | v.data[2] | v.data[3]) != 0;
        switch (i) {
            case 0:
                SetPressureSize(on);
                break;
            case 1:
                SetPressureOpacity(on);
                break;
            case 2:
                SetSoftEdge(on);
                break;
        }
    }
    return true;
}

bool Brush::SavePreset(PresetStore& store, BrushKind kind, int32_t slot) const {
    if (!ValidPreset(kind, slot)) return false;
    std::unique_ptr<PresetKey> key = store.OpenKey(PresetKeyPath(kind, slot));
    if (!key) return false;

    const float params[6] = {minSize, width, gamma, effect, envMix, speed};
    for (int i = 0; i < 6; ++i) {
        uint8_t bytes[8];
        DoubleToLE(static_cast<double>(params[i]), bytes);
        if (!key->Write(kParamNames[i], kValueBinary, bytes, 8)) return false;
    }
    const bool flags[3] = {pressureSize, pressureOpacity, softEdge};
    for (int i = 0; i < 3; ++i) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(flags[i] ? 1 : 0), 0, 0, 0};
        if (!key->Write(kFlagNames[i], kValueDword, bytes, 4)) return false;
    }
    return true;
}

// ---- Stroke state ----

float Brush::HistoryX(int32_t i) const {
    assert(i >= 0 && i < 8);
    return histX[i & 7];
}

float Brush::HistoryY(int32_t i) const {
    assert(i >= 0 && i < 8);
    return histY[i & 7];
}

float Brush::HistoryPressure(int32_t i) const {
    assert(i >= 0 && i < 8);
    return histPressure[i & 7];
}

static void IncludeSquare(BoundsRegion& region, float x, float y, float s) {
    const float s2 = s + 2.0f;
    region.Include(TruncToInt(x - s2), TruncToInt(y - s2));
    region.Include(TruncToInt(x + s2), TruncToInt(y + s2));
}

// The stroke rectangle is built from Width-sized squares at the segment ends, which
// covers every dab no larger than Width. A pen whose MinSize exceeds 100 (possible from
// stroke records) makes larger dabs: those go into the stroke rectangle as well, so
// that everything painted is committed and undoable.
void Brush::IncludeDab(float x, float y, float s) {
    IncludeSquare(segmentRegion, x, y, s);
    if (s > width) IncludeSquare(strokeRegion, x, y, s);
}

void Brush::IncludeStrokeBounds(float x, float y, float s) {
    IncludeSquare(strokeRegion, x, y, s);
}

// Outwards to even coordinates with a margin of two; division truncates toward zero.
EdgeRect Brush::SnapRect(const BoundsRegion& r) {
    auto lower = [](int32_t v) { return ClampInt(int64_t{v / 2} * 2 - 2, INT32_MIN, INT32_MAX); };
    auto upper = [](int32_t v) { return ClampInt(int64_t{v / 2} * 2 + 2, INT32_MIN, INT32_MAX); };
    return {lower(r.left), lower(r.top), upper(r.right), upper(r.bottom)};
}

}  // namespace brisolan
