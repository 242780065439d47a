// The keys that are not menu shortcuts: tool choice, brush kind and preset, zoom,
// clearing and filling the current layer and the colour under the cursor. The main
// window's ShortcutKey takes them from the drawing windows and from every tool window;
// the drawing window's own key handlers add the Alt tap and the end of a hand drag or
// layer move.
//
// The windows the keys act on are reached through the small interfaces below; until a
// window exists its pointer is null and the keys change the app model alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "app_model.h"

namespace brisolan {

class DrawingWindow;
class MainWindow;
class Paper;

// The tool modes of the tool palette.
class ToolModeKeys {
public:
    // Chooses the tool: empties the vertex list and disarms every temporary mode.
    virtual void SetTool(ToolKind tool) = 0;
    virtual void SetFillMode(bool fill) = 0;
    virtual void PaintPalette() = 0;
    // The key-held temporary tools and the cursor they show, after any key.
    virtual void UpdateKeyModes(DrawingWindow& window) = 0;
    virtual void ApplyCursor(DrawingWindow& window) = 0;
    // A key release ends a running hand drag, and a running layer move: then true with
    // the move's offset.
    virtual void EndScroll() = 0;
    virtual bool EndMove(Paper& paper, int32_t& dx, int32_t& dy) = 0;

protected:
    ~ToolModeKeys() = default;
};

// The brush window's presets and brush tabs.
class BrushPresetKeys {
public:
    // The preset (0..4) of the current brush's kind.
    virtual int32_t PresetIndex() const = 0;
    // One preset back or on, loaded into the current brush and shown with the caption.
    virtual void PreviousPreset() = 0;
    virtual void NextPreset() = 0;
    // Tab 0 pen, 1 watercolor, 2 blur (the window's blur variant), 3 eraser; shown.
    virtual void SelectBrushTab(int32_t tab) = 0;

protected:
    ~BrushPresetKeys() = default;
};

// The colour window's picker.
class ColorPickerKeys {
public:
    // The brush colour changed: find it among the colours and paint the picker.
    virtual void ShowColor(uint32_t color) = 0;

protected:
    ~ColorPickerKeys() = default;
};

struct ShortcutTargets {
    ToolModeKeys* tools = nullptr;
    BrushPresetKeys* brush = nullptr;
    ColorPickerKeys* color = nullptr;
    // The Tab row (the tool windows shown or hidden together); without it Tab does
    // nothing.
    std::function<void()> tabKey;
};

// Virtual keys of the zoom rows.
inline constexpr WORD kKeyPlus = 187;
inline constexpr WORD kKeyMinus = 189;

// Points the keys' targets at the tool windows that exist (the brush and colour views
// of MainWindow::toolViews), and the tool windows' keys at the main window's
// ShortcutKey. Called once every form exists; again after a tool window comes or goes.
void ConnectShortcutTargets(MainWindow& main);

// The drawing window's key handlers: the key goes to ShortcutKey; Alt presses count
// for the Alt tap, whose release within 250 ms (without auto-repeat) ends a view
// rotation; any release ends a hand drag or a layer move (which is recorded).
void DrawingWindowKeyDown(MainWindow& main, DrawingWindow& window, WORD key);
void DrawingWindowKeyUp(MainWindow& main, DrawingWindow& window, WORD key);

}  // namespace brisolan
