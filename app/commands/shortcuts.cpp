// The shortcut keys, checked in a fixed order; the stops between the rows end the
// handler for every key below them:
//   Tab                              the tool windows shown or hidden (a hook)
//   -- stop while the active window's own stroke is open
//   B N I V H X                      tools (X: the rectangle that erases)
//   E R                              previous / next brush preset, without wrapping
//   F D S A                          eraser, blur, watercolor, pen
//   -- stop without an active drawing window
//   Ctrl+pad plus, Ctrl+plus, F5     zoom in (with Alt the window is refitted)
//   Ctrl+pad minus, Ctrl+minus, F6   zoom out
//   -- stop during playback or while the own stroke is open
//   Delete, Insert                   clear / fill the current layer (recorded)
//   Shift                            the colour under the cursor (Ctrl: of the layer)
#include "commands/shortcuts.h"

#include <algorithm>
#include <memory>

#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/tool_mode.h"
#include "model/app_model.h"
#include "model/tool_windows.h"
#include "panels/brush_panel.h"
#include "tiles/tiled_image.h"
#include "ui/keys.h"
#include "ui/paper_view.h"
#include "ui/registry.h"
#include "ui/system_services.h"

namespace brisolan {
namespace {

// An Alt press and release closer than this is a tap.
constexpr uint32_t kAltTapMs = 250;

bool Zoom(DrawingWindow& window, WORD key) {
    const bool ctrl = IsKeyDown(VK_CONTROL);
    const bool zoomIn = key == VK_F5 || (ctrl && (key == ui::kKeyPadPlus || key == kKeyPlus));
    const bool zoomOut = key == VK_F6 || (ctrl && (key == ui::kKeyPadMinus || key == kKeyMinus));
    if (!zoomIn && !zoomOut) return false;
    const POINT c = ViewCenter(window);
    const bool fit = IsKeyDown(VK_MENU);
    if (zoomIn)
        window.ZoomInAt(fit, c.x, c.y);
    else
        window.ZoomOutAt(fit, c.x, c.y);
    return true;
}

void PickColor(AppModel& model, DrawingWindow& window) {
    const Paper& paper = *window.GetPaper();
    POINT screen = ui::CursorPos();
    ScreenToClient(window.Handle(), &screen);
    const IntPoint p = window.PaperPoint(screen.x, screen.y);
    // Both reads stay on the paper, however far off it the cursor is.
    const int32_t x = std::clamp(p.x, 0, paper.Width() - 1);
    const int32_t y = std::clamp(p.y, 0, paper.Height() - 1);
    uint32_t color = 0;
    if (IsKeyDown(VK_CONTROL)) {
        const LayerFacts layers = paper.ReadLayers();
        if (!layers.Pixel(layers.CurrentIndex(), x, y, color)) return;
    } else {
        color = paper.Composite().GetPixel(x, y);
    }
    color &= 0x00FFFFFFu;
    Brush& brush = model.CurrentBrush();
    if (color == brush.color) return;
    brush.SetColor(color);
    model.BrushColorChanged();  // the colour window follows
}

}  // namespace

bool Shortcuts::ChooseTool(WORD key) {
    ToolKind tool;
    switch (key) {
        case 'B':
            tool = tkPen;
            break;
        case 'N':
            tool = tkLine;
            break;
        case 'I':
            tool = tkEyedropper;
            break;
        case 'V':
            tool = tkMove;
            break;
        case 'H':
            tool = tkHand;
            break;
        case 'X':
            tool = tkRectangle;
            break;
        default:
            return false;
    }
    if (ToolModeKeys* palette = windows_.tools) {
        palette->SetTool(tool);
        if (key == 'X') palette->SetFillMode(false);
        palette->PaintPalette();
    } else {
        tools_.SetTool(tool);
        if (key == 'X') tools_.SetFillMode(false);
    }
    if (DrawingWindow* window = documents_.Active()) window->RefreshView();
    return true;
}

namespace {

// The brush's preset of the given index loaded and told (the brush window shows it
// with its caption).
void LoadPreset(AppModel& model, int index) {
    Brush& brush = model.CurrentBrush();
    if (auto store = ui::CreateRegistryPresetStore())
        brush.LoadPreset(*store, brush.kind, index + 1);
    model.BrushChanged();
}

}  // namespace

// E and R step the brush window's preset without wrapping and load it; A, S, D and F
// choose a tab; each shows the brush with its caption. Without the brush window the
// tab keys set the brush's kind alone.
bool Shortcuts::ChooseBrush(WORD key) {
    AppModel& model = model_;
    int32_t tab = -1;
    switch (key) {
        case 'E':
        case 'R': {
            BrushView* brush = windows_.brush;
            if (!brush) return true;
            const int32_t preset = brush->GetPresetIndex();
            if (key == 'E' && preset != 0) LoadPreset(model, brush->PreviousPreset());
            if (key == 'R' && preset != 4) LoadPreset(model, brush->NextPreset());
            return true;
        }
        case 'F':
            tab = 3;
            break;
        case 'D':
            tab = 2;
            break;
        case 'S':
            tab = 1;
            break;
        case 'A':
            tab = 0;
            break;
        default:
            return false;
    }
    if (BrushView* brush = windows_.brush) {
        brush->SelectBrushTab(tab);
        brush->ShowBrush(model.CurrentBrush(), true);
    } else {
        model.CurrentBrush().SetKind(static_cast<BrushKind>(KindOfTab(tab, false)));
        model.BrushChanged();
    }
    return true;
}

Shortcuts::Shortcuts(Documents& documents, AppModel& model, ToolWindows& windows, ToolMode& tools)
    : documents_(documents), model_(model), windows_(windows), tools_(tools) {}

void Shortcuts::Key(WORD key) {
    if (key == VK_TAB) {
        if (windows_.tabKey) windows_.tabKey();
        return;
    }
    DrawingWindow* window = documents_.Active();
    if (window && !window->PaperReady()) window = nullptr;
    if (window && window->GetCanvas()->InStroke()) return;
    if (ChooseTool(key) || ChooseBrush(key)) return;
    if (!window) return;
    if (Zoom(*window, key)) return;
    if (window->playing || window->GetCanvas()->InStroke()) return;
    Canvas& canvas = *window->GetCanvas();
    const int32_t layer = canvas.GetPaper().ReadLayers().CurrentIndex();
    switch (key) {
        case VK_DELETE:
            if (canvas.ClearLayer(layer).applied) window->RecomposeAndRefresh();
            break;
        case VK_INSERT:
            if (canvas.FillLayer(layer, model_.CurrentBrush().color).applied)
                window->RecomposeAndRefresh();
            break;
        case VK_SHIFT:
            PickColor(model_, *window);
            break;
    }
}

void Shortcuts::DrawingWindowKeyDown(DrawingWindow& window, WORD key) {
    if (key == VK_MENU) {
        window.altDownTime = ui::Now();
        ++window.altPressCount;  // auto-repeat counts too
    }
    Key(key);
    if (ToolModeKeys* tools = windows_.tools) {
        tools->UpdateKeyModes(window);
        tools->ApplyCursor(window);
    }
}

void Shortcuts::DrawingWindowKeyUp(DrawingWindow& window, WORD key) {
    ToolModeKeys* tools = windows_.tools;
    if (tools) tools->EndScroll();
    if (key == VK_MENU) {
        if (ui::Now() - window.altDownTime < kAltTapMs && window.altPressCount == 1 &&
            window.PaperReady()) {
            window.ResetRotation();
            window.RefreshView();
            if (windows_.preview) windows_.preview->Redraw();
        }
        window.altPressCount = 0;
    }
    int32_t dx = 0, dy = 0;
    if (tools && window.PaperReady() && tools->EndMove(*window.GetPaper(), dx, dy)) {
        Canvas& canvas = *window.GetCanvas();
        const int32_t layer = canvas.GetPaper().ReadLayers().CurrentIndex();
        canvas.OffsetLayer(layer, dx, dy);
        window.RecomposeAndRefresh();
    }
    if (tools) {
        tools->UpdateKeyModes(window);
        tools->ApplyCursor(window);
    }
}

void Shortcuts::ShortcutKey(uint16_t& key, unsigned) {
    if (key != 0) Key(key);
}

}  // namespace brisolan
