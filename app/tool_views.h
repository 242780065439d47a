// What a drawing window tells the tool windows that show its document: the layer
// list, the preview, the brush window and the colour window. Each tool window implements its interface
// and registers with the main window (MainWindow::toolViews); until one exists its
// pointer is null and nothing is told.
#pragma once

#include <cstdint>

namespace brisolan {

class Brush;
class DrawingWindow;
class Paper;

class LayerListView {
public:
    // The document the list showed is gone: show no layers.
    virtual void ClearList() = 0;
    // Draws the whole list again for the paper (the active document's; null: as
    // ClearList), after any change to its layers and when another document is active.
    virtual void UpdateList(Paper* paper) {}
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
    virtual void SizeFor(Paper& paper) {}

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

protected:
    ~ColorView() = default;
};

// Keys pressed in a tool window go on to the program's shortcuts through this.
class ShortcutKeys {
public:
    // key: a virtual-key code, set to 0 when it was used; shift: the framework's state.
    virtual void ShortcutKey(uint16_t& key, unsigned shift) = 0;

protected:
    ~ShortcutKeys() = default;
};

struct ToolViews {
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
    ColorView* color = nullptr;
    ShortcutKeys* shortcuts = nullptr;
};

}  // namespace brisolan
