// The application object: the message loop with its hook and idle handler, the
// activation events of the whole application, the active-form-change event, calls
// posted to the loop, timers, the numbered cursor table, the application-wide wait
// cursor and the orderly shut-down of the forms.
#pragma once

#include <windows.h>

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace brisolan::ui {

class Form;
class Timer;

// What the application asks of its forms, which it otherwise knows only as pointers:
// the form layer (ui/form.cpp) provides it with its first form.
class FormLayer {
public:
    virtual ~FormLayer() = default;
    // The active top-level form, or for an MDI frame its active MDI child.
    virtual Form* ActiveForm() const = 0;
    // A key press that the forms take before the window with the focus sees it: the
    // shortcuts of the menus, Tab, Return and Escape in a modal form, the MDI keys of
    // the main form. True when taken.
    virtual bool TakeKeyDown(MSG& msg) = 0;
    // Destroys the MDI children of the main form, then the other forms, newest first,
    // then the main form.
    virtual void DestroyForms() = 0;
};

class Application {
public:
    static Application& Get();

    // Registers the window classes and makes the utility window; safe to call twice.
    void Initialize(HINSTANCE instance);
    HINSTANCE Instance() const { return instance_; }

    std::wstring title;         // the application's title
    std::wstring settingsPath;  // the program's settings key (tool windows keep their place there)

    // Events. OnIdle runs when the queue is empty; it sets done to false to be called
    // again at once instead of waiting for the next message.
    std::function<void()> onActivate;
    std::function<void()> onDeactivate;
    std::function<void(bool& done)> onIdle;
    std::function<void(MSG& msg, bool& handled)> onMessage;
    std::function<void()> onActiveFormChange;
    std::function<void()> onHint;

    bool Active() const { return active_; }
    const std::wstring& Hint() const { return hint_; }
    void SetHint(const std::wstring& hint);

    // The first form created is the main form; closing it ends the application.
    Form* MainForm() const { return mainForm_; }
    const std::vector<Form*>& Forms() const { return forms_; }
    // The active top-level form, or for an MDI frame its active MDI child.
    Form* ActiveForm() const;

    // Runs the loop until Terminate.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Handles one message, or runs the idle handler when there is none; with wait, an
    // idle handler that is done is followed by a wait for the next message.
    void HandleMessage(bool wait);
    // Handles every message already queued (and what they post), without idling,
    // also after Terminate.
    void ProcessMessages();
    // Depth of modal states (modal forms, message boxes, file dialogs).
    int ModalDepth() const { return modalDepth_; }

    // Runs fn later from the message loop (never inside the caller's stack).
    void Post(std::function<void()> fn);
    // The same, but never inside a modal state: a call that comes due while a modal
    // form or box is up waits until the last one has closed.
    void PostOutsideModal(std::function<void()> fn);

    // The wait cursor shows over every window of the application while at least one
    // WaitCursor is alive.
    bool Waiting() const { return waitCount_ > 0; }

    // The numbered cursor table (numbers chosen by the program).
    void SetCursor(int number, HCURSOR cursor) { cursors_[number] = cursor; }
    HCURSOR Cursor(int number) const;

    // Closes the application: MDI children of the main form first, then the other
    // forms, newest first, then the main form; then the loop ends.
    void ShutDown();
    bool ShuttingDown() const { return shuttingDown_; }

    // Used by the layer.
    void SetFormLayer(FormLayer* forms) { formLayer_ = forms; }
    void AddForm(Form* form);
    void RemoveForm(Form* form);
    void NotifyActivateApp(bool active);
    void NotifyActiveFormChange();
    void EnterModal() { ++modalDepth_; }
    void LeaveModal();
    void BeginWait();
    void EndWait();
    HWND UtilityWindow() const { return utility_; }
    UINT_PTR AddTimer(Timer* timer);
    void RemoveTimer(UINT_PTR id);
    HFONT DefaultFont() const { return font_; }

private:
    Application() = default;
    static LRESULT CALLBACK UtilityProc(HWND, UINT, WPARAM, LPARAM);
    void Dispatch(MSG& msg);
    // A release of a key whose press the X server kept (see app.cpp): the press first.
    void RestoreServerKeyPress(const MSG& msg);
    void RunPosted();

    HINSTANCE instance_ = nullptr;
    HWND utility_ = nullptr;
    HFONT font_ = nullptr;
    FormLayer* formLayer_ = nullptr;
    Form* mainForm_ = nullptr;
    std::vector<Form*> forms_;
    struct Posted {
        std::function<void()> fn;
        bool outsideModal = false;
    };
    std::deque<Posted> posted_;
    std::vector<std::function<void()>> afterModal_;
    bool activeFormChangePending_ = false;
    std::map<UINT_PTR, Timer*> timers_;
    UINT_PTR nextTimer_ = 1;
    std::map<int, HCURSOR> cursors_;
    std::wstring hint_;
    bool active_ = false;
    bool terminated_ = false;
    bool shuttingDown_ = false;
    int modalDepth_ = 0;
    int waitCount_ = 0;
    std::bitset<256> keysDown_;  // keys whose press the loop has seen and not their release
};

// A timer on the application's utility window. Enabling a running timer again does
// not restart its interval.
class Timer {
public:
    Timer() = default;
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void SetInterval(UINT ms);
    UINT Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return id_ != 0; }
    std::function<void()> onTimer;

    void Fire();  // from the application

private:
    UINT interval_ = 1000;
    UINT_PTR id_ = 0;
};

// Counts each start and each end of a message's handling by a window procedure of the
// program (also the MDI client area's and the utility window's). While the count stays
// the same no such procedure has run, so Windows' own state that only changes while one
// runs (the active MDI child) can be kept instead of asked again.
uint32_t MessageCount();
void CountMessage();

// Counts one message's handling in MessageCount: its start now, its end when the scope
// closes.
class CountedMessage {
public:
    CountedMessage() { CountMessage(); }
    ~CountedMessage() { CountMessage(); }
    CountedMessage(const CountedMessage&) = delete;
    CountedMessage& operator=(const CountedMessage&) = delete;
};

// A modal state for the length of a scope (message boxes, system dialogs).
class ModalScope {
public:
    ModalScope() { Application::Get().EnterModal(); }
    ~ModalScope() { Application::Get().LeaveModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
};

// The application-wide wait cursor for the length of a scope.
class WaitCursor {
public:
    WaitCursor() { Application::Get().BeginWait(); }
    ~WaitCursor() { Application::Get().EndWait(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Shift and button state of input events.
enum ShiftState : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
// Shift, Alt and Ctrl as the current input message sees them.
unsigned KeyShiftState();

}  // namespace brisolan::ui
