#include "session_socket_win.h"

#include <ws2tcpip.h>

#include <climits>

namespace brisolan::net {

namespace {

constexpr long kServerEvents = FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE;
constexpr long kClientEvents = FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE;
// Reads per read event: a peer that keeps its socket full cannot hold the GUI thread;
// Winsock posts another read event while data remains.
constexpr int kReadsPerEvent = 16;

void SetNoDelay(SOCKET socket) {
    const BOOL noDelay = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
}

// The errors of a connection its peer closed or reset: the leave that follows is the
// line the log gets for it.
bool PeerWentAway(int error) {
    return error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN;
}

}  // namespace

SessionSocket::SessionSocket(HWND owner, UINT message, Clock clock)
    : FrameEngine(*this, std::move(clock)), owner_(owner), message_(message) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SessionSocket::~SessionSocket() {
    Close();
    if (started_) WSACleanup();
}

void SessionSocket::ReportSocketError(const char* what, int error) {
    ReportError(std::string("<ネットワークエラー ") + std::to_string(error) + " (" + what + ")>");
}

void SessionSocket::CloseSocket(SOCKET socket) {
    // Stop the events first: a message still queued for this handle must not reach a
    // later socket that reuses it (they are also dropped unless the handle is known).
    WSAAsyncSelect(socket, owner_, 0, 0);
    closesocket(socket);
}

bool SessionSocket::Listen(uint16_t port, std::string_view userName, std::string_view password,
                           const std::string& address) {
    Close();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = address.empty() ? htonl(INADDR_ANY) : inet_addr(address.c_str());
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const char* step = "ソケット作成";
    int error = 0;
    if (socket != INVALID_SOCKET) {
        step = "ポート割り当て";
        if (bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
            step = "待機";
            if (listen(socket, SOMAXCONN) == 0) {
                step = "イベント設定";
                if (WSAAsyncSelect(socket, owner_, message_, kServerEvents) == 0) {
                    listener_ = socket;
                    StartHost(userName, password);
                    return true;
                }
            }
        }
        error = WSAGetLastError();
        closesocket(socket);
    } else {
        error = WSAGetLastError();
    }
    ReportError("<ポート " + std::to_string(port) + " で待機出来ません: ネットワークエラー " +
                std::to_string(error) + " (" + step + ")>");
    Fail();
    return false;
}

bool SessionSocket::Connect(const std::string& address, uint16_t port, std::string_view userName,
                            std::string_view password) {
    Close();
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    remote.sin_addr.s_addr = inet_addr(address.c_str());
    if (remote.sin_addr.s_addr == INADDR_NONE) {
        ReportError("<接続先 \"" + address + "\" はIPv4アドレスではありません>");
        Fail();
        return false;
    }
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        ReportSocketError("ソケット作成", WSAGetLastError());
        Fail();
        return false;
    }
    SetNoDelay(socket);
    // The selection makes the socket non-blocking, so connect returns at once.
    if (WSAAsyncSelect(socket, owner_, message_, kClientEvents) != 0 ||
        (connect(socket, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 &&
         WSAGetLastError() != WSAEWOULDBLOCK)) {
        ReportSocketError("接続", WSAGetLastError());
        CloseSocket(socket);
        Fail();
        return false;
    }
    StartClient(static_cast<ConnectionId>(socket), userName, password);
    return true;
}

void SessionSocket::Close() {
    CloseAll();
    StopListening();
}

void SessionSocket::StopListening() {
    if (listener_ == INVALID_SOCKET) return;
    CloseSocket(listener_);
    listener_ = INVALID_SOCKET;
}

int32_t SessionSocket::Send(ConnectionId connection, const uint8_t* bytes, int32_t count) {
    const int sent =
        send(static_cast<SOCKET>(connection), reinterpret_cast<const char*>(bytes), count, 0);
    if (sent != SOCKET_ERROR) return sent;
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return 0;  // FD_WRITE follows when there is room
    if (!PeerWentAway(error)) ReportSocketError("送信", error);
    return -1;
}

void SessionSocket::Close(ConnectionId connection) {
    CloseSocket(static_cast<SOCKET>(connection));
}

void SessionSocket::AcceptPending() {
    for (;;) {
        sockaddr_in remote{};
        int length = sizeof remote;
        SOCKET socket = accept(listener_, reinterpret_cast<sockaddr*>(&remote), &length);
        if (socket == INVALID_SOCKET) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) ReportSocketError("受付", error);
            return;
        }
        // Frames go out as they are queued: no waiting to fill a segment.
        SetNoDelay(socket);
        // The accepted socket has the listener's event selection. A refusal closes it
        // at once through Close(ConnectionId), before anything is sent.
        Accept(static_cast<ConnectionId>(socket), inet_ntoa(remote.sin_addr));
    }
}

bool SessionSocket::ReadPending(SOCKET socket, int maxReads) {
    const auto connection = static_cast<ConnectionId>(socket);
    char buffer[65536];
    for (int i = 0; i < maxReads && HasConnection(connection); ++i) {
        const int received = recv(socket, buffer, sizeof buffer, 0);
        if (received > 0) {
            Receive(connection, reinterpret_cast<uint8_t*>(buffer), received);
            continue;
        }
        if (received == 0) return true;  // the peer closed: its FD_CLOSE follows
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return true;
        // A reset or other failure ends the connection as a close would.
        if (!PeerWentAway(error)) ReportSocketError("受信", error);
        ConnectionClosed(connection);
        CloseSocket(socket);
        return false;
    }
    return HasConnection(connection);
}

void SessionSocket::HandleSocketMessage(WPARAM wParam, LPARAM lParam) {
    const auto socket = static_cast<SOCKET>(wParam);
    const int event = WSAGETSELECTEVENT(lParam);
    const int error = WSAGETSELECTERROR(lParam);
    if (socket == listener_ && listener_ != INVALID_SOCKET) {
        if (event == FD_ACCEPT) {
            if (error != 0)
                ReportSocketError("受付", error);
            else
                AcceptPending();
        }
        return;
    }
    const auto connection = static_cast<ConnectionId>(socket);
    if (!HasConnection(connection)) return;  // a socket no longer in the table
    switch (event) {
        case FD_CONNECT:
            if (error != 0) {
                ReportSocketError("接続", error);
                ConnectFailed();  // closes the socket
                return;
            }
            Connected();
            break;
        case FD_READ:
            ReadPending(socket, kReadsPerEvent);
            break;
        case FD_WRITE:
            break;
        case FD_CLOSE:
            // Whatever the error code says, the connection is over: take the data it
            // left, then let it go.
            if (error != 0 && !PeerWentAway(error)) ReportSocketError("切断", error);
            if (ReadPending(socket, INT_MAX) && HasConnection(connection)) {
                ConnectionClosed(connection);
                CloseSocket(socket);
            }
            break;
        default:
            return;
    }
    Flush();
}

}  // namespace brisolan::net
