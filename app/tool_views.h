// What a drawing window tells the tool windows that show its document: the layer
// list, the preview and the brush window. Each tool window implements its interface
// and registers with the main window (MainWindow::toolViews); until one exists its
// pointer is null and nothing is told.
#pragma once

#include <cstdint>
#include <string>

namespace brisolan {

class Brush;
class DrawingWindow;
class Paper;

class LayerListView {
public:
    // The document the list showed is gone: show no layers.
    virtual void ClearList() = 0;
    // Fills the list again for a paper's layers.
    virtual void UpdateList(Paper& paper) = 0;
    // The memory figures under the list.
    virtual void ShowStatus(const std::wstring& text) = 0;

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
    // One step of a drag in the preview (it scrolls the active drawing window); true
    // while the left button is held there.
    virtual bool TrackDrag() = 0;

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

class ColorView {
public:
    // Moves the picker's markers to a colour (0x00RRGGBB).
    virtual void FindColor(uint32_t color) = 0;
    // Redraws the picker for a colour.
    virtual void PaintPicker(uint32_t color) = 0;

protected:
    ~ColorView() = default;
};

// The live drags of the tool state (hand scroll, view rotation, layer move, brush
// width), stepped by the update tick in the active drawing window.
class LiveDrags {
public:
    // One step of each running drag; shows what changed.
    virtual void TrackDrags(DrawingWindow& window) = 0;
    // A layer is being dragged (the preview and the layer list then wait).
    virtual bool MovingLayer() const = 0;

protected:
    ~LiveDrags() = default;
};

struct ToolViews {
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
    ColorView* color = nullptr;
    LiveDrags* drags = nullptr;
};

}  // namespace brisolan
