/*
 * Runs the colour tool window: sixteen stock colours kept in the settings key, a hue strip and a
 * colour square with markers, and a swatch of the brush colour on the active paper's colour. Mouse
 * presses on the square or strip move a marker, PaintPicker redraws all four pictures and returns
 * the colour under the square's marker, and that colour goes to the current brush before the model
 * is told. Colour changes reported by the model move the markers with FindColor and repaint;
 * followedColor_ holds the last colour seen so the window's own change is not followed again. The
 * stock colours are read in FormCreate and written back in FormDestroy.
 */
#include "windows/color_window.h"

#include <algorithm>
#include <string>

#include "document/layer_facts.h"
#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "panels/color_square.h"
#include "ui/app.h"
#include "ui/registry.h"

namespace brisolan {

namespace {

constexpr int kClientWidth = 202;
constexpr int kClientHeight = 129;
// Every pixel written carries this alpha byte; kKey marks the pixels the marker drawing leaves
// out.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kKey = 0x0000FF;  // transparent in the marker pictures

const wchar_t kSwatchHint[] = L"現在選択されている色です。";

// The hue marker: a white arrow pointing left with a black outline.
void MakeHueMarker(Surface& s) {
    s.SetSize(6, 11);
    s.Fill(kOpaque | kKey);
    for (int x = 0; x < 6; ++x) {
        // Column x covers rows 5 - x to 5 + x, so the shape widens to the right from a tip at (0,
        // 5); x = 3 covers rows 2 to 8, with rows 2 and 8 black.
        const int reach = x;  // rows 5 - reach .. 5 + reach
        for (int y = 5 - reach; y <= 5 + reach; ++y) {
            // The top and bottom pixels of each column and the whole last column form the black
            // outline; the rest are white.
            const bool edge = y == 5 - reach || y == 5 + reach || x == 5;
            s.SetPixel(x, y, kOpaque | (edge ? 0x000000 : 0xFFFFFF));
        }
    }
}

// The square marker: a white ring with a black outline.
void MakeSquareMarker(Surface& s) {
    s.SetSize(11, 11);
    s.Fill(kOpaque | kKey);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            // Rings by squared distance from the centre (5, 5): 17 to 25 black, 7 to 16 white, 3
            // to 6 black, and 0 to 2 left keyed as the hole. (5, 0) gives 25 and is black; (5, 3)
            // gives 4 and is black.
            const int d2 = (x - 5) * (x - 5) + (y - 5) * (y - 5);
            if (d2 <= 25 && d2 >= 17) s.SetPixel(x, y, kOpaque | 0x000000);
            if (d2 <= 16 && d2 >= 7) s.SetPixel(x, y, kOpaque | 0xFFFFFF);
            if (d2 >= 3 && d2 <= 6) s.SetPixel(x, y, kOpaque | 0x000000);
        }
}

std::wstring SlotName(int slot) {
    // Slot 1 gives "PaletteRGB1"; slots run from 1 to 16.
    return L"PaletteRGB" + std::to_wstring(slot);
}

}  // namespace

ColorWindow::ColorWindow(AppModel& model, Documents& documents, ToolWindows& windows)
    : model_(model), documents_(documents), windows_(windows) {}

ColorWindow::~ColorWindow() {
    model_.RemoveObserver(this);
    if (windows_.color == this) windows_.color = nullptr;
    windows_.Leave(ToolRole::Color, this);
}

bool ColorWindow::Create() {
    ui::FormOptions o;
    o.className = L"TColorWindow";
    o.caption = CaptionText(capColorWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::ToolWindow;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    o.sizeable = false;
    o.imeOff = true;
    o.placeX = L"ColorX";
    o.placeY = L"ColorY";
    return ui::Form::Create(o);
}

void ColorWindow::FormCreate() {
    ui::RegKey key;
    const bool open = key.Open(ui::Application::Get().settingsPath, true);
    for (int slot = 1; slot <= 16; ++slot) {
        int32_t value = 0;
        // A stored value may carry a high byte: the brush colour is 24 bits.
        stockColors[slot - 1] = open && key.ReadInt(SlotName(slot).c_str(), value)
                                    ? static_cast<uint32_t>(value) & 0xFFFFFF
                                    : DefaultStockColor(slot);
    }
    BuildHuePicture(huePicture_);
    MakeHueMarker(hueMarker_);
    MakeSquareMarker(squareMarker_);
    stockSurface.SetSize(40, 96);
    swatchSurface.SetSize(40, 25);
    squareSurface.SetSize(kSquareSide, kSquareSide);
    hueSurface.SetSize(20, kHueRows);

    stockBox.Create(Handle(), 4, 2, 40, 96);
    swatchBox.Create(Handle(), 4, 100, 40, 25);
    squareBox.Create(Handle(), 49, 0, 128, 128);
    hueBox.Create(Handle(), 181, 0, 20, 128);
    stockBox.onPaint = [this](HDC dc) { stockSurface.DrawToPaintBox(dc, 40, 96, 0, 0, false); };
    swatchBox.onPaint = [this](HDC dc) { swatchSurface.DrawToPaintBox(dc, 40, 25, 0, 0, false); };
    squareBox.onPaint = [this](HDC dc) { squareSurface.DrawToPaintBox(dc, 128, 128, 0, 0, false); };
    hueBox.onPaint = [this](HDC dc) { hueSurface.DrawToPaintBox(dc, 20, 128, 0, 0, false); };
    // Only the square and the strip drag; a release over either box ends both drags.
    squareBox.onMouseDown = [this](ui::MouseButton, unsigned, int x, int y) {
        SquareMouseDown(x, y);
    };
    squareBox.onMouseMove = [this](unsigned, int x, int y) { SquareMouseMove(x, y); };
    squareBox.onMouseUp = [this](ui::MouseButton, unsigned, int, int) { EndDrags(); };
    hueBox.onMouseDown = [this](ui::MouseButton, unsigned, int, int y) { HueMouseDown(y); };
    hueBox.onMouseMove = [this](unsigned, int, int y) { HueMouseMove(y); };
    hueBox.onMouseUp = [this](ui::MouseButton, unsigned, int, int) { EndDrags(); };
    stockBox.onMouseDown = [this](ui::MouseButton b, unsigned, int x, int y) {
        StockMouseDown(b, x, y);
    };
    swatchBox.hint = kSwatchHint;
    toolTip.Create(Handle());
    // The stock box's tip starts empty and gets its language's hint in SetTexts.
    toolTip.Add(stockBox.Handle(), L"");
    toolTip.Add(swatchBox.Handle(), kSwatchHint);

    model_.AddObserver(this);
    // The brush's current colour counts as already followed, so a later report of the same colour
    // does not move the markers.
    FollowColor(model_.CurrentBrush().color);
    windows_.Join(ToolRole::Color, this);
    windows_.color = this;
    SetTexts();
    // The first drawing takes its swatch colour from the square under the markers, not from the
    // brush.
    PaintPicker(true, 0);
}

void ColorWindow::FormDestroy() {
    model_.RemoveObserver(this);
    if (windows_.color == this) windows_.color = nullptr;
    windows_.Leave(ToolRole::Color, this);
    ui::RegKey key;
    // The stock colours are saved only if the key opens, masked to 24 bits.
    if (key.Open(ui::Application::Get().settingsPath, true))
        for (int slot = 1; slot <= 16; ++slot)
            key.WriteInt(SlotName(slot).c_str(),
                         static_cast<int32_t>(stockColors[slot - 1] & 0xFFFFFF));
}

void ColorWindow::FormPaint(HDC) {
    // The DC is not used: PaintPicker draws each box through its own DC.
    PaintPicker(false, model_.CurrentBrush().color);
}

void ColorWindow::FormKeyDown(WORD& key, unsigned shift) {
    if (windows_.shortcuts) windows_.shortcuts->ShortcutKey(key, shift);
}

void ColorWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts();
    // The swatch stands on the paper colour of the active document.
    if (change == ModelChange::ActiveDocument && Handle())
        PaintPicker(false, model_.CurrentBrush().color);
    // A colour chosen elsewhere: the markers go to its closest match.
    if ((change == ModelChange::Brush || change == ModelChange::BrushColor) && Handle()) {
        const uint32_t color = model_.CurrentBrush().color & 0xFFFFFF;
        // The window's own picks call FollowColor before telling the model, so they stop here and
        // the markers stay where the user put them instead of jumping to a closest match.
        if (color == followedColor_) return;
        followedColor_ = color;
        FindColor(color);
        PaintPicker(false, color);
    }
    if (change == ModelChange::PlaybackBrush && Handle()) {
        const AppModel::PlaybackBrushView& playing = model_.PlaybackBrush();
        // Both the played brush and its colour must be present; followedColor_ is left alone, so
        // the brush's colour is followed again after playback.
        if (!playing.brush || !playing.color) return;
        FindColor(playing.brush->color);
        PaintPicker(false, playing.brush->color);
    }
}

void ColorWindow::FollowColor(uint32_t color) {
    followedColor_ = color & 0xFFFFFF;
}

void ColorWindow::SetTexts() {
    const Language language = model_.CurrentLanguage();
    SetCaption(CaptionText(capColorWindow, language));
    stockBox.hint = CaptionText(capColorStockHint, language);
    toolTip.SetText(stockBox.Handle(), stockBox.hint);
}

void ColorWindow::SetDefaultPosition() {
    RECT r = Bounds();
    const int w = r.right - r.left, h = r.bottom - r.top;
    int brushHeight = 0;
    if (ui::Form* brush = windows_.Window(ToolRole::Brush)) {
        RECT b = brush->Bounds();
        brushHeight = b.bottom - b.top;
    }
    // Right-aligned at the full-screen width and stacked above the brush window: a full-screen
    // height of 1040, a brush window 300 high and this one 160 high give y = 580; with no brush
    // window it sits at the bottom.
    SetBounds(GetSystemMetrics(SM_CXFULLSCREEN) - w,
              GetSystemMetrics(SM_CYFULLSCREEN) - brushHeight - h, w, h);
}

void ColorWindow::CopyToBox(ui::DisplaySurface& surface, ui::PaintBox& box) {
    // Drawn at once through a fresh DC rather than waiting for a paint message; a box without a
    // handle is skipped.
    if (!box.Handle()) return;
    HDC dc = GetDC(box.Handle());
    surface.DrawToPaintBox(dc, surface.Width(), surface.Height(), 0, 0, false);
    ReleaseDC(box.Handle(), dc);
}

uint32_t ColorWindow::PaintPicker(bool fromPicker, uint32_t color) {
    const uint32_t hue = HueAt(hueRow);
    huePicture_.CopyTo(hueSurface, 0, 0);
    // The marker is drawn 5 rows above hueRow, so its tip row lines up with the chosen row.
    hueMarker_.DrawKeyedTo(hueSurface, 0, hueRow - 5, kKey, 180);
    CopyToBox(hueSurface, hueBox);

    BuildColorSquare(squareSurface, hue);
    // The colour is read before the marker is drawn, so the marker's pixels never become the pick.
    const uint32_t picked = PickedColor(squareSurface, squareX, squareY);
    squareMarker_.DrawKeyedTo(squareSurface, squareX - 5, squareY - 5, kKey, 180);
    CopyToBox(squareSurface, squareBox);

    // White stands in when there is no active paper with layers.
    uint32_t paper = 0xFFFFFF;
    if (DrawingWindow* active = documents_.Active();
        active && active->GetPaper() && active->GetPaper()->HasLayers())
        paper = active->GetPaper()->ReadLayers().PaperColor() & 0xFFFFFF;
    swatchSurface.Fill(kOpaque | paper);
    swatchSurface.DrawDab(fromPicker ? picked : color & 0xFFFFFF, false, 20, 12, 10, 1.0f);
    swatchSurface.DrawRect(0, 0, 40, 25, kOpaque | 0x606060);
    CopyToBox(swatchSurface, swatchBox);

    for (int i = 0; i < 16; ++i) {
        // Slots 0 to 7 fill the left column and 8 to 15 the right, 12 rows each: slot index 10 is
        // drawn at (20, 24).
        const int x = i < 8 ? 0 : 20, y = 12 * (i % 8);
        stockSurface.FillRect(x, y, 20, 12, kOpaque | stockColors[i]);
        stockSurface.FillRect(x, y, 20, 1, kOpaque | 0x202020);
    }
    for (int x : {0, 19, 39}) stockSurface.FillRect(x, 0, 1, 96, kOpaque | 0x202020);
    stockSurface.FillRect(0, 95, 40, 1, kOpaque | 0x202020);
    CopyToBox(stockSurface, stockBox);
    return picked;
}

void ColorWindow::FindColor(uint32_t color) {
    // Only the three marker positions change; the caller repaints.
    const ColorMatch m = MatchColor(color & 0xFFFFFF);
    hueRow = m.hueRow;
    squareX = m.x;
    squareY = m.y;
}

void ColorWindow::PickFromSquare() {
    Brush& brush = model_.CurrentBrush();
    // PaintPicker redraws for the new marker positions and returns the colour under the square's
    // marker.
    brush.SetColor(PaintPicker(true, brush.color));
    // Set before the model is told, so the notification coming back to this window is ignored.
    FollowColor(brush.color);
    model_.BrushColorChanged();
}

void ColorWindow::SquareMouseDown(int x, int y) {
    // Positions are clamped, so dragging outside the box picks from the nearest edge.
    squareX = std::clamp(x, 0, kSquareSide - 1);
    squareY = std::clamp(y, 0, kSquareSide - 1);
    squareDrag = true;
    PickFromSquare();
}

void ColorWindow::SquareMouseMove(int x, int y) {
    if (!squareDrag) return;
    // A move repeats the press, picking and telling the model at each step.
    SquareMouseDown(x, y);
}

void ColorWindow::HueMouseDown(int y) {
    // Clamped to the strip's rows, so dragging above or below it keeps the first or last hue.
    hueRow = std::clamp(y, 0, kHueRows - 1);
    hueDrag = true;
    PickFromSquare();
}

void ColorWindow::HueMouseMove(int y) {
    if (!hueDrag) return;
    HueMouseDown(y);
}

// Also the end of a drag whose capture was taken away.
void ColorWindow::EndDrags() {
    squareDrag = false;
    hueDrag = false;
}

void ColorWindow::StockMouseDown(ui::MouseButton button, int x, int y) {
    // Rows are 12 pixels high: y 40 gives row 3, and x 25 then gives slot 12, the cell drawn at
    // (20, 36).
    const int row = std::clamp(y, 0, 95) / 12;
    const int slot = x < 20 ? row + 1 : row + 9;
    Brush& brush = model_.CurrentBrush();
    if (button == ui::MouseButton::Left) {
        // A left click sets the brush, moves the markers to the slot's colour and repaints.
        const uint32_t color = stockColors[slot - 1];
        brush.SetColor(color);
        FollowColor(brush.color);
        model_.BrushColorChanged();
        FindColor(color);
        PaintPicker(false, color);
    } else if (button == ui::MouseButton::Right) {
        // A right click stores the brush's colour in the slot; the brush and markers stay
        // unchanged, and other buttons do nothing.
        stockColors[slot - 1] = brush.color & 0xFFFFFF;
        PaintPicker(false, brush.color);
    }
}

}  // namespace brisolan
