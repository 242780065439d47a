/*
 * Runs the shared-canvas session. A hidden message-only window receives the transport's socket
 * events and hands them to the NetSession that the globals point at. The network window's buttons
 * start the host or the member side: each start makes a fresh transport and starts the hand-shake,
 * and the host also builds the shared canvas in a new drawing window. On each update tick,
 * PlayStep replays the other members' data onto that canvas, and AfterTick adds the own new
 * records to the session recording and sends the unsent ones one frame at a time. Closing the
 * canvas window offers to save the recording and then ends the session.
 */
#include "net_session.h"

#include <winsock2.h>

#include <algorithm>

#include "canvas.h"
#include "layer_stack.h"
#include "chat_window.h"
#include "document_commands.h"
#include "main_window.h"
#include "net_window.h"
#include "texts.h"
#include "ui/app.h"
#include "ui/seams.h"
#include "ui/text.h"

namespace brisolan {

// Set by the constructor. The destructor clears each one only while it still points at that
// session. The socket window procedure and SharedCanvas::Closing reach the session through
// netSession.
NetSession* netSession = nullptr;
NetworkSteps* networkSteps = nullptr;

namespace {

constexpr wchar_t kSocketWindowClass[] = L"BrisolanSessionSocket";
// Each transport gets its own message id, so that messages queued for a freed one
// are never taken for the next one's.
constexpr UINT kFirstSocketMessage = WM_APP + 0x200;
// The longest time EndSession keeps flushing queued bytes before it frees the transport.
constexpr DWORD kEndFlushMs = 2000;

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ids in the 256 from kFirstSocketMessage are transport socket events; SocketMessage drops
    // those not carrying the current transport's id, and every other message gets default
    // handling.
    if (message >= kFirstSocketMessage && message < kFirstSocketMessage + 0x100) {
        if (netSession) netSession->SocketMessage(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Converts to code page 932 and passes the result through net::CutToTextField, as every user name
// and password sent does.
std::string FieldText(const std::wstring& text) {
    return net::CutToTextField(ui::WideToCp932(text));
}

}  // namespace

SharedCanvas::SharedCanvas(int32_t slot, const net::CanvasSettings& values)
    : ownSlot(slot), settings(values), replay(slot, values.maxMembers, ui::Now()) {}

void SharedCanvas::Closing(DrawingWindow& window) {
    if (netSession) netSession->Closing(window, *this);
}

NetSession::NetSession(MainWindow& main, NetWindow& netWindow, ChatWindow& chat)
    : main_(main),
      netWindow_(netWindow),
      chat_(chat),
      handshake_(*this, [] { return ui::Now(); }) {
    netSession = this;
    networkSteps = this;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SocketWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSocketWindowClass;
    RegisterClassW(&windowClass);
    // HWND_MESSAGE makes it a message-only window: never shown, it only receives the socket events
    // posted to it.
    socketWindow_ = CreateWindowExW(0, kSocketWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
    // Standby hides the network window, but Connect keeps it open; the timer drives the hand-shake
    // only while a transport exists.
    netWindow_.onStandby = [this] {
        chat_.Show();
        netWindow_.Hide();
        StartServer();
    };
    netWindow_.onConnect = [this] {
        chat_.Show();
        StartClient();
    };
    netWindow_.onTimer = [this] {
        if (socket_) handshake_.TimerStep(*socket_);
    };
    chat_.onSend = [this](const std::wstring& text) { SendChat(text); };
}

NetSession::~NetSession() {
    chat_.onSend = nullptr;
    // The transport goes before the window its events are posted to.
    socket_.reset();
    if (socketWindow_) DestroyWindow(socketWindow_);
    if (netSession == this) netSession = nullptr;
    if (networkSteps == this) networkSteps = nullptr;
}

bool NetSession::NewTransport() {
    // The old transport is freed first, so the events it still has queued carry an id that
    // SocketMessage no longer matches.
    socket_.reset();
    // Steps the id through the 256 with wrap-around: the first call (socketMessage_ 0) gives
    // kFirstSocketMessage + 1, and kFirstSocketMessage + 255 is followed by kFirstSocketMessage.
    socketMessage_ = kFirstSocketMessage + ((socketMessage_ + 1 - kFirstSocketMessage) & 0xFF);
    socket_ = std::make_unique<net::SessionSocket>(socketWindow_, socketMessage_,
                                                   [] { return ui::Now(); });
    socket_->SetOnError([this](const std::string& line) { Log(ui::Utf8ToWide(line)); });
    socket_->SetOnChat([this] { ChatReceived(); });
    socket_->SetOnChange([this] { UpdateMemberList(); });
    return true;
}

void NetSession::SocketMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (socket_ && message == socketMessage_) socket_->HandleSocketMessage(wParam, lParam);
}

void NetSession::StartServer() {
    chat_.ClearLog();
    Log(L"<サーバ待機>");
    const std::wstring user = netWindow_.serverUser.Text();
    const int32_t port = netWindow_.port.Value();
    // Checked before anything is locked or made, so a refused start leaves the fields editable.
    if (user.empty() || port == 0) {
        // Nobody could tell the members apart, or find the host.
        Log(user.empty() ? L"<ユーザ名が空の為 開始しません>" : L"<ポート番号 0 では開始しません>");
        return;
    }
    // The host's name and first address are only logged for the user to pass on; a failed lookup
    // just skips the lines. The 129-byte buffer filled with at most 128 keeps a terminating zero.
    char name[129] = {};
    if (gethostname(name, 128) == 0) {
        if (hostent* host = gethostbyname(name); host && host->h_addr_list[0]) {
            Log(L"HOST: " + Decode(host->h_name));
            Log(L"IP: " + Decode(inet_ntoa(*reinterpret_cast<in_addr*>(host->h_addr_list[0]))));
        }
    }
    // Destroying the old window runs its Closing, which ends the old session before the new
    // transport exists.
    if (canvasWindow_) canvasWindow_->Destroy();  // a leftover canvas ends its session first
    NewTransport();
    const std::string password = FieldText(netWindow_.serverPassword.Text());
    // A failed listen ends the session at once, which unlocks the fields again.
    if (!socket_->Listen(uint16_t(port), FieldText(user), password)) {
        Log(L"<接続出来ません>");
        EndSession();
        return;
    }
    const net::CanvasSettings settings{netWindow_.width.Value(), netWindow_.height.Value(),
                                       netWindow_.maxMembers.Value(), netWindow_.layers.Value()};
    handshake_.StartHost(settings, password);
    // The host always takes slot 0.
    MakeCanvas(settings, 0);
    netWindow_.LockControls();
    UpdateMemberList();
}

void NetSession::StartClient() {
    chat_.ClearLog();
    const std::wstring address = netWindow_.ip.Text();
    const std::wstring user = netWindow_.clientUser.Text();
    const int32_t port = netWindow_.port.Value();
    if (user.empty() || port == 0) {
        Log(user.empty() ? L"<ユーザ名が空の為 開始しません>" : L"<ポート番号 0 では開始しません>");
        return;
    }
    NewTransport();
    // The member makes no canvas here; its canvas comes from BuildCanvas.
    handshake_.StartMember();
    socket_->Connect(ui::WideToCp932(address), uint16_t(port), FieldText(user),
                     FieldText(netWindow_.clientPassword.Text()));
    netWindow_.LockControls();
    Log(L"<サーバに接続 (" + address + L") >");
}

void NetSession::EndSession() {
    chat_.ShowMembers({});
    if (socket_) {
        // What is queued still goes out, for a short while.
        const DWORD start = GetTickCount();
        do {
            socket_->Flush();
            if (socket_->QueuedBytes() == 0) break;
            Sleep(10);
        } while (GetTickCount() - start < kEndFlushMs);
    }
    socket_.reset();
    handshake_.Reset();
    netWindow_.UnlockControls();
}

DrawingWindow* NetSession::MakeCanvas(const net::CanvasSettings& settings, int32_t slot) {
    DrawingWindow* window = main_.CreateDrawWindow();
    if (!window) return nullptr;
    Canvas& canvas = *window->GetCanvas();
    canvas.NewPaper(settings.width, settings.height);
    // With 4 members of 2 layers each this gives 8 layers: the new paper's own layer plus 7 added.
    // The recording repeats the same build, so its replay starts from the same layer count.
    const int32_t layerCount = settings.maxMembers * settings.layersPerMember;
    for (int32_t i = 1; i < layerCount; ++i) canvas.NewLayer(0);
    canvas.GetPaper().Layers()->Flow().SetSlotCount(4);
    auto shared = std::make_unique<SharedCanvas>(slot, settings);
    shared->recording.AddNewPaper(settings.width, settings.height);
    for (int32_t i = 1; i < layerCount; ++i) shared->recording.AddNewLayer(0);
    canvas.SetSharing({true, slot});
    canvas.SelectLayer(slot * settings.layersPerMember);
    // What the build recorded stays here: every member builds its own.
    shared->sentTotal = shared->recordedOwn = canvas.Outgoing().WritePos();
    window->shared = std::move(shared);
    window->PaperSized();
    RefreshPaper(main_, *window, true);  // fitted to the paper, the paper in the middle
    window->RecomposeAndRefresh();
    canvasWindow_ = window;
    main_.SetUpdateMode(true);
    return window;
}

bool NetSession::BuildCanvas(const net::CanvasSettings& settings, int32_t slot) {
    // Any earlier canvas window is replaced.
    if (canvasWindow_) canvasWindow_->Destroy();
    DrawingWindow* window = MakeCanvas(settings, slot);
    if (!window) return false;
    // The own layers start blank everywhere: their resets go to every member.
    Canvas& canvas = *window->GetCanvas();
    // Only the own slot's layers are reset: slot 2 with 3 layers each clears layers 6, 7 and 8,
    // shown, mode 0, opacity 255.
    for (int32_t c = 0; c < settings.layersPerMember; ++c) {
        const int32_t layer = slot * settings.layersPerMember + c;
        canvas.ClearLayer(layer);
        canvas.ClearLayerUndo(layer);
        canvas.SetLayerVisible(layer, true);
        canvas.SetLayerMode(layer, 0);
        canvas.SetLayerOpacity(layer, 255);
    }
    window->RecomposeAndRefresh();
    netWindow_.Hide();
    return true;
}

std::vector<uint8_t> NetSession::LayerStates(int32_t newcomerSlot) {
    std::vector<uint8_t> bytes;
    if (!canvasWindow_ || !canvasWindow_->GetPaper()) return bytes;
    const LayerStack* layers = canvasWindow_->GetPaper()->Layers();
    const net::CanvasSettings& s = handshake_.Settings();
    EventStream states;
    for (int32_t i = 0; i < s.maxMembers * s.layersPerMember; ++i) {
        // The newcomer's own layers are skipped, since it resets them itself. For every other
        // layer, its visibility, opacity and mode go out as records.
        if (i / s.layersPerMember == newcomerSlot) continue;
        states.AddLayerVisible(i, layers->GetLayerVisible(i) != 0);
        states.AddLayerOpacity(i, layers->GetLayerOpacity(i));
        states.AddLayerMode(i, layers->GetLayerMode(i));
    }
    const ByteBuffer& b = states.Buffer();
    bytes.assign(b.Memory(), b.Memory() + b.WritePos());
    return bytes;
}

void NetSession::RecordApplied(SharedCanvas& shared, Canvas& canvas) {
    ByteBuffer& recording = shared.recording.Buffer();
    ByteBuffer& own = canvas.Outgoing();
    // Only the bytes written since the last call are copied, so each own record enters the
    // recording once, ahead of what the replay adds.
    if (own.WritePos() > shared.recordedOwn) {
        recording.WriteBuffer(own.Memory() + shared.recordedOwn,
                              own.WritePos() - shared.recordedOwn);
        shared.recordedOwn = own.WritePos();
    }
    shared.replay.RecordApplied(recording);
}

bool NetSession::PlayStep(DrawingWindow& window) {
    auto* shared = dynamic_cast<SharedCanvas*>(window.shared.get());
    // True means no stop. The only false return is the lost-host case below.
    if (!shared || &window != canvasWindow_ || !socket_ || !window.GetCanvas()) return true;
    if (!handshake_.IsServer() && socket_->State() != net::TransportState::Running) {
        // The host is gone: the window closes, telling the user and offering the save.
        handshake_.SetPhase(net::SessionPhase::Lost);
        netWindow_.connect.SetEnabled(true);
        netWindow_.timer.SetEnabled(false);
        HWND handle = window.Handle();
        // Destruction is posted rather than done inside the tick. The handle is looked up again
        // then, so a window already gone is skipped.
        ui::Application::Get().Post([handle] {
            if (auto* w = dynamic_cast<DrawingWindow*>(ui::Window::FromHandle(handle)))
                w->Destroy();
        });
        return false;
    }
    shared->replay.Take(*socket_);
    // With fewer than two members the data is taken, but nothing is replayed.
    if (socket_->MemberCount() < 2) return true;
    const bool host = handshake_.IsServer();
    // On the host a newcomer is replayed once it is admitted.
    const auto present = [&](int32_t slot) {
        // On a member every active slot counts; on the host a slot must also be admitted.
        return socket_->IsMemberActive(slot) && (!host || socket_->IsMemberAdmitted(slot));
    };
    const net::MemberReplay::Step step =
        shared->replay.PlayStep(*window.GetCanvas(), present, ui::Now());
    window.ShowRepaint(step.repaint);
    if (step.stopped)
        Log(L"<" + Decode(socket_->GetMemberName(step.slot)) + L" のデータを再生出来ません>");
    return true;
}

void NetSession::AfterTick(DrawingWindow& window) {
    auto* shared = dynamic_cast<SharedCanvas*>(window.shared.get());
    if (!shared || &window != canvasWindow_ || !socket_ || !window.GetCanvas()) return;
    Canvas& canvas = *window.GetCanvas();
    // The recording is brought up to date before anything is sent, and the caption shows the
    // counters.
    RecordApplied(*shared, canvas);
    netWindow_.SetCaption(net::SessionCaption(handshake_.IsServer(), socket_->BytesSent(),
                                              socket_->BytesReceived(),
                                              shared->replay.SyncFigure()));
    socket_->Flush();
    ByteBuffer& own = canvas.Outgoing();
    // Own records are sent only in the Running phase. A tick sends at most the next frame, and
    // sentTotal advances by the count that SendData returns.
    if (handshake_.Phase() == net::SessionPhase::Running && own.WritePos() > shared->sentTotal) {
        const int32_t length = net::NextFrameLength(own.Memory() + shared->sentTotal,
                                                    size_t(own.WritePos() - shared->sentTotal));
        shared->sentTotal += socket_->SendData(-1, own.Memory() + shared->sentTotal, length);
    }
}

void NetSession::Closing(DrawingWindow& window, SharedCanvas& shared) {
    // Clearing canvasWindow_ makes IsAnyNetworked false and stops PlayStep and AfterTick for this
    // window.
    if (&window != canvasWindow_) return;
    canvasWindow_ = nullptr;
    const bool lost = handshake_.Phase() == net::SessionPhase::Lost;
    if (lost) {
        ui::ShowMessageBox(main_.Handle(), L"サーバが落ちたので切断します。", ui::Application::Get().title,
                           MB_ICONINFORMATION | MB_OK);
    }
    if (handshake_.IsServer()) {
        Log(L"<サーバ切断>");
        PostToLobby(net::kLobbyNetClosed);
    }
    const Canvas* canvas = window.GetCanvas();
    // The last records are recorded before the save offer. Without a canvas the recording is saved
    // as it stands.
    if (canvas) RecordApplied(shared, *window.GetCanvas());
    {
        // askRecordingName, when set, replaces the save dialog. An empty name saves nothing and
        // adds no end mark.
        const std::wstring name =
            askRecordingName ? askRecordingName()
                             : AskEventFileName(main_, canvas ? &canvas->GetPaper() : nullptr);
        if (!name.empty()) {
            shared.recording.AddEndMark();
            if (shared.recording.SaveToFile(FilePath(name))) {
                ui::ShowMessageBox(main_.Handle(), L"イベントデータを保存しました。",
                                   ui::Application::Get().title, MB_ICONINFORMATION | MB_OK);
            } else {
                ui::ShowMessageBox(main_.Handle(), L"イベントデータを保存出来ませんでした。",
                                   ui::Application::Get().title, MB_ICONERROR | MB_OK);
            }
        }
    }
    // The session ends whether the recording was saved, failed or was skipped.
    EndSession();
}

void NetSession::Log(const std::wstring& line) {
    chat_.AddLogLine(line);
}

std::wstring NetSession::Decode(std::string_view cp932) {
    return ui::Cp932ToWide(cp932);
}

void NetSession::PostToLobby(uint32_t message) {
    // Nothing is posted when no window of that class exists.
    if (HWND lobby = FindWindowW(L"TVtMain", nullptr)) {
        SetForegroundWindow(lobby);
        PostMessageW(lobby, message, 0, 0);
    }
}

void NetSession::ChatReceived() {
    if (!socket_) return;
    // Each active slot's pending chat text is cleaned; text left empty is not logged.
    for (int32_t slot = 0; slot < net::kTransportSlots; ++slot) {
        if (!socket_->IsMemberActive(slot)) continue;
        const std::string text = net::CleanChatText(socket_->TakeChatText(slot));
        if (text.empty()) continue;
        Log(L"[" + Decode(socket_->GetMemberName(slot)) + L"] " + Decode(text));
    }
}

void NetSession::UpdateMemberList() {
    std::vector<std::wstring> names;
    if (socket_)
        for (const std::string& line : net::MemberListLines(*socket_)) names.push_back(Decode(line));
    chat_.ShowMembers(names);
}

void NetSession::SendChat(const std::wstring& text) {
    // Nothing is sent before log-in. The own line is logged under the own user name after it was
    // sent and flushed.
    if (text.empty() || !socket_ || !socket_->LoggedIn()) return;
    socket_->SendChat(ui::WideToCp932(text));
    socket_->Flush();
    Log(L"[" + Decode(socket_->UserName()) + L"] " + text);
}

}  // namespace brisolan
