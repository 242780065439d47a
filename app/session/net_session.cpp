/*
 * Runs a shared-canvas session whose socket events arrive as window messages on a hidden
 * message-only window, which also carries the session's own timer. A start makes a fresh transport
 * and hands the join to the handshake. The host builds its canvas at once in slot 0, and a
 * member's canvas arrives through BuildCanvas. While the canvas window exists, TimerStep and the
 * drawing tick's PlayStep and AfterTick replay the other members' records, then record, flush and
 * send the own ones. Closing that window ends the session, lets queued bytes drain from closing_,
 * and offers to save the recording.
 */
#include "session/net_session.h"

#include <winsock2.h>

#include <algorithm>

#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/parts.h"
#include "drawing/update_tick.h"
#include "filing/document_files.h"
#include "model/texts.h"
#include "session/chat_window.h"
#include "session/net_window.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan {

namespace {

constexpr wchar_t kSocketWindowClass[] = L"BrisolanSessionSocket";
// Each transport gets its own message id, so that messages queued for a freed one
// are never taken for the next one's.
constexpr UINT kFirstSocketMessage = WM_APP + 0x200;
constexpr UINT_PTR kSessionTimer = 1;

// The window's user data holds the session. Ids in the 256-message socket range go to
// SocketMessage, which then checks them against the current transport's id. A zero user data
// (before the constructor stores the pointer) drops the message.
LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= kFirstSocketMessage && message < kFirstSocketMessage + 0x100) {
        if (auto* session = reinterpret_cast<NetSession*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            session->SocketMessage(message, wParam, lParam);
        return 0;
    }
    if (message == WM_TIMER && wParam == kSessionTimer) {
        if (auto* session = reinterpret_cast<NetSession*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            session->TimerStep();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Converts to CP932 before cutting, so the cut applies to the bytes that are actually sent.
std::string FieldText(const std::wstring& text) {
    return net::CutToTextField(ui::WideToCp932(text));
}

}  // namespace

SessionCanvas::SessionCanvas(int32_t slot, const net::CanvasSettings& values)
    : net::SharedCanvas(slot, values, ui::Now()) {}

// Forwards only while session is set; the session's destructor clears it, so a later close does
// not reach a freed session.
void SessionCanvas::Closing(DrawingWindow& window) {
    if (session) session->Closing(window, *this);
}

// If CreateWindowExW fails, socketWindow_ stays null: no user data is stored and UpdateTimer never
// starts a timer.
NetSession::NetSession(Parts& parts, NetWindow& netWindow, ChatWindow& chat)
    : parts_(parts),
      netWindow_(netWindow),
      chat_(chat),
      handshake_(*this, [] { return ui::Now(); }) {
    parts_.windows.session = this;
    parts_.tick.networkSteps = this;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SocketWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kSocketWindowClass;
    RegisterClassW(&windowClass);
    socketWindow_ = CreateWindowExW(0, kSocketWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
    if (socketWindow_)
        SetWindowLongPtrW(socketWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Standby hides the network window right away. Connect leaves it shown, and BuildCanvas hides
    // it once the member's canvas exists. onTimer drives the handshake from the network window's
    // timer, which LockControls enables.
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

// onSend is cleared first, so a late Enter in the chat window cannot call into this object. The
// transports are freed and the timer killed before the window they post to is destroyed. The
// registrations are cleared only if they still name this session.
NetSession::~NetSession() {
    chat_.onSend = nullptr;
    socket_.reset();
    closing_.clear();
    if (timerRunning_) KillTimer(socketWindow_, kSessionTimer);
    if (socketWindow_) DestroyWindow(socketWindow_);
    if (canvasWindow_)
        if (SessionCanvas* shared = SharedOf(*canvasWindow_)) shared->session = nullptr;
    if (parts_.windows.session == this) parts_.windows.session = nullptr;
    if (parts_.tick.networkSteps == this) parts_.tick.networkSteps = nullptr;
}

// Advances the message id within the 256 ids the window procedure accepts. Starting from 0, the
// unsigned wrap gives kFirstSocketMessage+1, then +2, and after +0xFF it returns to +0. A
// transport moved into closing_ keeps its old id, so its events are ignored by SocketMessage and
// it is flushed only from the timer.
bool NetSession::NewTransport() {
    socket_.reset();
    socketMessage_ = kFirstSocketMessage + ((socketMessage_ + 1 - kFirstSocketMessage) & 0xFF);
    socket_ = std::make_unique<net::SessionSocket>(socketWindow_, socketMessage_,
                                                   [] { return ui::Now(); });
    socket_->SetOnError([this](const std::string& line) { Log(ui::Utf8ToWide(line)); });
    socket_->SetOnChat([this] { ChatReceived(); });
    socket_->SetOnChange([this] { UpdateMemberList(); });
    return true;
}

// The unsigned tick subtraction survives GetTickCount wrapping. For example, if the last step was
// 15 ms ago and kTimerMs is 10, the step runs here.
void NetSession::SocketMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (socket_ && message == socketMessage_) socket_->HandleSocketMessage(wParam, lParam);
    // A timer message comes only when no other waits: while socket events keep
    // arriving, the session's step runs from here, so that what arrives is replayed
    // (and leaves the transport) at the pace it would be without them.
    if (timerRunning_ && GetTickCount() - lastTimerStep_ >= kTimerMs) TimerStep();
}

void NetSession::StartServer() {
    chat_.ClearLog();
    Log(L"<サーバ待機>");
    const std::wstring user = netWindow_.serverUser.Text();
    const int32_t port = netWindow_.port.Value();
    if (user.empty() || port == 0) {
        // Nobody could tell the members apart, or find the host.
        Log(user.empty() ? L"<ユーザ名が空の為 開始しません>" : L"<ポート番号 0 では開始しません>");
        return;
    }
    // The buffer is zeroed and one byte larger than the length passed, so the name always stays
    // terminated.
    char name[129] = {};
    if (gethostname(name, 128) == 0) {
        if (hostent* host = gethostbyname(name); host && host->h_addr_list[0]) {
            Log(L"HOST: " + Decode(host->h_name));
            Log(L"IP: " + Decode(inet_ntoa(*reinterpret_cast<in_addr*>(host->h_addr_list[0]))));
        }
    }
    // This must precede NewTransport. Destroying the window calls Closing and then EndSession,
    // which would otherwise end the transport just created.
    if (canvasWindow_) canvasWindow_->Destroy();  // a leftover canvas ends its session first
    NewTransport();
    const std::string password = FieldText(netWindow_.serverPassword.Text());
    // On a listen failure, EndSession releases the new transport and unlocks the fields; no canvas
    // has been built yet.
    if (!socket_->Listen(uint16_t(port), FieldText(user), password)) {
        Log(L"<接続出来ません>");
        EndSession();
        return;
    }
    const net::CanvasSettings settings{netWindow_.width.Value(), netWindow_.height.Value(),
                                       netWindow_.maxMembers.Value(), netWindow_.layers.Value()};
    // The handshake is started with the password already cut to the field, the same bytes Listen
    // received.
    handshake_.StartHost(settings, password);
    MakeCanvas(settings, 0);
    netWindow_.LockControls();
    UpdateMemberList();
}

// No canvas is built here. The handshake calls BuildCanvas once the host admits this member.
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
    handshake_.StartMember();
    socket_->Connect(ui::WideToCp932(address), uint16_t(port), FieldText(user),
                     FieldText(netWindow_.clientPassword.Text()));
    netWindow_.LockControls();
    Log(L"<サーバに接続 (" + address + L") >");
}

// The member list is emptied first. A transport with bytes still queued moves into closing_ with
// its end time, otherwise it is freed. UpdateTimer keeps the timer running while closing_ is
// non-empty.
void NetSession::EndSession() {
    chat_.ShowMembers({});
    if (socket_) {
        // What is queued still goes out, from the timer; nobody new gets in.
        socket_->StopListening();
        socket_->Flush();
        if (socket_->QueuedBytes() > 0) closing_.emplace_back(std::move(socket_), GetTickCount());
    }
    socket_.reset();
    handshake_.Reset();
    netWindow_.UnlockControls();
    UpdateTimer();
}

// The timer is needed while a canvas window or a draining transport exists. Nothing happens when
// the state already matches or there is no socket window.
void NetSession::UpdateTimer() {
    const bool needed = canvasWindow_ != nullptr || !closing_.empty();
    if (needed == timerRunning_ || !socketWindow_) return;
    if (needed)
        SetTimer(socketWindow_, kSessionTimer, kTimerMs, nullptr);
    else
        KillTimer(socketWindow_, kSessionTimer);
    timerRunning_ = needed;
}

// lastTimerStep_ lets SocketMessage measure the pace. A draining transport is dropped once it is
// empty or past kEndFlushMs: one that ended at tick 1000 goes at 3001 even with bytes left.
void NetSession::TimerStep() {
    lastTimerStep_ = GetTickCount();
    for (auto it = closing_.begin(); it != closing_.end();) {
        it->first->Flush();
        if (it->first->QueuedBytes() == 0 || GetTickCount() - it->second > kEndFlushMs)
            it = closing_.erase(it);
        else
            ++it;
    }
    if (canvasWindow_) {
        if (SessionCanvas* shared = SharedOf(*canvasWindow_)) {
            // The own stroke being drawn is neither recorded nor sent until it ends.
            if (Replay(*canvasWindow_, *shared) && !canvasWindow_->GetCanvas()->InStroke())
                Exchange(*canvasWindow_, *shared);
        }
    }
    // Stops the timer once the canvas and every draining transport are gone.
    UpdateTimer();
}

// If Open fails, the canvas and shared part are freed with their unique_ptrs and canvasWindow_ is
// left as it was. caption_ is cleared, so the first Exchange always sets the caption.
DrawingWindow* NetSession::MakeCanvas(const net::CanvasSettings& settings, int32_t slot) {
    auto canvas = std::make_unique<Canvas>();
    auto shared = std::make_unique<SessionCanvas>(slot, settings);
    shared->session = this;
    shared->Build(*canvas);
    DrawingWindow* window = parts_.documents.Open(std::move(canvas));
    if (!window) return nullptr;
    window->shared = std::move(shared);
    canvasWindow_ = window;
    caption_.clear();
    parts_.tick.SetMode(true);
    UpdateTimer();
    return window;
}

// Replaces any current canvas window, resets this member's own layers, repaints, and hides the
// network window.
bool NetSession::BuildCanvas(const net::CanvasSettings& settings, int32_t slot) {
    if (canvasWindow_) canvasWindow_->Destroy();
    DrawingWindow* window = MakeCanvas(settings, slot);
    if (!window) return false;
    SharedOf(*window)->ResetOwnLayers(*window->GetCanvas());
    window->RecomposeAndRefresh();
    netWindow_.Hide();
    return true;
}

// Returns empty when there is no canvas or paper. Otherwise the records are built from the paper's
// layers and the handshake's settings for the newcomer's slot.
std::vector<uint8_t> NetSession::LayerStates(int32_t newcomerSlot) {
    if (!canvasWindow_ || !canvasWindow_->GetPaper()) return {};
    return net::LayerStateRecords(canvasWindow_->GetPaper()->ReadLayers(), handshake_.Settings(),
                                  newcomerSlot);
}

// Null for any window but the current canvas, for one without a canvas, or for one whose shared
// part is not a SessionCanvas.
SessionCanvas* NetSession::SharedOf(DrawingWindow& window) {
    if (&window != canvasWindow_ || !window.GetCanvas()) return nullptr;
    return dynamic_cast<SessionCanvas*>(window.shared.get());
}

// With no transport it returns true, so the tick carries on normally. Only a member reaches the
// lost-host branch. The destroy is posted by handle, so it runs outside this step and only if the
// handle still names a DrawingWindow.
bool NetSession::Replay(DrawingWindow& window, SessionCanvas& shared) {
    if (!socket_) return true;
    if (handshake_.Phase() == net::SessionPhase::Lost) return false;  // closing already
    if (!handshake_.IsServer() && socket_->State() != net::TransportState::Running) {
        // The host is gone: the window closes, telling the user and offering the save.
        handshake_.SetPhase(net::SessionPhase::Lost);
        netWindow_.connect.SetEnabled(true);
        netWindow_.timer.SetEnabled(false);
        HWND handle = window.Handle();
        ui::Application::Get().Post([handle] {
            if (auto* w = dynamic_cast<DrawingWindow*>(ui::Window::FromHandle(handle)))
                w->Destroy();
        });
        return false;
    }
    const Repaint repaint = shared.Replay(*socket_, *window.GetCanvas(), ui::Now());
    window.ShowRepaint(repaint);
    LogNotices(shared);
    return true;
}

void NetSession::LogNotices(SessionCanvas& shared) {
    for (const net::MemberReplay::Notice& notice : shared.replay.TakeNotices()) {
        const std::wstring name = Decode(notice.name);
        switch (notice.kind) {
            case net::MemberReplay::Notice::Kind::Stopped:
                Log(L"<" + name + L" のデータを再生出来ません>");
                break;
            case net::MemberReplay::Notice::Kind::CutRecord:
                Log(L"<" + name + L" の退室で途切れたデータを破棄しました>");
                break;
            case net::MemberReplay::Notice::Kind::ForeignLayer:
                Log(L"<" + name + L" の他のメンバーのレイヤへの描画を無視しました>");
                break;
        }
    }
}

// The caption is set only when its text changes. Own records are sent after the flush.
void NetSession::Exchange(DrawingWindow& window, SessionCanvas& shared) {
    Canvas& canvas = *window.GetCanvas();
    shared.RecordApplied(canvas);
    const std::wstring caption =
        net::SessionCaption(handshake_.IsServer(), socket_->BytesSent(), socket_->BytesReceived(),
                            shared.replay.SyncFigure());
    if (caption != caption_) {
        netWindow_.SetCaption(caption);
        caption_ = caption;
    }
    socket_->Flush();
    // The host's own records never wait for a join: a newcomer gets nothing queued
    // before its admission. A member sends once its canvas is built.
    if (handshake_.IsServer() || handshake_.Phase() == net::SessionPhase::Running)
        shared.SendOwn(*socket_, canvas);
}

// True for windows that are not this session's canvas, so the tick treats them as usual.
bool NetSession::PlayStep(DrawingWindow& window) {
    SessionCanvas* shared = SharedOf(window);
    return !shared || Replay(window, *shared);
}

void NetSession::AfterTick(DrawingWindow& window) {
    if (SessionCanvas* shared = SharedOf(window); shared && socket_) Exchange(window, *shared);
}

// canvasWindow_ is cleared first, so EndSession's UpdateTimer can stop the timer and later calls
// find no canvas. The host tells the lobby window. The final RecordApplied passes true before the
// transport ends.
void NetSession::Closing(DrawingWindow& window, SessionCanvas& shared) {
    if (&window != canvasWindow_) return;
    canvasWindow_ = nullptr;
    const bool lost = handshake_.Phase() == net::SessionPhase::Lost;
    if (lost) {
        ui::ShowMessageBox(parts_.frame.Handle(), L"サーバが落ちたので切断します。",
                           ui::Application::Get().title, MB_ICONINFORMATION | MB_OK);
    }
    if (handshake_.IsServer()) {
        Log(L"<サーバ切断>");
        PostToLobby(net::kLobbyNetClosed);
    }
    const Canvas* canvas = window.GetCanvas();
    if (canvas) shared.RecordApplied(*window.GetCanvas(), true);
    // The slot is free for a newcomer from now on, not once the user has answered the
    // boxes below.
    EndSession();
    {
        // askRecordingName, when set, replaces the save dialog. An empty name skips saving. The
        // end mark is added only when a save is attempted.
        const std::wstring name =
            askRecordingName ? askRecordingName()
                             : AskEventFileName(parts_, canvas ? &canvas->GetPaper() : nullptr);
        if (!name.empty()) {
            shared.recording.AddEndMark();
            if (shared.recording.SaveToFile(FilePath(name))) {
                ui::ShowMessageBox(parts_.frame.Handle(), L"イベントデータを保存しました。",
                                   ui::Application::Get().title, MB_ICONINFORMATION | MB_OK);
            } else {
                ui::ShowMessageBox(parts_.frame.Handle(), L"イベントデータを保存出来ませんでした。",
                                   ui::Application::Get().title, MB_ICONERROR | MB_OK);
            }
        }
    }
}

void NetSession::Log(const std::wstring& line) {
    chat_.AddLogLine(line);
}

std::wstring NetSession::Decode(std::string_view cp932) {
    return ui::Cp932ToWide(cp932);
}

// Finds the lobby window by its class name; nothing happens when it is absent.
void NetSession::PostToLobby(uint32_t message) {
    if (HWND lobby = FindWindowW(L"TVtMain", nullptr)) {
        SetForegroundWindow(lobby);
        PostMessageW(lobby, message, 0, 0);
    }
}

// For each active slot, the pending text is taken and cleaned. Empty results are skipped, and each
// line is logged as [name] text.
void NetSession::ChatReceived() {
    if (!socket_) return;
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
        for (const std::string& line : net::MemberListLines(*socket_))
            names.push_back(Decode(line));
    chat_.ShowMembers(names);
}

// Dropped when the text is empty, there is no transport, or the user is not logged in. It is
// flushed at once and echoed into the log under the own user name.
void NetSession::SendChat(const std::wstring& text) {
    if (text.empty() || !socket_ || !socket_->LoggedIn()) return;
    socket_->SendChat(ui::WideToCp932(text));
    socket_->Flush();
    Log(L"[" + Decode(socket_->UserName()) + L"] " + text);
}

}  // namespace brisolan
