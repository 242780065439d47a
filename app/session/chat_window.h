// ChatWindow: the shared-canvas session's text window (class "TChatWindow"): the
// session log with the members' chat lines, the list of members present and the
// input line that sends a chat line on Enter. A sizeable tool window that stays on
// top; it keeps its client area at least 150 x 50.
//
// The window knows nothing of the transport: the session fills the log and the list
// and takes what the user sends through onSend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class ToolWindows;

// A read-only multi-line log that appends without rewriting its text and drops its
// oldest lines once it holds more than a cap of characters.
class LogView : public ui::Edit {
public:
    static constexpr int kMaxChars = 1 << 20;
    bool Create(HWND parent, int x, int y, int w, int h, DWORD extraStyle = 0);
    void Append(const std::wstring& line);
    void Clear();
    // The lines as shown (for tests and the member list).
    std::vector<std::wstring> Lines() const;

private:
    bool empty_ = true;
};

class ChatWindow : public ui::Form, public ModelObserver {
public:
    static constexpr const wchar_t* kClassName = L"TChatWindow";
    static constexpr int kInputLimit = 200;
    static constexpr int kMinClientWidth = 150, kMinClientHeight = 50;

    // windows: joined as the chat window while the object exists.
    ChatWindow(AppModel& model, ToolWindows& windows);
    ~ChatWindow() override;

    bool Create();
    void ModelChanged(ModelChange change) override;

    // The session log.
    void AddLogLine(const std::wstring& line);
    void ClearLog();
    // The members present, one name a line.
    void ShowMembers(const std::vector<std::wstring>& names);
    // Enter in the input line with a non-empty text: the session sends it (and echoes
    // it into the log) when it can. The input line is emptied in every case.
    std::function<void(const std::wstring& text)> onSend;

    LogView log;
    LogView members;
    ui::Label messageLabel;
    ui::Edit input;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormResize() override;

private:
    void SendInput();
    AppModel& model_;
    ToolWindows& windows_;
};

}  // namespace brisolan
