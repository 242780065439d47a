#include "ui/single_instance.h"

#include <shellapi.h>

#include <cstring>
#include <string_view>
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
    out.data.reserve((path.size() + 1) * 2);
    for (wchar_t c : path) {
        out.data.push_back(static_cast<uint8_t>(c & 0xFF));
        out.data.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    out.data.push_back(0);
    out.data.push_back(0);
    return out;
}

bool ReadFileHandOver(const COPYDATASTRUCT* cds, std::wstring& path) {
    if (!cds || !cds->lpData || cds->cbData == 0 || cds->cbData > kMaxHandOverBytes) return false;
    const auto* bytes = static_cast<const uint8_t*>(cds->lpData);
    if (cds->dwData == kCp932HandOver) {
        const void* zero = std::memchr(bytes, 0, cds->cbData);
        const size_t length =
            zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : cds->cbData;
        path = Cp932ToWide(std::string_view(reinterpret_cast<const char*>(bytes), length));
        return true;
    }
    if (cds->dwData != kWideHandOver || cds->cbData % 2 != 0) return false;
    // Read byte by byte: nothing says the sender's buffer is aligned.
    std::wstring wide;
    for (DWORD i = 0; i < cds->cbData; i += 2) {
        const wchar_t c = static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        wide.push_back(c);
    }
    path = std::move(wide);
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
        FileHandOver handOver = BuildFileHandOver(full);
        if (handOver.data.size() <= kMaxHandOverBytes) {
            COPYDATASTRUCT cds = {};
            cds.dwData = handOver.kind;
            cds.cbData = static_cast<DWORD>(handOver.data.size());
            cds.lpData = handOver.data.data();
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
