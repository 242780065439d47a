/*
 * Wraps a Win32 tooltip control whose tools are keyed by window handle. ToolInfo builds the one
 * TTTOOLINFOW that the add, update and query messages share, so each message finds the same tool
 * through its parent and handle.
 */
#include "ui/tool_tip.h"

#include <commctrl.h>

#include <iterator>

#include "ui/app.h"

namespace brisolan::ui {

namespace {

TTTOOLINFOW ToolInfo(HWND window, const std::wstring* text) {
    TTTOOLINFOW ti = {};
    ti.cbSize = sizeof(ti);
    // TTF_IDISHWND makes uId the window itself, and TTF_SUBCLASS lets the control watch that
    // window's mouse messages without the form relaying them.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = GetParent(window) ? GetParent(window) : window;
    ti.uId = reinterpret_cast<UINT_PTR>(window);
    ti.hinst = Application::Get().Instance();
    ti.lpszText = text ? const_cast<wchar_t*>(text->c_str()) : nullptr;
    return ti;
}

}  // namespace

ToolTip::~ToolTip() {
    if (tip_ && IsWindow(tip_)) DestroyWindow(tip_);
}

bool ToolTip::Create(HWND owner) {
    tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                           WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           Application::Get().Instance(), nullptr);
    // A maximum width of 400 pixels makes long texts wrap onto several lines.
    if (tip_) SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, 400);
    return tip_ != nullptr;
}

void ToolTip::Add(HWND window, const std::wstring& text) {
    if (!tip_ || !window) return;
    TTTOOLINFOW ti = ToolInfo(window, &text);
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void ToolTip::SetText(HWND window, const std::wstring& text) {
    if (!tip_ || !window) return;
    // An unchanged text sends no update.
    if (Text(window) == text) return;
    TTTOOLINFOW ti = ToolInfo(window, &text);
    SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

std::wstring ToolTip::Text(HWND window) const {
    if (!tip_ || !window) return {};
    // A text longer than 511 characters comes back cut to this buffer.
    wchar_t buffer[512] = {};
    TTTOOLINFOW ti = ToolInfo(window, nullptr);
    ti.lpszText = buffer;
    SendMessageW(tip_, TTM_GETTEXTW, std::size(buffer), reinterpret_cast<LPARAM>(&ti));
    return buffer;
}

}  // namespace brisolan::ui
