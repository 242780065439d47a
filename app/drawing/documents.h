// Documents: the painting program's drawing windows and the canvases they own, and the
// one place that says which of them the commands act on. A window joins the list when
// it is created and leaves it when it is destroyed; Open is the only way a document
// window is made.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

namespace brisolan {

class Canvas;
class DrawingWindow;
class DrawingWindowHost;
namespace ui {
class Form;
}

class Documents {
public:
    // frame: the MDI frame the windows live in; host: what they ask of the program.
    Documents(ui::Form& frame, DrawingWindowHost& host) : frame_(frame), host_(host) {}
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    // The active drawing window: null when none is active, and never one that is being
    // destroyed or has no document left.
    DrawingWindow* Active() const;
    int Count() const { return static_cast<int>(windows_.size()); }
    // Every drawing window in the order they were created, those being destroyed too.
    const std::vector<DrawingWindow*>& All() const { return windows_; }

    // A new drawing window on the canvas, active afterwards. canvas: a document already
    // read and sized, or null for an empty one that the caller sizes (then PaperSized).
    // A maximised active window is restored first, so that the new one does not open
    // maximised in its place; the new one goes (n - 1) x 16 pixels from the frame's
    // client corner (n counting it) and, when its paper has a size, is fitted to the
    // paper inside the frame's client area with the paper centred, composed and shown,
    // caption, layer list and preview following. Null when it could not be made.
    DrawingWindow* Open(std::unique_ptr<Canvas> canvas = nullptr);
    // Where the next drawing window goes in the frame's client area.
    POINT NextPlace() const;

    // The window's own creation and destruction keep the list.
    void Add(HWND hwnd, DrawingWindow* window);
    void Remove(HWND hwnd);
    // After a window joined or left.
    std::function<void()> onChange;
    // Before a window leaves: whoever remembers it forgets it.
    std::function<void(DrawingWindow* window)> onRemove;

private:
    ui::Form& frame_;
    DrawingWindowHost& host_;
    std::vector<HWND> handles_;
    std::vector<DrawingWindow*> windows_;
};

}  // namespace brisolan
