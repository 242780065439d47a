// NetSession: the shared-canvas session of the painting program. It owns the
// transport of the session (created by a start, freed by its end), runs the join
// hand-shake from the network window's timer, builds the shared canvas in a new
// drawing window, does the network work for that window (replay of the other
// members' streams, the session recording, the counters, sending the own records)
// and ends the session when the window goes.
//
// Nothing of the session waits for the update tick, which runs only while the program
// is active: the transport flushes after each socket event and from the network
// window's timer in every phase, and the session's own timer replays, records, sends
// and watches the connection whatever the activation, so that an inactive program
// keeps its canvas current and notices a lost host. The tick adds its passes while
// the program is active.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drawing/drawing_window.h"
#include "drawing/network_steps.h"
#include "records/event_stream.h"
#include "session.h"
#include "session_handshake.h"
#include "session_socket_win.h"
#include "shared_canvas.h"

namespace brisolan {

class ChatWindow;
class NetSession;
class NetWindow;
struct Parts;

// The shared-canvas side of the session's drawing window.
class SessionCanvas : public SharedCanvasLink, public net::SharedCanvas {
public:
    SessionCanvas(int32_t ownSlot, const net::CanvasSettings& settings);
    void Closing(DrawingWindow& window) override;
    // The session told of the window's closing; null once the session is gone.
    NetSession* session = nullptr;
    int32_t LayersPerMember() const override { return settings.layersPerMember; }
    EventStream* SessionRecording() override { return &recording; }
};

class NetSession : public net::SessionHost, public NetworkSteps {
public:
    NetSession(Parts& parts, NetWindow& netWindow, ChatWindow& chat);
    ~NetSession();

    // The two starts, from the network window's fields.
    void StartServer();
    void StartClient();
    // Lets the transport go and enables the network window's fields again. What the
    // transport still has queued goes out from the session's timer, for at most
    // kEndFlushMs.
    void EndSession() override;
    static constexpr DWORD kEndFlushMs = 2000;
    // The session's own timer: the shared canvas's step, and the sending of ended
    // transports.
    static constexpr UINT kTimerMs = 10;
    void TimerStep();

    net::SessionSocket* Socket() const { return socket_.get(); }
    const net::SessionHandshake& Handshake() const { return handshake_; }
    DrawingWindow* CanvasWindow() const { return canvasWindow_; }
    // Ended transports still sending.
    size_t ClosingTransports() const { return closing_.size(); }

    // The save offer at the end of a session: the file name for the recording, empty
    // when the user cancels. Null: the save dialog for event files.
    std::function<std::wstring()> askRecordingName;

    // NetworkSteps.
    bool IsAnyNetworked() const override { return canvasWindow_ != nullptr; }
    bool PlayStep(DrawingWindow& window) override;
    void AfterTick(DrawingWindow& window) override;

    // The window of the shared canvas is going.
    void Closing(DrawingWindow& window, SessionCanvas& shared);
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
    SessionCanvas* SharedOf(DrawingWindow& window);
    // The shared canvas's replay: false when its host is lost (the window closes).
    bool Replay(DrawingWindow& window, SessionCanvas& shared);
    // Between the own strokes: recording, counters, flushing, sending.
    void Exchange(DrawingWindow& window, SessionCanvas& shared);
    void LogNotices(SessionCanvas& shared);
    // Runs the session's timer while there is work for it.
    void UpdateTimer();

    Parts& parts_;
    NetWindow& netWindow_;
    ChatWindow& chat_;
    HWND socketWindow_ = nullptr;
    UINT socketMessage_ = 0;
    std::unique_ptr<net::SessionSocket> socket_;
    // Transports of ended sessions still sending what they had queued, with the time
    // each ended.
    std::vector<std::pair<std::unique_ptr<net::SessionSocket>, DWORD>> closing_;
    bool timerRunning_ = false;
    DWORD lastTimerStep_ = 0;
    std::wstring caption_;  // the network window's caption as last set
    net::SessionHandshake handshake_;
    DrawingWindow* canvasWindow_ = nullptr;
};

}  // namespace brisolan
