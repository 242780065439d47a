// The system services the programs use that tests replace: the clock, message-box
// answers, file-dialog answers, the registry root, the program folder, the cursor
// position and the shell's opening of web pages. The program uses the real services;
// a test sets its fake once and resets it after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace brisolan::ui {

// Milliseconds of the system's millisecond timer (timeGetTime).
uint32_t Now();
void SetClock(std::function<uint32_t()> clock);  // empty restores timeGetTime

// A message box as the user would see it. Titles follow the program's convention
// ("警告", "エラー", "情報", "Brisolan"); type is the MB_ flags.
struct MessageBoxCall {
    std::wstring text;
    std::wstring title;
    UINT type = 0;
    // The OK button's caption instead of the system's (MB_OK has no single Yes button;
    // a box that wants one relabels OK, which still answers IDOK). Empty: unchanged.
    std::wstring okLabel;
    bool ownerless = false;  // owned by no window, not even the active one
};
// Shows a modal message box owned by owner (or the active window) and returns the
// button pressed (IDOK, IDYES, ...). Runs as a modal state of the application.
int ShowMessageBox(HWND owner, const std::wstring& text, const std::wstring& title, UINT type);
int ShowMessageBox(HWND owner, const MessageBoxCall& box);
// A responder answers instead of the user; the box is then not shown at all.
void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder);

// A common open or save dialog. Filter uses '|' between description and pattern
// and between entries ("Bitmap (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg").
struct FileDialogRequest {
    bool save = false;
    std::wstring title;
    std::wstring filter;
    std::wstring defaultExt;  // without the dot
    std::wstring initialDir;
    std::wstring fileName;
    bool overwritePrompt = false;
    bool hideReadOnly = false;
};
// Returns true and the chosen full path, or false when cancelled.
bool RunFileDialog(HWND owner, const FileDialogRequest& request, std::wstring& chosen);
void SetFileDialogResponder(
    std::function<bool(const FileDialogRequest&, std::wstring& chosen)> responder);

// Every registry path of the programs is opened under this key of HKEY_CURRENT_USER
// (empty: HKEY_CURRENT_USER itself). Tests point it at a scratch key.
const std::wstring& RegistryRoot();
void SetRegistryRoot(const std::wstring& root);

// The running program's full path and its folder with the trailing separator.
std::wstring ProgramPath();
std::wstring ProgramFolder();
void SetProgramFolder(const std::wstring& folder);  // empty restores the real one

// The cursor position in screen coordinates.
POINT CursorPos();
void SetCursorPosSource(std::function<POINT()> source);  // empty restores GetCursorPos

// Hands an address (a web page) to the shell with the verb "open", as the user's
// browser shows it. Tests set an opener instead, so that no browser starts.
void OpenInShell(const std::wstring& address);
void SetShellOpener(std::function<void(const std::wstring&)> opener);  // empty: the shell

}  // namespace brisolan::ui
