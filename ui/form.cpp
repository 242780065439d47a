/*
 * Creates the program's top-level windows (plain, MDI frame, MDI child, tool and dialog forms),
 * runs their modal loops and routes their window messages. A single Forms object, handed to the
 * application on every successful Create, lets the application's message loop offer each key-down
 * to menu shortcuts, modal Tab navigation, Return/Escape handling and MDI system keys, in that
 * order. Shut-down goes through the same object: MDI children first, then the other forms newest
 * first, the main form last. An MDI frame owns a subclassed MDI client window that it sizes above
 * any bottom bars. Tool windows restore their place from the registry after FormCreate and save it
 * when destroyed.
 */
#include "ui/form.h"

#include <commctrl.h>
#include <imm.h>

#include <algorithm>

#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan::ui {
namespace {

// The MDI client numbers its children's entries in the window menu upward from this id.
constexpr UINT kFirstMdiChildId = 0xFF00;

// EnumChildWindows callback: appends every descendant window to the vector passed in lp; returning
// TRUE keeps the walk going.
BOOL CALLBACK CollectChild(HWND hwnd, LPARAM lp) {
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(hwnd);
    return TRUE;
}

// Only visible, enabled windows are listed, so ShowModal re-enables just those it disabled itself
// and a window already disabled stays so.
BOOL CALLBACK CollectEnabled(HWND hwnd, LPARAM lp) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(lp);
    if (IsWindowVisible(hwnd) && IsWindowEnabled(hwnd)) list->push_back(hwnd);
    return TRUE;
}

// True when a menu took the key. A modifier pressed on its own is never a shortcut, so holding
// Ctrl before the letter dispatches nothing.
bool TakeShortcut(const MSG& msg) {
    WORD key = static_cast<WORD>(msg.wParam);
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
    unsigned shift = KeyShiftState();
    // The menu of the form the key is typed in first, then the main form's, as long
    // as the main form takes input (not while a modal form is up).
    Form* own = Form::FromHandle(GetAncestor(msg.hwnd, GA_ROOT));
    if (own && own->Menu() && IsWindowEnabled(own->Handle()) &&
        own->Menu()->DispatchShortcut(key, shift))
        return true;
    // The main != own test keeps the same key from being offered to one menu twice.
    Form* main = Application::Get().MainForm();
    if (main && main != own && main->Menu() && main->Handle() && IsWindowEnabled(main->Handle()) &&
        main->Menu()->DispatchShortcut(key, shift))
        return true;
    return false;
}

bool MoveModalFocus(const MSG& msg) {
    // Tab and Shift+Tab move among the tab-stop controls of a modal form, as in a
    // dialog box. Our forms are plain windows, so the dialog manager does not do it.
    if (msg.wParam != VK_TAB || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    Form* form = Form::FromHandle(root);
    if (!form || !form->IsModal()) return false;
    // A control that asks for Tab (a multi-line edit, say) keeps it; the form itself has no
    // control to ask.
    if (msg.hwnd != root &&
        (SendMessageW(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) &
         (DLGC_WANTTAB | DLGC_WANTALLKEYS)))
        return false;
    // A null start makes GetNextDlgTabItem pick the first tab stop (or the last with Shift).
    HWND from = msg.hwnd == root ? nullptr : msg.hwnd;
    // A combo box's edit or a control's inner window: start from the direct child.
    while (from && GetParent(from) && GetParent(from) != root &&
           !(GetWindowLongW(GetParent(from), GWL_EXSTYLE) & WS_EX_CONTROLPARENT))
        from = GetParent(from);
    HWND next = GetNextDlgTabItem(root, from, GetKeyState(VK_SHIFT) < 0);
    // The Tab is consumed even when no other stop exists, so it never reaches the control.
    if (!next || next == from) return true;
    SetFocus(next);
    // An edit reached by Tab gets its whole text selected, as in a dialog box.
    if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(next, EM_SETSEL, 0, -1);
    return true;
}

bool TakeDialogKey(const MSG& msg) {
    // Return and Escape in a modal form press its OK and Cancel buttons wherever the
    // focus is, as in a dialog box: our forms are plain windows, and a track bar or a
    // tab control with the focus would otherwise swallow them.
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE))
        return false;
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    Form* form = Form::FromHandle(root);
    if (!form || !form->IsModal()) return false;
    // With the form itself focused there is no control to ask, so code stays 0 and Return goes to
    // the OK button.
    HWND focus = msg.hwnd != root ? msg.hwnd : nullptr;
    const LRESULT code =
        focus ? SendMessageW(focus, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)) : 0;
    // A control that wants the key keeps it (a multi-line edit, a dropped-down list).
    if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
    // Return on a push button presses that button rather than the form's OK button.
    if (msg.wParam == VK_RETURN && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return form->PressButton(focus);
    // Escape with no Cancel button still closes the form (see PressModalButton); Return with no OK
    // button leaves the key unhandled.
    return form->PressModalButton(msg.wParam == VK_RETURN ? IDOK : IDCANCEL);
}

// The forms' part of the application's loop and shut-down.
class Forms final : public FormLayer {
public:
    // The form of the thread's active window; for an MDI frame its active child counts instead,
    // when there is one.
    Form* ActiveForm() const override {
        Form* f = Form::FromHandle(GetActiveWindow());
        if (f && f->Style() == FormStyle::MdiFrame) {
            if (Form* child = f->ActiveMdiChild()) return child;
        }
        return f;
    }

    // True means the key was taken. MDI system keys come last, so menus and modal navigation win
    // over them.
    bool TakeKeyDown(MSG& msg) override {
        if (TakeShortcut(msg) || MoveModalFocus(msg) || TakeDialogKey(msg)) return true;
        // Ctrl+F6 stays with the program's key handlers instead of switching MDI children.
        Form* main = Application::Get().MainForm();
        return main && main->MdiClient() && !(msg.wParam == VK_F6 && GetKeyState(VK_CONTROL) < 0) &&
               TranslateMDISysAccel(main->MdiClient(), &msg);
    }

    // The list is copied in reverse because destroying a form removes it from app.Forms(); the
    // find test skips forms that went away while another was destroyed, such as the MDI children
    // destroyed first.
    void DestroyForms() override {
        Application& app = Application::Get();
        Form* main = app.MainForm();
        if (main) {
            for (Form* child : main->MdiChildren()) child->Destroy();
        }
        const std::vector<Form*>& forms = app.Forms();
        std::vector<Form*> others(forms.rbegin(), forms.rend());
        for (Form* f : others)
            if (f != main && std::find(forms.begin(), forms.end(), f) != forms.end()) f->Destroy();
        if (main) main->Destroy();
    }
};

// The one layer object every form registers with the application.
Forms g_forms;

}  // namespace

// Removes the form once more, for a form deleted without going through Destroying.
Form::~Form() {
    Application::Get().RemoveForm(this);
}

Form* Form::FromHandle(HWND hwnd) {
    return dynamic_cast<Form*>(Window::FromHandle(hwnd));
}

bool Form::Create(const FormOptions& o) {
    Application& app = Application::Get();
    options_ = o;
    style_ = o.style;
    keepAltFromMenu = o.keepAltFromMenu;
    // A negative background gives the class no brush.
    RegisterWindowClass(o.className, o.background >= 0 ? GetSysColorBrush(o.background) : nullptr);

    DWORD style = 0, ex = 0;
    // Only tool and dialog forms keep the main form as owner; normal and frame forms are unowned,
    // and MDI children get their parent from the client instead.
    HWND owner = app.MainForm() ? app.MainForm()->Handle() : nullptr;
    switch (o.style) {
        case FormStyle::Normal:
        case FormStyle::MdiFrame:
            style = o.sizeable ? WS_OVERLAPPEDWINDOW
                               : (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
            style |= WS_CLIPCHILDREN;
            owner = nullptr;
            break;
        case FormStyle::MdiChild:
            style = WS_CHILD | WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE;
            ex = WS_EX_MDICHILD;
            break;
        case FormStyle::ToolWindow:
            style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
            if (o.sizeable) style |= WS_THICKFRAME;
            ex = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
            break;
        case FormStyle::Dialog:
            style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
            ex = WS_EX_DLGMODALFRAME;
            break;
    }
    if (o.stayOnTop && o.style != FormStyle::MdiChild) ex |= WS_EX_TOPMOST;
    int x = o.left, y = o.top, w = o.width, h = o.height;
    // The requested client size becomes the outer size: for 300 x 200 the rectangle grows by the
    // frame, caption and borders of this style. WS_VISIBLE and WS_EX_MDICHILD are masked out
    // before the call.
    if (o.clientWidth > 0 && o.clientHeight > 0) {
        RECT r = {0, 0, o.clientWidth, o.clientHeight};
        AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, ex & ~WS_EX_MDICHILD);
        w = r.right - r.left;
        h = r.bottom - r.top;
    }
    // Centred on the primary screen: a 400-pixel-wide form on a 1920-pixel screen gets x = 760.
    // CW_USEDEFAULT is a marker, not a size, so it is never centred.
    if (o.centered && w != CW_USEDEFAULT && h != CW_USEDEFAULT) {
        x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    }

    // An MDI child is made by the frame's MDI client, which must exist; without it Create fails.
    // The client makes the window a child itself, so WS_CHILD is taken out of the style.
    if (o.style == FormStyle::MdiChild) {
        Form* frame = app.MainForm();
        if (!frame || !frame->MdiClient()) return false;
        MDICREATESTRUCTW mcs = {};
        mcs.szClass = o.className;
        mcs.szTitle = o.caption.c_str();
        mcs.hOwner = app.Instance();
        mcs.x = x;
        mcs.y = y;
        mcs.cx = w;
        mcs.cy = h;
        mcs.style = style & ~WS_CHILD;
        mcs.lParam = reinterpret_cast<LPARAM>(this);
        SendMessageW(frame->MdiClient(), WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs));
    } else {
        CreateHandle(ex, o.className, o.caption, style, x, y, w, h, owner, nullptr);
    }
    // No handle means creation failed; nothing is registered then.
    if (!Handle()) return false;
    app.SetFormLayer(&g_forms);
    app.AddForm(this);
    // A null input context turns the input method off for the form; tool windows always have it
    // off.
    if (o.imeOff || o.style == FormStyle::ToolWindow) ImmAssociateContext(Handle(), nullptr);

    if (o.style == FormStyle::MdiFrame) {
        // The client starts with no window menu; SetMenuBar supplies one with WM_MDISETMENU.
        CLIENTCREATESTRUCT ccs = {nullptr, kFirstMdiChildId};
        mdiClient_ =
            CreateWindowExW(WS_EX_CLIENTEDGE, L"MDICLIENT", nullptr,
                            WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE, 0, 0,
                            0, 0, Handle(), nullptr, app.Instance(), &ccs);
        // Subclass id 1; MdiClientProc removes it on WM_NCDESTROY.
        SetWindowSubclass(mdiClient_, &Form::MdiClientProc, 1, reinterpret_cast<DWORD_PTR>(this));
        LayoutFrame();
    }

    // FormCreate runs once the handle exists and the form is registered. A tool window then gets
    // its default position, which a saved place overrides.
    FormCreate();
    if (o.style == FormStyle::ToolWindow && Handle()) {
        SetDefaultPosition();
        LoadPlace();
    }
    // A new MDI child becomes the active form without the frame getting WM_ACTIVATE, so the
    // application is told here.
    if (o.style == FormStyle::MdiChild) app.NotifyActiveFormChange();
    return Handle() != nullptr;
}

// The first state chosen before showing applies only to the first show; later shows keep what the
// user left.
void Form::Show() {
    if (!Handle()) return;
    int cmd = SW_SHOW;
    if (!shownOnce_) {
        if (firstState_ == WindowState::Maximized) cmd = SW_SHOWMAXIMIZED;
        if (firstState_ == WindowState::Minimized) cmd = SW_SHOWMINIMIZED;
    }
    shownOnce_ = true;
    ShowWindow(Handle(), cmd);
    // The frame is laid out again once shown, when its client size is final.
    if (style_ == FormStyle::MdiFrame) LayoutFrame();
}

void Form::Hide() {
    if (Handle()) ShowWindow(Handle(), SW_HIDE);
}

bool Form::Visible() const {
    return Handle() && IsWindowVisible(Handle());
}

// Returns 0 without a handle or when the form is already modal. Every other visible, enabled
// window of the thread is disabled until the loop ends.
int Form::ShowModal() {
    Application& app = Application::Get();
    if (!Handle() || modal_) return 0;
    // Everything else is disabled while the form is up: the owner and the tool
    // windows would otherwise act beneath the dialog.
    // The window the form is opened from gets the activation and the keyboard back.
    HWND returnTo = GetActiveWindow();
    if (returnTo == Handle()) returnTo = nullptr;
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    for (HWND h : disabled)
        if (h != Handle()) EnableWindow(h, FALSE);
    modal_ = true;
    modalResult_ = 0;
    Show();
    SetActiveWindow(Handle());
    {
        ModalScope scope;
        // The loop ends when a result is set, the window is gone or the application terminates; a
        // form hidden some other way counts as Cancel.
        while (modalResult_ == 0 && Handle() && !app.Terminated()) {
            app.HandleMessage(true);
            if (modalResult_ == 0 && !Visible()) modalResult_ = IDCANCEL;
        }
    }
    // Enable the others before hiding, so that activation goes back to the owner and
    // not to some other program.
    for (HWND h : disabled)
        if (h != Handle() && IsWindow(h)) EnableWindow(h, TRUE);
    Hide();
    modal_ = false;
    ReturnInput(returnTo);
    // A result still 0 (the application terminated, say) is reported as IDCANCEL.
    return modalResult_ ? modalResult_ : IDCANCEL;
}

void Form::ReturnInput(HWND window) {
    // A form that its own OK hid while every other window was still disabled left no
    // window active, and the keys typed next went nowhere until a click.
    if (!window || !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window))
        return;
    if (GetActiveWindow() != window) SetActiveWindow(window);
    // In an MDI frame the keys belong to the active child (a new one, when the form made it).
    HWND target = window;
    // In an MDI frame the active child takes the focus unless it is minimised.
    if (Form* frame = FromHandle(window); frame && frame->MdiClient()) {
        auto child =
            reinterpret_cast<HWND>(SendMessageW(frame->MdiClient(), WM_MDIGETACTIVE, 0, 0));
        if (child && !IsIconic(child)) target = child;
    }
    HWND focus = GetFocus();
    // Focus already on the target or inside it stays where it is.
    if (focus != target && !IsChild(target, focus)) ::SetFocus(target);
}

void Form::SetModalResult(int result) {
    modalResult_ = result;
    // Set from a message sent by another thread or process (a button clicked from
    // outside), the loop would otherwise wait for the next posted message first.
    if (modal_ && Handle()) PostMessageW(Handle(), WM_NULL, 0, 0);
}

// Sends BN_CLICKED to the button's parent just as a click would, so the parent's command routing
// runs the button's handlers; a disabled or hidden button is not pressed and the call returns
// false.
bool Form::PressButton(HWND button) {
    if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
    SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
    return true;
}

// Presses the first child, in EnumChildWindows order, whose ModalResult equals result. Without
// one, Cancel closes the form (WM_CLOSE then sets IDCANCEL when modal); any other result returns
// false and the key goes on.
bool Form::PressModalButton(int result) {
    if (!Handle()) return false;
    std::vector<HWND> children;
    EnumChildWindows(Handle(), &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (HWND h : children) {
        const ChildControl* control = ChildControl::FromHandle(h);
        if (control && control->ModalResult() == result) return PressButton(h);
    }
    if (result != IDCANCEL) return false;
    Close();
    return true;
}

void Form::Close() {
    if (Handle()) SendMessageW(Handle(), WM_CLOSE, 0, 0);
}

// An MDI child is destroyed through its client with WM_MDIDESTROY, so the client updates its
// window menu and active child.
void Form::Destroy() {
    HWND h = Handle();
    if (!h) return;
    if (style_ == FormStyle::MdiChild && GetParent(h))
        SendMessageW(GetParent(h), WM_MDIDESTROY, reinterpret_cast<WPARAM>(h), 0);
    else
        DestroyWindow(h);
}

void Form::SetCaption(const std::wstring& caption) {
    if (Handle()) SetWindowTextW(Handle(), caption.c_str());
}

std::wstring Form::Caption() const {
    if (!Handle()) return {};
    int n = GetWindowTextLengthW(Handle());
    // One extra character for the terminator; the string is cut to the count actually copied, in
    // case the text shrank between the two calls.
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(Handle(), s.data(), n + 1);
    s.resize(static_cast<size_t>(n > 0 ? n : 0));
    return s;
}

// Before the first show the requested first state is reported, since the window has none yet.
WindowState Form::State() const {
    if (!Handle()) return firstState_;
    if (!IsWindowVisible(Handle()) && !shownOnce_) return firstState_;
    if (IsIconic(Handle())) return WindowState::Minimized;
    if (IsZoomed(Handle())) return WindowState::Maximized;
    return WindowState::Normal;
}

// Before the first show the state is only stored for Show to apply.
void Form::SetWindowState(WindowState state) {
    if (!Handle() || (!shownOnce_ && !IsWindowVisible(Handle()))) {
        firstState_ = state;
        return;
    }
    int cmd = state == WindowState::Maximized   ? SW_MAXIMIZE
              : state == WindowState::Minimized ? SW_MINIMIZE
                                                : SW_RESTORE;
    // An MDI child is maximised and restored through its client, which manages the frame's caption
    // and menu for maximised children; minimising uses ShowWindow.
    if (style_ == FormStyle::MdiChild && GetParent(Handle())) {
        HWND client = GetParent(Handle());
        if (state == WindowState::Maximized)
            SendMessageW(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(Handle()), 0);
        else if (state == WindowState::Normal)
            SendMessageW(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(Handle()), 0);
        else
            ShowWindow(Handle(), cmd);
        return;
    }
    ShowWindow(Handle(), cmd);
}

void Form::BringToFront() {
    if (!Handle()) return;
    if (style_ == FormStyle::MdiChild && GetParent(Handle()))
        SendMessageW(GetParent(Handle()), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Handle()), 0);
    else
        SetForegroundWindow(Handle());
}

// The menu is kept even without a handle but attached only when there is one. A frame hands it to
// the MDI client, which adds the children to windowMenu; DrawMenuBar shows the change.
void Form::SetMenuBar(MenuBar* menu, HMENU windowMenu) {
    menu_ = menu;
    if (!Handle() || !menu) return;
    menu->AttachTo(Handle());
    if (mdiClient_)
        SendMessageW(mdiClient_, WM_MDISETMENU, reinterpret_cast<WPARAM>(menu->Handle()),
                     reinterpret_cast<LPARAM>(windowMenu));
    else
        SetMenu(Handle(), menu->Handle());
    DrawMenuBar(Handle());
}

// Children in z-order, topmost first; child windows of the client that are not forms are skipped.
std::vector<Form*> Form::MdiChildren() const {
    std::vector<Form*> children;
    if (!mdiClient_) return children;
    for (HWND h = GetWindow(mdiClient_, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (Form* f = Form::FromHandle(h)) children.push_back(f);
    return children;
}

Form* Form::ActiveMdiChild() const {
    if (!mdiClient_) return nullptr;
    // The answer is reused until MessageCount changes, which happens whenever a counted message
    // passes the MDI client procedure.
    if (!activeMdiChildKnown_ || activeMdiChildAt_ != MessageCount()) {
        activeMdiChild_ = reinterpret_cast<HWND>(SendMessageW(mdiClient_, WM_MDIGETACTIVE, 0, 0));
        activeMdiChildAt_ = MessageCount();  // the question itself passed the client's procedure
        activeMdiChildKnown_ = true;
    }
    return Form::FromHandle(activeMdiChild_);
}

// Each visible bottom bar is sent WM_SIZE so it places itself, and its height is taken off the
// client: a 600-pixel client with a 22-pixel status bar leaves the MDI client 578 pixels tall,
// never below 0.
void Form::LayoutFrame() {
    if (!mdiClient_) return;
    RECT rc;
    GetClientRect(Handle(), &rc);
    int bottom = rc.bottom;
    for (HWND bar : bottomBars_) {
        if (!IsWindowVisible(bar)) continue;
        SendMessageW(bar, WM_SIZE, 0, 0);
        RECT br;
        GetWindowRect(bar, &br);
        bottom -= br.bottom - br.top;
    }
    MoveWindow(mdiClient_, 0, 0, rc.right, bottom > 0 ? bottom : 0, TRUE);
}

// Without a stored name for x there is no saved place. Values start from the current window
// rectangle, so a side whose name is unset keeps it.
void Form::LoadPlace() {
    Application& app = Application::Get();
    RegKey key;
    if (!options_.placeX || !key.Open(app.settingsPath, false)) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    int32_t x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    key.ReadInt(options_.placeX, x);
    if (options_.placeY) key.ReadInt(options_.placeY, y);
    if (options_.placeWidth) key.ReadInt(options_.placeWidth, w);
    if (options_.placeHeight) key.ReadInt(options_.placeHeight, h);
    SetBounds(x, y, w, h);
}

// Writes the outer rectangle in screen coordinates, opening the key for writing.
void Form::SavePlace() {
    Application& app = Application::Get();
    RegKey key;
    if (!options_.placeX || !key.Open(app.settingsPath, true)) return;
    RECT r;
    GetWindowRect(Handle(), &r);
    key.WriteInt(options_.placeX, r.left);
    if (options_.placeY) key.WriteInt(options_.placeY, r.top);
    if (options_.placeWidth) key.WriteInt(options_.placeWidth, r.right - r.left);
    if (options_.placeHeight) key.WriteInt(options_.placeHeight, r.bottom - r.top);
}

// Runs its work only once. A tool window saves its place before FormDestroy; a form that frees
// itself is deleted through Post, after the current message has returned.
void Form::Destroying() {
    if (destroyed_) return;
    destroyed_ = true;
    if (style_ == FormStyle::ToolWindow) SavePlace();
    FormDestroy();
    Application& app = Application::Get();
    app.RemoveForm(this);
    if (style_ == FormStyle::MdiChild) app.NotifyActiveFormChange();
    if (options_.freeOnDestroy) app.Post([this] { delete this; });
}

// A frame's unhandled messages go to DefFrameProcW with its MDI client, which keeps the client's
// menus and sizing working.
LRESULT Form::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (style_ == FormStyle::MdiFrame) return DefFrameProcW(Handle(), mdiClient_, msg, wp, lp);
    return Window::DefaultProc(msg, wp, lp);
}

LRESULT Form::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    // FormMessage lets the derived form take any message before the defaults below.
    if (FormMessage(msg, wp, lp, result)) return result;
    Application& app = Application::Get();
    switch (msg) {
        case WM_CLOSE: {
            // Default close actions: modal forms hide, the main form frees (shutting down the
            // application), MDI children minimise and every other form hides; FormClose may change
            // it, and None cancels the close.
            CloseAction action = CloseAction::Hide;
            if (modal_)
                action = CloseAction::Hide;
            else if (this == app.MainForm())
                action = CloseAction::Free;
            else if (style_ == FormStyle::MdiChild)
                action = CloseAction::Minimize;
            FormClose(action);
            if (action == CloseAction::None) return 0;
            // A modal form is not hidden here: the result ends ShowModal's loop, which re-enables
            // the other windows before hiding.
            if (modal_) {
                if (modalResult_ == 0) modalResult_ = IDCANCEL;
                return 0;
            }
            switch (action) {
                case CloseAction::Hide:
                    Hide();
                    break;
                case CloseAction::Minimize:
                    SetWindowState(WindowState::Minimized);
                    break;
                case CloseAction::Free:
                    if (this == app.MainForm())
                        app.ShutDown();
                    else
                        Destroy();
                    break;
                case CloseAction::None:
                    break;
            }
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) {
                FormActivate();
                app.NotifyActiveFormChange();
            } else {
                FormDeactivate();
            }
            break;
        // lp is the child being activated, wp the one being deactivated.
        case WM_MDIACTIVATE:
            if (reinterpret_cast<HWND>(lp) == Handle()) {
                FormActivate();
                app.NotifyActiveFormChange();
            } else if (reinterpret_cast<HWND>(wp) == Handle()) {
                FormDeactivate();
            }
            break;
        case WM_SIZE:
            if (style_ == FormStyle::MdiFrame) {
                LayoutFrame();
                FormResize();
                return 0;  // the frame places its client area itself (status bar below)
            }
            FormResize();
            break;
        case WM_SHOWWINDOW:
            if (wp)
                FormShow();
            else
                FormHide();
            break;
        case WM_COMMAND:
            // Menu commands carry lp 0 and code 0; accelerators (code 1) and control notifications
            // fall through to Window::HandleMessage.
            if (lp == 0 && HIWORD(wp) == 0 && menu_ && menu_->HandleCommand(LOWORD(wp))) return 0;
            break;
        case WM_INITMENUPOPUP:
            // A non-zero HIWORD marks the window menu, which the menu bar does not prepare.
            if (menu_ && !HIWORD(lp)) menu_->HandleInitMenuPopup(reinterpret_cast<HMENU>(wp));
            break;
    }
    return Window::HandleMessage(msg, wp, lp);
}

LRESULT CALLBACK Form::MdiClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                     DWORD_PTR data) {
    // Counts this message, so ActiveMdiChild's cache goes stale.
    const CountedMessage counted;
    auto* self = reinterpret_cast<Form*>(data);
    if (msg == WM_LBUTTONDBLCLK) {
        self->FormDblClick();
        return 0;
    }
    // Two presses within half the double-click rectangle each way and within the double-click time
    // make a double click (with SM_CXDOUBLECLK 4, at most 2 pixels apart in x). The unsigned time
    // difference stays right when the tick count wraps; a time of 0 means no earlier click, and
    // resetting it makes a third click start anew.
    if (msg == WM_LBUTTONDOWN && !(GetClassLongPtrW(hwnd, GCL_STYLE) & CS_DBLCLKS)) {
        // The MDI client class may not report double clicks: detect them here.
        DWORD t = static_cast<DWORD>(GetMessageTime());
        POINT p = {static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        bool nearby = abs(p.x - self->lastClientClick_.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                      abs(p.y - self->lastClientClick_.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (self->lastClientClickTime_ && nearby &&
            t - self->lastClientClickTime_ <= GetDoubleClickTime()) {
            self->lastClientClickTime_ = 0;
            self->FormDblClick();
            return 0;
        }
        self->lastClientClickTime_ = t;
        self->lastClientClick_ = p;
    }
    // The subclass is removed at WM_NCDESTROY, before the default procedure ends the window.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Form::MdiClientProc, 1);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace brisolan::ui
