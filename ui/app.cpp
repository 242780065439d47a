#include "ui/app.h"

#include <commctrl.h>

#include <algorithm>
#include <atomic>

#include "ui/key_state.h"

namespace brisolan::ui {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;
constexpr UINT kActiveFormChange = WM_APP + 2;

// Under Wine the X server's default keymap keeps some Ctrl+Alt combinations for the
// server: the numeric keypad's plus and minus switch video modes, F1 to F12 switch
// consoles. Their press never reaches the program, only their release does (with Ctrl
// and Alt still held when the key is let go first).
bool ServerKeepsCtrlAltPress(WPARAM key) {
    return key == VK_ADD || key == VK_SUBTRACT || (key >= VK_F1 && key <= VK_F12);
}

std::atomic<uint32_t> messageCount{0};

}  // namespace

uint32_t MessageCount() {
    return messageCount.load(std::memory_order_relaxed);
}

void CountMessage() {
    messageCount.fetch_add(1, std::memory_order_relaxed);
}

unsigned KeyShiftState() {
    unsigned s = 0;
    if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
    return s;
}

Application& Application::Get() {
    static Application app;
    return app;
}

void Application::Initialize(HINSTANCE instance) {
    if (utility_) return;
    instance_ = instance ? instance : GetModuleHandleW(nullptr);
    SetPlatformKeyState(&SystemKeyState());
    INITCOMMONCONTROLSEX icc = {
        sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);

    NONCLIENTMETRICSW ncm = {};
    ncm.cbSize = sizeof(ncm);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0))
        font_ = CreateFontIndirectW(&ncm.lfMessageFont);
    if (!font_) font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Application::UtilityProc;
    wc.hInstance = instance_;
    wc.lpszClassName = L"BrisolanUtility";
    RegisterClassExW(&wc);
    utility_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               instance_, nullptr);
}

LRESULT CALLBACK Application::UtilityProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const CountedMessage counted;
    Application& app = Get();
    switch (msg) {
        case kRunPosted:
            app.RunPosted();
            return 0;
        case kActiveFormChange:
            app.activeFormChangePending_ = false;
            if (app.onActiveFormChange) app.onActiveFormChange();
            return 0;
        case WM_TIMER: {
            auto it = app.timers_.find(wp);
            if (it != app.timers_.end()) it->second->Fire();
            return 0;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void Application::SetHint(const std::wstring& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    if (onHint) onHint();
}

Form* Application::ActiveForm() const {
    return formLayer_ ? formLayer_->ActiveForm() : nullptr;
}

void Application::Run() {
    while (!terminated_) HandleMessage(true);
}

void Application::HandleMessage(bool wait) {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            return;
        }
        Dispatch(msg);
        return;
    }
    bool done = true;
    if (onIdle) onIdle(done);
    if (done && wait && !terminated_) WaitMessage();
}

void Application::ProcessMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            terminated_ = true;
            return;
        }
        Dispatch(msg);
    }
}

void Application::Dispatch(MSG& msg) {
    bool handled = false;
    if (onMessage) onMessage(msg, handled);
    if (handled) return;
    bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    const bool keyUp = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
    if (keyUp && msg.wParam < keysDown_.size()) {
        if (!keysDown_[msg.wParam]) RestoreServerKeyPress(msg);
        keysDown_[msg.wParam] = false;
    }
    if (keyDown && msg.wParam < keysDown_.size()) keysDown_[msg.wParam] = true;
    if (keyDown && formLayer_ && formLayer_->TakeKeyDown(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void Application::RestoreServerKeyPress(const MSG& msg) {
    // Only the combinations the server keeps, so that a key pressed in another program
    // and released here still does nothing.
    if (!ServerKeepsCtrlAltPress(msg.wParam) || GetKeyState(VK_CONTROL) >= 0 ||
        GetKeyState(VK_MENU) >= 0)
        return;
    MSG press = msg;
    press.message = WM_KEYDOWN;              // with Ctrl held a press is not a system key
    press.lParam = msg.lParam & 0x3FFFFFFF;  // a first press: not repeated, going down
    Dispatch(press);
}

void Application::Post(std::function<void()> fn) {
    posted_.push_back(Posted{std::move(fn), false});
    PostMessageW(utility_, kRunPosted, 0, 0);
}

void Application::PostOutsideModal(std::function<void()> fn) {
    posted_.push_back(Posted{std::move(fn), true});
    PostMessageW(utility_, kRunPosted, 0, 0);
}

void Application::RunPosted() {
    // One call per message, so that a posted call runs after what was queued before it.
    if (posted_.empty()) return;
    Posted p = std::move(posted_.front());
    posted_.pop_front();
    if (p.outsideModal && modalDepth_ > 0) {
        afterModal_.push_back(std::move(p.fn));
        return;
    }
    p.fn();
}

void Application::LeaveModal() {
    if (--modalDepth_ > 0 || afterModal_.empty()) return;
    std::vector<std::function<void()>> waiting;
    waiting.swap(afterModal_);
    for (auto& fn : waiting) PostOutsideModal(std::move(fn));
}

void Application::BeginWait() {
    if (waitCount_++ == 0) ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void Application::EndWait() {
    if (waitCount_ > 0 && --waitCount_ == 0) {
        // Let the window under the mouse choose its cursor again.
        POINT p;
        GetCursorPos(&p);
        SetCursorPos(p.x, p.y);
    }
}

HCURSOR Application::Cursor(int number) const {
    auto it = cursors_.find(number);
    return it == cursors_.end() ? nullptr : it->second;
}

void Application::ShutDown() {
    if (shuttingDown_) return;
    shuttingDown_ = true;
    if (formLayer_) formLayer_->DestroyForms();
    terminated_ = true;
}

void Application::AddForm(Form* form) {
    if (forms_.empty() && !mainForm_) {
        mainForm_ = form;
        terminated_ = false;
        shuttingDown_ = false;
    }
    forms_.push_back(form);
}

void Application::RemoveForm(Form* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    if (form == mainForm_) mainForm_ = nullptr;
}

void Application::NotifyActivateApp(bool active) {
    if (active == active_) return;
    active_ = active;
    keysDown_.reset();  // what was held goes up elsewhere
    if (active && onActivate) onActivate();
    if (!active && onDeactivate) onDeactivate();
}

void Application::NotifyActiveFormChange() {
    // Coalesced and run from the loop: the change is often seen in the middle of a
    // creation or a destruction.
    if (activeFormChangePending_) return;
    activeFormChangePending_ = true;
    PostMessageW(utility_, kActiveFormChange, 0, 0);
}

UINT_PTR Application::AddTimer(Timer* timer) {
    UINT_PTR id = nextTimer_++;
    timers_[id] = timer;
    SetTimer(utility_, id, timer->Interval(), nullptr);
    return id;
}

void Application::RemoveTimer(UINT_PTR id) {
    KillTimer(utility_, id);
    timers_.erase(id);
}

Timer::~Timer() {
    SetEnabled(false);
}

void Timer::SetInterval(UINT ms) {
    interval_ = ms;
    if (id_) {
        // A new interval restarts a running timer.
        SetEnabled(false);
        SetEnabled(true);
    }
}

void Timer::SetEnabled(bool enabled) {
    Application& app = Application::Get();
    if (enabled && !id_) {
        id_ = app.AddTimer(this);
    } else if (!enabled && id_) {
        app.RemoveTimer(id_);
        id_ = 0;
    }
}

void Timer::Fire() {
    if (onTimer) onTimer();
}

}  // namespace brisolan::ui
