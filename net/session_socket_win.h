// The session transport on Winsock: the frame engine driven by non-blocking sockets
// whose events arrive as window messages (WSAAsyncSelect) on a window of the UI
// layer, on the GUI thread. The window hands every such message to
// HandleSocketMessage; everything else is the frame engine's (queues, slots, queries).
//
// Socket errors never show a box: each becomes one line through OnError, which the
// session writes to its log.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame_engine.h"

namespace brisolan::net {

class SessionSocket : private ConnectionIo, public FrameEngine {
public:
    // Socket events are posted to owner as message (wParam the socket, lParam the
    // event and error, as WSAAsyncSelect gives them).
    SessionSocket(HWND owner, UINT message, Clock clock);
    ~SessionSocket();

    // Becomes the host on port; address limits the interface (empty: every
    // interface). False, with one error line and the state Failed, when the port
    // cannot be bound or listened on (another program has it, or it is still held).
    bool Listen(uint16_t port, std::string_view userName, std::string_view password,
                const std::string& address = {});
    // Becomes a client of the host at address (dotted IPv4) and port; the connection
    // is attempted in the background. False (state Failed) when it cannot be started.
    bool Connect(const std::string& address, uint16_t port, std::string_view userName,
                 std::string_view password);
    // Closes every socket of the current role.
    void Close();
    // Host: takes no more connections; those there stay (to be sent what is queued).
    void StopListening();

    // A message the owner received with the socket message id.
    void HandleSocketMessage(WPARAM wParam, LPARAM lParam);

private:
    int32_t Send(ConnectionId connection, const uint8_t* bytes, int32_t count) override;
    void Close(ConnectionId connection) override;
    void AcceptPending();
    // Reads what the socket holds, in at most maxReads reads; false when the
    // connection ended while reading.
    bool ReadPending(SOCKET socket, int maxReads);
    void CloseSocket(SOCKET socket);
    void ReportSocketError(const char* what, int error);

    HWND owner_;
    UINT message_;
    bool started_ = false;  // WSAStartup succeeded
    SOCKET listener_ = INVALID_SOCKET;
};

}  // namespace brisolan::net
