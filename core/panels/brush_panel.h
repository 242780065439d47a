// The brush panel: the 200 x 128 picture of the brush window (kind tabs, preset marks,
// save button, size preview, pressure toggles, value bars, pressure curve), its two
// widget kinds, its hit tests and the mappings between pointer positions and brush
// values. Everything here is portable; the window (app/brush_window.*) owns the timers,
// the mouse and the caption, and copies the finished picture to the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "brushes/brush.h"
#include "pixels/surface.h"

namespace brisolan {

constexpr int32_t kPanelWidth = 200;
constexpr int32_t kPanelHeight = 128;
// Every bitmap of the panel treats this colour as transparent where it is drawn keyed.
constexpr uint32_t kPanelKeyColor = 0x0000FF;

// A two-state picture button.
class PanelToggle {
public:
    PanelToggle() = default;
    PanelToggle(const Surface* on, const Surface* off, int32_t x, int32_t y);
    void Draw(Surface& dest, bool on) const;
    void DrawDisabled(Surface& dest) const;
    bool Contains(int32_t px, int32_t py) const;

    int32_t x = 0, y = 0, width = 0, height = 0;

private:
    const Surface* on_ = nullptr;
    const Surface* off_ = nullptr;
};

// A horizontal bar: a decrement arrow at its left end, an increment arrow at its right
// end and a track between them (positions 0 .. width - 2 x arrowWidth) with a knob.
class PanelBar {
public:
    PanelBar() = default;
    PanelBar(const Surface* bar, const Surface* knob, int32_t x, int32_t y, int32_t arrowWidth,
             int32_t knobY);
    // The track filled up to position p with the colour at the opacity, the knob at p,
    // then the bar's picture over both (its keyed window lets the fill show).
    void Draw(Surface& dest, int32_t p, uint8_t opacity, uint32_t color) const;
    void DrawDisabled(Surface& dest) const;
    bool Contains(int32_t px, int32_t py) const;
    // The track position under x (y is not looked at); false outside the track.
    bool TrackPosition(int32_t px, int32_t& p) const;
    bool IsOnDecrement(int32_t px, int32_t py) const;
    bool IsOnIncrement(int32_t px, int32_t py) const;

    int32_t x = 0, y = 0, width = 0, height = 0, arrowWidth = 0, knobY = 0;

private:
    const Surface* bar_ = nullptr;
    const Surface* knob_ = nullptr;
};

// The value bars in the order a press tries them.
enum PanelBarId : int { pbMin, pbWidth, pbEffect, pbEnv, pbSpeed, pbCount };

// Tabs: 0 pen, 1 watercolour, 2 blur (former or new), 3 eraser.
int32_t TabOfKind(int32_t kind);
// The kind a tab selects; -1 for a number that is no tab.
int32_t KindOfTab(int32_t tab, bool blurFormer);
// The preset cell under a press on the preset row, or -1: cells are 24 pixels wide
// from x 35, whichever mark is selected.
int32_t PresetCellAt(int32_t x, int32_t y);
bool IsOnSaveButton(int32_t x, int32_t y);
bool IsOnCurveGraph(int32_t x, int32_t y);
// The pressure-curve exponent that a pointer at x of the curve graph asks for (before
// the brush clamps it): the left half spans 0..1, the right half 1..6. False when x
// is outside the range a drag follows.
bool GammaFromCurveX(int32_t x, float& gamma);
// The track position of a value as its bar shows it.
int32_t BarPositionOf(PanelBarId bar, const Brush& brush);
bool BarUsed(PanelBarId bar, const Brush& brush);
// The value a drag to track position p sets (before the brush clamps it).
float BarValueAt(PanelBarId bar, int32_t p);
// The value a bar shows in its caption.
float BarValueOf(PanelBarId bar, const Brush& brush);
// One step of a bar's arrow (repeat false) or of its auto-repeat (repeat true).
float BarStep(PanelBarId bar, bool repeat);
// Adds delta to the bar's value through the brush's clamping add.
void AddToBar(PanelBarId bar, Brush& brush, float delta);
// A value as the captions show it: three significant digits, shortest form ("%.3g").
std::string FormatPanelValue(double v);

// What the panel shows besides the brush.
struct PanelState {
    int32_t presetIndex = 0;  // the selected preset of the brush's tab
    float viewScale = 1.0f;   // the active view's zoom (the size preview follows it)
    bool saveFlash = false;   // the save button is held
    int32_t fadeOpacity = 0;  // 1..255: the panel before the last tab change over the new one
};

class BrushPanel {
public:
    BrushPanel();
    ~BrushPanel();

    // Draws the whole panel for the brush into panel (sized 200 x 128 here).
    void Compose(Surface& panel, const Brush& brush, const PanelState& state);
    // Keeps columns 32.. of the panel as the source of the next cross-fade.
    void KeepForFade(const Surface& panel);

    const PanelBar& Bar(PanelBarId id) const { return bars_[id]; }
    const PanelToggle& SizeToggle() const { return sizeToggle_; }
    const PanelToggle& TransparencyToggle() const { return transparencyToggle_; }
    const PanelToggle& EdgeToggle() const { return edgeToggle_; }
    const Surface& SizePreview() const { return sizePreview_; }
    // How often the pressure curve was built (it is kept while the exponent stays).
    int32_t curveBuilds = 0;

private:
    struct Art;
    void BuildCurve(float gamma);

    std::unique_ptr<Art> art_;
    Surface prevPanel_;
    Surface sizePreview_;
    Surface curveImage_;
    Surface curveThumb_;
    float lastGamma_ = -1.0f;
    PanelToggle sizeToggle_, transparencyToggle_, edgeToggle_;
    PanelBar bars_[pbCount];
};

}  // namespace brisolan
