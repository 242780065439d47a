// What a drawing window tells the tool windows that show its document: the layer
// list, the preview and the brush window. Each tool window implements its interface
// and registers with the main window (MainWindow::toolViews); until one exists its
// pointer is null and nothing is told.
#pragma once

namespace brisolan {

class Brush;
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

struct ToolViews {
    LayerListView* layers = nullptr;
    PreviewView* preview = nullptr;
    BrushView* brush = nullptr;
};

}  // namespace brisolan
