// Forms: top-level windows (plain, MDI frame, MDI child, always-on-top tool window,
// dialog) whose handlers carry the framework's names. A form is created once
// (Create runs FormCreate) and may be shown and hidden, or shown modally, many times.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "ui/window.h"

namespace brisolan::ui {

class MenuBar;

enum class FormStyle {
    Normal,      // a sizeable top-level window
    MdiFrame,    // holds an MDI client area and the MDI window list
    MdiChild,    // lives in the main form's MDI client area
    ToolWindow,  // always on top, owned by the main form, small caption
    Dialog,      // fixed frame, no minimise or maximise box
};

enum class CloseAction { None, Hide, Free, Minimize };
enum class WindowState { Normal, Minimized, Maximized };

struct FormOptions {
    const wchar_t* className = L"TForm";  // the window class, found by other programs by name
    std::wstring caption;
    FormStyle style = FormStyle::Normal;
    int left = CW_USEDEFAULT;
    int top = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;  // outer size
    int height = CW_USEDEFAULT;
    int clientWidth = 0;  // when set, the outer size follows from the client size
    int clientHeight = 0;
    bool sizeable = true;
    bool centered = false;   // centred on the screen at creation
    bool stayOnTop = false;  // above the other windows (tool windows always are)
    bool imeOff = false;     // the input method editor stays off (always for tool windows)
    bool keepAltFromMenu = false;
    int background = COLOR_BTNFACE;  // a system colour index; -1 paints nothing
    bool freeOnDestroy = false;      // the object deletes itself when its window is gone
    // Values of the settings key that keep a tool window's place: read after
    // SetDefaultPosition when the form is created, written when it is destroyed.
    const wchar_t* placeX = nullptr;
    const wchar_t* placeY = nullptr;
    const wchar_t* placeWidth = nullptr;
    const wchar_t* placeHeight = nullptr;
};

class Form : public Window {
public:
    Form() = default;
    ~Form() override;

    // Creates the window hidden and runs FormCreate; a tool window then goes to its
    // default place and to its saved place. An MDI child is created in the MDI
    // client area of the application's main form.
    bool Create(const FormOptions& options);

    void Show();
    void Hide();
    bool Visible() const;
    // Shows the form modally: every other window of the application is disabled
    // and a nested loop runs (with the idle handler and the timers) until
    // ModalResult is set or the form is closed; then the window that was active before
    // is active again and has the keyboard. Returns ModalResult (IDCANCEL when closed).
    int ShowModal();
    bool IsModal() const { return modal_; }
    void SetModalResult(int result);
    // Presses a push button of the form as a click does (nothing for a disabled one);
    // true when it was pressed.
    bool PressButton(HWND button);
    // Presses the form's button whose click ends the modal loop with result (the OK or
    // the Cancel button). Without such a button IDCANCEL still closes the form; false
    // when nothing was done.
    bool PressModalButton(int result);
    int ModalResult() const { return modalResult_; }

    // Asks the form to close, as the system menu or Alt+F4 would (FormClose decides).
    void Close();
    void Destroy() override;

    void SetCaption(const std::wstring& caption);
    std::wstring Caption() const;
    WindowState State() const;
    // Before the first Show, sets the state that Show uses.
    void SetWindowState(WindowState state);
    void BringToFront();
    FormStyle Style() const { return style_; }

    // The menu bar: the form owns it from now on; for an MDI frame, windowMenu gets
    // the list of MDI children.
    void SetMenuBar(MenuBar* menu, HMENU windowMenu = nullptr);
    MenuBar* Menu() const { return menu_; }

    // MDI frame: the client area window, its children (forms) and the active one.
    HWND MdiClient() const { return mdiClient_; }
    std::vector<Form*> MdiChildren() const;  // in Z order, the active one first
    // Asked of the client area, and kept until a window procedure of the program runs
    // again (MessageCount, ui/app.h): the active child changes only inside one.
    Form* ActiveMdiChild() const;
    // Windows kept at the bottom of the frame (a status bar); the MDI client area
    // fills the rest.
    void AddBottomBar(HWND bar) { bottomBars_.push_back(bar); }

    // Tool windows: the default place (the form's own choice).
    virtual void SetDefaultPosition() {}

    static Form* FromHandle(HWND hwnd);

protected:
    virtual void FormCreate() {}
    virtual void FormDestroy() {}
    virtual void FormClose(CloseAction& action) {}
    virtual void FormActivate() {}
    virtual void FormDeactivate() {}
    virtual void FormShow() {}
    virtual void FormHide() {}
    virtual void FormPaint(HDC dc) {}
    virtual void FormResize() {}
    virtual void FormMouseDown(MouseButton button, unsigned shift, int x, int y) {}
    virtual void FormMouseMove(unsigned shift, int x, int y) {}
    virtual void FormMouseUp(MouseButton button, unsigned shift, int x, int y) {}
    virtual void FormDblClick() {}
    virtual bool FormMouseWheel(unsigned shift, int delta, POINT pos) { return false; }
    virtual void FormKeyDown(WORD& key, unsigned shift) {}
    virtual void FormKeyUp(WORD& key, unsigned shift) {}
    virtual void FormKeyPress(wchar_t& key) {}
    // Messages of the program's own (WM_COPYDATA, WM_APP...): return true when handled.
    virtual bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }
    // Whether the form paints (FormPaint) or leaves the background to the class brush.
    virtual bool PaintsItself() const { return false; }

    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp) override;
    void MouseDown(MouseButton b, unsigned s, int x, int y) override { FormMouseDown(b, s, x, y); }
    void MouseMove(unsigned s, int x, int y) override { FormMouseMove(s, x, y); }
    void MouseUp(MouseButton b, unsigned s, int x, int y) override { FormMouseUp(b, s, x, y); }
    void DblClick() override { FormDblClick(); }
    bool MouseWheel(unsigned s, int d, POINT p) override { return FormMouseWheel(s, d, p); }
    void KeyDown(WORD& key, unsigned shift) override { FormKeyDown(key, shift); }
    void KeyUp(WORD& key, unsigned shift) override { FormKeyUp(key, shift); }
    void KeyPress(wchar_t& key) override { FormKeyPress(key); }
    bool HasPaint() const override { return PaintsItself(); }
    void Paint(HDC dc, const RECT&) override { FormPaint(dc); }
    void Destroying() override;

private:
    static LRESULT CALLBACK MdiClientProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // After a modal loop: activates window again and gives the keyboard to it (to its
    // active child when it is an MDI frame), unless they are there already.
    static void ReturnInput(HWND window);
    void LayoutFrame();
    void LoadPlace();
    void SavePlace();

    FormOptions options_;
    FormStyle style_ = FormStyle::Normal;
    MenuBar* menu_ = nullptr;
    HWND mdiClient_ = nullptr;
    std::vector<HWND> bottomBars_;
    WindowState firstState_ = WindowState::Normal;
    bool shownOnce_ = false;
    bool modal_ = false;
    int modalResult_ = 0;
    bool destroyed_ = false;
    // Double clicks on the empty MDI client area, detected by hand when its class
    // does not report them.
    DWORD lastClientClickTime_ = 0;
    POINT lastClientClick_ = {};
    // The client area's last answer to WM_MDIGETACTIVE and the message count after it.
    mutable HWND activeMdiChild_ = nullptr;
    mutable uint32_t activeMdiChildAt_ = 0;
    mutable bool activeMdiChildKnown_ = false;
};

}  // namespace brisolan::ui
