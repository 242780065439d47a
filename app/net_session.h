// NetSession: the shared-canvas session of the painting program. It owns the
// transport of the session (created by a start, freed by its end), runs the join
// hand-shake from the network window's timer, builds the shared canvas in a new
// drawing window, does the update tick's network work for that window (replay of
// the other members' streams, the session recording, the counters, sending the own
// records) and ends the session when the window goes.
//
// The relay never waits for the tick: the transport flushes after each socket event
// and from the timer in every phase.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "brush.h"
#include "drawing_window.h"
#include "event_stream.h"
#include "member_replay.h"
#include "network_steps.h"
#include "session.h"
#include "session_handshake.h"
#include "session_socket_win.h"

namespace brisolan {

class ChatWindow;
class MainWindow;
class NetSession;
class NetWindow;

// The shared-canvas side of the session's drawing window.
class SharedCanvas : public SharedCanvasLink {
public:
    SharedCanvas(int32_t ownSlot, const net::CanvasSettings& settings);
    void Closing(DrawingWindow& window) override;
    int32_t LayersPerMember() const override { return settings.layersPerMember; }
    EventStream* SessionRecording() override { return &recording; }

    const int32_t ownSlot;
    const net::CanvasSettings settings;
    // The other members' streams and their replay.
    net::MemberReplay replay;
    // New paper, new layers, then every record applied, in the order applied.
    EventStream recording;
    int32_t recordedOwn = 0;  // own outgoing bytes already recorded
    int32_t sentTotal = 0;    // own outgoing bytes already handed to the transport
};

class NetSession : public net::SessionHost, public NetworkSteps {
public:
    NetSession(MainWindow& main, NetWindow& netWindow, ChatWindow& chat);
    ~NetSession();

    // The two starts, from the network window's fields.
    void StartServer();
    void StartClient();
    // Frees the transport (after up to 2 s of sending what is queued) and enables the
    // network window's fields again.
    void EndSession() override;

    net::SessionSocket* Socket() const { return socket_.get(); }
    const net::SessionHandshake& Handshake() const { return handshake_; }
    DrawingWindow* CanvasWindow() const { return canvasWindow_; }

    // The save offer at the end of a session: the file name for the recording, empty
    // when the user cancels. Null: the save dialog for event files.
    std::function<std::wstring()> askRecordingName;

    // NetworkSteps.
    bool IsAnyNetworked() const override { return canvasWindow_ != nullptr; }
    bool PlayStep(DrawingWindow& window) override;
    void AfterTick(DrawingWindow& window) override;

    // The window of the shared canvas is going.
    void Closing(DrawingWindow& window, SharedCanvas& shared);
    // A socket event for the current transport.
    void SocketMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // SessionHost.
    void Log(const std::wstring& line) override;
    std::wstring Decode(std::string_view cp932) override;
    void PostToLobby(uint32_t message) override;
    std::vector<uint8_t> LayerStates(int32_t newcomerSlot) override;
    bool BuildCanvas(const net::CanvasSettings& settings, int32_t memberSlot) override;

private:
    bool NewTransport();
    DrawingWindow* MakeCanvas(const net::CanvasSettings& settings, int32_t slot);
    void ChatReceived();
    void UpdateMemberList();
    void SendChat(const std::wstring& text);
    void RecordApplied(SharedCanvas& shared, Canvas& canvas);

    MainWindow& main_;
    NetWindow& netWindow_;
    ChatWindow& chat_;
    HWND socketWindow_ = nullptr;
    UINT socketMessage_ = 0;
    std::unique_ptr<net::SessionSocket> socket_;
    net::SessionHandshake handshake_;
    DrawingWindow* canvasWindow_ = nullptr;
};

extern NetSession* netSession;

}  // namespace brisolan
