// The layered image file reader's two messages as Windows message boxes.
#include <windows.h>

#include "wpb_file.h"

namespace brisolan {

namespace {

HHOOK g_relabelHook = nullptr;

// A plain message box has no style with a single Yes button; the OK button of the box
// is relabelled as it appears instead (it still answers IDOK).
LRESULT CALLBACK RelabelOkAsYes(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextW(box, IDOK, L"はい(&Y)");
        UnhookWindowsHookEx(g_relabelHook);
        g_relabelHook = nullptr;
        return 0;
    }
    return CallNextHookEx(g_relabelHook, code, wParam, lParam);
}

}  // namespace

void WpbMessageBox(WpbMessage m) {
    wchar_t text[256];
    if (MultiByteToWideChar(CP_UTF8, 0, WpbMessageText(m), -1, text, 256) == 0) text[0] = 0;
    if (m == WpbMessage::BrokenEventPart) {
        g_relabelHook = SetWindowsHookExW(WH_CBT, RelabelOkAsYes, nullptr, GetCurrentThreadId());
    }
    MessageBoxW(nullptr, text, L"警告", MB_OK | MB_ICONWARNING);
    if (g_relabelHook) {
        UnhookWindowsHookEx(g_relabelHook);
        g_relabelHook = nullptr;
    }
}

}  // namespace brisolan
