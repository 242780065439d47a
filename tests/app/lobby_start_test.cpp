// The lobby program's start of a session and the Network menu, in the running
// program: the lobby's registry values (under the scratch root) into the network
// window's fields and whether a start runs; the menu's enabling, Finish Networking
// answered No, and the web pages handed to the shell seam.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <memory>

#include "app_test_support.h"
#include "commands/commands.h"
#include "drawing/drawing_window.h"
#include "frame_engine.h"
#include "loopback_peer.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "session/chat_window.h"
#include "session/net_session.h"
#include "session/net_window.h"
#include "ui/registry.h"
#include "ui/system_services.h"

namespace brisolan::test {
namespace {

// The key WriteLobby writes the lobby's values under. Each start the tests send reads them from
// here, as the window's fields changing after PostStart show.
const wchar_t kLobbyKey[] = L"Software\\Stellwane\\Vantorel\\BsConfig";

// A host of this test: listens on 127.0.0.1 and takes one member.
struct RawHost {
    // Members are built in declaration order, so port reads listener.Port() only after listener
    // exists. Moving port above listener would read a listener not yet built.
    LoopbackListener listener;
    std::unique_ptr<LoopbackPeer> member;
    uint16_t port = listener.Port();

    // PumpUntil keeps the program's messages moving while it retries listener.Accept. The
    // assignment inside the lambda leaves member set once a connection arrives. Accept must
    // succeed before Send or Closed, which use member without a check.
    bool Accept() {
        return PumpUntil([&] { return (member = listener.Accept()) != nullptr; });
    }
    // Each value goes into the payload as its 4 raw bytes in the machine's order. For example,
    // Send(1, 2, {2}) frames a 4-byte payload as kind 1 with target 2, and the second argument is
    // always 0.
    void Send(int32_t kind, int32_t target, std::initializer_list<int32_t> values) {
        std::string payload;
        for (int32_t v : values) payload.append(reinterpret_cast<const char*>(&v), 4);
        member->Send(net::EncodeFrame(kind, 0, target, payload));
    }
    // Whether the member closed its end (everything it sent is read first).
    bool Closed() {
        member->Poll();
        return member->ended;
    }
};

// Aggregate initialization leaves number 0 and text empty when omitted. So {L"Y", 0} only names a
// value to delete.
struct Value {
    const wchar_t* name;
    DWORD type;  // REG_DWORD or REG_SZ; 0 leaves the value out
    int32_t number = 0;
    std::wstring text;
};

class LobbyStartTest : public ::testing::Test {
protected:
    // The registry is cleared before the program is made, so it starts with no lobby values left
    // by another test. WSAStartup comes before any socket is opened.
    void SetUp() override {
        ClearScratchRegistry();
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // A session's end offers to save its recording: cancelled here.
        ui::SetFileDialogResponder(
            [](const ui::FileDialogRequest&, std::wstring&) { return false; });
        session_ = std::make_unique<PennaroSession>();
        ASSERT_TRUE(session_->Ok());
    }
    // The answer goes back to Yes before the program closes, so any question asked while a session
    // ends is answered. The seams are cleared after the program is gone, and WSACleanup runs last.
    void TearDown() override {
        boxes_.answer = IDYES;
        session_.reset();
        ui::SetShellOpener({});
        ui::SetFileDialogResponder({});
        WSACleanup();
    }
    // ASSERT_TRUE in this void helper returns only from WriteLobby, not from the test. Each value
    // is deleted before it is written, so a value can change type: X written as REG_SZ "999"
    // replaces any DWORD X.
    static void WriteLobby(const std::vector<Value>& values) {
        ui::RegKey key;
        ASSERT_TRUE(key.Open(kLobbyKey, true));
        for (const Value& v : values) {
            key.DeleteValue(v.name);
            if (v.type == REG_DWORD) key.WriteInt(v.name, v.number);
            if (v.type == REG_SZ) key.WriteString(v.name, v.text);
        }
    }
    // SendMessageW runs the start handler before it returns. The 50 ms pump then lets the messages
    // the start posts be handled, such as socket events and window creation.
    static void PostStart() {
        SendMessageW(TheMainWindow()->Handle(), kNetStartMessage, 0, 0);
        PumpFor(50);
    }
    // Yes unless a test changes answer, as the Finish Networking steps do.
    MessageBoxRecorder boxes_{IDYES};
    std::unique_ptr<PennaroSession> session_;
};

TEST_F(LobbyStartTest, RegistryValuesIntoTheFieldsAndWhetherAStartRuns) {
    // A port nothing listens on yet, so a host case can listen on it and a member case connects to
    // no one.
    const uint16_t port = FreeLoopbackPort();
    const int32_t p = port;
    // host picks which user field is checked. For cases the program ignores, host stays true and
    // user stays at the reset text HOST, showing the server field was left alone. The expectations
    // show the limits: MaxConnections 8 ends as 4, 2 stays 2, Layer 0 ends as 1 and Layer 9 as 4.
    struct Case {
        const char* name;
        std::vector<Value> values;
        bool starts;
        bool host;
        // Expected fields afterwards.
        std::wstring user, ip;
        int width, height, members, layers;
    } cases[] = {
        {"host, limits held",
         {{L"IsServer", REG_DWORD, 1},
          {L"User", REG_SZ, 0, L"HOST"},
          {L"Password", REG_SZ, 0, L"pw"},
          {L"X", REG_DWORD, 320},
          {L"Y", REG_DWORD, 240},
          {L"Port", REG_DWORD, p},
          {L"MaxConnections", REG_DWORD, 8},
          {L"Layer", REG_DWORD, 0}},
         true,
         true,
         L"HOST",
         L"127.0.0.1",
         320,
         240,
         4,
         1},
        {"host, mistyped and missing values keep the fields; over-long Japanese name cut",
         {{L"IsServer", REG_DWORD, 1},
          {L"User", REG_SZ, 0, L"あいうえおかきくけこ"},
          {L"X", REG_SZ, 0, L"999"},
          {L"Y", 0},
          {L"MaxConnections", REG_DWORD, 2},
          {L"Layer", REG_DWORD, 9}},
         true,
         true,
         L"あいうえおかき",
         L"127.0.0.1",
         600,
         600,
         2,
         4},
        {"host with an empty user name: refused",
         {{L"IsServer", REG_DWORD, 1}, {L"User", 0}},
         false,
         true,
         L"",
         L"127.0.0.1",
         600,
         600,
         3,
         2},
        {"host on port 0: refused",
         {{L"IsServer", REG_DWORD, 1}, {L"User", REG_SZ, 0, L"H"}, {L"Port", REG_DWORD, 0}},
         false,
         true,
         L"H",
         L"127.0.0.1",
         600,
         600,
         3,
         2},
        {"no IsServer: ignored",
         {{L"IsServer", 0}, {L"User", REG_SZ, 0, L"X"}},
         false,
         true,
         L"HOST",
         L"127.0.0.1",
         600,
         600,
         3,
         2},
        {"IsServer as text: ignored",
         {{L"IsServer", REG_SZ, 0, L"1"}},
         false,
         true,
         L"HOST",
         L"127.0.0.1",
         600,
         600,
         3,
         2},
        {"member, address cut to 15 bytes",
         {{L"IsServer", REG_DWORD, 0},
          {L"User", REG_SZ, 0, L"GUEST2"},
          {L"Port", REG_DWORD, p},
          {L"IPAddress", REG_SZ, 0, L"127.0.0.1234567890"}},
         true,
         false,
         L"GUEST2",
         L"127.0.0.1234567",
         600,
         600,
         3,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh fields for each case.
        TheMainWindow()->windows.network->serverUser.SetText(L"HOST");
        TheMainWindow()->windows.network->clientUser.SetText(L"GUEST");
        TheMainWindow()->windows.network->ip.SetText(L"127.0.0.1");
        TheMainWindow()->windows.network->width.SetValue(600);
        TheMainWindow()->windows.network->height.SetValue(600);
        TheMainWindow()->windows.network->port.SetValue(9001);
        TheMainWindow()->windows.network->maxMembers.SetValue(3);
        TheMainWindow()->windows.network->layers.SetValue(2);
        // Each case starts from an empty key. Without this, the "no IsServer" case would still see
        // IsServer 1 from the case before it and would start.
        ClearScratchRegistry();
        WriteLobby(c.values);
        // Cleared so the reason line checked for a refused start comes from this case alone.
        TheMainWindow()->windows.chat->ClearLog();
        PostStart();
        // A started member has a socket but no canvas until a host answers, so IsAnyNetworked is
        // expected true only for a started host.
        const bool started = TheMainWindow()->windows.session->Socket() != nullptr;
        EXPECT_EQ(started, c.starts);
        EXPECT_EQ(TheMainWindow()->windows.session->IsAnyNetworked(), c.starts && c.host);
        EXPECT_EQ((c.host ? TheMainWindow()->windows.network->serverUser
                          : TheMainWindow()->windows.network->clientUser)
                      .Text(),
                  c.user);
        EXPECT_EQ(TheMainWindow()->windows.network->ip.Text(), c.ip);
        EXPECT_EQ(TheMainWindow()->windows.network->width.Value(), c.width);
        EXPECT_EQ(TheMainWindow()->windows.network->height.Value(), c.height);
        EXPECT_EQ(TheMainWindow()->windows.network->maxMembers.Value(), c.members);
        EXPECT_EQ(TheMainWindow()->windows.network->layers.Value(), c.layers);
        if (!c.starts) {
            EXPECT_FALSE(TheMainWindow()->windows.chat->log.Lines().empty());  // a line says why
        }
        // End whatever started.
        if (DrawingWindow* w = TheMainWindow()->windows.session->CanvasWindow()) {
            w->Destroy();
            PumpFor(20);
        } else if (TheMainWindow()->windows.session->Socket()) {
            TheMainWindow()->windows.session->EndSession();
        }
    }
}

TEST_F(LobbyStartTest, WhileNetworkedAStartChangesNothingAndTheMenuFollowsTheSession) {
    std::vector<std::wstring> opened;
    ui::SetShellOpener([&](const std::wstring& address) { opened.push_back(address); });
    ui::MenuBar& menu = TheMainWindow()->menuBar;
    // RunOpeningHandler sets the item's state as when the menu opens. With no session, Finish
    // Networking is disabled.
    menu.RunOpeningHandler(cmFinishNetwork);
    EXPECT_FALSE(menu.Enabled(cmFinishNetwork));

    WriteLobby({{L"IsServer", REG_DWORD, 1},
                {L"User", REG_SZ, 0, L"HOST"},
                {L"Port", REG_DWORD, FreeLoopbackPort()},
                {L"X", REG_DWORD, 300}});
    PostStart();
    ASSERT_TRUE(TheMainWindow()->windows.session->IsAnyNetworked());
    EXPECT_EQ(TheMainWindow()->windows.network->width.Value(), 300);
    menu.RunOpeningHandler(cmFinishNetwork);
    EXPECT_TRUE(menu.Enabled(cmFinishNetwork));

    // A second start while the canvas exists: not even the fields change.
    WriteLobby({{L"User", REG_SZ, 0, L"OTHER"}, {L"X", REG_DWORD, 100}});
    PostStart();
    EXPECT_EQ(TheMainWindow()->windows.network->serverUser.Text(), L"HOST");
    EXPECT_EQ(TheMainWindow()->windows.network->width.Value(), 300);

    // Finish Networking answered No keeps the session; Yes ends it.
    boxes_.answer = IDNO;
    menu.HandleCommand(cmFinishNetwork);
    PumpFor(50);
    EXPECT_TRUE(TheMainWindow()->windows.session->IsAnyNetworked());
    boxes_.answer = IDYES;
    menu.HandleCommand(cmFinishNetwork);
    PumpFor(50);
    EXPECT_FALSE(TheMainWindow()->windows.session->IsAnyNetworked());
    menu.RunOpeningHandler(cmFinishNetwork);
    EXPECT_FALSE(menu.Enabled(cmFinishNetwork));

    // Each of the three commands hands exactly one address to the recording opener, three in all.
    for (UINT id : {cmOpenHomepage, cmOpenUploadPage, cmOpenLatestPage}) menu.HandleCommand(id);
    ASSERT_EQ(opened.size(), 3u);
    for (const std::wstring& address : opened)
        EXPECT_NE(address.find(L".invalid/"), std::wstring::npos) << address;
    menu.HandleCommand(cmShowNetworkWindow);
    EXPECT_TRUE(TheMainWindow()->windows.network->Visible());
    EXPECT_TRUE(TheMainWindow()->windows.chat->Visible());
}

TEST_F(LobbyStartTest, ASecondStartDuringAMembersJoinReplacesIt) {
    // Both hosts listen before any start, so each port is known when it is written to the lobby.
    RawHost first, second;
    WriteLobby({{L"IsServer", REG_DWORD, 0},
                {L"User", REG_SZ, 0, L"GUEST"},
                {L"Port", REG_DWORD, first.port},
                {L"IPAddress", REG_SZ, 0, L"127.0.0.1"}});
    PostStart();
    ASSERT_TRUE(first.Accept());
    // A kind 1 frame to target 2 with the 4-byte payload 2.
    first.Send(1, 2, {2});  // the welcome: the member is slot 2
    PumpFor(600);           // the member reads it and waits for the join reply
    ASSERT_EQ(TheMainWindow()->windows.session->CanvasWindow(), nullptr);

    // The lobby starts again, towards another host: the first join is dropped.
    WriteLobby({{L"Port", REG_DWORD, second.port}});
    PostStart();
    ASSERT_TRUE(second.Accept());
    EXPECT_TRUE(PumpUntil([&] { return first.Closed(); }));
    // A late reply of the first host builds nothing; the second host's canvas comes.
    first.Send(0, 2, {10007, 0, 200, 100, 3, 2});
    PumpFor(600);
    EXPECT_EQ(TheMainWindow()->windows.session->CanvasWindow(), nullptr);
    // The second host puts the member in slot 1, so its welcome and reply are addressed to target
    // 1.
    second.Send(1, 1, {1});
    second.Send(0, 1, {10007, 0, 300, 150, 2, 1});
    ASSERT_TRUE(PumpUntil(
        [&] { return TheMainWindow()->windows.session->CanvasWindow() != nullptr; }, 5000));
    const Paper* paper = TheMainWindow()->windows.session->CanvasWindow()->GetPaper();
    EXPECT_EQ(paper->Width(), 300);
    EXPECT_EQ(paper->Height(), 150);
    // The canvas is destroyed and its messages pumped before TearDown, so the session ends while
    // the test's hosts still exist.
    TheMainWindow()->windows.session->CanvasWindow()->Destroy();
    PumpFor(20);
}

}  // namespace
}  // namespace brisolan::test
