// The host's frame engine fed by up to eight connections at once: the input is a
// script of accepts, closes, clock steps, flushes, slow readers, (connection, chunk)
// pairs and data frames whose every byte tells their connection, sent whole or cut by
// the connection's end (so members leave inside a frame and others take their slot).
// After every step: the slot table equals the open connections, no connection holds
// more than one unfinished frame, memory stays under the caps, every byte sent is a
// well-formed frame its receiver may get, from its author's slot; and what the session
// reads of a slot, up to each occupant's end, is exactly that occupant's data.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "default_flags.h"
#include "frame_engine.h"

using namespace brisolan::net;

namespace {

struct Peer {
    int32_t slot = 0;
    bool admitted = false;
    bool open = true;
    int32_t window = -1;
    std::vector<uint8_t> unread;  // sent bytes not yet checked
};

struct Io : ConnectionIo {
    std::map<ConnectionId, Peer> peers;  // open connections, and closed ones until checked
    std::set<ConnectionId> closed;       // closed and checked
    int32_t Send(ConnectionId connection, const uint8_t* bytes, int32_t count) override {
        Peer& peer = peers.at(connection);
        if (!peer.open) std::abort();  // sending on a connection the engine closed
        const int32_t n = peer.window < 0 ? count : std::min(count, peer.window);
        peer.unread.insert(peer.unread.end(), bytes, bytes + n);
        return n;
    }
    void Close(ConnectionId connection) override {
        if (closed.count(connection)) std::abort();  // closed twice
        auto it = peers.find(connection);
        if (it == peers.end()) return;       // a refused connection
        if (!it->second.open) std::abort();  // closed twice
        it->second.open = false;
    }
};

void CheckSent(Peer& peer) {
    size_t pos = 0;
    while (peer.unread.size() - pos >= kFrameHeaderSize) {
        const FrameHeader h = ReadFrameHeader(peer.unread.data() + pos);
        if (h.length < 0 || h.length > kMaxFramePayload) std::abort();
        if (peer.unread.size() - pos < size_t(kFrameHeaderSize + h.length)) break;
        if (h.sender < 0 || h.sender >= kTransportSlots || h.sender == peer.slot) std::abort();
        if (h.target != -1 && h.target != peer.slot) std::abort();
        if (h.sender != 0 && h.kind >= 1 && h.kind <= 4) std::abort();  // host-only, or a hello
        // Before its admission a newcomer gets what is addressed to it, lists, keep-alives.
        if (!peer.admitted && h.target == -1 && !(h.sender == 0 && (h.kind == 3 || h.kind == 4)))
            std::abort();
        pos += kFrameHeaderSize + size_t(h.length);
    }
    peer.unread.erase(peer.unread.begin(), peer.unread.begin() + long(pos));
}

// A slot's occupants in order, with how much data each had received and the session
// has read of it.
struct Occupant {
    ConnectionId connection;
    int64_t received = 0;
    int64_t read = 0;
};

// Connections with an odd number send only tagged frames; their data can be checked
// byte by byte.
bool Tagged(ConnectionId connection) {
    return connection % 2 == 1;
}
uint8_t Tag(ConnectionId connection) {
    return uint8_t(connection);
}

struct SlotReader {
    std::deque<Occupant> occupants[kTransportSlots];
    int64_t seen[kTransportSlots] = {};  // ReceivedTotal when last looked at

    // Data received since the last look belongs to the slot's latest occupant.
    void Note(FrameEngine& host) {
        for (int32_t slot = 1; slot < kTransportSlots; ++slot) {
            const int64_t total = host.ReceivedTotal(slot);
            if (total == seen[slot]) continue;
            if (occupants[slot].empty()) std::abort();
            // A newcomer's data goes nowhere until it is admitted.
            if (host.IsMemberActive(slot) && !host.IsMemberAdmitted(slot)) std::abort();
            occupants[slot].back().received += total - seen[slot];
            seen[slot] = total;
        }
    }
    // The session reads the slot to its end: every byte from the occupant it is
    // counted to, every end where that occupant's data ends.
    void Read(FrameEngine& host, int32_t slot, const std::set<ConnectionId>& gone) {
        std::deque<Occupant>& list = occupants[slot];
        auto done = [&](const Occupant& o) { return gone.count(o.connection) && o.read == o.received; };
        std::vector<uint8_t> bytes;
        for (;;) {
            bytes.resize(size_t(host.ReceivedSize(slot)));
            if (!bytes.empty()) {
                // Occupants that went without data had their end merged with the last.
                while (!list.empty() && done(list.front())) list.pop_front();
                if (list.empty()) std::abort();
                Occupant& o = list.front();
                if (!host.ReadFrom(slot, bytes.data(), int32_t(bytes.size()))) std::abort();
                o.read += int64_t(bytes.size());
                if (o.read > o.received) std::abort();
                if (Tagged(o.connection))
                    for (uint8_t b : bytes)
                        if (b != Tag(o.connection)) std::abort();
            }
            if (!host.TakeOccupantEnd(slot, nullptr)) return;
            if (list.empty() || !done(list.front())) std::abort();
            list.pop_front();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Io io;
    uint32_t now = 0;
    FrameEngine host(io, [&] { return now; });
    host.StartHost("HOST", "pw");
    std::vector<ConnectionId> accepted;
    ConnectionId next = 100;
    size_t pos = 0;
    std::vector<uint8_t> scratch(8192);
    SlotReader reader;
    std::set<ConnectionId> gone;  // connections that ended, peer or engine
    while (pos < size) {
        const uint8_t op = data[pos++];
        const uint8_t arg = pos < size ? data[pos++] : 0;
        switch (op >> 5) {
            case 0: {  // accept
                const ConnectionId connection = next++;
                io.peers[connection].slot = -1;
                if (host.Accept(connection, "127.0.0.2")) {
                    io.peers[connection].slot = host.LastJoinedSlot();
                    accepted.push_back(connection);
                    reader.occupants[host.LastJoinedSlot()].push_back({connection});
                } else {
                    io.peers.erase(connection);
                }
                break;
            }
            case 1:  // the peer closes
                if (!accepted.empty()) {
                    const ConnectionId connection = accepted[arg % accepted.size()];
                    if (auto it = io.peers.find(connection); it != io.peers.end())
                        it->second.open = false;
                    host.ConnectionClosed(connection);
                }
                break;
            case 2:
                now += uint32_t(arg) * 500;
                host.SetJoinBusy((op & 1) != 0);
                if (op & 2) host.Admit(arg % kTransportSlots);
                if (op & 4) host.Refuse(arg % kTransportSlots);
                break;
            case 3:
                host.Flush();
                break;
            case 4:  // a reader that takes little, nothing, or everything
                if (!accepted.empty()) {
                    auto it = io.peers.find(accepted[arg % accepted.size()]);
                    if (it != io.peers.end()) it->second.window = (op & 0x1F) * 64 - 1;
                }
                break;
            case 5:  // the session reads a slot's data, then sends
                reader.Read(host, arg % kTransportSlots, gone);
                host.SendData(-1, data, int32_t(std::min<size_t>(arg & 63, size)));
                break;
            case 7: {  // a tagged data frame, whole or cut by the connection's end
                if (accepted.empty()) break;
                const ConnectionId connection = accepted[(op & 0x1F) % accepted.size()];
                auto it = io.peers.find(connection);
                if (!Tagged(connection) || it == io.peers.end() || !it->second.open ||
                    host.BufferedBytes(connection) != 0)
                    break;
                const auto frame = EncodeFrame(
                    0, it->second.slot, (arg & 0x80) ? 0 : -1,
                    std::string(size_t(arg & 0x3F), char(Tag(connection))));
                const bool cut = (arg & 0x40) != 0 && frame.size() > 1;
                host.Receive(connection, frame.data(), int32_t(cut ? frame.size() - 1 : frame.size()));
                if (cut) {
                    it = io.peers.find(connection);
                    if (it != io.peers.end()) it->second.open = false;
                    host.ConnectionClosed(connection);
                }
                break;
            }
            default: {  // a chunk on one connection (also one never accepted)
                if (pos + 1 > size) break;
                size_t length = size_t(arg) | (size_t(data[pos++]) << 8 & 0x1F00);
                length = std::min(length, size - pos);
                ConnectionId connection = accepted.empty() || (op & 0x1F) == 0x1F
                                              ? 7
                                              : accepted[(op & 0x1F) % accepted.size()];
                if (Tagged(connection)) connection = 7;  // never a tagged one's
                const int64_t before = host.BytesReceived();
                const bool known = host.HasConnection(connection);
                host.Receive(connection, data + pos, int32_t(length));
                if (!known && host.BytesReceived() != before) std::abort();
                pos += length;
                break;
            }
        }
        reader.Note(host);
        for (const auto& [connection, peer] : io.peers)
            if (!peer.open) gone.insert(connection);
        // The slot table equals the open connections.
        int32_t active = 1;
        for (int32_t slot = 1; slot < kTransportSlots; ++slot) {
            if (!host.IsMemberActive(slot)) continue;
            ++active;
            const ConnectionId connection = host.SlotConnection(slot);
            auto it = io.peers.find(connection);
            if (it == io.peers.end() || !it->second.open || it->second.slot != slot) std::abort();
        }
        if (active != host.MemberCount()) std::abort();
        for (auto it = io.peers.begin(); it != io.peers.end();) {
            const ConnectionId connection = it->first;
            Peer& peer = it->second;
            if (peer.open && !host.HasConnection(connection)) std::abort();
            // Frames sent so far were sent under the admission the peer had until now.
            CheckSent(peer);
            if (peer.open) peer.admitted = host.IsMemberAdmitted(peer.slot);
            if (host.BufferedBytes(connection) >= kFrameHeaderSize + kMaxFramePayload) std::abort();
            // A closed connection is checked once more and then only remembered, so that
            // a long script does not check every connection it ever made at every step.
            if (peer.open) {
                ++it;
            } else {
                io.closed.insert(connection);
                it = io.peers.erase(it);
            }
        }
        if (host.QueuedBytes() > kMaxSendBacklog + (int64_t{1} << 20)) std::abort();
        for (int32_t slot = 0; slot < kTransportSlots; ++slot) {
            if (host.ReceivedSize(slot) > kMaxReceiveBacklog) std::abort();

        }
    }
    return 0;
}
