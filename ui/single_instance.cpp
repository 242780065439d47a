#include "ui/single_instance.h"

#include <shellapi.h>

#include <cstring>

#include "ui/text.h"

namespace brisolan::ui {

InstanceMutex::InstanceMutex(const wchar_t* name) {
    mutex_ = CreateMutexW(nullptr, FALSE, name);
    alreadyRunning_ = mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

InstanceMutex::~InstanceMutex() {
    if (mutex_) CloseHandle(mutex_);
}

std::vector<uint8_t> BuildFileHandOver(const std::string& cp932Path) {
    std::vector<uint8_t> data(cp932Path.begin(), cp932Path.end());
    data.push_back(0);
    return data;
}

bool ReadFileHandOver(const COPYDATASTRUCT* cds, std::string& cp932Path) {
    if (!cds || cds->dwData != 0 || !cds->lpData || cds->cbData == 0 ||
        cds->cbData > kMaxHandOverBytes)
        return false;
    const char* bytes = static_cast<const char*>(cds->lpData);
    const void* zero = std::memchr(bytes, 0, cds->cbData);
    size_t length =
        zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : cds->cbData;
    cp932Path.assign(bytes, length);
    return true;
}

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
        std::vector<uint8_t> data = BuildFileHandOver(WideToCp932(full));
        if (data.size() <= kMaxHandOverBytes) {
            COPYDATASTRUCT cds = {};
            cds.dwData = 0;
            cds.cbData = static_cast<DWORD>(data.size());
            cds.lpData = data.data();
            // The receiver only copies the path and returns; a hung receiver must not
            // hang this start as well.
            SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                                SMTO_ABORTIFHUNG, 10000, &result);
        }
    }
    SetForegroundWindow(target);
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
