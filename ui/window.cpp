/*
 * Binds native windows to Window objects and turns their messages into virtual events.
 * CreateHandle passes the object as creation data, and Proc stores it in GWLP_USERDATA at
 * WM_NCCREATE. Proc then hands every later message to HandleMessage and clears the binding at
 * WM_NCDESTROY. HandleMessage first offers WM_COMMAND, WM_NOTIFY and scroll messages to
 * ChildControl objects found through a window property. It then maps mouse, key, cursor and paint
 * messages to the overridable handlers. Press and Release keep a mask of the buttons that are down
 * and hold the capture while any is down.
 */
#include "ui/window.h"

#include <windowsx.h>

#include <set>

namespace brisolan::ui {
namespace {

// A value outside the enumeration gives 0, which leaves the button mask unchanged in both Press
// and Release.
unsigned ButtonBit(MouseButton b) {
    switch (b) {
        case MouseButton::Left:
            return ssLeft;
        case MouseButton::Right:
            return ssRight;
        case MouseButton::Middle:
            return ssMiddle;
    }
    return 0;
}

// The window property that binds a child control's window to its object.
const wchar_t kControlProp[] = L"BrisolanControl";

}  // namespace

ChildControl* ChildControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<ChildControl*>(GetPropW(hwnd, kControlProp)) : nullptr;
}

void ChildControl::Bind(HWND hwnd, ChildControl* control) {
    if (control)
        SetPropW(hwnd, kControlProp, control);
    else
        RemovePropW(hwnd, kControlProp);
}

// Buttons, Shift and Ctrl come from the message's wParam. Alt is not in wParam, so it is read from
// the keyboard state.
unsigned MouseShiftState(WPARAM wp) {
    unsigned s = 0;
    if (wp & MK_SHIFT) s |= ssShift;
    if (wp & MK_CONTROL) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    if (wp & MK_LBUTTON) s |= ssLeft;
    if (wp & MK_RBUTTON) s |= ssRight;
    if (wp & MK_MBUTTON) s |= ssMiddle;
    return s;
}

Window::~Window() {
    // Handlers of derived classes are gone by now: unbind before destroying, so the
    // destroy messages reach the default procedure only. Owners call Destroy first
    // when they want their handlers to run.
    if (hwnd_) {
        HWND h = hwnd_;
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        DestroyWindow(h);
    }
}

// GWLP_USERDATA holds a Window only for windows whose procedure is Window::Proc, so the procedure
// is checked before the slot is read.
Window* Window::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    if (proc != &Window::Proc) return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Unlike the destructor, this keeps the binding, so WM_DESTROY reaches Destroying and the derived
// handlers, and Proc clears hwnd_ at WM_NCDESTROY.
void Window::Destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
}

void Window::SetBounds(int left, int top, int width, int height) {
    if (hwnd_) MoveWindow(hwnd_, left, top, width, height, TRUE);
}

RECT Window::Bounds() const {
    RECT r = {};
    if (!hwnd_) return r;
    GetWindowRect(hwnd_, &r);
    // GetWindowRect gives screen coordinates. A child's rectangle is mapped into its parent's
    // client area to match SetBounds, and a top-level window keeps screen coordinates.
    HWND parent = (GetWindowLongW(hwnd_, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd_) : nullptr;
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int Window::ClientWidth() const {
    RECT r = {};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.right;
}

int Window::ClientHeight() const {
    RECT r = {};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r.bottom;
}

void Window::Invalidate() {
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Window::RegisterWindowClass(const wchar_t* className, HBRUSH background, UINT extraStyle) {
    // A name is recorded only after a successful RegisterClassExW, so each class is registered
    // once per process and a failed registration is tried again on the next call.
    static std::set<std::wstring> registered;
    if (registered.count(className)) return;
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Without CS_DBLCLKS the WM_xBUTTONDBLCLK messages handled below would never arrive.
    wc.style = CS_DBLCLKS | extraStyle;
    wc.lpfnWndProc = &Window::Proc;
    wc.hInstance = Application::Get().Instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    if (RegisterClassExW(&wc)) registered.insert(className);
}

HWND Window::CreateHandle(DWORD exStyle, const wchar_t* className, const std::wstring& text,
                          DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                          void* createParam) {
    // With no createParam the object itself becomes the creation data that Proc binds at
    // WM_NCCREATE.
    return CreateWindowExW(exStyle, className, text.c_str(), style, x, y, width, height, parent,
                           menu, Application::Get().Instance(), createParam ? createParam : this);
}

LRESULT CALLBACK Window::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const CountedMessage counted;
    Window* self = nullptr;
    // WM_NCCREATE is the first message that carries the creation data; any message before it finds
    // no object and goes to a default procedure.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
        void* param = cs->lpCreateParams;
        bool mdi = (cs->dwExStyle & WS_EX_MDICHILD) != 0;
        // An MDI child gets its creation data through the MDICREATESTRUCT.
        if (mdi && param)
            param = reinterpret_cast<void*>(reinterpret_cast<MDICREATESTRUCTW*>(param)->lParam);
        self = static_cast<Window*>(param);
        if (self) {
            // Binding before HandleMessage sees WM_NCCREATE lets handlers use hwnd_ from that
            // message on.
            self->hwnd_ = hwnd;
            self->mdiChild_ = mdi;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    // An unbound MDI child must still reach DefMDIChildProcW, so the choice goes by its extended
    // style.
    if (!self) {
        if (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_MDICHILD)
            return DefMDIChildProcW(hwnd, msg, wp, lp);
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    LRESULT result = self->HandleMessage(msg, wp, lp);
    // No message follows WM_NCDESTROY, so the object drops its handle and the buttons it counted
    // as down; its destructor then has nothing left to destroy.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->buttonsDown_ = 0;
    }
    return result;
}

LRESULT Window::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (mdiChild_) return DefMDIChildProcW(hwnd_, msg, wp, lp);
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

// True means a bound control took the message, and result holds its return value. Command and
// scroll messages with lParam 0 come from menus, accelerators or the window's own scroll bars, so
// they stay with this window.
bool Window::RouteToControl(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    ChildControl* c = nullptr;
    switch (msg) {
        case WM_COMMAND:
            if (lp == 0) return false;
            c = ChildControl::FromHandle(reinterpret_cast<HWND>(lp));
            return c && c->Command(HIWORD(wp));
        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(lp);
            c = ChildControl::FromHandle(hdr->hwndFrom);
            return c && c->Notify(hdr, result);
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            if (lp == 0) return false;
            c = ChildControl::FromHandle(reinterpret_cast<HWND>(lp));
            if (!c) return false;
            result = 0;
            return c->Scroll(LOWORD(wp));
    }
    return false;
}

void Window::Press(MouseButton button, unsigned shift, int x, int y) {
    // The first button down takes the capture, so a drag that leaves the window still reports its
    // moves and its release.
    if (buttonsDown_ == 0 && GetCapture() != hwnd_) SetCapture(hwnd_);
    buttonsDown_ |= ButtonBit(button);
    lastX_ = x;
    lastY_ = y;
    MouseDown(button, shift, x, y);
}

void Window::Release(MouseButton button, unsigned shift, int x, int y) {
    buttonsDown_ &= ~ButtonBit(button);
    lastX_ = x;
    lastY_ = y;
    // The flag marks this ReleaseCapture so that the WM_CAPTURECHANGED it sends is not treated as
    // the capture being taken away.
    if (buttonsDown_ == 0 && GetCapture() == hwnd_) {
        releasingCapture_ = true;
        ReleaseCapture();
        releasingCapture_ = false;
    }
    MouseUp(button, shift, x, y);
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT routed = 0;
    // Control notifications come first; a routed message never reaches the handlers below.
    if (RouteToControl(msg, wp, lp, routed)) return routed;
    int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
        case WM_LBUTTONDOWN:
            Press(MouseButton::Left, MouseShiftState(wp), x, y);
            return 0;
        case WM_RBUTTONDOWN:
            Press(MouseButton::Right, MouseShiftState(wp), x, y);
            return 0;
        case WM_MBUTTONDOWN:
            Press(MouseButton::Middle, MouseShiftState(wp), x, y);
            return 0;
        // The framework's order: the double-click event first, then the press that
        // the second click is.
        case WM_LBUTTONDBLCLK:
            DblClick();
            // DblClick may destroy the window, so the press follows only while hwnd_ is still set.
            if (hwnd_) Press(MouseButton::Left, MouseShiftState(wp) | ssDouble, x, y);
            return 0;
        case WM_RBUTTONDBLCLK:
            if (hwnd_) Press(MouseButton::Right, MouseShiftState(wp) | ssDouble, x, y);
            return 0;
        case WM_MBUTTONDBLCLK:
            if (hwnd_) Press(MouseButton::Middle, MouseShiftState(wp) | ssDouble, x, y);
            return 0;
        case WM_LBUTTONUP:
            Release(MouseButton::Left, MouseShiftState(wp), x, y);
            return 0;
        case WM_RBUTTONUP:
            Release(MouseButton::Right, MouseShiftState(wp), x, y);
            return 0;
        case WM_MBUTTONUP:
            Release(MouseButton::Middle, MouseShiftState(wp), x, y);
            return 0;
        case WM_MOUSEMOVE:
            lastX_ = x;
            lastY_ = y;
            Application::Get().SetHint(hint);
            MouseMove(MouseShiftState(wp), x, y);
            return 0;
        case WM_CAPTURECHANGED:
            // Someone else took the mouse (a dialog, a menu, another window): the
            // buttons this window saw go down count as released where the mouse was last.
            if (reinterpret_cast<HWND>(lp) != hwnd_ && !releasingCapture_ && buttonsDown_) {
                // The mask is emptied before the handlers run, so each button is reported released
                // exactly once.
                unsigned down = buttonsDown_;
                buttonsDown_ = 0;
                unsigned shift = KeyShiftState();
                if (down & ssLeft) MouseUp(MouseButton::Left, shift, lastX_, lastY_);
                if (down & ssRight) MouseUp(MouseButton::Right, shift, lastX_, lastY_);
                if (down & ssMiddle) MouseUp(MouseButton::Middle, shift, lastX_, lastY_);
            }
            return 0;
        case WM_MOUSEWHEEL: {
            POINT p = {x, y};
            // A handler that returns false leaves the wheel to the default procedure, which passes
            // it on to the parent.
            if (MouseWheel(MouseShiftState(GET_KEYSTATE_WPARAM(wp)), GET_WHEEL_DELTA_WPARAM(wp), p))
                return 0;
            break;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            WORD key = static_cast<WORD>(wp);
            KeyDown(key, KeyShiftState());
            // A key that is 0 after KeyDown ends the message here; otherwise the default procedure
            // gets the original wParam.
            if (key == 0) return 0;
            if (msg == WM_SYSKEYDOWN && keepAltFromMenu && wp == VK_MENU) return 0;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            WORD key = static_cast<WORD>(wp);
            KeyUp(key, KeyShiftState());
            if (key == 0) return 0;
            // A lone Alt released would put the frame into menu mode, and the next
            // letter would go to the menu bar instead of the key handlers.
            if (msg == WM_SYSKEYUP && keepAltFromMenu && wp == VK_MENU) return 0;
            break;
        }
        case WM_CHAR: {
            wchar_t ch = static_cast<wchar_t>(wp);
            KeyPress(ch);
            if (ch == 0) return 0;
            // The default procedure gets ch as it is after KeyPress rather than the original
            // wParam.
            return DefaultProc(msg, ch, lp);
        }
        case WM_SETCURSOR: {
            Application& app = Application::Get();
            // While the application waits, this window shows the wait cursor over every part of
            // itself.
            if (app.Waiting()) {
                ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            // This applies only over this window's own client area. A cursorNumber for which the
            // application has no cursor falls through to the class arrow.
            if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == hwnd_ && cursorNumber) {
                if (HCURSOR c = app.Cursor(cursorNumber)) {
                    ::SetCursor(c);
                    return TRUE;
                }
            }
            break;
        }
        case WM_PAINT:
            // Without a Paint handler, the default procedure validates the area.
            if (HasPaint()) {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd_, &ps);
                Paint(dc, ps.rcPaint);
                EndPaint(hwnd_, &ps);
                return 0;
            }
            break;
        case WM_ACTIVATEAPP:
            Application::Get().NotifyActivateApp(wp != 0);
            break;
        case WM_DESTROY:
            // Destroying runs while hwnd_ is still valid, because Proc clears it only at
            // WM_NCDESTROY.
            Destroying();
            break;
    }
    return DefaultProc(msg, wp, lp);
}

}  // namespace brisolan::ui
