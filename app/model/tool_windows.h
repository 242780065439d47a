// The tool windows of the painting program and its other windows, reached through one
// ToolWindows that the main window keeps and hands to the parts that need it (Parts,
// the drawing windows' host). Each window joins it when its window is made and leaves
// it when the window goes; until then its entries are null and nothing is told. The
// rest of the program reaches them through what it asks of them (the interfaces
// below), so that tests can put stand-ins in their place; the Window menu shows, hides
// and places them by role. The brush and colour windows follow the model's brush by
// themselves (AppModel's notifications).
#pragma once

#include <cstdint>
#include <functional>

namespace brisolan {

class Brush;
class ChatWindow;
class DrawingWindow;
class NetSession;
class NetWindow;
class NewCanvasDialog;
class Paper;
class PreferencesDialog;
class ResizeDialog;
class ResolutionDialog;
class SelectWindow;
class ShortcutHelpWindow;
enum ToolKind : uint8_t;
namespace ui {
class Form;
}

class LayerListView {
public:
    // The document the list showed is gone: show no layers.
    virtual void ClearList() = 0;
    // Draws the whole list again for the paper (the active document's; null: as
    // ClearList), after any change to its layers and when another document is active.
    virtual void UpdateList(const Paper* paper) {}
    // The paper's memory figures in the window's caption and status line (every 500 ms
    // while a document is active).
    virtual void ShowMemory(const Paper& paper) {}

protected:
    ~LayerListView() = default;
};

class PreviewView {
public:
    // The view's rectangle moved (the drawing window scrolled): draw it again.
    virtual void Redraw() = 0;
    // The document the preview showed is gone: show nothing.
    virtual void Clear() = 0;
    // Another document is shown: rebuild the preview image before the next redraw.
    virtual void MarkStale() = 0;
    // One step of a drag over the preview; the update tick runs it on every pass.
    virtual void TrackDrag() {}
    // The left button went down on the preview and is not up yet.
    virtual bool Dragging() const { return false; }
    // Whether the preview shows this window's document; ShowWindow makes it the one
    // shown: marked stale and drawn.
    virtual bool ShowsWindow(const DrawingWindow& window) const { return false; }
    virtual void ShowWindow(DrawingWindow& window) {}
    // The paper just got its size: its preview surfaces take the preview's size (a
    // small one of the paper's shape while the preview has no client area), so that
    // painting and playback refresh a small image, not a few pixels that each average
    // a large part of the paper. Marks the preview stale.
    virtual void SizeFor(const Paper& paper) {}

protected:
    ~PreviewView() = default;
};

class BrushView {
public:
    // Draws the panel for the brush (the current one, or a playback brush) and, with
    // caption, names the brush's kind in the caption. The size preview follows the
    // zoom of the active drawing window.
    virtual void ShowBrush(const Brush& brush, bool withCaption = true) = 0;
    // Tab 0 pen, 1 watercolour, 2 blur (the variant the window has chosen), 3 eraser:
    // sets the current brush's kind and loads the tab's selected preset into it. Does
    // not redraw: callers call ShowBrush.
    virtual void SelectBrushTab(int tab) = 0;
    // The selected preset (0..4) of the current brush's tab; Previous and Next step it
    // with wrap-around and return the new value (they load nothing).
    virtual int GetPresetIndex() = 0;
    virtual int PreviousPreset() = 0;
    virtual int NextPreset() = 0;

protected:
    ~BrushView() = default;
};

class ColorView {
public:
    // Redraws the hue bar, the square, the swatch and the stock colours and returns the
    // colour under the square's marker. With fromPicker the swatch shows that colour,
    // else the one given.
    virtual uint32_t PaintPicker(bool fromPicker, uint32_t color) = 0;
    // Moves the hue and square markers to the closest match of an RGB colour (0x00RRGGBB);
    // does not redraw: callers call PaintPicker.
    virtual void FindColor(uint32_t color) = 0;
    // A colour the keys or a command picked: found among the colours and painted.
    void ShowColor(uint32_t color) {
        FindColor(color & 0x00FFFFFF);
        PaintPicker(false, color & 0x00FFFFFF);
    }

protected:
    ~ColorView() = default;
};

// The tool palette's side of the keys.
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
    virtual bool EndMove(const Paper& paper, int32_t& dx, int32_t& dy) = 0;

protected:
    ~ToolModeKeys() = default;
};

// Keys pressed in a tool window go on to the program's shortcuts through this.
class ShortcutKeys {
public:
    // key: a virtual-key code, set to 0 when it was used; shift: the framework's state.
    virtual void ShortcutKey(uint16_t& key, unsigned shift) = 0;

protected:
    ~ShortcutKeys() = default;
};

// The tool windows by role, in the Window menu's order.
enum class ToolRole : uint8_t { Tools, Color, Brush, Preview, Layer };
inline constexpr int kToolRoleCount = 5;

class ToolWindows {
public:
    // The window in a role; null while there is none.
    ui::Form* Window(ToolRole role) const { return windows_[static_cast<int>(role)]; }
    void Join(ToolRole role, ui::Form* window) { windows_[static_cast<int>(role)] = window; }
    // Leaves the role when the window holds it.
    void Leave(ToolRole role, const ui::Form* window) {
        if (Window(role) == window) windows_[static_cast<int>(role)] = nullptr;
    }

    // What the tool windows do for the rest of the program.
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
    ColorView* color = nullptr;
    ToolModeKeys* tools = nullptr;
    // Where the keys pressed in a tool window go (the program's shortcuts), and the
    // Tab row, which shows or hides the tool windows together; without it Tab does
    // nothing.
    ShortcutKeys* shortcuts = nullptr;
    std::function<void()> tabKey;

    // The program's other windows besides the main window and the drawing windows,
    // each set while its object exists: the dialogs, the chat and network windows, the
    // selection slots and the short-cut help; and the shared canvas's session, which
    // drives the chat and network windows.
    NewCanvasDialog* newCanvas = nullptr;
    ResizeDialog* resize = nullptr;
    ResolutionDialog* resolution = nullptr;
    PreferencesDialog* preferences = nullptr;
    ChatWindow* chat = nullptr;
    NetWindow* network = nullptr;
    SelectWindow* select = nullptr;
    ShortcutHelpWindow* shortcutHelp = nullptr;
    NetSession* session = nullptr;

private:
    ui::Form* windows_[kToolRoleCount] = {};
};

}  // namespace brisolan
