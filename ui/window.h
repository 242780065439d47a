// The base of every window the layer registers a class for (forms, paint boxes, tab
// pages). The window procedure binds `this` at WM_NCCREATE and routes every message
// to HandleMessage. It gives the framework behaviour that plain Win32 lacks:
//  - the mouse is captured on a press and released on the last release; losing the
//    capture while a button is down counts as the release of that button;
//  - a double click calls DblClick and then MouseDown with ssDouble (a press), as the
//    press that starts the second click;
//  - WM_SYSKEYDOWN/WM_SYSKEYUP reach KeyDown/KeyUp (Alt combinations), and a lone
//    Alt can be kept from entering menu mode;
//  - the wait cursor and the numbered cursors in WM_SETCURSOR;
//  - notifications of child controls are routed to their objects (ChildControl).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/app.h"

namespace brisolan::ui {

enum class MouseButton { Left, Right, Middle };

// The object of a child control's window. The parent window routes the control's
// notifications (WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL) to it; the controls
// of ui/controls.h are such objects.
class ChildControl {
public:
    virtual ~ChildControl() = default;
    // The object bound to a window, or null.
    static ChildControl* FromHandle(HWND hwnd);

    // Notifications from the parent; each returns true when handled.
    virtual bool Command(WORD code) { return false; }
    virtual bool Notify(NMHDR* hdr, LRESULT& result) { return false; }
    virtual bool Scroll(WORD code) { return false; }
    // The modal result a press of the control gives its form (a push button's), 0 for none.
    virtual int ModalResult() const { return 0; }

protected:
    // Binds the object to its window (null: unbinds it).
    static void Bind(HWND hwnd, ChildControl* control);
};

class Window {
public:
    Window() = default;
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return hwnd_; }
    static Window* FromHandle(HWND hwnd);

    // Destroys the window (its object stays).
    virtual void Destroy();

    void SetBounds(int left, int top, int width, int height);
    RECT Bounds() const;  // in the parent's client coordinates (screen for top-level windows)
    int ClientWidth() const;
    int ClientHeight() const;
    void Invalidate();

    std::wstring hint;     // shown through the application's hint while the mouse is over it
    int cursorNumber = 0;  // a number of the application's cursor table; 0: the class cursor
    bool keepAltFromMenu = false;

protected:
    // Registers a class of this name once (double clicks on, our procedure).
    static void RegisterWindowClass(const wchar_t* className, HBRUSH background,
                                    UINT extraStyle = 0);
    HWND CreateHandle(DWORD exStyle, const wchar_t* className, const std::wstring& text,
                      DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                      void* createParam = nullptr);

    virtual LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);

    // Input and painting; x, y in client coordinates.
    virtual void MouseDown(MouseButton button, unsigned shift, int x, int y) {}
    virtual void MouseMove(unsigned shift, int x, int y) {}
    virtual void MouseUp(MouseButton button, unsigned shift, int x, int y) {}
    virtual void DblClick() {}
    // Returns true when handled. delta in WHEEL_DELTA units, pos in screen coordinates.
    virtual bool MouseWheel(unsigned shift, int delta, POINT pos) { return false; }
    // Setting key to 0 swallows the key.
    virtual void KeyDown(WORD& key, unsigned shift) {}
    virtual void KeyUp(WORD& key, unsigned shift) {}
    virtual void KeyPress(wchar_t& key) {}
    // Painting inside BeginPaint/EndPaint; windows without a paint handler leave
    // WM_PAINT to the default procedure.
    virtual bool HasPaint() const { return false; }
    virtual void Paint(HDC dc, const RECT& area) {}
    // WM_DESTROY, while the window and its children still exist.
    virtual void Destroying() {}

    unsigned ButtonsDown() const { return buttonsDown_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    bool RouteToControl(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
    void Press(MouseButton button, unsigned shift, int x, int y);
    void Release(MouseButton button, unsigned shift, int x, int y);

    HWND hwnd_ = nullptr;
    unsigned buttonsDown_ = 0;  // ssLeft | ssRight | ssMiddle
    int lastX_ = 0;
    int lastY_ = 0;
    bool releasingCapture_ = false;
    bool mdiChild_ = false;
};

// Mouse-message flags to shift state.
unsigned MouseShiftState(WPARAM wp);

}  // namespace brisolan::ui
