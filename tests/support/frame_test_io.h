// A fake of the platform's connections for the frame engine: records what each
// connection was sent, takes at most a set number of bytes per send (a slow reader),
// and remembers which connections the engine closed.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame_engine.h"

namespace brisolan::net::testing {

struct Frame {
    FrameHeader header;
    std::string payload;
};

// Splits bytes into whole frames; trailing bytes of an unfinished frame are ignored.
inline std::vector<Frame> SplitFrames(const std::vector<uint8_t>& bytes) {
    std::vector<Frame> frames;
    size_t pos = 0;
    while (bytes.size() - pos >= kFrameHeaderSize) {
        const FrameHeader header = ReadFrameHeader(bytes.data() + pos);
        if (header.length < 0 || bytes.size() - pos - kFrameHeaderSize < size_t(header.length))
            break;
        frames.push_back({header, std::string(reinterpret_cast<const char*>(bytes.data()) + pos +
                                                  kFrameHeaderSize,
                                              size_t(header.length))});
        pos += kFrameHeaderSize + size_t(header.length);
    }
    return frames;
}

class FakeIo : public ConnectionIo {
public:
    struct Peer {
        std::vector<uint8_t> sent;
        int32_t window = -1;  // bytes taken per send; -1 all, 0 would block
        bool closed = false;
        bool fails = false;
    };

    int32_t Send(ConnectionId connection, const uint8_t* bytes, int32_t count) override {
        Peer& peer = peers[connection];
        if (peer.closed) sendsAfterClose++;
        if (peer.fails) return -1;
        const int32_t n = peer.window < 0 ? count : std::min(count, peer.window);
        peer.sent.insert(peer.sent.end(), bytes, bytes + n);
        return n;
    }
    void Close(ConnectionId connection) override {
        if (peers[connection].closed) doubleCloses++;
        peers[connection].closed = true;
    }

    std::vector<Frame> Frames(ConnectionId connection) {
        return SplitFrames(peers[connection].sent);
    }
    std::vector<Frame> Take(ConnectionId connection) {
        std::vector<Frame> frames = Frames(connection);
        peers[connection].sent.clear();
        return frames;
    }

    std::map<ConnectionId, Peer> peers;
    int sendsAfterClose = 0;
    int doubleCloses = 0;
};

}  // namespace brisolan::net::testing
