// A tooltip control for the windows of one form: each registered window shows its
// text while the mouse rests on it (the control watches the window's mouse messages
// itself). The text can change while the mouse is over the window.
#pragma once

#include <windows.h>

#include <string>

namespace brisolan::ui {

class ToolTip {
public:
    ToolTip() = default;
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    // The control, owned by owner (a form); false when it could not be made.
    bool Create(HWND owner);
    // Registers window with its text; an empty text shows no tip.
    void Add(HWND window, const std::wstring& text);
    void SetText(HWND window, const std::wstring& text);
    // The text the control holds for window (empty when none).
    std::wstring Text(HWND window) const;
    HWND Handle() const { return tip_; }

private:
    HWND tip_ = nullptr;
};

}  // namespace brisolan::ui
