// The probe: a small Win32 console program that the end-to-end scripts run in the
// programs' Wine prefix to look at them from outside. It finds windows by class,
// reads their texts and states, minimises and closes them, answers message boxes,
// reads and writes the registry, and plays a fake running instance that records
// what a second start sends it.
//
//   probe wait CLASS [ms]            wait for a top-level window; print its handle
//   probe gone CLASS [ms]            wait until no such window is left
//   probe wait-visible CLASS [ms]    wait until such a window is visible
//   probe wait-foreground CLASS [ms] wait until such a window is visible, the foreground
//                                    window and has the keyboard focus in it: keys typed on
//                                    the screen then reach it
//   probe focus                      print the foreground window's class and that of the
//                                    window with the keyboard focus
//   probe hidden CLASS [ms]          wait until no such window is visible
//   probe sync CLASS [ms]            wait until the program of that window has finished the
//                                    message it was handling (a message sent to it returns)
//   probe wait-menu [ms]             wait until a menu is open; menu-gone: until none is
//   probe menu-mode CLASS [ms]       wait until that window's program tracks a menu (its
//                                    menu bar chosen with the keyboard, or a menu open)
//   probe text CLASS                 print its title (UTF-8)
//   probe iconic CLASS               print 1 when minimised, else 0
//   probe minimize CLASS             minimise it and wait until it is
//   probe close CLASS                ask it to close (WM_CLOSE)
//   probe command CLASS NAME [ms]    send it the menu command NAME (its name in the code,
//                                    e.g. cmPreferences or lcDeleteLayer) and wait until the
//                                    program has handled it or shows the dialog or box it
//                                    opened
//   probe msgbox [ms]                wait for a message box; print its text
//   probe press ID                   press the button ID of the message box
//   probe reg-dword KEY NAME VALUE   write a REG_DWORD under HKEY_CURRENT_USER
//   probe reg-read KEY NAME          print a value (number or text)
//   probe reg-delete KEY             delete a key with everything below it
//   probe reg-delete-value KEY NAME  delete one value
//   probe children FRAME CHILD       print each MDI child of class CHILD in FRAME's client
//                                    area, the active one first: "zoomed<TAB>title"
//   probe child-rect FRAME CHILD     print the first such child's client area: screen x y, w, h,
//   visible (1/0) probe child FRAME CHILD ACTION   act on the active MDI child of class CHILD:
//                                    close (WM_CLOSE), maximize, restore
//   probe fake-receiver MUTEX CLASS LOG [minimized] [ms]
//                                    hold the mutex and a window of CLASS; log every
//                                    WM_COPYDATA and WM_SYSCOMMAND to LOG
//
// Commands for the viewer's scripts (polling with a deadline instead of fixed sleeps):
//   probe wait-text CLASS PART [ms]  wait until the title contains PART; print the title
//   probe watch-text CLASS ms        print every title the window shows during ms
//   probe text-gap CLASS PART [ms]   wait until the title lacks PART, then until it has
//                                    it again; print the milliseconds in between
//   probe text-count CLASS PREFIX N [ms]  follow the number after PREFIX in the title:
//                                    from its first rise until it has grown by N, print
//                                    the microseconds, the growth after the first rise
//                                    and the end's time (microseconds since 1970)
//   probe client-rect CLASS          print the client area: screen x y, width, height
//   probe window-rect CLASS          print the window's rectangle: left top right bottom
//   probe work-area CLASS            print the work area of the window's monitor, likewise
//   probe click-text CLASS TEXT      click the button or check box captioned TEXT
//   probe set-edit CLASS INDEX TEXT  set the text of the INDEX-th edit field (from 0)
//   probe pick-combo CLASS ITEM      choose ITEM in the window's first combo box, as a click
//                                    in its list would (the owner is told of the change)
//   probe box-text PART [ms]         wait for a message box whose text contains PART (other
//                                    programs' boxes are passed over); print its text
//   probe box-press PART ID [ms]     press the button ID of that message box; wait until
//                                    it has gone
//   probe box-title PART [ms]        wait for such a message box; print its title
//
// Commands for the dialogs' scripts:
//   probe edit-text CLASS INDEX      print the text of the INDEX-th edit field (from 0)
//   probe key-child CLASS CHILD VK   post a key press VK (decimal) to the first child of
//                                    class CHILD (a tab control reports the change itself)
//   probe trackbar CLASS POS         move the first track bar to POS as a drag ending there
//   probe child-client FRAME CHILD   print the client size of the active MDI child of class
//                                    CHILD and its place in the MDI client: "w h left top"
//   probe save-as PATH [ms]          wait for a file dialog, give PATH as its file name and
//                                    press its OK button
//   probe cancel-file-dialog [ms]    wait for a file dialog and press its Cancel button
//   probe wait-file-dialog [ms]      wait until a file dialog is in front with the keyboard
//                                    focus in its file name: a name typed on the screen goes there
//   probe clipboard-bitmap           print the size of the clipboard's bitmap: "WxH"
//   probe clipboard-clear            empty the clipboard
//
// The lobby program's side of a shared-canvas start (a stand-in of ours for the tests):
//   probe reg-sz KEY NAME TEXT       write a REG_SZ (through the wide API)
//   probe lobby LOG ms [foreground]  hold a top-level window of class "TVtMain", post
//                                    WM_NETSTART (0x601) to "TBsMain" and log every
//                                    0x602..0x604 it receives with its time (ms since the
//                                    start) to LOG, for ms or until 0x602 (the session's
//                                    end); ms 0: until the program has taken the start;
//                                    with "foreground" it takes the foreground every half
//                                    second
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "windows/layer_window.h"

namespace {

// The id of the menu command NAME (its name in the code: the main window's command
// table and the layer window's commands); false for a name that none has.
bool FindCommand(const wchar_t* name, UINT& id) {
    std::string narrow;
    for (const wchar_t* c = name; *c; ++c) narrow += *c < 128 ? char(*c) : '?';
    for (const brisolan::CommandRow& command : brisolan::kMainCommands) {
        if (narrow == command.name) {
            id = command.id;
            return true;
        }
    }
    for (const brisolan::LayerCommandName& command : brisolan::kLayerCommandNames) {
        if (narrow == command.name) {
            id = command.id;
            return true;
        }
    }
    return false;
}

void Print(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr,
                        nullptr);
    out += "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
              nullptr);
}

HWND WaitWindow(const wchar_t* cls, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        if (HWND h = FindWindowW(cls, nullptr)) return h;
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(50);
    }
}

std::wstring Text(HWND h) {
    wchar_t buf[1024] = {};
    GetWindowTextW(h, buf, 1024);
    return buf;
}

// The window that has the keyboard focus in the thread of window h, or null.
HWND FocusOf(HWND h) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

// Whether the keyboard focus of window h's thread is on h or a window inside it.
bool HasFocus(HWND h) {
    const HWND focus = FocusOf(h);
    return focus && (focus == h || IsChild(h, focus));
}

// Whether a modal loop runs in the thread: one of its visible top-level windows is
// disabled (beneath a dialog of its own), or a dialog or message box of it is up.
bool ThreadModal(DWORD thread) {
    bool modal = false;
    EnumThreadWindows(
        thread,
        [](HWND w, LPARAM lp) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (IsWindowVisible(w) && (!IsWindowEnabled(w) || wcscmp(cls, L"#32770") == 0)) {
                *reinterpret_cast<bool*>(lp) = true;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&modal));
    return modal;
}

// Sends window h the menu command id and waits until the program has handled it, or,
// when the command opens a dialog or a box, until that is up; 1 when neither came
// within ms.
int RunCommand(HWND h, UINT id, DWORD ms) {
    const DWORD thread = GetWindowThreadProcessId(h, nullptr);
    const bool modalBefore = ThreadModal(thread);
    bool handled = false;
    if (!SendMessageCallbackW(
            h, WM_COMMAND, MAKEWPARAM(id, 0), 0,
            [](HWND, UINT, ULONG_PTR done, LRESULT) { *reinterpret_cast<bool*>(done) = true; },
            reinterpret_cast<ULONG_PTR>(&handled)))
        return 1;
    const DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        if (handled || (!modalBefore && ThreadModal(thread))) return 0;
        if (GetTickCount() - start > ms) return 1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// A message box is a dialog of class #32770 whose text is its static 0xFFFF.
HWND FindMessageBox() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(h, cls, 64);
            if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

HKEY OpenKey(const wchar_t* path, bool create) {
    HKEY key = nullptr;
    if (create)
        RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
    else
        RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
    return key;
}

// ---- The fake running instance ----

FILE* fakeLog = nullptr;

LRESULT CALLBACK FakeProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lp);
        fprintf(fakeLog, "copydata %llu %lu", static_cast<unsigned long long>(cds->dwData),
                static_cast<unsigned long>(cds->cbData));
        fprintf(fakeLog, " ");
        for (DWORD i = 0; i < cds->cbData; ++i)
            fprintf(fakeLog, "%02x", static_cast<const unsigned char*>(cds->lpData)[i]);
        fprintf(fakeLog, "\n");
        fflush(fakeLog);
        return 1;
    }
    if (msg == WM_SYSCOMMAND) {
        fprintf(fakeLog, "syscommand %llx %lld\n", static_cast<unsigned long long>(wp & 0xFFF0),
                static_cast<long long>(lp));
        fflush(fakeLog);
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, msg, wp, lp);
}

int FakeReceiver(const wchar_t* mutexName, const wchar_t* cls, const wchar_t* log, bool minimized,
                 DWORD lifetime) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    fakeLog = _wfopen(log, L"wb");
    if (!mutex || !fakeLog) return 2;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = FakeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    HWND h = CreateWindowW(cls, L"fake", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ShowWindow(h, minimized ? SW_SHOWMINIMIZED : SW_SHOW);
    fprintf(fakeLog, "ready %d\n", IsIconic(h) ? 1 : 0);
    fflush(fakeLog);
    SetTimer(h, 1, lifetime, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && m.hwnd == h) break;
        DispatchMessageW(&m);
    }
    fprintf(fakeLog, "end %d\n", IsIconic(h) ? 1 : 0);
    fclose(fakeLog);
    CloseHandle(mutex);
    return 0;
}

// ---- The lobby stand-in ----

FILE* lobbyLog = nullptr;
DWORD lobbyStart = 0;

LRESULT CALLBACK LobbyProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg >= 0x602 && msg <= 0x604 && lobbyLog) {
        fprintf(lobbyLog, "%lu 0x%x\n", static_cast<unsigned long>(GetTickCount() - lobbyStart),
                msg);
        fflush(lobbyLog);
        if (msg == 0x602) PostQuitMessage(0);  // the session's end: the lobby's part is over
        return 0;
    }
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, msg, wp, lp);
}

int Lobby(const wchar_t* log, DWORD lifetime, bool foreground) {
    lobbyLog = _wfopen(log, L"wb");
    if (!lobbyLog) return 2;
    lobbyStart = GetTickCount();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = LobbyProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TVtMain";
    RegisterClassW(&wc);
    HWND h = CreateWindowW(L"TVtMain", L"lobby", WS_OVERLAPPEDWINDOW, 600, 500, 240, 120, nullptr,
                           nullptr, wc.hInstance, nullptr);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    HWND painter = FindWindowW(L"TBsMain", nullptr);
    fprintf(lobbyLog, "start %d\n", painter ? 1 : 0);
    fflush(lobbyLog);
    // Sent with a reply to come: with no lifetime the lobby's part ends once the program
    // has taken the start.
    if (painter)
        SendMessageCallbackW(
            painter, 0x601, 0, 0,
            [](HWND, UINT, ULONG_PTR endNow, LRESULT) {
                if (endNow) PostQuitMessage(0);
            },
            lifetime == 0 ? 1 : 0);
    if (lifetime > 0) SetTimer(h, 1, lifetime, nullptr);
    if (foreground) SetTimer(h, 2, 500, nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 1) break;
        if (m.message == WM_TIMER && m.hwnd == h && m.wParam == 2) {
            SetForegroundWindow(h);
            continue;
        }
        DispatchMessageW(&m);
    }
    fprintf(lobbyLog, "end\n");
    fclose(lobbyLog);
    DestroyWindow(h);
    return 0;
}

// ---- Commands for the viewer's scripts ----

struct ChildSearch {
    std::wstring Class;  // window class of the child, empty for any
    std::wstring text;   // its text, empty for any
    int skip = 0;        // matches to pass over before the one wanted
    HWND found = nullptr;
};

BOOL CALLBACK FindChild(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<ChildSearch*>(lp);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (!s->Class.empty() && _wcsicmp(cls, s->Class.c_str()) != 0) return TRUE;
    if (!s->text.empty() && Text(h) != s->text) return TRUE;
    if (s->skip-- > 0) return TRUE;
    s->found = h;
    return FALSE;
}

HWND Child(HWND parent, const std::wstring& cls, const std::wstring& text, int skip) {
    ChildSearch s{cls, text, skip, nullptr};
    EnumChildWindows(parent, &FindChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct BoxSearch {
    std::wstring part;
    HWND found = nullptr;
};

BOOL CALLBACK FindBoxWithText(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<BoxSearch*>(lp);
    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(h)) return TRUE;
    if (Text(GetDlgItem(h, 0xFFFF)).find(s->part) == std::wstring::npos) return TRUE;
    s->found = h;
    return FALSE;
}

HWND WaitBox(const std::wstring& part, DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        BoxSearch s{part, nullptr};
        EnumWindows(&FindBoxWithText, reinterpret_cast<LPARAM>(&s));
        if (s.found || GetTickCount() - start > ms) return s.found;
        Sleep(20);
    }
}

// A file dialog: a visible dialog without a message text that has a file-name field
// (a combo box or, in older layouts, an edit), waited for up to ms; its field into *field.
HWND WaitFileDialog(DWORD ms, HWND* field) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND found = nullptr;
        EnumWindows(
            [](HWND h, LPARAM lp) -> BOOL {
                wchar_t cls[64] = {};
                GetClassNameW(h, cls, 64);
                if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(h) || GetDlgItem(h, 0xFFFF))
                    return TRUE;
                if (!GetDlgItem(h, 0x47C) && !GetDlgItem(h, 0x480)) return TRUE;
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (found) {
            if (field)
                *field =
                    GetDlgItem(found, 0x47C) ? GetDlgItem(found, 0x47C) : GetDlgItem(found, 0x480);
            return found;
        }
        if (GetTickCount() - start > ms) return nullptr;
        Sleep(20);
    }
}

int ViewerCommand(const std::wstring& cmd, int argc, wchar_t** argv) {
    auto arg = [&](int i) { return i < argc ? argv[i] : L""; };
    auto ms = [&](int i, DWORD def) { return i < argc ? static_cast<DWORD>(_wtoi(argv[i])) : def; };
    if (cmd == L"wait-text") {
        DWORD start = GetTickCount();
        std::wstring last;
        for (;;) {
            if (HWND h = FindWindowW(arg(2), nullptr)) {
                last = Text(h);
                if (last.find(arg(3)) != std::wstring::npos) {
                    Print(last);
                    return 0;
                }
            }
            if (GetTickCount() - start > ms(4, 10000)) {
                Print(last);
                return 1;
            }
            Sleep(2);
        }
    }
    if (cmd == L"watch-text") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        DWORD start = GetTickCount();
        std::wstring last;
        while (GetTickCount() - start < ms(3, 1000) && IsWindow(h)) {
            std::wstring t = Text(h);
            if (t != last) Print(t);
            last = t;
            Sleep(1);
        }
        return 0;
    }
    if (cmd == L"text-gap") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        const DWORD start = GetTickCount();
        const auto has = [&] { return Text(h).find(arg(3)) != std::wstring::npos; };
        while (has()) {
            if (GetTickCount() - start > ms(4, 60000) || !IsWindow(h)) return 1;
            Sleep(1);
        }
        LARGE_INTEGER frequency, from, to;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&from);
        while (!has()) {
            if (GetTickCount() - start > ms(4, 60000) || !IsWindow(h)) return 1;
            Sleep(1);
        }
        QueryPerformanceCounter(&to);
        Print(std::to_wstring((to.QuadPart - from.QuadPart) * 1000 / frequency.QuadPart));
        return 0;
    }
    if (cmd == L"text-count") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        const std::wstring prefix = arg(3);
        const long long wanted = _wtoi64(arg(4));
        const auto number = [&]() -> long long {
            const std::wstring title = Text(h);
            const size_t at = title.find(prefix);
            return at == std::wstring::npos ? -1 : _wtoi64(title.c_str() + at + prefix.size());
        };
        const DWORD start = GetTickCount();
        long long first = number();
        while (first < 0) {
            if (GetTickCount() - start > ms(5, 60000) || !IsWindow(h)) return 1;
            Sleep(1);
            first = number();
        }
        long long risen = first;
        while ((risen = number()) <= first) {
            if (GetTickCount() - start > ms(5, 60000) || !IsWindow(h)) return 1;
            Sleep(1);
        }
        LARGE_INTEGER frequency, from, to;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&from);
        long long last = risen;
        while ((last = number()) < first + wanted) {
            if (GetTickCount() - start > ms(5, 60000) || !IsWindow(h)) return 1;
            Sleep(1);
        }
        QueryPerformanceCounter(&to);
        FILETIME now;
        GetSystemTimePreciseAsFileTime(&now);
        const unsigned long long ticks =
            (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        // The time, the growth it covers (what the first rise brought is before it), and
        // the end as microseconds since 1970 (the clock of the machine's other programs).
        Print(std::to_wstring((to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart) + L" " +
              std::to_wstring(last - risen) + L" " +
              std::to_wstring((ticks - 116444736000000000ull) / 10));
        return 0;
    }
    if (cmd == L"child-rect") {  // a child window's client area in screen coordinates
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, arg(3), L"", 0) : nullptr;
        if (!c) return 1;
        RECT r = {};
        GetClientRect(c, &r);
        POINT p = {0, 0};
        ClientToScreen(c, &p);
        Print(std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" " + std::to_wstring(r.right) +
              L" " + std::to_wstring(r.bottom) + L" " + (IsWindowVisible(c) ? L"1" : L"0"));
        return 0;
    }
    if (cmd == L"client-rect") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        RECT r = {};
        GetClientRect(h, &r);
        POINT p = {0, 0};
        ClientToScreen(h, &p);
        Print(std::to_wstring(p.x) + L" " + std::to_wstring(p.y) + L" " + std::to_wstring(r.right) +
              L" " + std::to_wstring(r.bottom));
        return 0;
    }
    if (cmd == L"window-rect" || cmd == L"work-area") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        RECT r = {};
        if (cmd == L"window-rect") {
            GetWindowRect(h, &r);
        } else {
            MONITORINFO info = {};
            info.cbSize = sizeof(info);
            if (!GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info)) return 1;
            r = info.rcWork;
        }
        Print(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
              std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom));
        return 0;
    }
    if (cmd == L"client-click") {
        // A press and release at a client point of the window (or of its child there).
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        POINT p = {_wtoi(arg(3)), _wtoi(arg(4))};
        HWND target = ChildWindowFromPoint(h, p);
        if (!target) target = h;
        MapWindowPoints(h, target, &p, 1);
        const bool right = std::wstring(arg(5)) == L"right";
        const LPARAM at = MAKELPARAM(p.x, p.y);
        PostMessageW(target, WM_MOUSEMOVE, 0, at);
        PostMessageW(target, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN,
                     right ? MK_RBUTTON : MK_LBUTTON, at);
        PostMessageW(target, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
        return 0;
    }
    if (cmd == L"click-text") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, L"", arg(3), 0) : nullptr;
        if (!c) return 1;
        SendMessageW(c, BM_CLICK, 0, 0);
        return 0;
    }
    if (cmd == L"set-edit") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, L"Edit", L"", _wtoi(arg(3))) : nullptr;
        if (!c) return 1;
        SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(4)));
        return 0;
    }
    if (cmd == L"edit-text") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, L"Edit", L"", _wtoi(arg(3))) : nullptr;
        if (!c) return 1;
        // GetWindowText does not ask another process's edit for its text.
        const LRESULT length = SendMessageW(c, WM_GETTEXTLENGTH, 0, 0);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessageW(c, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(wcslen(text.c_str()));
        Print(text);
        return 0;
    }
    if (cmd == L"save-as") {
        HWND field = nullptr;
        HWND dialog = WaitFileDialog(ms(3, 10000), &field);
        if (!dialog) return 1;
        SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(arg(2)));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return 0;
    }
    if (cmd == L"cancel-file-dialog") {
        HWND dialog = WaitFileDialog(ms(2, 10000), nullptr);
        if (!dialog) return 1;
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    }
    if (cmd == L"wait-file-dialog") {
        // Up, in front and typing into its file name: keys typed on the screen reach it.
        const DWORD start = GetTickCount();
        for (;;) {
            HWND field = nullptr;
            HWND dialog = WaitFileDialog(0, &field);
            if (dialog && GetForegroundWindow() == dialog) {
                if (HasFocus(field)) return 0;
            }
            if (GetTickCount() - start > ms(2, 10000)) return 1;
            Sleep(20);
        }
    }
    if (cmd == L"key-child") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, arg(3), L"", 0) : nullptr;
        if (!c) return 1;
        const WPARAM vk = static_cast<WPARAM>(_wtoi(arg(4)));
        PostMessageW(c, WM_KEYDOWN, vk, 1);
        PostMessageW(c, WM_KEYUP, vk, 0xC0000001);
        return 0;
    }
    if (cmd == L"trackbar") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, L"msctls_trackbar32", L"", 0) : nullptr;
        if (!c) return 1;
        const int pos = _wtoi(arg(3));
        SendMessageW(c, TBM_SETPOS, TRUE, pos);
        SendMessageW(GetParent(c), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, pos),
                     reinterpret_cast<LPARAM>(c));
        return 0;
    }
    if (cmd == L"pick-combo") {
        HWND h = WaitWindow(arg(2), 5000);
        HWND c = h ? Child(h, L"ComboBox", L"", 0) : nullptr;
        if (!c || !IsWindowEnabled(c)) return 1;
        LRESULT index = SendMessageW(c, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(arg(3)));
        if (index == CB_ERR) return 1;
        SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(GetParent(c), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(c), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(c));
        return 0;
    }
    if (cmd == L"box-text") {
        HWND box = WaitBox(arg(2), ms(3, 10000));
        if (!box) return 1;
        Print(Text(GetDlgItem(box, 0xFFFF)));
        return 0;
    }
    if (cmd == L"box-title") {
        HWND box = WaitBox(arg(2), ms(3, 10000));
        if (!box) return 1;
        Print(Text(box));
        return 0;
    }
    if (cmd == L"box-press") {
        HWND box = WaitBox(arg(2), 0);
        if (!box) return 1;
        // Pressed until the box has gone (a press that came while it was still being
        // shown can be lost; one after its end goes nowhere).
        const DWORD start = GetTickCount();
        DWORD pressed = start - 1000;
        while (IsWindow(box) && IsWindowVisible(box)) {
            if (GetTickCount() - pressed >= 1000) {
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(_wtoi(arg(3)), BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, _wtoi(arg(3)))));
                pressed = GetTickCount();
            }
            if (GetTickCount() - start > ms(4, 10000)) return 1;
            Sleep(20);
        }
        return 0;
    }
    return -1;
}

// The MDI children of class cls in the frame's client area, in Z order (the active
// one first).
std::vector<HWND> MdiChildren(const wchar_t* frameClass, const wchar_t* cls) {
    std::vector<HWND> children;
    HWND frame = WaitWindow(frameClass, 5000);
    HWND client = frame ? FindWindowExW(frame, nullptr, L"MDIClient", nullptr) : nullptr;
    if (!client) return children;
    for (HWND h = GetWindow(client, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(h, name, 64);
        if (wcscmp(name, cls) == 0) children.push_back(h);
    }
    return children;
}

// The position of the window's horizontal or vertical scroll-bar control (-1: none).
int BarPosition(HWND window, bool vertical) {
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t name[64] = {};
        GetClassNameW(c, name, 64);
        if (_wcsicmp(name, L"ScrollBar") != 0) continue;
        const bool isVertical = (GetWindowLongW(c, GWL_STYLE) & SBS_VERT) != 0;
        if (isVertical == vertical) return static_cast<int>(SendMessageW(c, SBM_GETPOS, 0, 0));
    }
    return -1;
}

int ChildCommand(const std::wstring& cmd, int argc, wchar_t** argv) {
    auto arg = [&](int i) { return i < argc ? argv[i] : L""; };
    if (cmd == L"children") {
        for (HWND h : MdiChildren(arg(2), arg(3)))
            Print(std::wstring(IsZoomed(h) ? L"1" : L"0") + L"\t" + Text(h));
        return 0;
    }
    if (cmd == L"child") {
        std::vector<HWND> children = MdiChildren(arg(2), arg(3));
        if (children.empty()) return 1;
        HWND h = children.front();
        const std::wstring action = arg(4);
        if (action == L"close")
            PostMessageW(h, WM_CLOSE, 0, 0);
        else if (action == L"maximize")
            PostMessageW(GetParent(h), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(h), 0);
        else if (action == L"restore")
            PostMessageW(GetParent(h), WM_MDIRESTORE, reinterpret_cast<WPARAM>(h), 0);
        else if (action == L"scroll")
            Print(std::to_wstring(BarPosition(h, false)) + L" " +
                  std::to_wstring(BarPosition(h, true)));
        else
            return 2;
        return 0;
    }
    if (cmd == L"child-client") {
        std::vector<HWND> children = MdiChildren(arg(2), arg(3));
        if (children.empty()) return 1;
        HWND h = children.front();
        RECT r = {}, w = {};
        GetClientRect(h, &r);
        GetWindowRect(h, &w);
        MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&w), 2);
        Print(std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom) + L" " +
              std::to_wstring(w.left) + L" " + std::to_wstring(w.top));
        return 0;
    }
    return -1;
}

int Usage() {
    Print(
        L"usage: probe wait|gone|wait-visible|text|iconic|minimize|close|msgbox|press|"
        L"reg-dword|reg-read|reg-delete|fake-receiver ...");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return Usage();
    std::wstring cmd = argv[1];
    auto arg = [&](int i) { return i < argc ? argv[i] : L""; };
    auto ms = [&](int i, DWORD def) { return i < argc ? static_cast<DWORD>(_wtoi(argv[i])) : def; };

    if (cmd == L"wait") {
        HWND h = WaitWindow(arg(2), ms(3, 10000));
        if (!h) return 1;
        Print(std::to_wstring(reinterpret_cast<uintptr_t>(h)));
        return 0;
    }
    if (cmd == L"wait-visible" || cmd == L"wait-foreground") {
        const bool foreground = cmd == L"wait-foreground";
        const DWORD start = GetTickCount();
        for (;;) {
            HWND h = FindWindowW(arg(2), nullptr);
            if (h && IsWindowVisible(h) &&
                (!foreground || (GetForegroundWindow() == h && HasFocus(h))))
                return 0;
            if (GetTickCount() - start > ms(3, 10000)) return 1;
            Sleep(20);
        }
    }
    if (cmd == L"rect") {  // the window's rectangle on the screen: left top right bottom
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        RECT r;
        GetWindowRect(h, &r);
        Print(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
              std::to_wstring(r.right) + L" " + std::to_wstring(r.bottom));
        return 0;
    }
    if (cmd == L"sync") {
        // Sent, the message waits until the program's thread has finished the message it
        // was handling and looks at its queue again (or at a modal loop's).
        HWND h = WaitWindow(arg(2), 5000);
        DWORD_PTR result = 0;
        return h && SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, ms(3, 10000), &result) ? 0
                                                                                              : 1;
    }
    if (cmd == L"wait-menu" || cmd == L"menu-gone") {
        // A menu that is open shows as a popup window of class #32768.
        const bool open = cmd == L"wait-menu";
        const DWORD start = GetTickCount();
        for (;;) {
            HWND h = FindWindowW(L"#32768", nullptr);
            if ((h && IsWindowVisible(h)) == open) return 0;
            if (GetTickCount() - start > ms(2, 10000)) return 1;
            Sleep(20);
        }
    }
    if (cmd == L"focus") {
        // The foreground window's class and that of the window with the keyboard focus.
        const HWND front = GetForegroundWindow();
        wchar_t frontClass[64] = {}, focusClass[64] = {};
        if (front) {
            GetClassNameW(front, frontClass, 64);
            if (HWND focus = FocusOf(front)) GetClassNameW(focus, focusClass, 64);
        }
        Print(std::wstring(frontClass) + L" " + focusClass);
        return 0;
    }
    if (cmd == L"menu-mode") {
        // The thread of the window tracks a menu: its menu bar chosen, or a menu open.
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        const DWORD start = GetTickCount();
        for (;;) {
            GUITHREADINFO info = {};
            info.cbSize = sizeof(info);
            if (GetGUIThreadInfo(GetWindowThreadProcessId(h, nullptr), &info) &&
                (info.flags & GUI_INMENUMODE))
                return 0;
            if (GetTickCount() - start > ms(3, 10000)) return 1;
            Sleep(20);
        }
    }
    if (cmd == L"hidden") {
        const DWORD start = GetTickCount();
        for (;;) {
            HWND h = FindWindowW(arg(2), nullptr);
            if (!h || !IsWindowVisible(h)) return 0;
            if (GetTickCount() - start > ms(3, 10000)) return 1;
            Sleep(20);
        }
    }
    if (cmd == L"gone") {
        DWORD start = GetTickCount();
        while (FindWindowW(arg(2), nullptr)) {
            if (GetTickCount() - start > ms(3, 10000)) return 1;
            Sleep(50);
        }
        return 0;
    }
    if (cmd == L"text" || cmd == L"iconic" || cmd == L"minimize" || cmd == L"close" ||
        cmd == L"command") {
        HWND h = WaitWindow(arg(2), 5000);
        if (!h) return 1;
        if (cmd == L"text") Print(Text(h));
        if (cmd == L"iconic") Print(IsIconic(h) ? L"1" : L"0");
        if (cmd == L"close") PostMessageW(h, WM_CLOSE, 0, 0);
        if (cmd == L"command") {
            UINT id = 0;
            if (!FindCommand(arg(3), id)) {
                fwprintf(stderr, L"probe: no command is named %ls\n", arg(3));
                return 2;
            }
            return RunCommand(h, id, ms(4, 20000));
        }
        if (cmd == L"minimize") {
            ShowWindow(h, SW_MINIMIZE);
            for (int i = 0; i < 100 && !IsIconic(h); ++i) Sleep(20);
            return IsIconic(h) ? 0 : 1;
        }
        return 0;
    }
    if (cmd == L"msgbox") {
        DWORD start = GetTickCount();
        HWND box = nullptr;
        while (!(box = FindMessageBox())) {
            if (GetTickCount() - start > ms(2, 10000)) return 1;
            Sleep(50);
        }
        Print(Text(GetDlgItem(box, 0xFFFF)));
        return 0;
    }
    if (cmd == L"press") {
        HWND box = FindMessageBox();
        if (!box) return 1;
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(_wtoi(arg(2)), BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, _wtoi(arg(2)))));
        return 0;
    }
    if (cmd == L"reg-dword") {
        HKEY key = OpenKey(arg(2), true);
        DWORD v = static_cast<DWORD>(_wtoi(arg(4)));
        LONG rc =
            key ? RegSetValueExW(key, arg(3), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof(v))
                : 1;
        if (key) RegCloseKey(key);
        return rc == ERROR_SUCCESS ? 0 : 1;
    }
    if (cmd == L"reg-sz") {
        HKEY key = OpenKey(arg(2), true);
        const std::wstring text = arg(4);
        LONG rc = key ? RegSetValueExW(key, arg(3), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)))
                      : 1;
        if (key) RegCloseKey(key);
        return rc == ERROR_SUCCESS ? 0 : 1;
    }
    if (cmd == L"lobby") {
        if (argc < 4) return Usage();
        return Lobby(argv[2], ms(3, 20000), std::wstring(arg(4)) == L"foreground");
    }
    if (cmd == L"reg-read") {
        HKEY key = OpenKey(arg(2), false);
        if (!key) return 1;
        BYTE data[4096] = {};
        DWORD type = 0, size = sizeof(data) - 2;
        LONG rc = RegQueryValueExW(key, arg(3), nullptr, &type, data, &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) return 1;
        if (type == REG_DWORD)
            Print(std::to_wstring(*reinterpret_cast<DWORD*>(data)));
        else
            Print(reinterpret_cast<wchar_t*>(data));
        return 0;
    }
    if (cmd == L"reg-delete") {
        LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, arg(2));
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
    }
    if (cmd == L"reg-delete-value") {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, arg(2), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return 0;
        LONG rc = RegDeleteValueW(key, arg(3));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? 0 : 1;
    }
    if (cmd == L"clipboard-clear") {
        if (!OpenClipboard(nullptr)) return 1;
        const bool emptied = EmptyClipboard();
        CloseClipboard();
        return emptied ? 0 : 1;
    }
    if (cmd == L"clipboard-bitmap") {  // the size of the clipboard's bitmap: W x H
        if (!OpenClipboard(nullptr)) return 1;
        // Another process reads a bitmap as the device-independent form the system
        // offers beside it.
        LONG w = 0, h = 0;
        if (HGLOBAL dib = GetClipboardData(CF_DIB)) {
            if (auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib))) {
                w = header->biWidth;
                h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
                GlobalUnlock(dib);
            }
        }
        CloseClipboard();
        if (w <= 0 || h <= 0) return 1;
        Print(std::to_wstring(w) + L"x" + std::to_wstring(h));
        return 0;
    }
    if (int rc = ViewerCommand(cmd, argc, argv); rc >= 0) return rc;
    if (int rc = ChildCommand(cmd, argc, argv); rc >= 0) return rc;
    if (cmd == L"fake-receiver") {
        if (argc < 5) return Usage();
        bool minimized = std::wstring(arg(5)) == L"minimized";
        return FakeReceiver(argv[2], argv[3], argv[4], minimized, ms(6, 20000));
    }
    return Usage();
}
