/*
 * Each service first checks a function-local static override that tests set and falls back to the
 * Win32 call when that override is empty. Message boxes and file dialogs run inside a ModalScope.
 * A non-empty okLabel installs a CBT hook on the current thread for one MessageBoxW call. The hook
 * relabels the OK button when the box activates and then removes itself. The registry root and
 * program folder overrides are plain strings, and an empty folder means the module's own.
 */
#include "ui/system_services.h"

#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <vector>

#include "ui/app.h"

namespace brisolan::ui {
namespace {

// Function-local statics are built on first use, so an override can be set or read from any file
// without depending on the order in which globals are initialised.
std::function<uint32_t()>& ClockOverride() {
    static std::function<uint32_t()> f;
    return f;
}
std::function<int(const MessageBoxCall&)>& MessageBoxOverride() {
    static std::function<int(const MessageBoxCall&)> f;
    return f;
}
std::function<bool(const FileDialogRequest&, std::wstring&)>& FileDialogOverride() {
    static std::function<bool(const FileDialogRequest&, std::wstring&)> f;
    return f;
}
std::wstring& RootOverride() {
    static std::wstring root;
    return root;
}
std::wstring& FolderOverride() {
    static std::wstring folder;
    return folder;
}
std::function<void(const std::wstring&)>& ShellOverride() {
    static std::function<void(const std::wstring&)> f;
    return f;
}
std::function<POINT()>& CursorOverride() {
    static std::function<POINT()> f;
    return f;
}

}  // namespace

uint32_t Now() {
    return ClockOverride() ? ClockOverride()() : timeGetTime();
}
void SetClock(std::function<uint32_t()> clock) {
    ClockOverride() = std::move(clock);
}

int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT type) {
    return ShowMessageBox(owner, MessageBoxCall{text, title, type});
}

namespace {

// Set by ShowMessageBox just before MessageBoxW and cleared by whichever of the hook or
// ShowMessageBox gets there first.
HHOOK g_relabelHook = nullptr;
const wchar_t* g_okLabel = nullptr;

// Relabels the OK button of the box as it appears, then unhooks itself.
LRESULT CALLBACK RelabelOk(int code, WPARAM wParam, LPARAM lParam) {
    // HCBT_ACTIVATE comes as the box is about to be activated, with wParam its handle; unhooking
    // at once keeps later windows of this thread from being relabelled.
    if (code == HCBT_ACTIVATE && g_okLabel) {
        SetDlgItemTextW(reinterpret_cast<HWND>(wParam), IDOK, g_okLabel);
        UnhookWindowsHookEx(g_relabelHook);
        g_relabelHook = nullptr;
        g_okLabel = nullptr;
        return 0;
    }
    return CallNextHookEx(g_relabelHook, code, wParam, lParam);
}

}  // namespace

int ShowMessageBox(HWND owner, const MessageBoxCall& box) {
    if (MessageBoxOverride()) return MessageBoxOverride()(box);
    // ownerless wins over a given owner; otherwise a null owner falls back to the thread's active
    // window.
    if (box.ownerless)
        owner = nullptr;
    else if (!owner)
        owner = GetActiveWindow();
    ModalScope modal;
    if (!box.okLabel.empty()) {
        g_okLabel = box.okLabel.c_str();
        g_relabelHook = SetWindowsHookExW(WH_CBT, RelabelOk, nullptr, GetCurrentThreadId());
    }
    const int answer = MessageBoxW(owner, box.text.c_str(), box.title.c_str(), box.type);
    // Removes the hook when the box was never activated, so no later window of the thread gets the
    // label.
    if (g_relabelHook) UnhookWindowsHookEx(g_relabelHook);
    g_relabelHook = nullptr;
    g_okLabel = nullptr;
    return answer;
}
void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
    MessageBoxOverride() = std::move(responder);
}

bool RunFileDialog(HWND owner, const FileDialogRequest& request, std::wstring& chosen) {
    if (FileDialogOverride()) return FileDialogOverride()(request, chosen);
    // The filter wants NUL separators and a double NUL at the end.
    std::wstring filter = request.filter;
    for (wchar_t& c : filter)
        if (c == L'|') c = L'\0';
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    // The buffer holds the initial name and receives the chosen path; copying at most size - 1
    // characters keeps a terminating NUL in place.
    std::vector<wchar_t> file(32768, L'\0');
    request.fileName.copy(file.data(), file.size() - 1);

    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner ? owner : GetActiveWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = request.initialDir.empty() ? nullptr : request.initialDir.c_str();
    ofn.lpstrTitle = request.title.empty() ? nullptr : request.title.c_str();
    ofn.lpstrDefExt = request.defaultExt.empty() ? nullptr : request.defaultExt.c_str();
    // OFN_NOCHANGEDIR keeps the process's current folder where it was, whatever folder the user
    // browses to.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (request.overwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (request.hideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
    if (!request.save) ofn.Flags |= OFN_FILEMUSTEXIST;

    ModalScope modal;
    BOOL ok = request.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return false;
    chosen = file.data();
    return true;
}
void SetFileDialogResponder(
    std::function<bool(const FileDialogRequest&, std::wstring& chosen)> responder) {
    FileDialogOverride() = std::move(responder);
}

const std::wstring& RegistryRoot() {
    return RootOverride();
}
void SetRegistryRoot(const std::wstring& root) {
    RootOverride() = root;
}

std::wstring ProgramPath() {
    std::vector<wchar_t> buf(MAX_PATH);
    // A result equal to the buffer size means the path was cut off, so the buffer doubles and the
    // call repeats: 260, then 520, and so on until the length fits.
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n < buf.size()) return std::wstring(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

std::wstring ProgramFolder() {
    if (!FolderOverride().empty()) return FolderOverride();
    std::wstring path = ProgramPath();
    size_t cut = path.find_last_of(L"\\/");
    // The separator is kept, so C:\app\a.exe gives C:\app\; a path with no separator gives an
    // empty folder.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}
void SetProgramFolder(const std::wstring& folder) {
    FolderOverride() = folder;
    // Matches the trailing-separator form of ProgramFolder, so C:\tmp is stored as C:\tmp\.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        FolderOverride().push_back(L'\\');
}

POINT CursorPos() {
    if (CursorOverride()) return CursorOverride()();
    POINT p = {};
    GetCursorPos(&p);
    return p;
}
void SetCursorPosSource(std::function<POINT()> source) {
    CursorOverride() = std::move(source);
}

void OpenInShell(const std::wstring& address) {
    if (ShellOverride()) {
        ShellOverride()(address);
        return;
    }
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
void SetShellOpener(std::function<void(const std::wstring&)> opener) {
    ShellOverride() = std::move(opener);
}

}  // namespace brisolan::ui
