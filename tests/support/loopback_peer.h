// A raw end of a TCP connection on loopback for the tests and benchmarks of the shared
// canvas: it writes and reads frames byte for byte, without the session's own code, to
// play a member of the program as host, or a host that the program joins.
// Windows only (Winsock); the caller has started Winsock.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_test_io.h"

namespace brisolan::test {

// A port on 127.0.0.1 that nobody listens on now.
uint16_t FreeLoopbackPort();

class LoopbackPeer {
public:
    // Connects from address `from` (127.0.0.x: a host tells its members apart by their
    // address) to 127.0.0.1:port. The connect waits; afterwards nothing does, unless
    // `blocking` (a peer on a thread of its own).
    LoopbackPeer(const char* from, uint16_t port, bool blocking = false);
    // The accepted end of a connection, read without waiting.
    explicit LoopbackPeer(SOCKET accepted);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool Connected() const { return connected_; }
    // Whether Send waits until all is sent (a peer on a thread of its own).
    void SetBlocking(bool blocking);
    // Sends the bytes: when blocking all of them, else what the connection takes now.
    // False when not all went.
    bool Send(const std::vector<uint8_t>& bytes);
    // Appends what has arrived to `received` without waiting; `ended` once the other end
    // has closed or reset the connection.
    void Poll();
    // Blocking: the next whole frame; false once the connection has ended.
    bool ReadFrame(net::FrameHeader& header, std::vector<uint8_t>& payload);
    // Blocking: what has arrived, at most size bytes, once something has; 0 or less
    // once the connection has ended.
    int Receive(char* buffer, int size);
    // The whole frames received so far, and the payloads of the data frames among them.
    std::vector<net::testing::Frame> Frames() const;
    std::string Data() const;
    bool HasFrame(int32_t kind, int32_t sender, const std::string& payload) const;
    // Bytes that have arrived and are not read yet.
    uint32_t Pending() const;
    // Ends the connection: with a reset, or with a close.
    void Reset();
    void Close();

    std::vector<uint8_t> received;
    bool ended = false;

private:
    SOCKET socket_ = INVALID_SOCKET;
    bool blocking_ = false;
    bool connected_ = false;
};

// A listener on a free port of 127.0.0.1: a host of the test that the program joins.
class LoopbackListener {
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    uint16_t Port() const { return port_; }
    // The next connection waiting to be accepted, or null.
    std::unique_ptr<LoopbackPeer> Accept();

private:
    SOCKET socket_ = INVALID_SOCKET;
    uint16_t port_ = 0;
};

}  // namespace brisolan::test
