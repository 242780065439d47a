#include "drawing/documents.h"

#include <algorithm>

#include "base/numeric.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "ui/form.h"
#include "view/view_layout.h"

namespace brisolan {

DrawingWindow* Documents::Active() const {
    const ui::Form* active = frame_.ActiveMdiChild();
    if (!active) return nullptr;
    for (size_t i = 0; i < handles_.size(); ++i)
        if (handles_[i] == active->Handle()) {
            // While a window goes, the MDI client may still name it active, and a
            // window without its document has nothing for the commands to act on.
            DrawingWindow* window = windows_[i];
            if (window->BeingDestroyed() || !window->GetPaper()) return nullptr;
            return window;
        }
    return nullptr;
}

POINT Documents::NextPlace() const {
    const int n = Count() + 1;
    return POINT{(n - 1) * 16, (n - 1) * 16};
}

DrawingWindow* Documents::Open(std::unique_ptr<Canvas> canvas) {
    if (DrawingWindow* active = Active(); active && active->State() == ui::WindowState::Maximized)
        active->SetWindowState(ui::WindowState::Normal);
    // Placed before it is fitted: the fitted size keeps the window inside the frame
    // from there.
    const POINT place = NextPlace();
    auto* window = new DrawingWindow(host_, std::move(canvas));
    if (!window->Create()) {
        // A window that was never made has no handle to free the object with.
        if (!window->Handle()) delete window;
        return nullptr;
    }
    window->Show();
    window->BringToFront();
    SetWindowPos(window->Handle(), nullptr, place.x, place.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!window->PaperReady()) return window;
    window->FitAndCenter();
    window->UpdateCaption();
    window->RecomposeAndRefresh();  // composed and painted once
    window->TellLayersChanged();
    return window;
}

void Documents::Add(HWND hwnd, DrawingWindow* window) {
    handles_.push_back(hwnd);
    windows_.push_back(window);
    if (onChange) onChange();
}

void Documents::Remove(HWND hwnd) {
    for (size_t i = 0; i < handles_.size();) {
        if (handles_[i] != hwnd) {
            ++i;
            continue;
        }
        if (onRemove) onRemove(windows_[i]);
        handles_.erase(handles_.begin() + static_cast<std::ptrdiff_t>(i));
        windows_.erase(windows_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (onChange) onChange();
}

}  // namespace brisolan
