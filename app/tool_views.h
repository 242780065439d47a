// What a drawing window tells the tool windows that show its document: the layer
// list, the preview and the brush window. Each tool window implements its interface
// and registers with the main window (MainWindow::toolViews); until one exists its
// pointer is null and nothing is told.
#pragma once

#include <cstdint>

namespace brisolan {

class Brush;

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

protected:
    ~PreviewView() = default;
};

class BrushView {
public:
    // Shows the brush and its caption (the zoom of the active drawing window changed).
    virtual void ShowBrush(const Brush& brush) = 0;
    // Chooses the brush tab (0 pen, 1 watercolor, 2 blur, 3 eraser), which makes its
    // kind the current brush's.
    virtual void SelectBrushTab(int tab) = 0;

protected:
    ~BrushView() = default;
};

class ColorView {
public:
    // The brush colour changed elsewhere (the eyedropper): move the markers to it, then
    // redraw the picker.
    virtual void FindColor(uint32_t color) = 0;
    virtual void PaintPicker() = 0;

protected:
    ~ColorView() = default;
};

struct ToolViews {
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
    ColorView* color = nullptr;
};

}  // namespace brisolan
