/*
 * Draws the brush settings panel from scratch on each Compose call. Art draws every bitmap once in
 * code, and PanelToggle and PanelBar place those bitmaps on the panel and hit-test the mouse
 * against them. The free functions map brush kinds to tabs, bar pixel positions to brush values,
 * and panel points to controls. BrushPanel owns the Art, so the bitmap pointers held by its
 * toggles and bars stay valid for the panel's lifetime. It caches the gamma curve image by the
 * last gamma it drew, and it can blend a copy saved by KeepForFade over the new panel.
 */
#include "panels/brush_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/numeric.h"

namespace brisolan {

namespace {

// Colours are written as RGB, and ORing this in makes each drawn pixel fully opaque.
constexpr uint32_t kOpaque = 0xFF000000u;

// Panel places.
constexpr int32_t kPresetX = 35, kPresetY = 1;
constexpr int32_t kSaveX = 180, kSaveY = 0, kSaveSize = 18;
constexpr int32_t kSizeFrameX = 34, kSizeFrameY = 16;
constexpr int32_t kPreviewX = 36, kPreviewY = 18;
// IsOnCurveGraph and GammaFromCurveX repeat 137 and 80 as literals, so moving the graph means
// changing them too.
constexpr int32_t kCurveX = 137, kCurveY = 80;

// Also resizes the surface, so each bitmap is started with this call.
void FillOpaque(Surface& s, int32_t w, int32_t h, uint32_t color) {
    s.SetSize(w, h);
    s.Fill(color | kOpaque);
}

void Rect(Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color) {
    s.FillRect(x, y, w, h, color | kOpaque);
}

// A raised frame: light top and left, dark bottom and right.
void Bevel(Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t light, uint32_t dark) {
    // Light is drawn first, so the bottom-left and top-right corner pixels end up dark; swapping
    // the colours gives the sunken look of the size frame.
    Rect(s, x, y, w, 1, light);
    Rect(s, x, y, 1, h, light);
    Rect(s, x, y + h - 1, w, 1, dark);
    Rect(s, x + w - 1, y, 1, h, dark);
}

// A filled triangle pointing left (dir -1), right (+1) or down (0) inside the box.
void Arrow(Surface& s, int32_t x, int32_t y, int32_t w, int32_t h, int dir, uint32_t color) {
    if (dir == 0) {
        for (int32_t r = 0; r < h; ++r) {
            // The half-width shrinks from w/2 on the first row to 0 on the last. For example, w =
            // 9 and h = 8 run from a 9-pixel row down to 1 pixel. h must be above 1.
            const int32_t half = (w / 2) * (h - 1 - r) / (h - 1);
            Rect(s, x + w / 2 - half, y + r, 2 * half + 1, 1, color);
        }
        return;
    }
    const int32_t mid = h / 2;
    for (int32_t c = 0; c < w; ++c) {
        // The reach grows toward the flat side. For example, w = 6 and h = 7 give mid 3, so the
        // columns run from 1 to 7 pixels tall. w must be above 1.
        const int32_t reach = dir < 0 ? c * mid / (w - 1) : (w - 1 - c) * mid / (w - 1);
        Rect(s, x + c, y + mid - reach, 1, 2 * reach + 1, color);
    }
}

}  // namespace

// The panel's bitmaps, drawn here at their fixed sizes; blue marks what is transparent.
struct BrushPanel::Art {
    Surface background, tabs[4], save, sizeBar, sizeBar2, sizeFrame, knob, presetOn, presetOff;
    Surface sizeOn, sizeOff, transOn, transOff, edgeOn, edgeOff;

    Art() {
        // A grey texture with a faint diagonal weave.
        background.SetSize(kPanelWidth, kPanelHeight);
        for (int32_t y = 0; y < kPanelHeight; ++y)
            for (int32_t x = 0; x < kPanelWidth; ++x) {
                // The same value goes into all three channels, so the pixel is grey; the two
                // lattices nudge v between 0xBF and 0xCA.
                const uint32_t v =
                    0xC4 + ((x + 2 * y) % 7 == 0 ? 6 : 0) - ((x * 3 + y) % 11 == 0 ? 5 : 0);
                background.SetPixel(x, y, kOpaque | v << 16 | v << 8 | v);
            }
        // Every tab gets the same bevelled face before its own icon is drawn over it.
        for (Surface& t : tabs) {
            FillOpaque(t, 32, 32, 0xE8E4DC);
            Bevel(t, 0, 0, 32, 32, 0xFFFFFF, 0x909090);
        }
        // Pen: a slanted pencil.
        for (int i = 0; i < 3; ++i)
            tabs[0].DrawLine(0xFF303060, true, 8.0f + i, 24.0f, 23.0f + i, 7.0f);
        tabs[0].DrawLine(0xFFD0A040, false, 11.0f, 24.0f, 25.0f, 9.0f);
        tabs[0].DrawDab(0x202020, false, 8.0f, 25.0f, 1.5f, 1.0f);
        // Watercolour: a wet stroke of blue and green.
        tabs[1].DrawDab(0x3070D0, true, 13.0f, 15.0f, 8.0f, 0.8f);
        tabs[1].DrawDab(0x40A060, true, 20.0f, 19.0f, 7.0f, 0.7f);
        // Blur: a soft grey spot.
        tabs[2].DrawDab(0x404040, true, 16.0f, 16.0f, 11.0f, 0.9f);
        // Eraser: a pink block in a blue sleeve with its shadow.
        Rect(tabs[3], 8, 13, 17, 8, 0xF0A0B0);
        Rect(tabs[3], 8, 13, 7, 8, 0x3050A0);
        Bevel(tabs[3], 8, 13, 17, 8, 0xFFFFFF, 0x604050);
        Rect(tabs[3], 10, 22, 16, 1, 0xA0A0A0);
        // Save: a floppy disk.
        FillOpaque(save, kSaveSize, kSaveSize, kPanelKeyColor);
        Rect(save, 1, 1, 16, 16, 0x304070);
        Rect(save, 4, 1, 10, 6, 0xB8C0C8);
        Rect(save, 10, 2, 2, 4, 0x304070);
        Rect(save, 3, 9, 12, 7, 0xF4F4F4);
        Rect(save, 5, 11, 8, 1, 0xA0A0A0);
        Rect(save, 5, 13, 8, 1, 0xA0A0A0);
        // The 10-pixel arrow zones drawn by MakeBar match the arrowWidth of 10 the constructor
        // gives every bar.
        MakeBar(sizeBar, 100);
        MakeBar(sizeBar2, 70);
        // The size frame: a sunken light panel.
        FillOpaque(sizeFrame, 84, 84, 0xF0F0F0);
        Bevel(sizeFrame, 0, 0, 84, 84, 0x808080, 0xFFFFFF);
        Bevel(sizeFrame, 1, 1, 82, 82, 0x404040, 0xD8D8D8);
        // The knob: a small marker pointing down.
        FillOpaque(knob, 9, 8, kPanelKeyColor);
        Arrow(knob, 0, 0, 9, 8, 0, 0x202020);
        Arrow(knob, 2, 0, 5, 5, 0, 0xF0F0F0);
        // Preset marks: grey buttons, the selected one with a red square.
        MakeButton(presetOff, 24, 0xB8B8B8);
        MakeButton(presetOn, 26, 0xD0D0D0);
        Rect(presetOn, 9, 3, 8, 7, 0xD02020);
        MakeToggle(sizeOn, sizeOff, 0);
        MakeToggle(transOn, transOff, 1);
        MakeToggle(edgeOn, edgeOff, 2);
    }

    static void MakeBar(Surface& s, int32_t w) {
        FillOpaque(s, w, 13, 0x989898);
        Bevel(s, 0, 0, w, 13, 0xE0E0E0, 0x505050);
        // The track's window: transparent, so the fill and the knob show through.
        Rect(s, 10, 2, w - 20, 9, kPanelKeyColor);
        Rect(s, 10, 1, w - 20, 1, 0x606060);
        Arrow(s, 2, 3, 6, 7, -1, 0x202020);
        Arrow(s, w - 8, 3, 6, 7, 1, 0x202020);
        Rect(s, 9, 1, 1, 11, 0x606060);
        Rect(s, w - 10, 1, 1, 11, 0x606060);
    }

    static void MakeButton(Surface& s, int32_t w, uint32_t face) {
        // Only the outer columns stay keyed, so the button face starts one pixel in.
        FillOpaque(s, w, 13, kPanelKeyColor);
        Rect(s, 1, 0, w - 2, 13, face);
        Bevel(s, 1, 0, w - 2, 13, 0xF8F8F8, 0x606060);
    }

    // The pressure toggles: a lamp (green on, dark off) and a symbol of what they switch.
    static void MakeToggle(Surface& on, Surface& off, int which) {
        // Draws the same layout twice: state 0 into off and state 1 into on.
        for (int state = 0; state < 2; ++state) {
            Surface& s = state ? on : off;
            FillOpaque(s, 25, 13, state ? 0xD8E8D8 : 0xA8A8A8);
            Bevel(s, 0, 0, 25, 13, 0xF8F8F8, 0x505050);
            Rect(s, 3, 4, 5, 5, state ? 0x20C020 : 0x404040);
            const uint32_t ink = state ? 0x202020 : 0x606060;
            if (which == 0) {  // size: a small and a large dot
                s.DrawDab(ink, false, 12.0f, 7.0f, 1.5f, 1.0f);
                s.DrawDab(ink, false, 18.5f, 6.5f, 3.5f, 1.0f);
            } else if (which == 1) {  // opacity: a checker
                for (int32_t y = 0; y < 3; ++y)
                    for (int32_t x = 0; x < 4; ++x)
                        Rect(s, 11 + 3 * x, 3 + 3 * y, 3, 3, (x + y) % 2 ? ink : 0xF0F0F0);
            } else {  // edge: a soft dot
                s.DrawDab(ink, true, 16.0f, 6.5f, 5.0f, 1.0f);
            }
        }
    }
};

// The size is taken from the on bitmap only; MakeToggle draws both states at 25x13.
PanelToggle::PanelToggle(const Surface* on, const Surface* off, int32_t px, int32_t py)
    : x(px), y(py), width(on->Width()), height(on->Height()), on_(on), off_(off) {}

void PanelToggle::Draw(Surface& dest, bool on) const {
    (on ? on_ : off_)->BlendTo(dest, x, y, 255);
}

void PanelToggle::DrawDisabled(Surface& dest) const {
    // A disabled toggle always shows the off bitmap, faded to opacity 96.
    off_->BlendTo(dest, x, y, 96);
}

bool PanelToggle::Contains(int32_t px, int32_t py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
}

PanelBar::PanelBar(const Surface* bar, const Surface* knob, int32_t px, int32_t py, int32_t arrow,
                   int32_t ky)
    : x(px),
      y(py),
      width(bar->Width()),
      height(bar->Height()),
      arrowWidth(arrow),
      knobY(ky),
      bar_(bar),
      knob_(knob) {}

void PanelBar::Draw(Surface& dest, int32_t p, uint8_t opacity, uint32_t color) const {
    // Fills p pixels after the left arrow, centres the knob on the fill's end, then draws the bar
    // over both. For example, x 34 and p 40 fill 44..83 and put the 9-wide knob at 80.
    dest.FillRectBlend(x + arrowWidth, y, p, height, color, opacity);
    knob_->DrawKeyedTo(dest, x + arrowWidth + p - knob_->Width() / 2, y + knobY, kPanelKeyColor,
                       255);
    bar_->DrawKeyedTo(dest, x, y, kPanelKeyColor, 255);
}

void PanelBar::DrawDisabled(Surface& dest) const {
    bar_->DrawKeyedTo(dest, x, y, kPanelKeyColor, 96);
}

bool PanelBar::Contains(int32_t px, int32_t py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
}

bool PanelBar::TrackPosition(int32_t px, int32_t& p) const {
    // The right end is inclusive: a bar at 34, 100 wide, accepts px 44..124, which gives p 0..80.
    if (px < x + arrowWidth || px > x + width - arrowWidth) return false;
    p = px - x - arrowWidth;
    return true;
}

bool PanelBar::IsOnDecrement(int32_t px, int32_t py) const {
    return x <= px && px < x + arrowWidth && y <= py && py < y + height;
}

bool PanelBar::IsOnIncrement(int32_t px, int32_t py) const {
    return x + width - arrowWidth <= px && px < x + width && y <= py && py < y + height;
}

// Both blur kinds share tab 2; an unknown kind shows as tab 0.
int32_t TabOfKind(int32_t kind) {
    switch (kind) {
        case bkPen:
            return 0;
        case bkWatercolor:
            return 1;
        case bkBlurFormer:
        case bkBlurNew:
            return 2;
        case bkEraser:
            return 3;
        default:
            return 0;
    }
}

// blurFormer picks which blur kind tab 2 stands for; a tab outside 0..3 gives -1.
int32_t KindOfTab(int32_t tab, bool blurFormer) {
    switch (tab) {
        case 0:
            return bkPen;
        case 1:
            return bkWatercolor;
        case 2:
            return blurFormer ? bkBlurFormer : bkBlurNew;
        case 3:
            return bkEraser;
        default:
            return -1;
    }
}

int32_t PresetCellAt(int32_t x, int32_t y) {
    // Five 24-pixel cells on rows 1..13. For example, x = 83 gives (83 - 35) / 24 = 2.
    if (y < 1 || y > 13 || x < kPresetX || x >= kPresetX + 5 * 24) return -1;
    return (x - kPresetX) / 24;
}

bool IsOnSaveButton(int32_t x, int32_t y) {
    return kSaveX <= x && x < kSaveX + kSaveSize && kSaveY <= y && y < kSaveY + kSaveSize;
}

bool IsOnCurveGraph(int32_t x, int32_t y) {
    // The inclusive 45x45 box matches the curve thumbnail's size and place.
    return 137 <= x && x <= 181 && 80 <= y && y <= 124;
}

bool GammaFromCurveX(int32_t x, float& gamma) {
    // Accepts x up to 336, beyond the graph. Below 159 gamma runs linearly from 0 toward 1, and
    // from 159 it rises by 5 per 22 pixels. For example, 148 gives 0.5 and 181 gives 6.
    if (x < 137 || x >= 337) return false;
    if (x < 159)
        gamma = static_cast<float>((x - 137) / 22.0);
    else
        gamma = static_cast<float>((x - 159) / 22.0 * 5.0 + 1.0);
    return true;
}

int32_t BarPositionOf(PanelBarId bar, const Brush& brush) {
    switch (bar) {
        case pbMin:
            // Maps the 0..100 percentage onto the 80-pixel track, so 50 gives 40.
            return TruncToInt(brush.minSize / 100.0 * 80.0);
        case pbWidth:
            return TruncToInt(Brush::SliderFromWidth(brush.width));
        case pbEffect:
            // Halved here and doubled back by BarValueAt, so effect 100 sits at pixel 50.
            return TruncToInt(brush.effect / 2.0);
        case pbEnv:
            return TruncToInt(brush.envMix / 2.0);
        case pbSpeed:
            return TruncToInt(brush.speed / 2.0);
        default:
            return 0;
    }
}

bool BarUsed(PanelBarId bar, const Brush& brush) {
    switch (bar) {
        case pbMin:
            return brush.UsesMinSize();
        case pbWidth:
            return brush.UsesWidth();
        case pbEffect:
            return brush.UsesEffect();
        case pbEnv:
            return brush.UsesEnvMix();
        case pbSpeed:
            return brush.UsesSpeed();
        default:
            return false;
    }
}

// Inverse of BarPositionOf: pixel 40 on the min bar gives 50.
float BarValueAt(PanelBarId bar, int32_t p) {
    switch (bar) {
        case pbMin:
            return static_cast<float>(p / 80.0 * 100.0);
        case pbWidth:
            return Brush::WidthFromSlider(static_cast<float>(p));
        default:
            return static_cast<float>(2 * p);
    }
}

float BarValueOf(PanelBarId bar, const Brush& brush) {
    switch (bar) {
        case pbMin:
            return brush.minSize;
        case pbWidth:
            return brush.width;
        case pbEffect:
            return brush.effect;
        case pbEnv:
            return brush.envMix;
        case pbSpeed:
            return brush.speed;
        default:
            return 0;
    }
}

float BarStep(PanelBarId bar, bool repeat) {
    // A held repeat doubles the step, except on the width bar.
    if (bar == pbMin) return repeat ? 0.2f : 0.1f;
    if (bar == pbWidth) return 0.1f;
    return repeat ? 1.0f : 0.5f;
}

void AddToBar(PanelBarId bar, Brush& brush, float delta) {
    switch (bar) {
        case pbMin:
            brush.AddMinSize(delta);
            break;
        case pbWidth:
            brush.AddWidth(delta);
            break;
        case pbEffect:
            brush.AddEffect(delta);
            break;
        case pbEnv:
            brush.AddEnvMix(delta);
            break;
        case pbSpeed:
            brush.AddSpeed(delta);
            break;
        default:
            break;
    }
}

std::string FormatPanelValue(double v) {
    char text[32];
    // Three significant digits: 12.345 gives "12.3", and 1234.5 gives "1.23e+03".
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

BrushPanel::BrushPanel() : art_(std::make_unique<Art>()) {
    // Leaves out the 32-pixel tab column, which KeepForFade also skips.
    prevPanel_.SetSize(kPanelWidth - 32, kPanelHeight);
    sizePreview_.SetSize(78, 80);
    curveImage_.SetSize(80, 80);
    curveThumb_.SetSize(45, 45);
    sizeToggle_ = PanelToggle(&art_->sizeOn, &art_->sizeOff, 118, 20);
    transparencyToggle_ = PanelToggle(&art_->transOn, &art_->transOff, 145, 20);
    edgeToggle_ = PanelToggle(&art_->edgeOn, &art_->edgeOff, 172, 20);
    // The min and width bars share the 100-wide bitmap; the other three use the 70-wide one, all
    // with the knob 2 pixels below the bar's top.
    bars_[pbMin] = PanelBar(&art_->sizeBar, &art_->knob, 34, 100, 10, 2);
    bars_[pbWidth] = PanelBar(&art_->sizeBar, &art_->knob, 34, 115, 10, 2);
    bars_[pbEffect] = PanelBar(&art_->sizeBar2, &art_->knob, 125, 37, 10, 2);
    bars_[pbEnv] = PanelBar(&art_->sizeBar2, &art_->knob, 125, 50, 10, 2);
    bars_[pbSpeed] = PanelBar(&art_->sizeBar2, &art_->knob, 125, 62, 10, 2);
}

BrushPanel::~BrushPanel() = default;

void BrushPanel::KeepForFade(const Surface& panel) {
    // Saves the panel right of the tab column; Compose blends it back at fadeOpacity.
    panel.CopyRectTo(prevPanel_, 32, 0, kPanelWidth - 32, kPanelHeight, 0, 0);
}

void BrushPanel::BuildCurve(float gamma) {
    curveImage_.Fill(0xFFFFFFFF);
    curveImage_.DrawLine(0xFF6666FF, false, 0, 40, 80, 40);
    curveImage_.DrawLine(0xFF6666FF, false, 40, 0, 40, 80);
    for (int32_t x = 1; x <= 79; ++x) {
        // Axes cross at 40. For gamma 1 and x = 40, 80 * 0.506 truncates to 40, so y = 39. x = 79
        // gives -1, which the next check skips.
        const int32_t y = 79 - TruncToInt(80.0 * std::pow(x / 79.0, static_cast<double>(gamma)));
        if (y >= 0) curveImage_.SetPixel(x, y, kOpaque);
    }
    curveImage_.ResampleTo(curveThumb_);
    // Remembers the gamma so Compose rebuilds only on a change; curveBuilds counts the rebuilds.
    lastGamma_ = gamma;
    ++curveBuilds;
}

void BrushPanel::Compose(Surface& panel, const Brush& brush, const PanelState& state) {
    Art& a = *art_;
    const int32_t tab = TabOfKind(brush.kind);
    panel.SetSize(kPanelWidth, kPanelHeight);
    // Background and tabs; every tab but the brush's darkened.
    a.background.CopyTo(panel, 0, 0);
    for (int32_t i = 0; i < 4; ++i) a.tabs[i].CopyTo(panel, 0, 1 + 32 * i);
    // Forces every pixel's alpha opaque after the copies. Tabs sit at 1 + 32i, but the darkening
    // uses 32i.
    panel.OrPixels(kOpaque);
    for (int32_t i = 0; i < 4; ++i)
        if (i != tab) panel.FillRectBlend(0, 32 * i, 32, 32, 0, 96);
    // The frame of the selected tab opens onto the panel.
    const float t0 = static_cast<float>(32 * tab), t1 = t0 + 31, t2 = t0 + 32;
    panel.DrawLine(0xFF444444, false, 0, t0, 32, t0);
    panel.DrawLine(0xFF444444, false, 0, t1, 32, t1);
    panel.DrawLine(0xFF444444, false, 0, t0, 0, t1);
    if (tab > 0) panel.DrawLine(0xFF444444, false, 32, 0, 32, t0 - 1);
    panel.DrawLine(0xFF444444, false, 32, t2, 32, kPanelHeight);
    if (tab > 0) panel.DrawLine(0xFF333333, false, 31, 0, 32, t0 - 1);
    panel.DrawLine(0xFF333333, false, 31, t2, 32, kPanelHeight);

    a.sizeFrame.CopyTo(panel, kSizeFrameX, kSizeFrameY);
    // Cleared on every call so the last dab does not remain.
    sizePreview_.Fill(0xFFE0E0E0);
    a.save.DrawKeyedTo(panel, kSaveX, kSaveY, kPanelKeyColor, 255);

    int32_t x = kPresetX;
    for (int32_t i = 0; i < 5; ++i) {
        const Surface& mark = i == state.presetIndex ? a.presetOn : a.presetOff;
        mark.DrawKeyedTo(panel, x, kPresetY, kPanelKeyColor, 255);
        x += mark.Width();
    }

    // The size preview: the dab at the view's scale (the surface clips a large one).
    const float z = state.viewScale > 0 ? state.viewScale : 1.0f;
    const bool soft = brush.UsesSoftEdge() && brush.softEdge;
    sizePreview_.DrawDab(0x808080, soft, 40, 40, brush.width * z, 1.0f);
    // The inner black dab shows the minimum size as a share of the width: width 20, minSize 50 and
    // scale 1 give 10.
    if (brush.UsesMinSize())
        sizePreview_.DrawDab(0x000000, false, 40, 40, brush.minSize / 100.0f * brush.width * z,
                             1.0f);
    sizePreview_.CopyTo(panel, kPreviewX, kPreviewY);

    // The curve is rebuilt only when gamma differs from the last one drawn.
    if (brush.gamma != lastGamma_) BuildCurve(brush.gamma);
    curveThumb_.CopyTo(panel, kCurveX, kCurveY);

    // One colour per bar, indexed in PanelBarId order and drawn at opacity 128.
    static constexpr uint32_t kFill[pbCount] = {0x888800, 0x888800, 0x880000, 0x008800, 0x000088};
    for (int b = 0; b < pbCount; ++b) {
        const auto id = static_cast<PanelBarId>(b);
        if (BarUsed(id, brush))
            bars_[b].Draw(panel, BarPositionOf(id, brush), 128, kFill[b]);
        else
            bars_[b].DrawDisabled(panel);
    }
    if (brush.UsesPressureSize())
        sizeToggle_.Draw(panel, brush.pressureSize);
    else
        sizeToggle_.DrawDisabled(panel);
    if (brush.UsesPressureOpacity())
        transparencyToggle_.Draw(panel, brush.pressureOpacity);
    else
        transparencyToggle_.DrawDisabled(panel);
    if (brush.UsesSoftEdge())
        edgeToggle_.Draw(panel, brush.softEdge);
    else
        edgeToggle_.DrawDisabled(panel);

    // While saveFlash is set, the save button is tinted red at half opacity.
    if (state.saveFlash) panel.FillRectBlend(kSaveX, kSaveY, kSaveSize, kSaveSize, 0xFF0000, 128);
    if (state.fadeOpacity > 0)
        prevPanel_.BlendTo(panel, 32, 0, static_cast<uint8_t>(std::min(state.fadeOpacity, 255)));
}

}  // namespace brisolan
