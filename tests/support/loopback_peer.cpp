/*
 * Connects test sockets over Winsock loopback, either outward from a chosen local address or by
 * wrapping a socket that LoopbackListener::Accept hands over. The listener binds a port that
 * FreeLoopbackPort found by binding port 0 and reading back what the system chose. Nonblocking
 * peers gather bytes with Poll into the public received buffer, and Frames, Data and HasFrame
 * split that buffer into frames again on every call. Blocking peers read frame by frame with
 * ReadFrame, or raw bytes with Receive. Reset and Close release the socket early, and the
 * destructor closes only a socket that is still open.
 */
#include "loopback_peer.h"

#include <ws2tcpip.h>

namespace brisolan::test {

namespace {

// htons turns the host-order port into network order, while inet_addr already returns the parsed
// text in network order.
sockaddr_in Address(const char* ip, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(ip);
    return address;
}

// FIONBIO takes nonzero for nonblocking, so the flag is inverted: blocking true passes 0.
void SetSocketBlocking(SOCKET socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(socket, FIONBIO, &nonBlocking);
}

}  // namespace

// Binding to port 0 lets the system pick a free port, and getsockname reads that port back. The
// probe is closed before returning, so nothing listens there afterwards.
uint16_t FreeLoopbackPort() {
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = Address("127.0.0.1", 0);
    bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local);
    int length = sizeof local;
    getsockname(probe, reinterpret_cast<sockaddr*>(&local), &length);
    closesocket(probe);
    return ntohs(local.sin_port);
}

// Binding to `from` with port 0 before connecting fixes the source address the host sees, while
// the system still picks the source port.
LoopbackPeer::LoopbackPeer(const char* from, uint16_t port, bool blocking) : blocking_(blocking) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = Address(from, 0);
    bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    // Each frame goes out as it is sent.
    const BOOL noDelay = TRUE;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    sockaddr_in remote = Address("127.0.0.1", port);
    // connect runs while the socket is still blocking, so it waits for the outcome; the requested
    // mode is applied only afterwards.
    connected_ = connect(socket_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    SetSocketBlocking(socket_, blocking_);
}

// An accepted peer starts nonblocking, so it is read with Poll; blocking_ keeps its default false,
// so Send makes one attempt unless SetBlocking changes that.
LoopbackPeer::LoopbackPeer(SOCKET accepted) : socket_(accepted), connected_(true) {
    SetSocketBlocking(socket_, false);
}

LoopbackPeer::~LoopbackPeer() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

void LoopbackPeer::SetBlocking(bool blocking) {
    blocking_ = blocking;
    SetSocketBlocking(socket_, blocking);
}

// When blocking, the loop repeats until every byte is gone or send fails. When nonblocking, it
// makes one send, so writing 3 of 10 bytes returns false and the other 7 are not retried.
bool LoopbackPeer::Send(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = send(socket_, reinterpret_cast<const char*>(bytes.data()) + done,
                           int(bytes.size() - done), 0);
        if (n <= 0) return false;
        done += size_t(n);
        if (!blocking_) break;
    }
    return done == bytes.size();
}

// Drains until recv stops returning data. A return of 0 means the other end closed; would-block
// only means nothing more is there now; any other error also sets ended.
void LoopbackPeer::Poll() {
    char buffer[8192];
    for (;;) {
        const int n = recv(socket_, buffer, sizeof buffer, 0);
        if (n > 0) {
            received.insert(received.end(), buffer, buffer + n);
            continue;
        }
        if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) ended = true;
        return;
    }
}

// Needs a blocking socket: on a nonblocking one, a recv with nothing waiting returns an error, and
// this returns false.
bool LoopbackPeer::ReadFrame(net::FrameHeader& header, std::vector<uint8_t>& payload) {
    // recv may return fewer bytes than asked, so readAll loops until count reaches zero.
    auto readAll = [&](uint8_t* bytes, int count) {
        while (count > 0) {
            const int n = recv(socket_, reinterpret_cast<char*>(bytes), count, 0);
            if (n <= 0) return false;
            bytes += n;
            count -= n;
        }
        return true;
    };
    uint8_t head[net::kFrameHeaderSize];
    if (!readAll(head, net::kFrameHeaderSize)) return false;
    header = net::ReadFrameHeader(head);
    // A negative length from the header is refused before it is converted to a size.
    if (header.length < 0) return false;
    payload.resize(size_t(header.length));
    return readAll(payload.data(), header.length);
}

int LoopbackPeer::Receive(char* buffer, int size) {
    return recv(socket_, buffer, size, 0);
}

// Splits the whole received buffer again on each call; Data and HasFrame each pay that cost.
std::vector<net::testing::Frame> LoopbackPeer::Frames() const {
    return net::testing::SplitFrames(received);
}

// Only kind 0 counts as data here, and the payloads are joined in arrival order.
std::string LoopbackPeer::Data() const {
    std::string data;
    for (const auto& frame : Frames())
        if (frame.header.kind == 0) data += frame.payload;
    return data;
}

bool LoopbackPeer::HasFrame(int32_t kind, int32_t sender, const std::string& payload) const {
    for (const auto& frame : Frames())
        if (frame.header.kind == kind && frame.header.sender == sender && frame.payload == payload)
            return true;
    return false;
}

// FIONREAD counts bytes still queued in the socket, not bytes already moved into received.
uint32_t LoopbackPeer::Pending() const {
    u_long pending = 0;
    ioctlsocket(socket_, FIONREAD, &pending);
    return pending;
}

void LoopbackPeer::Reset() {
    // SO_LINGER on with a zero timeout makes closesocket abort the connection, so the other end
    // sees a reset rather than an orderly close.
    linger hard{1, 0};
    setsockopt(socket_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    Close();
}

void LoopbackPeer::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    // Marking the socket invalid keeps the destructor from closing it a second time.
    socket_ = INVALID_SOCKET;
}

LoopbackListener::LoopbackListener() : port_(FreeLoopbackPort()) {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local = Address("127.0.0.1", port_);
    bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    listen(socket_, 4);
    // The nonblocking listener lets Accept return at once when no connection is waiting.
    SetSocketBlocking(socket_, false);
}

LoopbackListener::~LoopbackListener() {
    closesocket(socket_);
}

std::unique_ptr<LoopbackPeer> LoopbackListener::Accept() {
    const SOCKET accepted = accept(socket_, nullptr, nullptr);
    // With no pending connection, accept on the nonblocking listener fails, and the result is
    // null.
    if (accepted == INVALID_SOCKET) return nullptr;
    return std::make_unique<LoopbackPeer>(accepted);
}

}  // namespace brisolan::test
