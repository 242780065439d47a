// The brush: kind, colour, target layer, the nine brush parameters with their
// setters and clamps, presets, and the state of the stroke in progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace brisolan {

class PresetStore;
class Surface;
class TiledImage;
class TiledMask;

// One byte; the same number is the code of a stroke record. A stored value
// outside 0..4 is possible (GetKind then reports -1).
enum BrushKind : uint8_t {
    bkPen = 0,
    bkWatercolor = 1,
    bkBlurFormer = 2,
    bkEraser = 3,
    bkBlurNew = 4,
};
// How many kinds there are: a kind is a value below this.
inline constexpr int32_t kBrushKindCount = 5;

// Accumulates the bounding rectangle of included points, in paper pixels.
// A reset keeps the old edges until the next Include, so a region with nothing
// included since its reset still reports its previous rectangle.
class BoundsRegion {
public:
    void Reset() { empty = true; }
    void Include(int32_t x, int32_t y);

    bool empty = true;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct EdgeRect {
    int32_t left, top, right, bottom;
};

class Brush {
public:
    Brush();
    virtual ~Brush();
    Brush(const Brush&) = delete;
    Brush& operator=(const Brush&) = delete;

    // Parameters. A setter raises Changed only when its value differs from the
    // stored one; the adding operations never raise it.
    void SetKind(BrushKind kind);
    int32_t GetKind() const { return kind < kBrushKindCount ? kind : -1; }
    void SetColor(uint32_t color);
    void SetLayerIndex(int32_t index) { layerIndex = index; }
    void SetChanged(bool value) { changed = value; }
    void SetPressureSize(bool on);
    void SetPressureOpacity(bool on);
    void SetSoftEdge(bool on);
    void SetMinSize(float v);
    void SetWidth(float v);
    void SetGamma(float v);
    // GAMMA as a stroke record carries it (0..255.996). A recorded 0 is a brush whose
    // GAMMA is 0 (a preset stores it raw; the pressure curve is then straight) and
    // reads as 0 whatever this brush held before: SetGamma keeps a 0 only on a brush
    // that holds 0 already, and a record is read into a brush that kept what its
    // previous stroke left (one per member on a shared canvas, one for a whole
    // playback), so the same record would draw differently by what preceded it.
    void SetRecordedGamma(float v);
    void SetEffect(float v);
    void SetEnvMix(float v);
    void SetSpeed(float v);
    void AddMinSize(float delta);
    void AddEffect(float delta);
    void AddEnvMix(float delta);
    void AddSpeed(float delta);
    void AddWidth(float delta);

    float SizeAtPressure(float p) const;
    static float WidthFromSlider(float s);
    static float SliderFromWidth(float w);

    // Which parameters the brush's kind uses.
    bool UsesMinSize() const;
    bool UsesWidth() const { return true; }
    bool UsesGamma() const { return true; }
    bool UsesEffect() const;
    bool UsesEnvMix() const;
    bool UsesSpeed() const;
    bool UsesPressureSize() const;
    bool UsesPressureOpacity() const;
    bool UsesSoftEdge() const;

    // Presets: five slots per kind. Loading never changes kind and always leaves
    // the kind's defaults in place of anything it could not read; it returns false
    // when the key could not be opened or a value had the wrong type or size (the
    // load then stops there). Saving returns false when any write failed.
    bool LoadPreset(PresetStore& store, BrushKind kind, int32_t slot);
    bool SavePreset(PresetStore& store, BrushKind kind, int32_t slot) const;
    // "Software\Stellwane\Brisolan\<base><slot>"; empty for a kind or slot out of range.
    static std::string PresetKeyPath(BrushKind kind, int32_t slot);

    // Stroke state accessors.
    float HistoryX(int32_t i) const;
    float HistoryY(int32_t i) const;
    float HistoryPressure(int32_t i) const;
    void IncludeDab(float x, float y, float s);
    void IncludeStrokeBounds(float x, float y, float s);
    EdgeRect GetSegmentRect() const { return SnapRect(segmentRegion); }
    EdgeRect GetStrokeRect() const { return SnapRect(strokeRegion); }
    void IncSampleCount() { ++sampleCount; }
    void AddTravel(float d) { travel += d; }

    static EdgeRect SnapRect(const BoundsRegion& region);

    // Fields, readable by the other core classes (the event stream packs LayerIndex,
    // Color, the flags and the six parameters; the paper reads LayerIndex, Kind, Color).
    bool changed = false;
    BoundsRegion segmentRegion;  // pixels touched by the segment being drawn
    BoundsRegion strokeRegion;   // pixels the whole stroke may touch
    float histX[8] = {};         // the last eight stroke points, index 0 the newest
    float histY[8] = {};
    float histPressure[8] = {};
    uint32_t color = 0;  // 0x00RRGGBB
    int32_t layerIndex = 0;
    BrushKind kind = bkPen;
    bool pressureSize = false;     // pressure controls the dab size
    bool pressureOpacity = false;  // pressure controls the dab opacity
    bool softEdge = false;         // soft dab edge
    float minSize = 0;             // size at zero pressure, percent of Width
    float width = 0;               // dab radius in pixels, 0.1..200
    float gamma = 0;               // exponent of the pressure curve
    float effect = 0;              // percent (watercolor pick-up, former blur box)
    float envMix = 0;              // percent (watercolor pull of the surroundings)
    float speed = 0;               // watercolor: distance until the paint is the brush colour
    int64_t sampleCount = 0;       // steps taken since the stroke began (64-bit: a crafted
                                   // record can take more than 2^31 steps)
    float travel = 0;              // pressure-weighted distance since the stroke began
    // Watercolor mixing surface, 2 by 1: (0,0) the paint picked up at the start of the
    // stroke, (1,0) the colour of the current dab. Never null.
    std::unique_ptr<Surface> mixCanvas;
    float envColor[3] = {};  // watercolor environment colour R, G, B, each 0..255
    // What the eraser paints: the layer's background (its fill colour) when the stroke
    // began. On a shared canvas another member may change the layer's mode in the
    // stroke's course; the stroke ends as it would have before that change.
    uint32_t eraseColor = 0x00FFFFFF;

    // Stroke rendering (stroke_render.cpp)
    //
    // The brush draws one point behind the pen: AddPoint replaces the previous point by
    // the midpoint of its neighbours, and DrawLatestSegment draws from the smoothed
    // point before it to the newly smoothed one. A segment is walked one pixel (half a
    // pixel for thin pens and erasers) per step along its longer axis; every n-th step
    // of the whole stroke carries a dab. Pen and new blur raise the coverage mask (the
    // paper rebuilds the working copy from it); watercolor, eraser and former blur
    // paint the working copy. IncludeDab also grows StrokeRegion for a dab larger than
    // Width, so every dab is covered by the stroke rectangle.
    //
    // Arithmetic: the values named single are stored in single precision; each
    // expression is evaluated in double and rounded once where it is stored or
    // truncated. pow goes through BrPow. Nothing depends on the clock or on chance.

    // Starts a stroke at (x, y): counters and regions reset, the history filled with
    // (x, y) at pressure 0 (the pressure argument is not used), the eraser's colour
    // taken from layer; the watercolor picks up the paint under the start point from
    // layer (whose mode is layerMode).
    void BeginStroke(const TiledImage& layer, uint8_t layerMode, float x, float y, float pressure);
    // Pushes a point into the history and smooths the previous one.
    void AddPoint(float x, float y, float pressure);
    // Bends the pressures of history entries 2 and 1 through the Gamma curve (a
    // negative or NaN pressure counts as 0) and draws the segment between them.
    void DrawLatestSegment(TiledImage& work, TiledMask& mask, const TiledImage& layer);
    // Draws one segment with the given end pressures; a Kind outside 0..4, or a
    // non-finite or absurdly long segment, draws nothing.
    void DrawSegment(TiledImage& work, TiledMask& mask, float x0, float y0, float p0, float x1,
                     float y1, float p1, const TiledImage& layer);

    // The pressure curve: p^Gamma clamped into 0..1 when p and Gamma are non-zero; a
    // negative or NaN pressure becomes 0 first.
    float CurvePressure(float p) const;
    // Steps between dabs for a segment whose ends have pressures p0 and p1 (at least 1),
    // and whether such a segment is walked in half steps.
    int32_t DabSpacing(float p0, float p1) const;
    bool UsesHalfSteps(float p0, float p1) const;
    // A point as a stroke record stores it: coordinates truncated toward zero, pressure
    // in 1/1024 steps (16 bits). Drawing the live pen from these values makes the
    // author's canvas equal every replay; replayed points (also scaled ones) come back
    // unchanged. Coordinates are not wrapped to 16 bits: the pen input keeps live points
    // within the record's range.
    static void QuantizePoint(float& x, float& y, float& pressure);
    // The six parameters as a brush block stores them (1/256 steps, 0..65535/256); the
    // live brush is quantised so before a recorded stroke begins.
    void QuantizeParameters();

    // Dabs drawn since the stroke began (for measurements; no effect on pixels).
    int64_t dabsDrawn = 0;

private:
    void SetClampedParam(float& field, float v);
};

}  // namespace brisolan
