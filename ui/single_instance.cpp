#include "ui/single_instance.h"

#include <shellapi.h>

#include <utility>

#include "ui/text.h"

namespace brisolan::ui {

InstanceMutex::InstanceMutex(const wchar_t* name) {
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    alreadyRunning_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

InstanceMutex::~InstanceMutex() {
    if (mutex_) CloseHandle(mutex_);
}

bool FitsCp932(const std::wstring& path) {
    // A character code page 932 lacks turns into '?' or into a look-alike (a yen sign
    // into a backslash, an accented letter into a plain one): the round trip tells.
    return Cp932ToWide(WideToCp932(path)) == path;
}

FileHandOver BuildFileHandOver(const std::wstring& path) {
    FileHandOver out;
    if (FitsCp932(path)) {
        const std::string bytes = WideToCp932(path);
        out.data.assign(bytes.begin(), bytes.end());
        out.data.push_back(0);
        return out;
    }
    out.kind = kWideHandOver;
    out.data = WideHandOverBytes(path);
    return out;
}

bool ReadFileHandOver(const COPYDATASTRUCT* cds, std::wstring& path) {
    HandOverPath got;
    if (!cds ||
        !ParseHandOver(cds->dwData, static_cast<const uint8_t*>(cds->lpData), cds->cbData, got))
        return false;
    path = got.wide ? std::move(got.path) : Cp932ToWide(got.cp932);
    return true;
}

namespace {
// How long a second start waits for the running instance to open its file.
constexpr UINT kHandOverWaitMs = 60000;
}  // namespace

bool HandOverToRunningInstance(const wchar_t* className, const std::wstring& path) {
    // The first instance holds the mutex a moment before its main window exists.
    HWND target = nullptr;
    for (int tries = 0; tries < 30 && !target; ++tries) {
        target = FindWindowW(className, nullptr);
        if (!target) Sleep(100);
    }
    if (!target) return false;

    DWORD_PTR result = 0;
    if (!path.empty()) {
        std::wstring full = path;
        wchar_t buf[32768];
        DWORD n = GetFullPathNameW(path.c_str(), 32768, buf, nullptr);
        if (n > 0 && n < 32768) full.assign(buf, n);
        FileHandOver handOver = BuildFileHandOver(full);
        if (handOver.data.size() <= kMaxHandOverBytes) {
            COPYDATASTRUCT cds = {};
            cds.dwData = handOver.kind;
            cds.cbData = static_cast<DWORD>(handOver.data.size());
            cds.lpData = handOver.data.data();
            // The receiver answers once the file is open, which may take a dialog the
            // user answers: this start waits for it as long as the receiver is not
            // hung, and a hung receiver does not hang this start as well. Wine ignores
            // the flag that lifts the limit for a receiver that is not hung, so the
            // limit is long enough to answer a dialog.
            SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                SMTO_ABORTIFHUNG | SMTO_NOTIMEOUTIFNOTHUNG, kHandOverWaitMs,
                                &result);
        }
    }
    // The window that has the input: the running instance's dialog or box when one is up
    // (its main window is disabled beneath it then, and brought forward it would bury it).
    SetForegroundWindow(GetLastActivePopup(target));
    HWND restore = reinterpret_cast<HWND>(GetWindowLongPtrW(target, GWLP_HWNDPARENT));
    if (!restore) restore = target;
    if (IsIconic(restore))
        SendMessageTimeoutW(restore, WM_SYSCOMMAND, SC_RESTORE, static_cast<LPARAM>(-1),
                            SMTO_ABORTIFHUNG, 10000, &result);
    return true;
}

std::wstring FirstCommandLineArgument() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring first;
    if (argv && argc > 1) first = argv[1];
    if (argv) LocalFree(argv);
    return first;
}

}  // namespace brisolan::ui
