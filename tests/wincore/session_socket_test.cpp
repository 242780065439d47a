// The session transport on real sockets: a host in this process, on loopback, driven
// by its window messages, against raw Winsock clients of the same test (bound to
// 127.0.0.2 and 127.0.0.3 so the host can tell them apart), each test on a fresh port.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "session_socket_win.h"

namespace brisolan::net {
namespace {

using test::FreeLoopbackPort;
using test::LoopbackListener;
using test::LoopbackPeer;

constexpr UINT kSocketMessage = WM_APP + 7;
constexpr DWORD kWaitMs = 5000;

SessionSocket* routed = nullptr;

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketMessage && routed != nullptr) {
        routed->HandleSocketMessage(wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string Text16(const std::string& text) {
    return text + std::string(16 - text.size(), '\0');
}

std::vector<uint8_t> Frame(int32_t kind, int32_t sender, int32_t target,
                           const std::string& payload) {
    return EncodeFrame(kind, sender, target, payload);
}

class SessionSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = SocketWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BrisolanSocketTestWindow";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        ASSERT_NE(window_, nullptr);
        socket_ = std::make_unique<SessionSocket>(window_, kSocketMessage,
                                                  [] { return uint32_t(GetTickCount()); });
        socket_->SetOnError([this](const std::string& line) { errors_.push_back(line); });
        routed = socket_.get();
    }
    void TearDown() override {
        routed = nullptr;
        socket_.reset();
        DestroyWindow(window_);
        WSACleanup();
    }

    // Runs the message loop (and polls the clients) until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, std::vector<LoopbackPeer*> clients = {}) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < kWaitMs) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            for (LoopbackPeer* client : clients) client->Poll();
            if (done()) return true;
            Sleep(1);
        }
        return false;
    }

    uint16_t Host() {
        const uint16_t port = FreeLoopbackPort();
        EXPECT_TRUE(socket_->Listen(port, "HOST", "pw", "127.0.0.1"));
        return port;
    }
    // Connects a client from address and completes its join as slot.
    std::unique_ptr<LoopbackPeer> Join(const char* from, uint16_t port, int32_t slot,
                                       const std::string& name) {
        auto client = std::make_unique<LoopbackPeer>(from, port);
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(PumpUntil([&] { return !client->Frames().empty(); }, {client.get()}));
        EXPECT_TRUE(client->Send(Frame(2, slot, 0, Text16(name) + Text16("pw"))));
        EXPECT_TRUE(PumpUntil([&] { return socket_->GetMemberName(slot) == name; }));
        socket_->Admit(slot);
        socket_->SetJoinBusy(false);
        return client;
    }

    HWND window_ = nullptr;
    std::unique_ptr<SessionSocket> socket_;
    std::vector<std::string> errors_;
};

TEST_F(SessionSocketTest, WelcomesFirstThenRelaysByTarget) {
    const uint16_t port = Host();
    auto a = Join("127.0.0.2", port, 1, "A");
    const auto frames = a->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(a->received.size() >= 20
                  ? std::vector<uint8_t>(a->received.begin(), a->received.begin() + 20)
                  : a->received,
              Frame(1, 0, 1, std::string("\x01\0\0\0", 4)));
    auto b = Join("127.0.0.3", port, 2, "B");
    EXPECT_EQ(socket_->GetMemberAddress(1), "127.0.0.2");
    EXPECT_EQ(socket_->GetMemberAddress(2), "127.0.0.3");
    EXPECT_EQ(socket_->MemberCount(), 3);

    a->received.clear();
    b->received.clear();
    const auto everyone = Frame(0, 1, -1, "to everyone");
    const auto toB = Frame(0, 1, 2, "to B");
    const auto toHost = Frame(0, 1, 0, "to host");
    for (const auto& frame : {everyone, toB, toHost}) a->Send(frame);
    ASSERT_TRUE(PumpUntil([&] { return socket_->ReceivedSize(1) == 22; }, {a.get(), b.get()}));
    socket_->SendData(-1, reinterpret_cast<const uint8_t*>("end"), 3);
    socket_->Flush();
    ASSERT_TRUE(PumpUntil([&] { return a->HasFrame(0, 0, "end") && b->HasFrame(0, 0, "end"); },
                          {a.get(), b.get()}));
    // Data frames arrive byte-identical; member lists from the joins may come between.
    auto dataBytes = [](const LoopbackPeer& client) {
        std::vector<uint8_t> bytes;
        for (const auto& frame : client.Frames()) {
            if (frame.header.kind != 0) continue;
            const auto encoded = Frame(0, frame.header.sender, frame.header.target, frame.payload);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
        return bytes;
    };
    // A member's data goes to everyone, whatever it was addressed to.
    std::vector<uint8_t> expectedAtB = everyone;
    for (const auto& frame : {Frame(0, 1, -1, "to B"), Frame(0, 1, -1, "to host")})
        expectedAtB.insert(expectedAtB.end(), frame.begin(), frame.end());
    const auto end = Frame(0, 0, -1, "end");
    expectedAtB.insert(expectedAtB.end(), end.begin(), end.end());
    EXPECT_EQ(dataBytes(*b), expectedAtB);
    EXPECT_EQ(dataBytes(*a), end);  // nothing of its own comes back
    EXPECT_TRUE(errors_.empty());
}

TEST_F(SessionSocketTest, RefusedDuringAJoinWithZeroBytes) {
    const uint16_t port = Host();
    LoopbackPeer a("127.0.0.2", port);
    ASSERT_TRUE(PumpUntil([&] { return socket_->MemberCount() == 2; }, {&a}));
    LoopbackPeer b("127.0.0.3", port);  // a's join is still running
    ASSERT_TRUE(PumpUntil([&] { return b.ended; }, {&a, &b}));
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(socket_->MemberCount(), 2);
    EXPECT_EQ(socket_->PendingLeaves(), 0);
    EXPECT_FALSE(a.ended);
}

TEST_F(SessionSocketTest, ResetAndClosedMembersLeaveAndStaleMessagesAreDropped) {
    const uint16_t port = Host();
    auto a = Join("127.0.0.2", port, 1, "A");
    auto b = Join("127.0.0.3", port, 2, "B");
    auto c = Join("127.0.0.2", port, 3, "C");
    const SOCKET aSocket = SOCKET(socket_->SlotConnection(1));
    a->Reset();
    ASSERT_TRUE(PumpUntil([&] { return !socket_->IsMemberActive(1); }, {b.get(), c.get()}));
    EXPECT_TRUE(socket_->IsMemberActive(2));
    EXPECT_TRUE(socket_->IsMemberActive(3));  // same address as A, still here
    EXPECT_EQ(socket_->MemberCount(), 3);

    const SOCKET bSocket = SOCKET(socket_->SlotConnection(2));
    EXPECT_TRUE(b->Send(Frame(0, 2, -1, "last words")));  // read before the close counts
    b->Close();
    // Sent to B before its close event is handled: the sends fail.
    Sleep(50);
    for (int i = 0; i < 3; ++i) {
        socket_->SendData(-1, reinterpret_cast<const uint8_t*>("late"), 4);
        socket_->Flush();
        Sleep(20);
    }
    ASSERT_TRUE(PumpUntil([&] { return !socket_->IsMemberActive(2); }, {c.get()}));
    EXPECT_EQ(socket_->PendingLeaves(), 2);
    EXPECT_EQ(socket_->ReceivedSize(2), 10);
    // Late messages for the closed sockets change nothing.
    for (SOCKET stale : {aSocket, bSocket}) {
        PostMessageW(window_, kSocketMessage, WPARAM(stale), WSAMAKESELECTREPLY(FD_READ, 0));
        PostMessageW(window_, kSocketMessage, WPARAM(stale), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    }
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start > 300; }, {c.get()});
    EXPECT_EQ(socket_->MemberCount(), 2);
    EXPECT_EQ(socket_->PendingLeaves(), 2);
    EXPECT_TRUE(socket_->IsMemberActive(3));
    // C's last member list names only the host and C.
    const auto frames = c->Frames();
    ASSERT_FALSE(frames.empty());
    const auto& list = frames.back();
    ASSERT_EQ(list.header.kind, 4);
    const auto* entries = reinterpret_cast<const uint8_t*>(list.payload.data());
    EXPECT_EQ(ReadTextField(entries), "HOST");
    EXPECT_EQ(ReadTextField(entries + 32), "");
    EXPECT_EQ(ReadTextField(entries + 64), "");
    EXPECT_EQ(ReadTextField(entries + 96), "C");
    // A member that went is no network error: its leave is what the log says.
    EXPECT_EQ(errors_, std::vector<std::string>{});
}

TEST_F(SessionSocketTest, SlowReaderGetsEveryFrameWhole) {
    const uint16_t port = Host();
    auto a = Join("127.0.0.2", port, 1, "A");
    // A small send buffer on the host's side makes its sends stop part way through frames.
    const int small = 8192;
    setsockopt(SOCKET(socket_->SlotConnection(1)), SOL_SOCKET, SO_SNDBUF,
               reinterpret_cast<const char*>(&small), sizeof small);
    constexpr int kFrames = 400;
    for (int i = 0; i < kFrames; ++i) {
        const std::string payload(4000, char('a' + i % 26));
        socket_->SendData(-1, reinterpret_cast<const uint8_t*>(payload.data()), 4000);
        socket_->Flush();  // fills the socket until it would block; FD_WRITE does the rest
    }
    const DWORD start = GetTickCount();
    PumpUntil([&] { return GetTickCount() - start > 200; });  // A reads nothing yet
    const int64_t sentBeforeReading = socket_->BytesSent();
    std::vector<std::string> payloads;
    ASSERT_TRUE(PumpUntil(
        [&] {
            payloads.clear();
            for (const auto& frame : a->Frames())
                if (frame.header.kind == 0) payloads.push_back(frame.payload);
            return payloads.size() >= kFrames;
        },
        {a.get()}));
    ASSERT_EQ(payloads.size(), size_t(kFrames));
    EXPECT_LT(sentBeforeReading, int64_t(kFrames) * 4016);  // the socket did block
    for (int i = 0; i < kFrames; ++i)
        ASSERT_EQ(payloads[i], std::string(4000, char('a' + i % 26))) << i;
    EXPECT_EQ(socket_->QueuedBytes(), 0);
}

TEST_F(SessionSocketTest, HostileClientIsClosedOthersStay) {
    const uint16_t port = Host();
    auto a = Join("127.0.0.2", port, 1, "A");
    auto b = Join("127.0.0.3", port, 2, "B");
    EXPECT_TRUE(a->Send(Frame(0, 2, -1, "forged")));
    ASSERT_TRUE(PumpUntil([&] { return a->ended; }, {a.get(), b.get()}));
    EXPECT_FALSE(socket_->IsMemberActive(1));
    EXPECT_TRUE(socket_->IsMemberActive(2));
    EXPECT_FALSE(b->HasFrame(0, 2, "forged"));
    EXPECT_EQ(errors_.size(), 1u);
}

TEST_F(SessionSocketTest, ListenReportsAPortInUse) {
    LoopbackListener holder;
    EXPECT_FALSE(socket_->Listen(holder.Port(), "HOST", "pw", "127.0.0.1"));
    EXPECT_EQ(socket_->State(), TransportState::Failed);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(std::to_string(holder.Port())), std::string::npos);
}

TEST_F(SessionSocketTest, ClientJoinsARawHostAndSeesItGo) {
    LoopbackListener listener;
    ASSERT_TRUE(socket_->Connect("127.0.0.1", listener.Port(), "GUEST", "pw"));
    std::unique_ptr<LoopbackPeer> host;
    ASSERT_TRUE(PumpUntil([&] { return (host = listener.Accept()) != nullptr; }));
    EXPECT_TRUE(host->Send(Frame(1, 0, 1, std::string("\x01\0\0\0", 4))));
    ASSERT_TRUE(PumpUntil([&] { return socket_->State() == TransportState::Running; }));
    socket_->Flush();
    PumpUntil([&] { return host->received.size() >= 48; }, {host.get()});
    EXPECT_EQ(host->received, Frame(2, 1, 0, Text16("GUEST") + Text16("pw")));
    // The host goes with a reset: the connection counts as closed whatever error the
    // close event or the last read carries.
    host->Reset();
    ASSERT_TRUE(PumpUntil([&] { return socket_->State() == TransportState::Closed; }));
    EXPECT_EQ(socket_->MemberId(), 1);
}

}  // namespace
}  // namespace brisolan::net
