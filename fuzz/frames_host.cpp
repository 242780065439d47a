// The host's frame engine fed by up to eight connections at once: the input is a
// script of accepts, closes, clock steps, admissions, flushes, slow readers,
// (connection, chunk) pairs, the host's own data, and data frames of members whose
// streams are records this harness makes (short ones and ones longer than a frame),
// addressed to everyone or (a modified member) to the host, one member or no slot,
// sent whole or cut by the connection's end, in frames cut anywhere (so members
// leave inside a record or a frame and others take their slot, and newcomers are
// admitted while streams are inside records).
// After every step: the slot table equals the open connections, no connection holds
// more than one unfinished frame, memory stays under the caps, every byte sent is a
// well-formed frame its receiver may get, from its author's slot; what the session
// reads of a slot, up to each occupant's end, is exactly that occupant's data; and
// every member gets the host's stream and each honest member's from a record on, the
// records in order, with no gap, from the first record when the member was admitted
// before the stream began.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "default_flags.h"
#include "frame_engine.h"
#include "records/event_stream.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

// Connections with an odd number are honest members: they say hello at once, as
// "T" and their number, and once admitted they send only data frames of their record
// stream. The others send the input's bytes.
bool Tagged(ConnectionId connection) {
    return connection % 2 == 1;
}
std::string TagName(ConnectionId connection) {
    return "T" + std::to_string(connection);
}
constexpr ConnectionId kHostSource = 0;

void Put32(std::vector<uint8_t>& r, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Record k of a source's stream: a fill rectangle (14 bytes), a polygon (8 + 4n, up to
// 4404 bytes) or a stroke (27 + 6n, up to 4821 bytes), its number written into it;
// some carry the bytes of a code that ends a member's stream among their points.
std::vector<uint8_t> MakeRecord(ConnectionId source, uint32_t k) {
    const uint8_t tag = uint8_t(source);
    std::vector<uint8_t> r;
    switch ((k + uint32_t(source)) % 3) {
        case 0:
            r.assign(14, tag);
            r[0] = 0x28, r[1] = 0x01;  // fill rectangle
            Put32(r, 3, k);
            break;
        case 1: {
            const uint32_t n = (k * 37 + uint32_t(source) * 11) % 1100;
            r.assign(8 + 4 * size_t(n), tag);
            r[0] = 0x30, r[1] = 0x01;  // fill polygon
            r[3] = uint8_t(k), r[4] = uint8_t(k >> 8), r[5] = uint8_t(k >> 16);
            r[6] = uint8_t(n), r[7] = uint8_t(n >> 8);
            if (n > 0 && k % 4 == 0) r[8] = 0x08, r[9] = 0x02;  // evNewPaperAlt's bytes, inside
            break;
        }
        default: {
            const uint32_t n = (k * 53 + uint32_t(source) * 7) % 800;
            r.assign(27 + 6 * size_t(n), tag);
            r[0] = r[1] = 0;  // a stroke
            Put32(r, 3, k);
            r[25] = uint8_t(n), r[26] = uint8_t(n >> 8);
            if (n > 0 && k % 4 == 0) r[27] = 0x08, r[28] = 0x02;
            break;
        }
    }
    return r;
}

// The number a record of MakeRecord carries.
uint32_t RecordNumber(const uint8_t* r) {
    const uint32_t k = uint32_t(r[3]) | uint32_t(r[4]) << 8 | uint32_t(r[5]) << 16;
    return r[0] == 0x30 ? k : k | uint32_t(r[6]) << 24;
}

// A source's stream of records, made as far as it has been sent.
struct Source {
    std::vector<uint8_t> stream;
    std::vector<size_t> ends;  // where each record made ends
    size_t sent = 0;
    int64_t firstStep = -1;  // the step of its first data
    // The next length bytes to send (fewer when the stream is at its cap).
    std::vector<uint8_t> Next(ConnectionId id, size_t length) {
        constexpr size_t kCap = size_t(1) << 21;
        while (stream.size() < sent + length && stream.size() < kCap) {
            const std::vector<uint8_t> r = MakeRecord(id, uint32_t(ends.size()));
            stream.insert(stream.end(), r.begin(), r.end());
            ends.push_back(stream.size());
        }
        length = std::min(length, stream.size() - sent);
        return std::vector<uint8_t>(stream.begin() + long(sent),
                                    stream.begin() + long(sent + length));
    }
    // The records sent whole.
    int64_t WholeRecords() const {
        return std::upper_bound(ends.begin(), ends.end(), sent) - ends.begin();
    }
};

struct Peer {
    int32_t slot = 0;
    bool admitted = false;
    int64_t admittedAt = -1;  // the step of its admission
    bool open = true;
    int32_t window = -1;
    std::vector<uint8_t> unread;  // sent bytes not yet checked
    // As a member sees the other slots: the names the host's lists gave them, and for
    // each slot's stream the bytes of the record not yet whole and the number of the
    // next record (-1 before the first of its occupant).
    std::string names[kTransportSlots];
    std::vector<uint8_t> partial[kTransportSlots];
    int64_t next[kTransportSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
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

// The source of the stream a member reads in slot, by the name the host's lists gave
// it; false for a stream this harness does not make.
bool SourceOf(const Peer& peer, int32_t slot, ConnectionId* source) {
    if (slot == 0) {
        *source = kHostSource;
        return true;
    }
    const std::string& name = peer.names[slot];
    if (name.size() < 2 || name[0] != 'T') return false;
    *source = std::strtoull(name.c_str() + 1, nullptr, 10);
    return Tagged(*source);
}

// A member's share of a stream: whole records of the source, from a record on, in order.
void CheckStream(Peer& peer, int32_t slot, const uint8_t* payload, int32_t length,
                 const std::map<ConnectionId, Source>& sources) {
    ConnectionId id = 0;
    if (!SourceOf(peer, slot, &id)) return;
    std::vector<uint8_t>& bytes = peer.partial[slot];
    bytes.insert(bytes.end(), payload, payload + length);
    size_t pos = 0, size = 0;
    for (;;) {
        const RecordState state = EventRecordSize(bytes.data() + pos, bytes.size() - pos, &size);
        if (state == RecordState::Incomplete) break;
        if (state == RecordState::Unknown) std::abort();  // a stream begun inside a record
        const uint32_t k = RecordNumber(bytes.data() + pos);
        if (peer.next[slot] >= 0 && k != peer.next[slot]) std::abort();  // a gap
        // A member admitted before the stream began gets it from its first record.
        const auto it = sources.find(id);
        if (peer.next[slot] < 0 && it != sources.end() && it->second.firstStep > peer.admittedAt &&
            peer.admittedAt >= 0 && k != 0)
            std::abort();
        const std::vector<uint8_t> expected = MakeRecord(id, k);
        if (expected.size() != size || std::memcmp(expected.data(), bytes.data() + pos, size) != 0)
            std::abort();
        peer.next[slot] = int64_t(k) + 1;
        pos += size;
    }
    bytes.erase(bytes.begin(), bytes.begin() + long(pos));
}

void CheckSent(Peer& peer, bool checkStreams, const std::map<ConnectionId, Source>& sources) {
    size_t pos = 0;
    while (peer.unread.size() - pos >= kFrameHeaderSize) {
        const FrameHeader h = ReadFrameHeader(peer.unread.data() + pos);
        if (h.length < 0 || h.length > kMaxFramePayload) std::abort();
        if (peer.unread.size() - pos < size_t(kFrameHeaderSize + h.length)) break;
        if (h.sender < 0 || h.sender >= kTransportSlots || h.sender == peer.slot) std::abort();
        if (h.target != -1 && h.target != peer.slot) std::abort();
        if (h.sender != 0 && h.kind >= 1 && h.kind <= 4) std::abort();  // host-only, or a hello
        // A member's data goes to everyone, whatever it was addressed to.
        if (h.sender != 0 && h.kind == 0 && h.target != -1) std::abort();
        // Before its admission a newcomer gets what is addressed to it, lists, keep-alives.
        if (!peer.admitted && h.target == -1 && !(h.sender == 0 && (h.kind == 3 || h.kind == 4)))
            std::abort();
        const uint8_t* payload = peer.unread.data() + pos + kFrameHeaderSize;
        if (h.kind == 4 && h.length == kMemberListSize) {
            // A slot whose occupant changed: its stream starts afresh (a record the
            // leave cut is dropped), as a member's replay does.
            for (int32_t s = 0; s < kTransportSlots; ++s) {
                const std::string name = ReadTextField(payload + s * 2 * kTextFieldSize);
                if (name == peer.names[s]) continue;
                peer.names[s] = name;
                peer.partial[s].clear();
                peer.next[s] = -1;
            }
        } else if (checkStreams && h.kind == 0 && h.target == -1) {
            CheckStream(peer, h.sender, payload, h.length, sources);
        }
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
    // counted to (an honest member's: its stream's, in order), every end where that
    // occupant's data ends.
    void Read(FrameEngine& host, int32_t slot, const std::set<ConnectionId>& gone,
              const std::map<ConnectionId, Source>& sources) {
        std::deque<Occupant>& list = occupants[slot];
        auto done = [&](const Occupant& o) {
            return gone.count(o.connection) && o.read == o.received;
        };
        std::vector<uint8_t> bytes;
        for (;;) {
            bytes.resize(size_t(host.ReceivedSize(slot)));
            if (!bytes.empty()) {
                // Occupants that went without data had their end merged with the last.
                while (!list.empty() && done(list.front())) list.pop_front();
                if (list.empty()) std::abort();
                Occupant& o = list.front();
                if (!host.ReadFrom(slot, bytes.data(), int32_t(bytes.size()))) std::abort();
                if (Tagged(o.connection)) {
                    const std::vector<uint8_t>& stream = sources.at(o.connection).stream;
                    if (size_t(o.read) + bytes.size() > stream.size() ||
                        std::memcmp(stream.data() + o.read, bytes.data(), bytes.size()) != 0)
                        std::abort();
                }
                o.read += int64_t(bytes.size());
                if (o.read > o.received) std::abort();
            }
            if (!host.TakeOccupantEnd(slot, nullptr)) return;
            if (list.empty() || !done(list.front())) std::abort();
            list.pop_front();
        }
    }
};

// A frame length from an input byte: short ones, and ones up to nearly a whole frame.
size_t FrameLength(uint8_t arg) {
    return (arg & 0x20) ? size_t(arg & 0x1F) * 131 + 1 : size_t(arg & 0x1F);
}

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
    SlotReader reader;
    std::map<ConnectionId, Source> sources;  // the host's (kHostSource) and honest members'
    std::set<ConnectionId> gone;             // connections that ended, peer or engine
    bool impostor = false;                   // an input member named itself as an honest one
    for (int64_t step = 0; pos < size; ++step) {
        const uint8_t op = data[pos++];
        const uint8_t arg = pos < size ? data[pos++] : 0;
        switch (op >> 5) {
            case 0: {  // accept
                const ConnectionId connection = next++;
                io.peers[connection].slot = -1;
                if (host.Accept(connection, "127.0.0.2")) {
                    const int32_t slot = host.LastJoinedSlot();
                    io.peers[connection].slot = slot;
                    accepted.push_back(connection);
                    reader.occupants[slot].push_back({connection});
                    if (Tagged(connection)) {
                        uint8_t hello[kHelloSize];
                        WriteTextField(TagName(connection), hello);
                        WriteTextField("pw", hello + kTextFieldSize);
                        const auto frame = EncodeFrame(
                            2, slot, 0, std::string(reinterpret_cast<char*>(hello), kHelloSize));
                        host.Receive(connection, frame.data(), int32_t(frame.size()));
                    }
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
            case 5: {  // the session reads a slot's data, then the host sends of its stream
                reader.Read(host, arg % kTransportSlots, gone, sources);
                Source& own = sources[kHostSource];
                const std::vector<uint8_t> bytes =
                    own.Next(kHostSource, FrameLength(uint8_t(arg >> 2)));
                if (bytes.empty()) break;
                if (own.firstStep < 0) own.firstStep = step;
                own.sent += size_t(host.SendData(-1, bytes.data(), int32_t(bytes.size())));
                break;
            }
            case 7: {  // an honest member's data frame, whole or cut by the connection's end
                if (accepted.empty()) break;
                const ConnectionId connection = accepted[(op & 0x1F) % accepted.size()];
                auto it = io.peers.find(connection);
                if (!Tagged(connection) || it == io.peers.end() || !it->second.open ||
                    !host.IsMemberAdmitted(it->second.slot) || host.BufferedBytes(connection) != 0)
                    break;
                Source& source = sources[connection];
                const std::vector<uint8_t> bytes = source.Next(connection, FrameLength(arg));
                // (An honest member sends all its data to everyone; a modified one
                // addresses some of it to the host, to one member or to no slot.)
                const int32_t target = (arg & 0x80) ? int32_t(op & 0x0F) - 1 : -1;
                const auto frame = EncodeFrame(0, it->second.slot, target,
                                               std::string(bytes.begin(), bytes.end()));
                const bool cut = (arg & 0x40) != 0;
                if (!cut) {
                    if (source.firstStep < 0 && !bytes.empty()) source.firstStep = step;
                    source.sent += bytes.size();
                }
                host.Receive(connection, frame.data(),
                             int32_t(cut ? frame.size() - 1 : frame.size()));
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
                if (Tagged(connection)) connection = 7;  // never an honest one's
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
            if (!Tagged(connection) && host.GetMemberName(slot).rfind('T', 0) == 0) impostor = true;
        }
        if (active != host.MemberCount()) std::abort();
        for (auto it = io.peers.begin(); it != io.peers.end();) {
            const ConnectionId connection = it->first;
            Peer& peer = it->second;
            if (peer.open && !host.HasConnection(connection)) std::abort();
            // Frames sent so far were sent under the admission the peer had until now.
            CheckSent(peer, !impostor, sources);
            if (peer.open && !peer.admitted && host.IsMemberAdmitted(peer.slot)) {
                peer.admitted = true;
                peer.admittedAt = step;
            }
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
    // At the end every member reads all it is sent: it has each stream it gets to the
    // last whole record, and all of a stream that began after its admission.
    if (impostor) return 0;
    for (auto& entry : io.peers) entry.second.window = -1;
    host.Flush();
    for (auto& [connection, peer] : io.peers) {
        CheckSent(peer, true, sources);
        if (!peer.open || !peer.admitted) continue;
        for (int32_t slot = 0; slot < kTransportSlots; ++slot) {
            ConnectionId id = 0;
            if (slot == peer.slot || !SourceOf(peer, slot, &id)) continue;
            const auto it = sources.find(id);
            if (it == sources.end()) continue;
            const int64_t whole = it->second.WholeRecords();
            if (peer.next[slot] >= 0 ? peer.next[slot] != whole
                                     : it->second.firstStep > peer.admittedAt && whole > 0)
                std::abort();
        }
    }
    return 0;
}
