// The shared-canvas session in the running program, on loopback: the program as host
// (started from the network window) against raw Winsock members of this test bound to
// 127.0.0.2 and 127.0.0.3, and as member of a raw host of this test. Each test on a
// fresh port.
#include "session/net_session.h"

#include <winsock2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "app_test_support.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/drawing_window.h"
#include "drawing/network_steps.h"
#include "layers/layer_stack.h"
#include "loopback_peer.h"
#include "model/app_model.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "session/chat_window.h"
#include "session/net_window.h"
#include "session_socket_win.h"
#include "shared_canvas.h"
#include "ui/system_services.h"
#include "ui/text.h"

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

// Another program's side of the shared canvas without its windows: the session's own
// transport, hand-shake and shared canvas (the code the program runs), on its own
// message window, stepped by the test.
class Peer : public net::SessionHost {
public:
    static constexpr UINT kMessage = WM_APP + 0x50;

    Peer() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) -> LRESULT {
            auto* peer = reinterpret_cast<Peer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (message == kMessage && peer && peer->socket) {
                peer->socket->HandleSocketMessage(wParam, lParam);
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        };
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BrisolanTestPeer";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        socket = std::make_unique<net::SessionSocket>(window_, kMessage, [] { return ui::Now(); });
    }
    ~Peer() {
        socket.reset();
        DestroyWindow(window_);
    }
    void Join(uint16_t port, const std::string& name) {
        handshake.StartMember();
        socket->Connect("127.0.0.1", port, name, "pw");
    }
    uint16_t Host(const net::CanvasSettings& settings) {
        const uint16_t port = FreeLoopbackPort();
        EXPECT_TRUE(socket->Listen(port, "HOST", "pw"));
        handshake.StartHost(settings, "pw");
        BuildCanvas(settings, 0);
        return port;
    }
    // The program's timers and ticks in one: the hand-shake, the replay, and between
    // strokes the recording and one frame of the own records.
    void Step() {
        if (ui::Now() - lastPeriod_ >= 50) {
            lastPeriod_ = ui::Now();
            handshake.TimerStep(*socket);
        }
        if (!shared) return;
        shared->Replay(*socket, canvas, ui::Now());
        for (const auto& notice : shared->replay.TakeNotices()) notices.push_back(notice.kind);
        if (canvas.InStroke()) return;
        shared->RecordApplied(canvas);
        socket->Flush();
        if (holdSending) return;
        if (handshake.IsServer() || handshake.Phase() == net::SessionPhase::Running)
            shared->SendOwn(*socket, canvas);
    }
    int32_t Slot() const { return shared ? shared->ownSlot : -1; }
    int32_t OwnLayer() const { return Slot() * shared->settings.layersPerMember; }
    // A stroke across the own layer, its course set by seed.
    void Stroke(int seed, int points = 24) {
        Brush brush;
        brush.layerIndex = OwnLayer();
        brush.color = 0x102030u * uint32_t(seed + 1);
        canvas.BeginStroke(brush, float(5 + seed * 7), float(10 + seed * 5), 1.0f);
        for (int i = 1; i < points; ++i)
            canvas.StrokePoint(float(5 + seed * 7 + i * 4), float(10 + seed * 5 + (i * seed) % 30),
                               0.5f + 0.02f * float(i % 20));
        canvas.EndStroke();
    }
    // The whole recording, ended as a saved one is.
    std::vector<uint8_t> Recording() {
        shared->RecordApplied(canvas);
        const ByteBuffer& b = shared->recording.Buffer();
        std::vector<uint8_t> bytes(b.Memory(), b.Memory() + b.WritePos());
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
        return bytes;
    }

    // SessionHost.
    void Log(const std::wstring& line) override { log.push_back(line); }
    std::wstring Decode(std::string_view text) override { return ui::Cp932ToWide(text); }
    void PostToLobby(uint32_t) override {}
    std::vector<uint8_t> LayerStates(int32_t slot) override {
        return net::LayerStateRecords(canvas.GetPaper().ReadLayers(), handshake.Settings(), slot);
    }
    bool BuildCanvas(const net::CanvasSettings& settings, int32_t slot) override {
        shared = std::make_unique<net::SharedCanvas>(slot, settings, ui::Now());
        shared->Build(canvas);
        if (slot != 0) shared->ResetOwnLayers(canvas);
        return true;
    }
    void EndSession() override { ended = true; }

    std::unique_ptr<net::SessionSocket> socket;
    net::SessionHandshake handshake{*this, [] { return ui::Now(); }};
    Canvas canvas;
    std::unique_ptr<net::SharedCanvas> shared;
    std::vector<std::wstring> log;
    std::vector<net::MemberReplay::Notice::Kind> notices;
    bool ended = false;
    bool holdSending = false;  // its own records wait (as on a busy link)

private:
    HWND window_ = nullptr;
    uint32_t lastPeriod_ = 0;
};

// A stroke of count points on layer, back and forth across a 320 x 240 paper: 6 bytes
// a point in its record, so a few thousand points span several frames.
void LongStroke(Canvas& canvas, int32_t layer, int count, int seed) {
    Brush brush;
    brush.layerIndex = layer;
    brush.color = 0x203040u * uint32_t(seed + 1);
    canvas.BeginStroke(brush, 10, 20, 1.0f);
    for (int i = 1; i < count; ++i)
        canvas.StrokePoint(float(10 + (i * 3 + seed * 11) % 290),
                           float(20 + (i / 97 + seed * 7) % 200), 0.4f + 0.03f * float(i % 20));
    canvas.EndStroke();
}

// A layer's settings and pixels, to compare canvases whose current layers differ.
struct LayerShot {
    uint8_t visible, opacity, mode;
    std::vector<uint32_t> pixels;
    bool operator==(const LayerShot&) const = default;
};
std::vector<LayerShot> Shot(const Paper& paper) {
    std::vector<LayerShot> shot;
    const LayerStack& layers = *paper.Layers();
    for (int32_t l = 0; l <= layers.LastIndex(); ++l) {
        const Layer& layer = *layers.GetLayer(l);
        LayerShot s{uint8_t(layer.Visible()), uint8_t(layer.Opacity()), uint8_t(layer.Mode()), {}};
        for (int32_t y = 0; y < paper.Height(); ++y)
            for (int32_t x = 0; x < paper.Width(); ++x)
                s.pixels.push_back(layer.Image().GetPixel(x, y));
        shot.push_back(std::move(s));
    }
    return shot;
}
// The canvas a recording gives, played from its first record.
std::vector<LayerShot> Replayed(const std::vector<uint8_t>& recording) {
    Canvas canvas;
    EventStream stream;
    EXPECT_TRUE(stream.LoadFromMemory(recording.data(), recording.size()));
    Brush brush;
    for (;;) {
        const ApplyResult result = canvas.ApplyStep(stream, brush);
        if (!result.goOn) break;
    }
    return Shot(canvas.GetPaper());
}
std::vector<uint8_t> FileBytes(const std::wstring& path) {
    EventStream stream;
    EXPECT_TRUE(stream.LoadFromFile(FilePath(path)));
    const ByteBuffer& b = stream.Buffer();
    return std::vector<uint8_t>(b.Memory(), b.Memory() + b.WritePos());
}
// The differing pixels of two shots (all of a layer whose settings differ).
size_t Differences(const std::vector<LayerShot>& a, const std::vector<LayerShot>& b) {
    if (a.size() != b.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t l = 0; l < a.size(); ++l) {
        if (a[l].visible != b[l].visible || a[l].opacity != b[l].opacity ||
            a[l].mode != b[l].mode || a[l].pixels.size() != b[l].pixels.size()) {
            n += a[l].pixels.size() + 1;
            continue;
        }
        for (size_t i = 0; i < a[l].pixels.size(); ++i) n += a[l].pixels[i] != b[l].pixels[i];
    }
    return n;
}

class NetSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearScratchRegistry();
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // The save offer at a session's end is cancelled unless a test says otherwise.
        ui::SetFileDialogResponder(
            [this](const ui::FileDialogRequest& request, std::wstring& chosen) {
                saveRequests_.push_back(request);
                chosen = saveAs_;
                return !saveAs_.empty();
            });
        session_ = std::make_unique<PennaroSession>();
        ASSERT_TRUE(session_->Ok());
        ASSERT_NE(TheMainWindow()->windows.session, nullptr);
    }
    void TearDown() override {
        if (!active_) TheMainWindow()->tick.networkSteps = TheMainWindow()->windows.session;
        boxes_.answer = IDYES;
        session_.reset();
        ui::SetFileDialogResponder({});
        WSACleanup();
    }
    // The tick's network work, as the update tick does it for the shared canvas.
    void Tick() {
        if (DrawingWindow* window = TheMainWindow()->windows.session->CanvasWindow()) {
            if (TheMainWindow()->windows.session->PlayStep(*window))
                TheMainWindow()->windows.session->AfterTick(*window);
        }
    }
    bool Pump(const std::function<bool()>& done, std::vector<LoopbackPeer*> peers,
              DWORD ms = 5000) {
        return PumpUntil(
            [&] {
                Tick();
                for (LoopbackPeer* peer : peers) peer->Poll();
                return done();
            },
            ms);
    }
    uint16_t StartHost(int maxMembers, int layers) {
        const uint16_t port = FreeLoopbackPort();
        TheMainWindow()->windows.network->port.SetValue(port);
        TheMainWindow()->windows.network->width.SetValue(320);
        TheMainWindow()->windows.network->height.SetValue(240);
        TheMainWindow()->windows.network->maxMembers.SetValue(maxMembers);
        TheMainWindow()->windows.network->layers.SetValue(layers);
        TheMainWindow()->windows.network->serverPassword.SetText(L"pw");
        TheMainWindow()->windows.network->onStandby();
        return port;
    }
    // Steps the program (its tick's network work too while it is active), the peers
    // and the raw peers until done.
    bool Run(const std::function<bool()>& done, std::vector<Peer*> peers,
             std::vector<LoopbackPeer*> raw = {}, DWORD ms = 10000) {
        return PumpUntil(
            [&] {
                if (active_) Tick();
                for (Peer* peer : peers) peer->Step();
                for (LoopbackPeer* r : raw) r->Poll();
                return done();
            },
            ms);
    }
    // Each peer joins in turn, as the name given (one join at a time: a newcomer during
    // another's join is refused, as ever); true when all are in.
    bool JoinInTurn(uint16_t port, const std::vector<std::pair<Peer*, const char*>>& joins) {
        std::vector<Peer*> joined;
        for (const auto& [peer, name] : joins) {
            peer->Join(port, name);
            joined.push_back(peer);
            if (!Run(
                    [&] {
                        return peer->shared &&
                               !TheMainWindow()->windows.session->Socket()->JoinBusy();
                    },
                    joined))
                return false;
        }
        return true;
    }
    // As when the program is not the active one: its update tick does no network work,
    // only the session's own timer does.
    void Deactivate() {
        active_ = false;
        TheMainWindow()->tick.networkSteps = nullptr;
    }
    Canvas& Shared() { return *TheMainWindow()->windows.session->CanvasWindow()->GetCanvas(); }
    // Every peer's canvas, and the canvas its recording replays to, equal to this
    // program's; then this program's canvas closes, its recording saved as file, which
    // replays to the same.
    void ExpectEveryCanvasAsTheHosts(std::vector<Peer*> peers, const std::wstring& file) {
        const std::vector<LayerShot> final = Shot(Shared().GetPaper());
        for (Peer* peer : peers) {
            EXPECT_EQ(Differences(Shot(peer->canvas.GetPaper()), final), 0u) << peer->Slot();
            EXPECT_EQ(Differences(Replayed(peer->Recording()), final), 0u) << peer->Slot();
        }
        saveAs_ = ScratchFolder() + L"\\" + file;
        TheMainWindow()->windows.session->CanvasWindow()->Destroy();
        ui::Application::Get().ProcessMessages();
        EXPECT_EQ(Differences(Replayed(FileBytes(saveAs_)), final), 0u);
    }
    static uint8_t Opacity(const Canvas& canvas, int32_t layer) {
        return canvas.GetPaper().Layers()->GetLayerOpacity(layer);
    }
    std::vector<std::wstring> Log() const { return TheMainWindow()->windows.chat->log.Lines(); }
    bool Logged(const std::wstring& line) const {
        for (const auto& l : Log())
            if (l == line) return true;
        return false;
    }

    bool active_ = true;
    MessageBoxRecorder boxes_{IDOK};
    std::wstring saveAs_;
    std::vector<ui::FileDialogRequest> saveRequests_;
    std::unique_ptr<PennaroSession> session_;
};

TEST_F(NetSessionTest, HostAnswersJoinsAdmitsRelaysAndChats) {
    const uint16_t port = StartHost(8, 0);  // held to 4 members, 1 layer each
    DrawingWindow* canvasWindow = TheMainWindow()->windows.session->CanvasWindow();
    ASSERT_NE(canvasWindow, nullptr);
    EXPECT_TRUE(TheMainWindow()->windows.session->IsAnyNetworked());
    EXPECT_EQ(canvasWindow->GetPaper()->Layers()->LastIndex() + 1, 4);
    EXPECT_FALSE(TheMainWindow()->windows.network->standby.Enabled());
    EXPECT_EQ(Log().front(), L"<サーバ待機>");

    // The host draws before anyone joins: that never reaches a later member.
    canvasWindow->GetCanvas()->SetLayerOpacity(0, 200);
    LoopbackPeer a("127.0.0.2", port);
    ASSERT_TRUE(Pump([&] { return !a.Frames().empty(); }, {&a}));
    a.Send(EncodeFrame(2, 1, 0, Text16("GUEST") + Text16("pw")));
    ASSERT_TRUE(Pump([&] { return a.Data().size() >= 24; }, {&a}));
    EXPECT_EQ(a.Data().substr(0, 24), Ints({10007, 0, 320, 240, 4, 1}));
    ASSERT_TRUE(Pump([&] { return Logged(L"GUEST(127.0.0.2) が入場。現在2人。"); }, {&a}));
    // After the reply: the other layers' states (visibility, opacity, mode of 0, 2, 3).
    const std::string states = a.Data().substr(24);
    EXPECT_EQ(states.size(), 3u * 12u);
    EXPECT_EQ(TheMainWindow()->windows.chat->members.Lines(),
              (std::vector<std::wstring>{L"GUEST", L"@HOST"}));

    // A wrong password: the reply says so, nothing else reaches that newcomer.
    LoopbackPeer b("127.0.0.3", port);
    ASSERT_TRUE(Pump([&] { return !b.Frames().empty(); }, {&a, &b}));
    b.Send(EncodeFrame(2, 2, 0, Text16("B") + Text16("guess")));
    ASSERT_TRUE(Pump([&] { return b.Data().size() >= 24; }, {&a, &b}));
    EXPECT_EQ(b.Data(), Ints({10007, -2, 320, 240, 4, 1}));

    // A member's record reaches the host's canvas through the replay.
    std::vector<uint8_t> record = {0x13, 0x01, 1, 77};  // opacity of layer 1: 77
    a.Send(EncodeFrame(0, 1, -1, std::string(record.begin(), record.end())));
    ASSERT_TRUE(Pump([&] { return canvasWindow->GetPaper()->Layers()->GetLayerOpacity(1) == 77; },
                     {&a, &b}));
    // The host's own record goes to the admitted member only.
    a.received.clear();
    b.received.clear();
    canvasWindow->GetCanvas()->SetLayerOpacity(0, 99);
    ASSERT_TRUE(Pump([&] { return !a.Data().empty(); }, {&a, &b}));
    EXPECT_EQ(a.Data(), std::string("\x13\x01\x00\x63", 4));
    EXPECT_TRUE(b.Data().empty());

    // Chat: a member's line in the log, the host's line to the member and echoed.
    // (CP932 on the wire; a line break cannot forge a log line.)
    a.Send(EncodeFrame(5, 1, -1, "hi\r\n<\x83\x54\x81\x5B\x83\x6F>"));
    ASSERT_TRUE(Pump([&] { return Logged(L"[GUEST] hi  <サーバ>"); }, {&a, &b}));
    TheMainWindow()->windows.chat->input.SetText(L"hello");
    SendMessageW(TheMainWindow()->windows.chat->input.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& f : a.Frames())
                if (f.header.kind == 5 && f.payload == "hello") return true;
            return false;
        },
        {&a, &b}));
    EXPECT_TRUE(Logged(L"[HOST] hello"));
    // To look at the windows by hand: each language held on screen this long.
    if (const char* hold = getenv("BRISOLAN_NET_HOLD_MS")) {
        SetWindowPos(TheMainWindow()->windows.chat->Handle(), nullptr, 40, 60, 420, 200,
                     SWP_NOZORDER);
        TheMainWindow()->windows.chat->Show();
        TheMainWindow()->windows.network->Show();
        SetWindowPos(TheMainWindow()->windows.network->Handle(), nullptr, 480, 60, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER);
        for (uint8_t language : {uint8_t(0), uint8_t(1)}) {
            TheMainWindow()->Model().SetLanguage(language);
            for (int page = 0; page < 3; ++page) {
                TheMainWindow()->windows.network->pages.SetActivePage(page);
                Pump([] { return false; }, {&a, &b}, DWORD(atoi(hold)));
            }
        }
        TheMainWindow()->windows.network->Hide();
    }

    // The member leaves; then the host's canvas closes and the session ends.
    a.Close();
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
    EXPECT_FALSE(TheMainWindow()->windows.session->IsAnyNetworked());
    EXPECT_EQ(TheMainWindow()->windows.session->Socket(), nullptr);
    EXPECT_TRUE(Logged(L"<サーバ切断>"));
    EXPECT_TRUE(TheMainWindow()->windows.network->standby.Enabled());
}

TEST_F(NetSessionTest, MemberJoinsARawHostAndResetsItsLayers) {
    LoopbackListener listener;
    const uint16_t port = listener.Port();
    TheMainWindow()->windows.network->port.SetValue(port);
    TheMainWindow()->windows.network->ip.SetText(L"127.0.0.1");
    TheMainWindow()->windows.network->clientUser.SetText(L"GUEST");
    TheMainWindow()->windows.network->onConnect();
    std::unique_ptr<LoopbackPeer> host;
    ASSERT_TRUE(PumpUntil([&] { return (host = listener.Accept()) != nullptr; }));
    host->Send(EncodeFrame(1, 0, 2, Ints({2})));
    ASSERT_TRUE(Pump([&] { return !host->Frames().empty(); }, {host.get()}));
    EXPECT_EQ(host->Frames()[0].header.kind, 2);
    EXPECT_EQ(host->Frames()[0].payload, Text16("GUEST") + Text16(""));
    host->received.clear();
    host->Send(EncodeFrame(0, 0, 2, Ints({10007, 0, 200, 100, 3, 2})));
    ASSERT_TRUE(Pump([&] { return TheMainWindow()->windows.session->CanvasWindow() != nullptr; },
                     {host.get()}));
    // It opens with its paper in view, about in the middle (not at the top left of the
    // scroll range, where the paper is out of sight).
    const POINT center = ViewCenter(*TheMainWindow()->windows.session->CanvasWindow());
    EXPECT_NEAR(center.x, 100, 20);
    EXPECT_NEAR(center.y, 50, 20);
    // Its own layers 4 and 5 reset, sent to everyone: clear, clear undo, visible,
    // mode, opacity, for each.
    ASSERT_TRUE(Pump([&] { return host->Data().size() >= 2 * (3 + 3 + 4 + 4 + 4); }, {host.get()}));
    const std::string data = host->Data();
    EXPECT_EQ(uint8_t(data[2]), 4);  // the first record's layer
    EXPECT_TRUE(Logged(L"<接続完了>"));
    EXPECT_EQ(
        TheMainWindow()->windows.session->CanvasWindow()->GetPaper()->Layers()->LastIndex() + 1, 6);

    // The host goes: the member's window closes with the notice.
    host.reset();
    ASSERT_TRUE(
        Pump([&] { return TheMainWindow()->windows.session->CanvasWindow() == nullptr; }, {}));
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.back().text, L"サーバが落ちたので切断します。");
    EXPECT_TRUE(TheMainWindow()->windows.network->connect.Enabled());
}

// Three programs on a canvas of four members with one layer each, the host (this
// program) inactive all along: a member's records still unplayed when it leaves,
// a record its leave cuts, the next member in its slot, and a member that edits
// another's layer.
TEST_F(NetSessionTest, InactiveHostKeepsEveryMembersWorkAcrossLeavesAndJoins) {
    const uint16_t port = StartHost(4, 1);
    Deactivate();
    Peer a, b;
    ASSERT_TRUE(JoinInTurn(port, {{&a, "A"}, {&b, "B"}}));
    ASSERT_TRUE(a.Slot() == 1 && b.Slot() == 2);

    // A draws and goes at once, inside a record longer than a frame: the host has not
    // played A's records yet, and must still play all the whole ones.
    for (int i = 0; i < 4; ++i) a.Stroke(i);
    a.canvas.FillRect(1, 10, 10, 30, 20, 0x800000);
    a.canvas.SetLayerOpacity(1, 201);
    ASSERT_TRUE(Run([&] { return Opacity(b.canvas, 1) == 201; }, {&a, &b}));
    const std::vector<LayerShot> aBefore = Shot(a.canvas.GetPaper());
    std::vector<IntPoint> polygon;
    for (int i = 0; i < 1100; ++i) polygon.push_back({10 + i % 90, 10 + (i * 7) % 80});
    a.canvas.FillPolygon(1, 0x00FF00, polygon);
    a.Step();  // the polygon's first frame goes out; then A's connection ends
    a.socket->Flush();
    a.socket.reset();
    ASSERT_TRUE(Run(
        [&] {
            return Opacity(Shared(), 1) == 201 &&
                   TheMainWindow()->windows.session->Socket()->MemberCount() == 2;
        },
        {&b}));
    ASSERT_TRUE(Run([&] { return Logged(L"<A の退室で途切れたデータを破棄しました>"); }, {&b}));
    EXPECT_EQ(Differences(Shot(Shared().GetPaper()), aBefore), 0u);
    ASSERT_TRUE(Run([&] { return !b.notices.empty(); }, {&b}));
    EXPECT_EQ(b.notices, std::vector{net::MemberReplay::Notice::Kind::CutRecord});
    EXPECT_EQ(Differences(Shot(b.canvas.GetPaper()), aBefore), 0u);

    // C takes A's slot: its own first byte starts its stream. D (raw) edits C's layer.
    Peer c;
    c.Join(port, "C");
    ASSERT_TRUE(
        Run([&] { return c.shared && !TheMainWindow()->windows.session->Socket()->JoinBusy(); },
            {&b, &c}));
    EXPECT_EQ(c.Slot(), 1);
    LoopbackPeer d("127.0.0.4", port);
    ASSERT_TRUE(Run([&] { return !d.Frames().empty(); }, {&b, &c}, {&d}));
    d.Send(EncodeFrame(2, 3, 0, Text16("D") + Text16("pw")));
    ASSERT_TRUE(Run([&] { return TheMainWindow()->windows.session->Socket()->IsMemberAdmitted(3); },
                    {&b, &c}, {&d}));
    EventStream hostile;
    hostile.Add(records::FillLayer{1, records::Rgb(255, 0, 0)});  // C's layer
    hostile.Add(records::FillLayer{3, records::Rgb(0, 0, 255)});  // its own
    hostile.Add(records::LayerOpacity{3, 203});
    const ByteBuffer& hb = hostile.Buffer();
    d.Send(EncodeFrame(0, 3, -1,
                       std::string(reinterpret_cast<const char*>(hb.Memory()), hb.WritePos())));
    c.Stroke(5);
    c.canvas.SetLayerOpacity(1, 202);
    b.Stroke(6);
    b.canvas.SetLayerOpacity(2, 204);
    Canvas& host = Shared();
    Brush brush;
    brush.layerIndex = 0;
    host.BeginStroke(brush, 20, 20, 1);
    for (int i = 1; i < 20; ++i) host.StrokePoint(20.0f + float(i) * 5, 30.0f + float(i % 7), 0.8f);
    host.EndStroke();
    host.SetLayerOpacity(0, 200);
    const auto done = [&](Canvas& canvas) {
        return Opacity(canvas, 0) == 200 && Opacity(canvas, 1) == 202 &&
               Opacity(canvas, 2) == 204 && Opacity(canvas, 3) == 203;
    };
    ASSERT_TRUE(
        Run([&] { return done(host) && done(b.canvas) && done(c.canvas); }, {&b, &c}, {&d}));
    EXPECT_TRUE(Logged(L"<D の他のメンバーのレイヤへの描画を無視しました>"));
    const std::vector<LayerShot> final = Shot(host.GetPaper());
    EXPECT_EQ(Differences(Shot(b.canvas.GetPaper()), final), 0u);
    EXPECT_EQ(Differences(Shot(c.canvas.GetPaper()), final), 0u);

    // Each recording replays to its canvas: the members' and the host's saved one.
    EXPECT_EQ(Differences(Replayed(b.Recording()), final), 0u);
    EXPECT_EQ(Differences(Replayed(c.Recording()), final), 0u);
    EXPECT_EQ(Differences(Replayed(a.Recording()), Shot(a.canvas.GetPaper())), 0u);
    saveAs_ = ScratchFolder() + L"\\inactive-host.wpe";
    TheMainWindow()->windows.session->CanvasWindow()->Destroy();
    ui::Application::Get().ProcessMessages();
    EXPECT_EQ(Differences(Replayed(FileBytes(saveAs_)), final), 0u);
}

// A newcomer admitted while the host and a member are each partway through sending a
// record longer than a frame (the host's polygon, the member's long stroke): it gets
// each stream from the next record on, so its canvas ends equal to the host's and its
// recording replays to it.
TEST_F(NetSessionTest, NewcomerDuringLongRecordsStartsEveryStreamAtARecord) {
    const uint16_t port = StartHost(4, 1);
    Deactivate();  // the host sends its records from its timer only
    Peer a, n;
    a.Join(port, "A");
    ASSERT_TRUE(Run(
        [&] { return a.shared && !TheMainWindow()->windows.session->Socket()->JoinBusy(); }, {&a}));
    Canvas& host = Shared();
    std::vector<IntPoint> polygon;
    for (int i = 0; i < 2000; ++i) polygon.push_back({10 + (i * 37) % 300, 10 + (i * 53) % 220});
    host.FillPolygon(0, 0x4080C0, polygon);
    // Its first frame goes out; then the host's artist begins a stroke, and the rest
    // waits for that stroke's end.
    dynamic_cast<net::SharedCanvas&>(*TheMainWindow()->windows.session->CanvasWindow()->shared)
        .SendOwn(*TheMainWindow()->windows.session->Socket(), host);
    Brush brush;
    brush.layerIndex = 0;
    host.BeginStroke(brush, 30, 30, 1.0f);
    LongStroke(a.canvas, 1, 700, 2);
    a.Step();  // the stroke's first frame goes out; the rest waits
    a.holdSending = true;
    n.Join(port, "N");
    ASSERT_TRUE(
        Run([&] { return n.shared && !TheMainWindow()->windows.session->Socket()->JoinBusy(); },
            {&a, &n}));
    EXPECT_TRUE(Logged(L"<N には HOST、A の送信途中のレコードの残りを送りません>"));

    for (int i = 1; i < 10; ++i) host.StrokePoint(30.0f + float(i) * 5, 30.0f, 1.0f);
    host.EndStroke();
    a.holdSending = false;
    // What came before N is not on its canvas: the others start their layers afresh.
    host.ClearLayer(0);
    LongStroke(host, 0, 40, 3);
    host.SetLayerOpacity(0, 150);
    a.canvas.ClearLayer(1);
    a.Stroke(4);
    a.canvas.SetLayerOpacity(1, 151);
    n.Stroke(5);
    n.canvas.SetLayerOpacity(2, 152);
    const auto done = [&](Canvas& canvas) {
        return Opacity(canvas, 0) == 150 && Opacity(canvas, 1) == 151 && Opacity(canvas, 2) == 152;
    };
    ASSERT_TRUE(
        Run([&] { return !n.notices.empty() || (done(host) && done(a.canvas) && done(n.canvas)); },
            {&a, &n}));
    EXPECT_EQ(n.notices, std::vector<net::MemberReplay::Notice::Kind>{});  // none stopped or cut
    ExpectEveryCanvasAsTheHosts({&a, &n}, L"long-records.wpe");
}

// This program as a member, inactive all along: a host sends it far more than a
// slot's cap while it is not the active program; it stays, plays everything, and
// notices when the host goes.
TEST_F(NetSessionTest, InactiveMemberTakesAFloodAndNoticesItsHostGo) {
    Peer host;
    const uint16_t port = host.Host({160, 120, 4, 1});
    TheMainWindow()->windows.network->port.SetValue(port);
    TheMainWindow()->windows.network->ip.SetText(L"127.0.0.1");
    TheMainWindow()->windows.network->clientUser.SetText(L"GUEST");
    TheMainWindow()->windows.network->clientPassword.SetText(L"pw");
    TheMainWindow()->windows.network->onConnect();
    Deactivate();
    ASSERT_TRUE(Run(
        [&] {
            return TheMainWindow()->windows.session->CanvasWindow() &&
                   host.socket->IsMemberAdmitted(1);
        },
        {&host}));
    // About 9.5 MiB: 600 polygons of 4000 vertices on the host's layer.
    std::vector<IntPoint> polygon(4000, IntPoint{3, 4});
    for (int i = 0; i < 600; ++i) {
        polygon[0] = {i % 150, 7};
        host.canvas.ClearPolygon(0, polygon);
    }
    host.canvas.FillRect(0, 5, 5, 40, 30, 0x336699);
    host.canvas.SetLayerOpacity(0, 200);
    ASSERT_TRUE(Run(
        [&] {
            return TheMainWindow()->windows.session->CanvasWindow() && Opacity(Shared(), 0) == 200;
        },
        {&host}, {}, 60000));
    EXPECT_EQ(TheMainWindow()->windows.session->Socket()->State(), net::TransportState::Running);
    const std::vector<LayerShot> final = Shot(host.canvas.GetPaper());
    EXPECT_EQ(Differences(Shot(Shared().GetPaper()), final), 0u);
    EXPECT_EQ(Differences(Replayed(host.Recording()), final), 0u);

    // The host goes: the inactive member closes its canvas, saying so, offering the save.
    saveAs_ = ScratchFolder() + L"\\inactive-member.wpe";
    host.socket.reset();
    ASSERT_TRUE(
        Run([&] { return TheMainWindow()->windows.session->CanvasWindow() == nullptr; }, {}));
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.front().text, L"サーバが落ちたので切断します。");
    EXPECT_EQ(Differences(Replayed(FileBytes(saveAs_)), final), 0u);
}

// A connection that never says hello holds up neither the host's own records nor,
// for more than a few seconds, the next member's join.
TEST_F(NetSessionTest, ASilentConnectionHoldsUpNothingForLong) {
    const uint16_t port = StartHost(3, 1);
    Peer a, b;
    a.Join(port, "A");
    ASSERT_TRUE(Run(
        [&] {
            return a.shared != nullptr && TheMainWindow()->windows.session->Handshake().Phase() ==
                                              net::SessionPhase::Running;
        },
        {&a}));
    LoopbackPeer silent("127.0.0.5", port);
    ASSERT_TRUE(Run([&] { return !silent.Frames().empty(); }, {&a}, {&silent}));
    const DWORD start = GetTickCount();
    Canvas& host = Shared();
    Brush brush;
    brush.layerIndex = 0;
    host.BeginStroke(brush, 10, 10, 1);
    for (int i = 1; i < 15; ++i) host.StrokePoint(10.0f + float(i) * 9, 20.0f, 1.0f);
    host.EndStroke();
    host.SetLayerOpacity(0, 150);
    ASSERT_TRUE(Run([&] { return Opacity(a.canvas, 0) == 150; }, {&a}, {&silent}));
    EXPECT_LT(GetTickCount() - start, net::kHelloTimeoutMs);  // while the silent one waits
    EXPECT_FALSE(silent.ended);
    ASSERT_TRUE(Run([&] { return silent.ended; }, {&a}, {&silent}));
    ASSERT_TRUE(Run([&] { return Logged(L"<127.0.0.5 が退室 : 現在2人>"); }, {&a}));
    b.Join(port, "B");
    ASSERT_TRUE(Run([&] { return b.shared != nullptr; }, {&a, &b}, {}, 5000));
    // B came after the host's first stroke: the host starts its layer afresh.
    host.ClearLayer(0);
    host.BeginStroke(brush, 30, 40, 1);
    for (int i = 1; i < 15; ++i) host.StrokePoint(30.0f + float(i) * 5, 40.0f + float(i), 1.0f);
    host.EndStroke();
    host.SetLayerOpacity(0, 151);
    a.Stroke(1);
    a.canvas.SetLayerOpacity(1, 152);
    b.Stroke(2);
    b.canvas.SetLayerOpacity(2, 153);
    const auto done = [&](Canvas& canvas) {
        return Opacity(canvas, 0) == 151 && Opacity(canvas, 1) == 152 && Opacity(canvas, 2) == 153;
    };
    ASSERT_TRUE(Run([&] { return done(host) && done(a.canvas) && done(b.canvas); }, {&a, &b}));
    ExpectEveryCanvasAsTheHosts({&a, &b}, L"silent.wpe");
}

// The bytes of an event stream.
std::string StreamBytes(const EventStream& stream) {
    const ByteBuffer& b = stream.Buffer();
    return std::string(reinterpret_cast<const char*>(b.Memory()), size_t(b.WritePos()));
}

// A modified member addresses its data to the host only, to one other member only and
// to everyone: every peer applies all of it, so every canvas ends as the host's.
TEST_F(NetSessionTest, DataAMemberAddressesToOnePeerReachesEveryCanvas) {
    const uint16_t port = StartHost(4, 1);
    Deactivate();
    Peer a, b;
    ASSERT_TRUE(JoinInTurn(port, {{&a, "A"}, {&b, "B"}}));
    LoopbackPeer d("127.0.0.4", port);
    ASSERT_TRUE(Run([&] { return !d.Frames().empty(); }, {&a, &b}, {&d}));
    d.Send(EncodeFrame(2, 3, 0, Text16("D") + Text16("pw")));
    ASSERT_TRUE(Run([&] { return TheMainWindow()->windows.session->Socket()->IsMemberAdmitted(3); },
                    {&a, &b}, {&d}));
    // Fills on D's own layer: to the host (0), to A (1), to B (2), to everyone.
    struct Fill {
        int32_t target, x, y;
        uint32_t color;
    };
    const Fill fills[] = {{0, 10, 10, records::Rgb(255, 0, 0)},
                          {1, 80, 20, records::Rgb(0, 255, 0)},
                          {2, 150, 40, records::Rgb(0, 0, 255)},
                          {-1, 30, 120, records::Rgb(90, 90, 0)}};
    for (const Fill& f : fills) {
        EventStream fill;
        fill.Add(records::FillRect{3, f.x, f.y, 60, 40, f.color});
        d.Send(EncodeFrame(0, 3, f.target, StreamBytes(fill)));
    }
    EventStream marker;
    marker.Add(records::LayerOpacity{3, 203});
    d.Send(EncodeFrame(0, 3, 1, StreamBytes(marker)));
    const auto done = [&](Canvas& canvas) { return Opacity(canvas, 3) == 203; };
    ASSERT_TRUE(
        Run([&] { return done(Shared()) && done(a.canvas) && done(b.canvas); }, {&a, &b}, {&d}));
    // The host applied all four.
    const Layer& layer = *Shared().GetPaper().Layers()->GetLayer(3);
    for (const Fill& f : fills) EXPECT_NE(layer.Image().GetPixel(f.x + 5, f.y + 5), 0u);
    ExpectEveryCanvasAsTheHosts({&a, &b}, L"addressed.wpe");
}

// This program as a member, inactive: the host relays 10 MB of another member's valid
// records at once (polygons of 65,535 points, then fills on its own layers), from a
// thread of its own, so that socket events keep coming. The member drops none of it:
// its canvas ends as the records give it, and its recording replays to the same.
TEST_F(NetSessionTest, InactiveMemberKeepsEveryRecordOfABurstTheHostRelays) {
    LoopbackListener listener;
    TheMainWindow()->windows.network->port.SetValue(listener.Port());
    TheMainWindow()->windows.network->ip.SetText(L"127.0.0.1");
    TheMainWindow()->windows.network->clientUser.SetText(L"GUEST");
    TheMainWindow()->windows.network->onConnect();
    Deactivate();
    std::unique_ptr<LoopbackPeer> host;
    ASSERT_TRUE(PumpUntil([&] { return (host = listener.Accept()) != nullptr; }));
    host->Send(EncodeFrame(1, 0, 2, Ints({2})));
    ASSERT_TRUE(Pump([&] { return !host->Frames().empty(); }, {host.get()}));
    const net::CanvasSettings settings{320, 240, 3, 2};
    host->Send(EncodeFrame(0, 0, 2, Ints({10007, 0, 320, 240, 3, 2})));
    ASSERT_TRUE(Pump([&] { return TheMainWindow()->windows.session->CanvasWindow() != nullptr; },
                     {host.get()}));

    EventStream burst;
    std::vector<EventPoint> polygon(65535);
    for (int i = 0; i < 40; ++i) {
        for (size_t p = 0; p < polygon.size(); ++p)
            polygon[p] = {int32_t(p % 2 + i), int32_t(p / 2 % 2)};
        burst.Add(records::ClearPolygon{2, polygon});
    }
    for (int i = 0; i < 30; ++i)
        burst.Add(records::FillRect{2 + i % 2, (i * 37) % 250, (i * 23) % 200, 60, 40,
                                    records::Rgb(i * 8, 255 - i * 8, 100)});
    burst.Add(records::LayerOpacity{2, 201});
    const std::string bytes = StreamBytes(burst);
    std::vector<uint8_t> frames;
    for (size_t at = 0; at < bytes.size(); at += 4080) {
        const auto frame = EncodeFrame(0, 1, -1, bytes.substr(at, 4080));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    ASSERT_GT(frames.size(), size_t(10) << 20);
    host->SetBlocking(true);
    std::thread relay([&] { host->Send(frames); });
    const bool played = PumpUntil(
        [&] {
            return TheMainWindow()->windows.session->CanvasWindow() && Opacity(Shared(), 2) == 201;
        },
        60000);
    relay.join();
    ASSERT_TRUE(played);
    EXPECT_EQ(TheMainWindow()->windows.session->Socket()->State(), net::TransportState::Running);
    // What the records give: the same canvas as this member's, the burst played on it.
    Canvas expected;
    net::SharedCanvas reference(2, settings, 0);
    reference.Build(expected);
    reference.ResetOwnLayers(expected);
    reference.replay.Append(1, reinterpret_cast<const uint8_t*>(bytes.data()),
                            int32_t(bytes.size()));
    reference.replay.EndOccupant(1, "F");
    while (reference.replay.PlayDeparted(expected).applied) {
    }
    const std::vector<LayerShot> final = Shot(expected.GetPaper());
    EXPECT_EQ(Differences(Shot(Shared().GetPaper()), final), 0u);

    // The session ends: the slot is free while the user is asked where to save.
    saveAs_ = ScratchFolder() + L"\\burst.wpe";
    bool slotFreed = false;
    TheMainWindow()->windows.session->askRecordingName = [&] {
        slotFreed = Pump([&] { return host->ended; }, {host.get()}, 3000);
        return saveAs_;
    };
    host->SetBlocking(false);
    TheMainWindow()->windows.session->CanvasWindow()->Destroy();
    ui::Application::Get().ProcessMessages();
    TheMainWindow()->windows.session->askRecordingName = nullptr;
    EXPECT_TRUE(slotFreed);
    ASSERT_FALSE(boxes_.calls.empty());
    EXPECT_EQ(boxes_.calls.back().text, L"イベントデータを保存しました。");
    EXPECT_EQ(Differences(Replayed(FileBytes(saveAs_)), final), 0u);
}

// A flooder cut by the host leaves some 9 MB unplayed on every canvas, in short records
// (two hours and more at a live member's pace). It is applied at once, and a newcomer
// in its slot shows on every canvas within seconds.
TEST_F(NetSessionTest, ANewcomerInTheSlotOfADepartedFlooderShowsAtOnce) {
    const uint16_t port = StartHost(3, 1);
    Deactivate();
    LoopbackPeer flooder("127.0.0.2", port, true);
    Peer b;
    ASSERT_TRUE(
        Run([&] { return TheMainWindow()->windows.session->Socket()->IsMemberActive(1); }, {}));
    ASSERT_TRUE(flooder.Send(EncodeFrame(2, 1, 0, Text16("F") + Text16("pw"))));
    ASSERT_TRUE(Run([&] { return !TheMainWindow()->windows.session->Socket()->JoinBusy(); }, {}));
    b.Join(port, "B");
    ASSERT_TRUE(Run(
        [&] { return b.shared && !TheMainWindow()->windows.session->Socket()->JoinBusy(); }, {&b}));
    // Opacities of the flooder's layer, and now and then a fill of it.
    EventStream flood;
    for (int i = 0; i < 3000000; ++i) {
        if (i % 1000 == 0)
            flood.Add(
                records::FillRect{1, (i / 1000) % 300, 10, 8, 8, records::Rgb(i % 256, 40, 200)});
        else
            flood.Add(records::LayerOpacity{1, i % 256});
    }
    const std::string bytes = StreamBytes(flood);
    std::vector<uint8_t> frames;
    for (size_t at = 0; at < bytes.size(); at += 4080) {
        const auto frame = EncodeFrame(0, 1, -1, bytes.substr(at, 4080));
        frames.insert(frames.end(), frame.begin(), frame.end());
    }
    std::thread sender([&] { flooder.Send(frames); });  // ends when the host closes it
    ASSERT_TRUE(Run([&] { return !TheMainWindow()->windows.session->Socket()->IsMemberActive(1); },
                    {&b}, {}, 30000));
    sender.join();
    ASSERT_TRUE(Run([&] { return Logged(L"<F が退室 : 現在2人>"); }, {&b}));

    Peer c;
    c.Join(port, "C");
    ASSERT_TRUE(
        Run([&] { return c.shared && !TheMainWindow()->windows.session->Socket()->JoinBusy(); },
            {&b, &c}));
    ASSERT_EQ(c.Slot(), 1);
    c.Stroke(3);
    c.canvas.SetLayerOpacity(1, 211);
    ASSERT_TRUE(Run([&] { return Opacity(Shared(), 1) == 211 && Opacity(b.canvas, 1) == 211; },
                    {&b, &c}, {}, 5000));
    ExpectEveryCanvasAsTheHosts({&b, &c}, L"departed.wpe");
}

}  // namespace
}  // namespace brisolan::test
