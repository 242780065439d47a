/*
 * A chat panel: a read-only log with a character cap, a member list beside it, and a one-line
 * input whose Enter hands the typed text to onSend. The constructor registers the window in the
 * shared tool windows, and the destructor unregisters it only if the slot still points at this
 * window. FormCreate builds the controls, places the frame and starts observing the model, which
 * then keeps the caption and label in the current language. FormDestroy stops the observing, and
 * so does the destructor.
 */
#include "session/chat_window.h"

#include <algorithm>

#include "model/texts.h"
#include "model/tool_windows.h"

namespace brisolan {

namespace {
constexpr int kClientWidth = 302;
constexpr int kClientHeight = 107;
}  // namespace

bool LogView::Create(HWND parent, int x, int y, int w, int h, DWORD extraStyle) {
    if (!ui::Edit::Create(parent, L"", x, y, w, h,
                          ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | extraStyle))
        return false;
    // The default limit of an edit would silently stop a long session's log.
    SendMessageW(Handle(), EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    return true;
}

void LogView::Append(const std::wstring& line) {
    HWND edit = Handle();
    if (!edit) return;
    int length = GetWindowTextLengthW(edit);
    // The 2 counts the CRLF that joins the line to the text before it.
    if (length + int(line.size()) + 2 > kMaxChars) {
        // Drop the oldest lines, at least a quarter of the cap, at a line start.
        const int cut = int(SendMessageW(
            edit, EM_LINEINDEX, SendMessageW(edit, EM_LINEFROMCHAR, kMaxChars / 4, 0) + 1, 0));
        if (cut > 0) {
            SendMessageW(edit, EM_SETSEL, 0, cut);
            SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
            length = GetWindowTextLengthW(edit);
        }
    }
    // Lines are joined, not terminated, so the log never ends with an empty line; Lines splits on
    // that same CRLF.
    const std::wstring text = (empty_ ? L"" : L"\r\n") + line;
    empty_ = false;
    SendMessageW(edit, EM_SETSEL, length, length);
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void LogView::Clear() {
    SetText(L"");
    empty_ = true;
}

std::vector<std::wstring> LogView::Lines() const {
    std::vector<std::wstring> lines;
    if (empty_) return lines;
    const std::wstring text = Text();
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L"\r\n", start);
        // With no further CRLF, npos as the length takes the rest of the text as the last line.
        lines.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos) break;
        start = end + 2;
    }
    return lines;
}

ChatWindow::ChatWindow(AppModel& model, ToolWindows& windows) : model_(model), windows_(windows) {
    windows_.chat = this;
}

ChatWindow::~ChatWindow() {
    model_.RemoveObserver(this);
    if (windows_.chat == this) windows_.chat = nullptr;
}

bool ChatWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;  // the lobby's side and the tests find it by this name
    o.caption = CaptionText(capChatWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::ToolWindow;
    o.stayOnTop = true;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    o.sizeable = true;
    return ui::Form::Create(o);
}

void ChatWindow::FormCreate() {
    log.Create(Handle(), 0, 0, 200, 81, WS_VSCROLL);
    members.Create(Handle(), 202, 2, 100, 77);  // no word wrap: one name a line
    messageLabel.Create(Handle(), CaptionText(capChatLabelMessage, model_.CurrentLanguage()), 4, 88,
                        58, 16);
    input.Create(Handle(), L"", 64, 84, 233, 20);
    SendMessageW(input.Handle(), EM_LIMITTEXT, kInputLimit, 0);
    // Clearing the key keeps the edit from handling Enter itself.
    input.onKeyDown = [this](WORD& key, unsigned) {
        if (key != VK_RETURN) return;
        key = 0;
        SendInput();
    };
    input.onKeyPress = [](wchar_t& key) {
        if (key == L'\r') key = 0;  // no beep for the Enter that sent the line
    };
    // Centred horizontally, its bottom edge at the middle of the screen.
    RECT frame;
    GetWindowRect(Handle(), &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // x = screen width / 2 − frame width / 2 and y = screen height / 2 − frame height, so the
    // frame's bottom sits at the screen's middle.
    SetWindowPos(Handle(), nullptr, GetSystemMetrics(SM_CXFULLSCREEN) / 2 - width / 2,
                 GetSystemMetrics(SM_CYFULLSCREEN) / 2 - height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    model_.AddObserver(this);
    FormResize();
}

void ChatWindow::FormDestroy() {
    model_.RemoveObserver(this);
}

void ChatWindow::FormResize() {
    RECT client;
    GetClientRect(Handle(), &client);
    int cw = client.right, ch = client.bottom;
    // A minimised window has no client size to lay out against.
    if (IsIconic(Handle())) return;
    if (cw < kMinClientWidth || ch < kMinClientHeight) {
        RECT frame;
        GetWindowRect(Handle(), &frame);
        // Each side grows by its shortfall only, and a side already large enough grows by 0.
        const int width = frame.right - frame.left + std::max(0, kMinClientWidth - cw);
        const int height = frame.bottom - frame.top + std::max(0, kMinClientHeight - ch);
        SetWindowPos(Handle(), nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;  // the resize this makes lays out
    }
    // With the initial 302×107 client, the log becomes 202×77, the member list sits at x 202 and
    // is 100 wide, and the input sits at y 82 and is 237 wide.
    log.SetBounds(0, 0, cw - 100, ch - 30);
    members.SetBounds(cw - 100, 2, 100, ch - 30);
    messageLabel.SetBounds(4, ch - 22, 58, 16);
    input.SetBounds(64, ch - 25, cw - 65, 20);
}

void ChatWindow::ModelChanged(ModelChange change) {
    if (change != ModelChange::Language) return;
    SetCaption(CaptionText(capChatWindow, model_.CurrentLanguage()));
    messageLabel.SetText(CaptionText(capChatLabelMessage, model_.CurrentLanguage()));
}

void ChatWindow::AddLogLine(const std::wstring& line) {
    log.Append(line);
}

void ChatWindow::ClearLog() {
    log.Clear();
}

void ChatWindow::ShowMembers(const std::vector<std::wstring>& names) {
    members.Clear();
    for (const std::wstring& name : names) members.Append(name);
    // Show the names from their start, the first at the top.
    SendMessageW(members.Handle(), EM_SETSEL, 0, 0);
    SendMessageW(members.Handle(), EM_SCROLLCARET, 0, 0);
}

void ChatWindow::SendInput() {
    const std::wstring text = input.Text();
    // The box is cleared before onSend runs, and an empty line is not sent.
    input.SetText(L"");
    if (!text.empty() && onSend) onSend(text);
}

}  // namespace brisolan
