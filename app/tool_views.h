// What a drawing window tells the tool windows that show its document: the layer
// list, the preview and the brush window. Each tool window implements its interface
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
    // Shows the brush and its caption (the zoom of the active drawing window changed).
    virtual void ShowBrush(const Brush& brush) = 0;

protected:
    ~BrushView() = default;
};

// The main window's keyboard shortcuts, to which the tool windows pass their keys.
class ShortcutKeyHandler {
public:
    virtual void ShortcutKey(uint16_t& key, unsigned shift) = 0;

protected:
    ~ShortcutKeyHandler() = default;
};

struct ToolViews {
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
    ShortcutKeyHandler* shortcuts = nullptr;
};

}  // namespace brisolan
