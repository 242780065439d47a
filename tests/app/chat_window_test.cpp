// The chat window on its own: the log appends and keeps every line, the input line
// sends on Enter and empties in every case, the layout follows the client size and
// never goes below its minimum.
#include "session/chat_window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app_test_support.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "session_handshake.h"

namespace brisolan::test {
namespace {

TEST(ChatWindowTest, EnterSendsNonEmptyLinesAndEmptiesTheInput) {
    PennaroSession session;
    ASSERT_TRUE(session.Ok());
    ASSERT_NE(TheMainWindow()->windows.chat, nullptr);
    // The window must be the first top-level window of class ChatWindow::kClassName, so
    // FindWindowW returns exactly the handle the main window holds.
    EXPECT_EQ(FindWindowW(ChatWindow::kClassName, nullptr),
              TheMainWindow()->windows.chat->Handle());
    std::vector<std::wstring> sent;
    // The lambda captures sent by reference, so onSend is cleared below before sent goes out of
    // scope.
    TheMainWindow()->windows.chat->onSend = [&](const std::wstring& text) { sent.push_back(text); };
    TheMainWindow()->windows.chat->Show();
    // The Enter key goes to the input's own handle, so the window's key handling does the sending.
    // The empty line must be emptied like the others but never reach onSend.
    for (const wchar_t* text : {L"hello", L"", L"二行目"}) {
        TheMainWindow()->windows.chat->input.SetText(text);
        SendMessageW(TheMainWindow()->windows.chat->input.Handle(), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(TheMainWindow()->windows.chat->input.Text(), L"");
    }
    // Only the two non-empty texts arrive, in the order they were typed.
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"hello", L"二行目"}));
    // The input line takes at most 200 characters.
    SendMessageW(TheMainWindow()->windows.chat->input.Handle(), EM_REPLACESEL, FALSE,
                 reinterpret_cast<LPARAM>(std::wstring(300, L'x').c_str()));
    // Replacing the selection with 300 characters leaves 200, so the limit also holds for text
    // that is not typed.
    EXPECT_EQ(TheMainWindow()->windows.chat->input.Text().size(), 200u);
    TheMainWindow()->windows.chat->onSend = nullptr;
    // Emptying the input keeps those 200 characters from reaching later tests that share the main
    // window.
    TheMainWindow()->windows.chat->input.SetText(L"");
    EXPECT_TRUE(session.Close());
}

TEST(ChatWindowTest, LogAppendsPastTheEditLimitAndMembersShowOneALine) {
    PennaroSession session;
    ASSERT_TRUE(session.Ok());
    // Clearing first makes the count of 501 depend only on lines added here.
    TheMainWindow()->windows.chat->ClearLog();
    // Far past the 32 K characters an edit holds by default.
    const std::wstring line(100, L'a');
    // 500 lines of 100 characters is 50,000 characters, so getting back all 500 lines shows the
    // log holds more than an edit's default.
    for (int i = 0; i < 500; ++i) TheMainWindow()->windows.chat->AddLogLine(line);
    // A peer's chat with a line break and a zero shows on one line.
    const std::string hostile = net::CleanChatText(std::string("x\r\n<forged>\0rest", 16));
    TheMainWindow()->windows.chat->AddLogLine(L"[A] " +
                                              std::wstring(hostile.begin(), hostile.end()));
    const auto lines = TheMainWindow()->windows.chat->log.Lines();
    // The 500 filled lines plus the cleaned one.
    ASSERT_EQ(lines.size(), 501u);
    EXPECT_EQ(lines.back(), L"[A] x  <forged>");
    // Each name becomes one line of the member list, kept exactly as given.
    TheMainWindow()->windows.chat->ShowMembers({L"A", L"a rather long member name", L"@HOST"});
    EXPECT_EQ(TheMainWindow()->windows.chat->members.Lines(),
              (std::vector<std::wstring>{L"A", L"a rather long member name", L"@HOST"}));
    // To look at the window by hand: hold it on screen this many milliseconds.
    if (const char* hold = getenv("BRISOLAN_CHAT_HOLD_MS")) {
        // This runs only when BRISOLAN_CHAT_HOLD_MS is set. atoi gives 0 for text that is not a
        // number, and then PumpFor holds for no time.
        TheMainWindow()->windows.chat->ClearLog();
        for (const wchar_t* text : {L"<サーバ待機>", L"GUEST(127.0.0.2) が入場。現在2人。", L"",
                                    L"[GUEST] こんにちは", L"[HOST] hello"})
            TheMainWindow()->windows.chat->AddLogLine(text);
        SetWindowPos(TheMainWindow()->windows.chat->Handle(), nullptr, 100, 100, 420, 200,
                     SWP_NOZORDER);
        TheMainWindow()->windows.chat->Show();
        PumpFor(DWORD(atoi(hold)));
    }
    EXPECT_TRUE(session.Close());
}

TEST(ChatWindowTest, LayoutFollowsTheClientSizeAndKeepsItsMinimum) {
    PennaroSession session;
    ASSERT_TRUE(session.Ok());
    TheMainWindow()->windows.chat->Show();
    // clientOf gives the client rectangle, whose left and top are 0, so right and bottom are the
    // client width and height.
    auto clientOf = [](HWND window) {
        RECT r;
        GetClientRect(window, &r);
        return r;
    };
    // placeOf maps the control's screen rectangle into the chat window's client coordinates. The
    // RECT is passed as two POINTs, left-top and right-bottom.
    auto placeOf = [&](HWND control) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, TheMainWindow()->windows.chat->Handle(),
                        reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    struct Case {
        int outerW, outerH;
    } cases[] = {{500, 300}, {40, 20}};
    for (const Case& c : cases) {
        SetWindowPos(TheMainWindow()->windows.chat->Handle(), nullptr, 0, 0, c.outerW, c.outerH,
                     SWP_NOMOVE | SWP_NOZORDER);
        // Pumping lets the size messages reach the window before the controls are measured.
        PumpFor(50);
        const RECT client = clientOf(TheMainWindow()->windows.chat->Handle());
        const int cw = client.right, ch = client.bottom;
        EXPECT_GE(cw, ChatWindow::kMinClientWidth);
        EXPECT_GE(ch, ChatWindow::kMinClientHeight);
        const RECT log = placeOf(TheMainWindow()->windows.chat->log.Handle());
        // Worked example for a 480 x 260 client: the log is 380 x 230, the members list starts at
        // x 380, and the input starts at y 235 and is 415 wide.
        EXPECT_EQ(log.right - log.left, cw - 100);
        EXPECT_EQ(log.bottom - log.top, ch - 30);
        const RECT members = placeOf(TheMainWindow()->windows.chat->members.Handle());
        EXPECT_EQ(members.left, cw - 100);
        const RECT input = placeOf(TheMainWindow()->windows.chat->input.Handle());
        EXPECT_EQ(input.top, ch - 25);
        EXPECT_EQ(input.right - input.left, cw - 65);
    }
    EXPECT_TRUE(session.Close());
}

}  // namespace
}  // namespace brisolan::test
