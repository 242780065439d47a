// The shared-canvas session in the running program, on loopback: the program as host
// (started from the network window) against raw Winsock members of this test bound to
// 127.0.0.2 and 127.0.0.3, and as member of a raw host of this test. Each test on a
// fresh port.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "../net/frame_test_io.h"
#include "app_model.h"
#include "app_test_support.h"
#include "canvas.h"
#include "chat_window.h"
#include "document_commands.h"
#include "drawing_window.h"
#include "layer_stack.h"
#include "main_window.h"
#include "net_session.h"
#include "net_window.h"
#include "ui/seams.h"

#include <algorithm>

namespace brisolan::test {
namespace {

using net::EncodeFrame;

std::string Text16(const std::string& text) {
    return text + std::string(16 - text.size(), '\0');
}

std::string Ints(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

uint16_t FreshPort() {
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local);
    int length = sizeof local;
    getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    closesocket(probe);
    return ntohs(local.sin_port);
}

// A raw member: connects blocking, then reads without blocking.
struct RawPeer {
    SOCKET socket = INVALID_SOCKET;
    std::vector<uint8_t> got;
    bool eof = false;

    RawPeer(const char* from, uint16_t port) {
        socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = inet_addr(from);
        bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        remote.sin_addr.s_addr = inet_addr("127.0.0.1");
        EXPECT_EQ(connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
        u_long nonBlocking = 1;
        ioctlsocket(socket, FIONBIO, &nonBlocking);
    }
    explicit RawPeer(SOCKET accepted) : socket(accepted) {
        u_long nonBlocking = 1;
        ioctlsocket(socket, FIONBIO, &nonBlocking);
    }
    ~RawPeer() {
        if (socket != INVALID_SOCKET) closesocket(socket);
    }
    void Send(const std::vector<uint8_t>& bytes) {
        send(socket, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0);
    }
    void Poll() {
        char buffer[8192];
        for (;;) {
            const int n = recv(socket, buffer, sizeof buffer, 0);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
                continue;
            }
            if (n == 0) eof = true;
            return;
        }
    }
    std::vector<net::testing::Frame> Frames() const { return net::testing::SplitFrames(got); }
    // The payloads of the data frames received, joined.
    std::string Data() const {
        std::string data;
        for (const auto& frame : Frames())
            if (frame.header.kind == 0) data += frame.payload;
        return data;
    }
};

class NetSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearScratchRegistry();
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // The save offer at a session's end is cancelled unless a test says otherwise.
        ui::SetFileDialogResponder([this](const ui::FileDialogRequest& request, std::wstring& chosen) {
            saveRequests_.push_back(request);
            chosen = saveAs_;
            return !saveAs_.empty();
        });
        session_ = std::make_unique<PennaroSession>();
        ASSERT_TRUE(session_->Ok());
        ASSERT_NE(netSession, nullptr);
    }
    void TearDown() override {
        boxes_.answer = IDYES;
        session_.reset();
        ui::SetFileDialogResponder({});
        WSACleanup();
    }
    // The tick's network work, as the update tick does it for the shared canvas.
    void Tick() {
        if (DrawingWindow* window = netSession->CanvasWindow()) {
            if (netSession->PlayStep(*window)) netSession->AfterTick(*window);
        }
    }
    bool Pump(const std::function<bool()>& done, std::vector<RawPeer*> peers, DWORD ms = 5000) {
        return PumpUntil(
            [&] {
                Tick();
                for (RawPeer* peer : peers) peer->Poll();
                return done();
            },
            ms);
    }
    uint16_t StartHost(int maxMembers, int layers) {
        const uint16_t port = FreshPort();
        netWindow->port.SetValue(port);
        netWindow->width.SetValue(320);
        netWindow->height.SetValue(240);
        netWindow->maxMembers.SetValue(maxMembers);
        netWindow->layers.SetValue(layers);
        netWindow->serverPassword.SetText(L"pw");
        netWindow->onStandby();
        return port;
    }
    std::vector<std::wstring> Log() const { return chatWindow->log.Lines(); }
    bool Logged(const std::wstring& line) const {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }

    MessageBoxRecorder boxes_{IDOK};
    std::wstring saveAs_;
    std::vector<ui::FileDialogRequest> saveRequests_;
    std::unique_ptr<PennaroSession> session_;
};

TEST_F(NetSessionTest, HostAnswersJoinsAdmitsRelaysAndChats) {
    const uint16_t port = StartHost(8, 0);  // held to 4 members, 1 layer each
    DrawingWindow* canvasWindow = netSession->CanvasWindow();
    ASSERT_NE(canvasWindow, nullptr);
    EXPECT_TRUE(netSession->IsAnyNetworked());
    EXPECT_EQ(canvasWindow->GetPaper()->Layers()->LastIndex() + 1, 4);
    EXPECT_FALSE(netWindow->standby.Enabled());
    EXPECT_EQ(Log().front(), L"<サーバ待機>");

    // The host draws before anyone joins: that never reaches a later member.
    canvasWindow->GetCanvas()->SetLayerOpacity(0, 200);
    RawPeer a("127.0.0.2", port);
    ASSERT_TRUE(Pump([&] { return !a.Frames().empty(); }, {&a}));
    a.Send(EncodeFrame(2, 1, 0, Text16("GUEST") + Text16("pw")));
    ASSERT_TRUE(Pump([&] { return a.Data().size() >= 24; }, {&a}));
    EXPECT_EQ(a.Data().substr(0, 24), Ints({10007, 0, 320, 240, 4, 1}));
    ASSERT_TRUE(Pump([&] { return Logged(L"GUEST(127.0.0.2) が入場。現在2人。"); }, {&a}));
    // After the reply: the other layers' states (visibility, opacity, mode of 0, 2, 3).
    const std::string states = a.Data().substr(24);
    EXPECT_EQ(states.size(), 3u * 12u);
    EXPECT_EQ(chatWindow->members.Lines(), (std::vector<std::wstring>{L"GUEST", L"@HOST"}));

    // A wrong password: the reply says so, nothing else reaches that newcomer.
    RawPeer b("127.0.0.3", port);
    ASSERT_TRUE(Pump([&] { return !b.Frames().empty(); }, {&a, &b}));
    b.Send(EncodeFrame(2, 2, 0, Text16("B") + Text16("guess")));
    ASSERT_TRUE(Pump([&] { return b.Data().size() >= 24; }, {&a, &b}));
    EXPECT_EQ(b.Data(), Ints({10007, -2, 320, 240, 4, 1}));

    // A member's record reaches the host's canvas through the replay.
    std::vector<uint8_t> record = {0x13, 0x01, 1, 77};  // opacity of layer 1: 77
    a.Send(EncodeFrame(0, 1, -1, std::string(record.begin(), record.end())));
    ASSERT_TRUE(Pump(
        [&] { return canvasWindow->GetPaper()->Layers()->GetLayerOpacity(1) == 77; }, {&a, &b}));
    // The host's own record goes to the admitted member only.
    a.got.clear();
    b.got.clear();
    canvasWindow->GetCanvas()->SetLayerOpacity(0, 99);
    ASSERT_TRUE(Pump([&] { return !a.Data().empty(); }, {&a, &b}));
    EXPECT_EQ(a.Data(), std::string("\x13\x01\x00\x63", 4));
    EXPECT_TRUE(b.Data().empty());

    // Chat: a member's line in the log, the host's line to the member and echoed.
    // (CP932 on the wire; a line break cannot forge a log line.)
    a.Send(EncodeFrame(5, 1, -1, "hi\r\n<\x83\x54\x81\x5B\x83\x6F>"));
    ASSERT_TRUE(Pump([&] { return Logged(L"[GUEST] hi  <サーバ>"); }, {&a, &b}));
    chatWindow->input.SetText(L"hello");
    SendMessageW(chatWindow->input.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(Pump([&] {
        for (const auto& f : a.Frames())
            if (f.header.kind == 5 && f.payload == "hello") return true;
        return false;
    }, {&a, &b}));
    EXPECT_TRUE(Logged(L"[HOST] hello"));
    // To look at the windows by hand: each language held on screen this long.
    if (const char* hold = getenv("BRISOLAN_NET_HOLD_MS")) {
        SetWindowPos(chatWindow->Handle(), nullptr, 40, 60, 420, 200, SWP_NOZORDER);
        chatWindow->Show();
        netWindow->Show();
        SetWindowPos(netWindow->Handle(), nullptr, 480, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
            appModel->SetLanguage(language);
            for (int page = 0; page < 3; ++page) {
                netWindow->pages.SetActivePage(page);
                Pump([] { return false; }, {&a, &b}, DWORD(atoi(hold)));
            }
        }
        netWindow->Hide();
    }

    // The member leaves; then the host's canvas closes and the session ends.
    closesocket(a.socket);
    a.socket = INVALID_SOCKET;
    ASSERT_TRUE(Pump([&] { return Logged(L"<GUEST が退室 : 現在2人>"); }, {&b}, 3000));
    boxes_.answer = IDYES;
    saveAs_ = ScratchFolder() + L"\\session.wpe";
    canvasWindow->Destroy();
    ui::Application::Get().ProcessMessages();
    ASSERT_EQ(saveRequests_.size(), 1u);
    EXPECT_EQ(saveRequests_[0].defaultExt, L"wpe");
    EXPECT_EQ(saveRequests_[0].title, L"イベントファイルの保存");  // the export's dialog
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.back().text, L"イベントデータを保存しました。");
    // The recording: the new paper, three new layers, then the records in the order
    // applied (the host's opacity records, the member's, the host's), and the end.
    EventStream saved;
    ASSERT_TRUE(saved.LoadFromFile(FilePath(saveAs_)));
    const ByteBuffer& file = saved.Buffer();
    const uint8_t* begin = file.Memory();
    const uint8_t* end = begin + file.WritePos();
    ASSERT_GE(file.WritePos(), 2);
    EXPECT_EQ(begin[0] | begin[1] << 8, 0x0200 /* new paper */);
    EXPECT_NE(std::search(begin, end, record.begin(), record.end()), end);
    EXPECT_FALSE(netSession->IsAnyNetworked());
    EXPECT_EQ(netSession->Socket(), nullptr);
    EXPECT_TRUE(Logged(L"<サーバ切断>"));
    EXPECT_TRUE(netWindow->standby.Enabled());
}

TEST_F(NetSessionTest, MemberJoinsARawHostAndResetsItsLayers) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const uint16_t port = FreshPort();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    listen(listener, 4);
    u_long nonBlocking = 1;
    ioctlsocket(listener, FIONBIO, &nonBlocking);

    netWindow->port.SetValue(port);
    netWindow->ip.SetText(L"127.0.0.1");
    netWindow->clientUser.SetText(L"GUEST");
    netWindow->onConnect();
    std::unique_ptr<RawPeer> host;
    ASSERT_TRUE(PumpUntil([&] {
        SOCKET s = accept(listener, nullptr, nullptr);
        if (s != INVALID_SOCKET) host = std::make_unique<RawPeer>(s);
        return host != nullptr;
    }));
    host->Send(EncodeFrame(1, 0, 2, Ints({2})));
    ASSERT_TRUE(Pump([&] { return !host->Frames().empty(); }, {host.get()}));
    EXPECT_EQ(host->Frames()[0].header.kind, 2);
    EXPECT_EQ(host->Frames()[0].payload, Text16("GUEST") + Text16(""));
    host->got.clear();
    host->Send(EncodeFrame(0, 0, 2, Ints({10007, 0, 200, 100, 3, 2})));
    ASSERT_TRUE(Pump([&] { return netSession->CanvasWindow() != nullptr; }, {host.get()}));
    // It opens with its paper in view, about in the middle (not at the top left of the
    // scroll range, where the paper is out of sight).
    const POINT centre = ViewCentre(*netSession->CanvasWindow());
    EXPECT_NEAR(centre.x, 100, 20);
    EXPECT_NEAR(centre.y, 50, 20);
    // Its own layers 4 and 5 reset, sent to everyone: clear, clear undo, visible,
    // mode, opacity, for each.
    ASSERT_TRUE(Pump([&] { return host->Data().size() >= 2 * (3 + 3 + 4 + 4 + 4); },
                     {host.get()}));
    const std::string data = host->Data();
    EXPECT_EQ(uint8_t(data[2]), 4);  // the first record's layer
    EXPECT_TRUE(Logged(L"<接続完了>"));
    EXPECT_EQ(netSession->CanvasWindow()->GetPaper()->Layers()->LastIndex() + 1, 6);

    // The host goes: the member's window closes with the notice.
    host.reset();
    ASSERT_TRUE(Pump([&] { return netSession->CanvasWindow() == nullptr; }, {}));
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.back().text, L"サーバが落ちたので切断します。");
    EXPECT_TRUE(netWindow->connect.Enabled());
    closesocket(listener);
}

}  // namespace
}  // namespace brisolan::test
