/*
 * Carries a multi-member session over byte connections in frames of four little-endian 32-bit
 * header fields (kind, sender, target, payload length) followed by the payload. Outgoing frames go
 * into one shared queue_ addressed by absolute positions (queueBase_ plus index); each link keeps
 * its own sendPos into it, Flush sends every link its share, and CompactQueue drops what all links
 * have passed. Incoming bytes pass through Receive, which rebuilds split frames, and ParseFrames
 * and HandleFrame, which dispatch to HostFrame or ClientFrame; data payloads are kept per sender
 * slot for ReadFrom. On the host, TrackRecords follows record boundaries in each member's data, so
 * Admit and FlushLink can start a newcomer's view of a stream at a record boundary.
 */
#include "frame_engine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace brisolan::net {

namespace {

// Decodes low byte first, whatever the machine's byte order: bytes 10 27 00 00 give 10000.
int32_t ReadInt32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

// Writes the two's-complement bits low byte first, so -1 becomes FF FF FF FF and ReadInt32 gives
// -1 back.
void WriteInt32(int32_t value, uint8_t* p) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Two bytes read low byte first, the form in which record codes are compared and passed to
// EndsMemberStream.
uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Whether a code's two bytes stand side by side anywhere in p[0, n).
bool HoldsCodeBytes(const uint8_t* p, size_t n, uint16_t code) {
    // Example: code 0x1234 in bytes 34 34 12 is missed at offset 0, then the search goes on at
    // offset 1 and finds 34 12.
    const auto low = static_cast<uint8_t>(code), high = static_cast<uint8_t>(code >> 8);
    for (const uint8_t* end = p + n; n >= 2;) {
        // Only the first n-1 bytes are searched, so at[1] always lies inside the range.
        const auto* at = static_cast<const uint8_t*>(std::memchr(p, low, n - 1));
        if (at == nullptr) return false;
        if (at[1] == high) return true;
        // The search resumes one byte after the match, not two, because the byte that failed as
        // the high byte may itself be the low byte of a match.
        p = at + 1;
        n = size_t(end - p);
    }
    return false;
}

// A byte in these ranges starts a two-byte character; CutToTextField never splits such a pair.
bool IsLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Kinds only the host may send; HandleFrame drops a member whose frame claims one of them.
bool IsHostOnly(int32_t kind) {
    return kind == static_cast<int32_t>(FrameKind::Welcome) ||
           kind == static_cast<int32_t>(FrameKind::KeepAlive) ||
           kind == static_cast<int32_t>(FrameKind::MemberList);
}

}  // namespace

// Needs kFrameHeaderSize readable bytes; the fields are taken in wire order without any range
// check, which callers make.
FrameHeader ReadFrameHeader(const uint8_t* bytes) {
    return {ReadInt32(bytes), ReadInt32(bytes + 4), ReadInt32(bytes + 8), ReadInt32(bytes + 12)};
}

void WriteFrameHeader(const FrameHeader& header, uint8_t* bytes) {
    WriteInt32(header.kind, bytes);
    WriteInt32(header.sender, bytes + 4);
    WriteInt32(header.target, bytes + 8);
    WriteInt32(header.length, bytes + 12);
}

// Builds a complete frame on its own, outside the queue, with the length field set to the payload
// size.
std::vector<uint8_t> EncodeFrame(int32_t kind, int32_t sender, int32_t target,
                                 std::string_view payload) {
    std::vector<uint8_t> frame(kFrameHeaderSize + payload.size());
    WriteFrameHeader({kind, sender, target, static_cast<int32_t>(payload.size())}, frame.data());
    std::memcpy(frame.data() + kFrameHeaderSize, payload.data(), payload.size());
    return frame;
}

// Returns the longest prefix before any NUL that fits kTextFieldSize-1 bytes, leaving room for a
// terminator. If that limit is 31 and a lead byte stands at offset 30, 30+2 exceeds 31 and the
// text ends at 30 bytes. A lead byte that is the text's last byte is dropped as well.
std::string CutToTextField(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && text[end] != '\0') {
        const size_t width = IsLeadByte(static_cast<uint8_t>(text[end])) ? 2 : 1;
        if (end + width > kTextFieldSize - 1 || end + width > text.size()) break;
        end += width;
    }
    return std::string(text.substr(0, end));
}

void WriteTextField(std::string_view text, uint8_t* field) {
    // Zero-filling the whole field first terminates a shorter text and leaves no bytes from an
    // earlier use.
    std::memset(field, 0, kTextFieldSize);
    const std::string cut = CutToTextField(text);
    std::memcpy(field, cut.data(), cut.size());
}

// Stops at the first NUL or after kTextFieldSize bytes, so a field from a peer that has no NUL
// still yields at most kTextFieldSize bytes.
std::string ReadTextField(const uint8_t* field) {
    size_t n = 0;
    while (n < kTextFieldSize && field[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(field), n);
}

void FrameEngine::ByteQueue::Append(const uint8_t* data, size_t count) {
    if (count == 0) return;
    // Bytes before readPos are already consumed; they are erased only once they make up at least
    // half the vector (readPos 50 of 100, say), so the cost of moving the rest is paid for by what
    // was consumed.
    if (readPos > 0 && readPos >= bytes.size() / 2) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(readPos));
        readPos = 0;
    }
    bytes.insert(bytes.end(), data, data + count);
}

void FrameEngine::ByteQueue::Consume(size_t count) {
    // Consuming more than is held consumes only what is held; once all is consumed the buffer is
    // cleared, so it does not keep growing.
    readPos += std::min(count, Size());
    if (readPos == bytes.size()) Clear();
}

FrameEngine::FrameEngine(ConnectionIo& io, Clock clock) : io_(io), clock_(std::move(clock)) {
    // The keep-alive timer starts at construction, so the first keep-alive waits a full interval.
    lastKeepAlive_ = clock_();
}

void FrameEngine::ReportError(const std::string& line) {
    if (onError_) onError_(line);
}

void FrameEngine::Reset() {
    // Connections are closed through io_ before the fields are reset; the queue is emptied
    // together with queueBase_, so positions that new links take from QueueEnd start from zero.
    CloseAll();
    state_ = TransportState::Idle;
    isServer_ = loggedIn_ = joinBusy_ = false;
    memberId_ = memberCount_ = pendingJoins_ = 0;
    lastJoinedSlot_ = 0;
    leaves_.clear();
    bytesSent_ = bytesReceived_ = 0;
    for (Slot& slot : slots_) slot = Slot{};
    for (RecordTrack& track : tracks_) track = RecordTrack{};
    hostLink_ = Link{};
    queue_.clear();
    queueBase_ = 0;
}

// Slot 0 is the host itself: active, admitted and with its hello counted, so memberCount_ starts
// at 1 and Accept gives out slots from 1 up.
void FrameEngine::StartHost(std::string_view userName, std::string_view password) {
    Reset();
    isServer_ = true;
    state_ = TransportState::Running;
    userName_ = slots_[0].userName = std::string(userName);
    password_ = slots_[0].password = std::string(password);
    slots_[0].active = true;
    slots_[0].admitted = slots_[0].helloReceived = true;
    memberCount_ = 1;
    lastKeepAlive_ = clock_();
}

// A client knows only its host link; memberId_ stays 0 and loggedIn_ false until a Welcome
// arrives, and QueuePacket queues nothing before that.
void FrameEngine::StartClient(ConnectionId connection, std::string_view userName,
                              std::string_view password) {
    Reset();
    state_ = TransportState::Joining;
    userName_ = std::string(userName);
    password_ = std::string(password);
    hostLink_.connection = connection;
    lastKeepAlive_ = clock_();
}

void FrameEngine::CloseAll() {
    for (Slot& slot : slots_) {
        if (slot.link.connection == kNoConnection) continue;
        const ConnectionId connection = slot.link.connection;
        // The link is cleared before Close, so a ConnectionClosed reported for it afterwards finds
        // no link and does nothing.
        slot.link = Link{};
        io_.Close(connection);
    }
    if (hostLink_.connection != kNoConnection) {
        const ConnectionId connection = hostLink_.connection;
        hostLink_ = Link{};
        io_.Close(connection);
    }
}

// On a client only the host link matches and slot is set to 0 either way; on the host only active
// slots from 1 up are searched, and slot is written only on a match.
FrameEngine::Link* FrameEngine::LinkOf(ConnectionId connection, int32_t* slot) {
    if (connection == kNoConnection) return nullptr;
    if (!isServer_) {
        *slot = 0;
        return hostLink_.connection == connection ? &hostLink_ : nullptr;
    }
    for (int32_t i = 1; i < kTransportSlots; ++i) {
        if (slots_[i].active && slots_[i].link.connection == connection) {
            *slot = i;
            return &slots_[i].link;
        }
    }
    return nullptr;
}

bool FrameEngine::HasConnection(ConnectionId connection) const {
    int32_t slot = 0;
    // LinkOf changes nothing but the slot it writes out, so calling it through const_cast leaves
    // the engine as it was.
    return const_cast<FrameEngine*>(this)->LinkOf(connection, &slot) != nullptr;
}

int64_t FrameEngine::BufferedBytes(ConnectionId connection) const {
    int32_t slot = 0;
    const Link* link = const_cast<FrameEngine*>(this)->LinkOf(connection, &slot);
    return link != nullptr ? static_cast<int64_t>(link->incoming.Size()) : 0;
}

ConnectionId FrameEngine::SlotConnection(int32_t slot) const {
    if (!isServer_ || slot < 1 || slot >= kTransportSlots || !slots_[slot].active)
        return kNoConnection;
    return slots_[slot].link.connection;
}

bool FrameEngine::Accept(ConnectionId connection, std::string_view address) {
    // A connection that is already held belongs to a member and is not closed here; any other
    // refused connection is closed.
    if (!isServer_ || connection == kNoConnection || HasConnection(connection)) {
        if (connection != kNoConnection && !HasConnection(connection)) io_.Close(connection);
        return false;
    }
    const uint32_t now = clock_();
    // Only one join runs at a time; a join still busy after kJoinTimeoutMs is given up. The
    // unsigned difference stays right across clock wrap-around.
    if (joinBusy_ && now - joinStart_ > kJoinTimeoutMs) joinBusy_ = false;
    int32_t slot = 1;
    while (slot < kTransportSlots && slots_[slot].active) ++slot;
    if (memberCount_ >= kTransportSlots || joinBusy_ || slot == kTransportSlots) {
        io_.Close(connection);
        return false;
    }
    joinStart_ = now;
    joinBusy_ = true;
    state_ = TransportState::Joining;

    // ClearOccupant keeps the slot's received bytes, so what the previous occupant sent can still
    // be read after the slot is reused.
    ClearOccupant(slot);
    Slot& member = slots_[slot];
    member.active = true;
    member.address = std::string(address);
    member.acceptedAt = now;
    member.link.connection = connection;
    member.link.sendPos = QueueEnd();  // nothing queued earlier reaches the newcomer

    uint8_t number[4];
    // The welcome carries the newcomer's slot number and is addressed to that slot, and Flush
    // sends it at once.
    WriteInt32(slot, number);
    QueueFrame({static_cast<int32_t>(FrameKind::Welcome), 0, slot, 4}, number);
    Flush();

    ++memberCount_;
    ++pendingJoins_;
    lastJoinedSlot_ = slot;
    joinSlot_ = slot;
    BroadcastMemberList();
    CallChange();
    return true;
}

// Bytes that complete whole frames are parsed where they lie; only an unfinished tail is kept in
// link->incoming. LinkOf is looked up again after every parse, because a handled frame can drop
// this connection or reuse its slot.
void FrameEngine::Receive(ConnectionId connection, const uint8_t* bytes, int32_t count) {
    int32_t slot = 0;
    Link* link = LinkOf(connection, &slot);
    if (link == nullptr || bytes == nullptr || count <= 0) return;
    bytesReceived_ += count;
    if (isServer_) {
        state_ = TransportState::Running;
        memberId_ = 0;
    }
    int64_t left = count;
    while (left > 0) {
        link = LinkOf(connection, &slot);
        if (link == nullptr) return;
        if (link->incoming.Size() == 0) {
            const int64_t used = ParseFrames(slot, connection, bytes, left);
            if (used < 0 || (link = LinkOf(connection, &slot)) == nullptr) return;
            link->incoming.Append(bytes + used, static_cast<size_t>(left - used));
            return;
        }
        // A frame started in an earlier read: complete its header, then its payload.
        const size_t have = link->incoming.Size();
        size_t want = kFrameHeaderSize;
        // The payload length is read only once the header is complete; ParseFrames rejects an
        // out-of-range length, so here a bad one only decides how much of the input is taken.
        if (have >= kFrameHeaderSize)
            want += static_cast<size_t>(ReadFrameHeader(link->incoming.Data()).length);
        const size_t take = std::min(want - have, static_cast<size_t>(left));
        link->incoming.Append(bytes, take);
        bytes += take;
        left -= static_cast<int64_t>(take);
        // The header is still incomplete, and all the input went into it.
        if (link->incoming.Size() < kFrameHeaderSize) return;
        // Parsed from a copy because handling a frame can drop the link and its buffer with it;
        // whatever is left unparsed goes back into the buffer afterwards.
        std::vector<uint8_t> pending(link->incoming.Data(),
                                     link->incoming.Data() + link->incoming.Size());
        link->incoming.Clear();
        const int64_t used =
            ParseFrames(slot, connection, pending.data(), static_cast<int64_t>(pending.size()));
        if (used < 0 || (link = LinkOf(connection, &slot)) == nullptr) return;
        link->incoming.Append(pending.data() + used, pending.size() - static_cast<size_t>(used));
    }
}

// Returns the bytes used by whole frames, leaving a partial frame for the caller to keep, or -1
// once the member was dropped or the host lost.
int64_t FrameEngine::ParseFrames(int32_t slot, ConnectionId connection, const uint8_t* bytes,
                                 int64_t count) {
    int64_t pos = 0;
    while (count - pos >= kFrameHeaderSize) {
        const FrameHeader header = ReadFrameHeader(bytes + pos);
        // The length is checked before the payload is awaited, so a bad length closes the
        // connection at once instead of waiting for bytes that never come.
        if (header.length < 0 || header.length > kMaxFramePayload) {
            const std::string why = "フレーム長 " + std::to_string(header.length);
            if (isServer_)
                Drop(slot, why);
            else
                LoseHost(why);
            return -1;
        }
        if (count - pos < kFrameHeaderSize + header.length) break;
        if (!HandleFrame(slot, connection, header, bytes + pos)) return -1;
        pos += kFrameHeaderSize + header.length;
    }
    return pos;
}

bool FrameEngine::HandleFrame(int32_t slot, ConnectionId connection, const FrameHeader& header,
                              const uint8_t* frame) {
    if (isServer_) {
        // On the host the sender field must equal the slot the bytes came in on, so a member
        // cannot speak for another slot.
        if (header.sender != slot) {
            Drop(slot, "送信者 " + std::to_string(header.sender) + " を名乗るフレーム");
            return false;
        }
        if (IsHostOnly(header.kind)) {
            Drop(slot, "サーバだけが送るフレーム種別 " + std::to_string(header.kind));
            return false;
        }
        HostFrame(slot, header, frame);
    } else if (!ClientFrame(header, frame + kFrameHeaderSize)) {
        return false;
    }
    int32_t current = 0;
    // Parsing goes on only while the same connection still sits in the same slot, since handling
    // may drop the member or reuse its slot.
    return LinkOf(connection, &current) != nullptr && current == slot;
}

void FrameEngine::HostFrame(int32_t slot, const FrameHeader& header, const uint8_t* frame) {
    const uint8_t* payload = frame + kFrameHeaderSize;
    const bool hello = header.kind == static_cast<int32_t>(FrameKind::Hello);
    // Before its admission a newcomer is heard only for its hello.
    if (!slots_[slot].admitted && !hello) return;
    // A data frame is queued anew with the member's own slot as sender and -1 as target, then
    // tracked for record boundaries and kept for reading here.
    if (header.kind == static_cast<int32_t>(FrameKind::Data)) {
        // Every peer applies the same records of a member: its data goes to everyone,
        // whatever the frame says (only a modified peer addresses it otherwise).
        if (header.length == 0) return;
        if (!HoldsMore(slot, header.length)) {
            // Neither applied here nor relayed: the member goes, as it sent no more.
            Drop(slot, "読み切れない量のデータ");
            return;
        }
        QueueFrame({header.kind, slot, -1, header.length}, payload);
        TrackRecords(slot, payload, header.length);
        AppendReceived(slot, payload, header.length);
        return;
    }
    // Targets are -1 for everyone, 0 for the host, or a slot number; any other value is dropped
    // without a reply.
    if (header.target < -1 || header.target >= kTransportSlots) return;  // goes nowhere
    // Relay before looking at the kind, so kinds this program does not know still pass.
    if (header.target != 0 && header.target != slot && !hello)
        queue_.insert(queue_.end(), frame, frame + kFrameHeaderSize + header.length);
    switch (static_cast<FrameKind>(header.kind)) {
        case FrameKind::Chat:
            slots_[slot].chatText.assign(reinterpret_cast<const char*>(payload),
                                         static_cast<size_t>(header.length));
            if (onChat_) onChat_();
            break;
        case FrameKind::Hello:
            // One hello per connection: the texts the session checks cannot change later.
            if (header.target != 0 || header.length != kHelloSize || slots_[slot].helloReceived)
                break;
            slots_[slot].helloReceived = true;
            slots_[slot].userName = ReadTextField(payload);
            // Clients count a slot as a member only when its name is not empty, and skip
            // the data of any other: a nameless member would be missing from every
            // other canvas. It gets a name of its slot instead.
            if (slots_[slot].userName.empty())
                slots_[slot].userName = "GUEST" + std::to_string(slot);
            slots_[slot].password = ReadTextField(payload + kTextFieldSize);
            loggedIn_ = true;
            state_ = TransportState::Running;
            BroadcastMemberList();
            CallChange();
            break;
        default:
            break;  // carried, not acted on
    }
}

// Returns false only when the host link is gone, which stops the parse; a sender outside the slot
// range is ignored.
bool FrameEngine::ClientFrame(const FrameHeader& header, const uint8_t* payload) {
    const int32_t sender = header.sender;
    if (sender < 0 || sender >= kTransportSlots) return true;
    const bool fromHost = sender == 0;
    switch (static_cast<FrameKind>(header.kind)) {
        case FrameKind::Data:
            // The limit here is kMaxRelayedBacklog, which applies to every sender's data the host
            // relays.
            if (!HoldsMore(sender, header.length)) {
                // The host holds back what it cannot keep, so no member has to drop
                // what it relays: a host that sends more is not to be trusted.
                LoseHost("読み切れない量のデータ");
                return false;
            }
            AppendReceived(sender, payload, header.length);
            break;
        case FrameKind::Welcome: {
            // Only the first welcome, from the host and carrying four bytes, counts; the slot
            // number it gives must lie between 1 and kTransportSlots-1.
            if (!fromHost || header.length != 4 || loggedIn_) break;
            const int32_t number = ReadInt32(payload);
            if (number < 1 || number >= kTransportSlots) break;
            memberId_ = number;
            loggedIn_ = true;
            state_ = TransportState::Running;
            uint8_t hello[kHelloSize];
            WriteTextField(userName_, hello);
            WriteTextField(password_, hello + kTextFieldSize);
            // The hello answers the welcome: the name field, then the password field, addressed to
            // the host and sent under the slot just given.
            QueueFrame({static_cast<int32_t>(FrameKind::Hello), memberId_, 0, kHelloSize}, hello);
            break;
        }
        case FrameKind::MemberList:
            if (!fromHost || header.length != kMemberListSize) break;
            // The list is read whole, one name and one address field per slot; a slot with an
            // empty name counts as empty, and memberCount_ is counted again from the list.
            memberCount_ = 0;
            for (int32_t i = 0; i < kTransportSlots; ++i) {
                const uint8_t* entry = payload + i * 2 * kTextFieldSize;
                Slot& member = slots_[i];
                const std::string name = ReadTextField(entry);
                // A member that is gone from the list, or replaced by another under
                // its number, has sent all it will: the host relays in order, and it
                // lists the slot empty after the member's last frame.
                if (member.active && member.userName != name) EndOccupant(i, member.userName);
                member.userName = name;
                member.address = ReadTextField(entry + kTextFieldSize);
                member.active = !name.empty();
                if (!member.active) member.chatText.clear();
                if (member.active) ++memberCount_;
            }
            CallChange();
            break;
        case FrameKind::Chat:
            slots_[sender].chatText.assign(reinterpret_cast<const char*>(payload),
                                           static_cast<size_t>(header.length));
            if (onChat_) onChat_();
            break;
        default:
            break;  // keep-alives, hellos and unknown kinds
    }
    return hostLink_.connection != kNoConnection;
}

// The backlog counts from whichever is later, the bytes already read or the last occupant's end.
// With total 1000, read 200 and the last end at 600, the backlog is 400, and 400 plus length must
// not exceed the cap.
bool FrameEngine::HoldsMore(int32_t slot, int32_t length) const {
    // Only the current occupant's data counts: what one that left sent is bounded
    // already, and is no reason to close the next.
    const Received& received = slots_[slot].received;
    const int64_t from =
        received.ends.empty() ? received.read : std::max(received.read, received.ends.back().at);
    const int64_t cap = isServer_ ? kMaxReceiveBacklog : kMaxRelayedBacklog;
    return received.total - from + length <= cap;
}

// total counts every byte ever appended and read every byte taken, so total minus read is what is
// still buffered.
void FrameEngine::AppendReceived(int32_t slot, const uint8_t* payload, int32_t length) {
    Received& received = slots_[slot].received;
    if (length <= 0) return;
    received.bytes.Append(payload, static_cast<size_t>(length));
    received.total += length;
}

// Records the stream position where the leaving occupant's bytes end, with its name, for
// TakeOccupantEnd; a second end at the same position is dropped, so it is reported once.
void FrameEngine::EndOccupant(int32_t slot, const std::string& name) {
    Received& received = slots_[slot].received;
    // Nothing received since the last end: there is nothing to end.
    if (!received.ends.empty() && received.ends.back().at == received.total) return;
    received.ends.push_back({received.total, name});
}

void FrameEngine::ClearOccupant(int32_t slot) {
    // The slot's other fields start afresh, while its received bytes and pending ends survive for
    // the reader.
    Received kept = std::move(slots_[slot].received);
    slots_[slot] = Slot{};
    slots_[slot].received = std::move(kept);
}

// Appends the header and payload at the queue's end; payload may be null when the length is zero.
void FrameEngine::QueueFrame(const FrameHeader& header, const uint8_t* payload) {
    const size_t at = queue_.size();
    queue_.resize(at + kFrameHeaderSize + static_cast<size_t>(header.length));
    WriteFrameHeader(header, queue_.data() + at);
    if (header.length > 0)
        std::memcpy(queue_.data() + at + kFrameHeaderSize, payload, header.length);
}

// Returns the payload bytes queued: 0 when idle or while a client waits for its welcome. The
// length is clamped to 0..kMaxFramePayload, and null data queues an empty frame. Data the host
// sends to everyone is tracked as slot 0's stream.
int32_t FrameEngine::QueuePacket(int32_t kind, int32_t target, int32_t length,
                                 const uint8_t* data) {
    if (state_ == TransportState::Idle || (!isServer_ && !loggedIn_)) return 0;
    length = std::clamp(length, 0, kMaxFramePayload);
    if (data == nullptr) length = 0;
    QueueFrame({kind, memberId_, target, length}, data);
    if (isServer_ && kind == static_cast<int32_t>(FrameKind::Data) && target == -1)
        TrackRecords(0, data, length);
    return length;
}

void FrameEngine::SendChat(std::string_view text) {
    // Text longer than kMaxFramePayload is cut to that many bytes.
    QueuePacket(static_cast<int32_t>(FrameKind::Chat), -1,
                static_cast<int32_t>(std::min<size_t>(text.size(), kMaxFramePayload)),
                reinterpret_cast<const uint8_t*>(text.data()));
}

// Each slot gets a name field and then an address field, left zero for inactive slots; the host's
// own address stays blank.
void FrameEngine::BroadcastMemberList() {
    if (!isServer_) return;
    uint8_t list[kMemberListSize] = {};
    for (int32_t i = 0; i < kTransportSlots; ++i) {
        if (!slots_[i].active) continue;
        uint8_t* entry = list + i * 2 * kTextFieldSize;
        WriteTextField(slots_[i].userName, entry);
        if (i > 0) WriteTextField(slots_[i].address, entry + kTextFieldSize);
    }
    QueueFrame({static_cast<int32_t>(FrameKind::MemberList), 0, -1, kMemberListSize}, list);
}

// A frame never goes back to its sender; a frame aimed at this slot always reaches it, and one
// aimed at another slot never does. A broadcast reaches a newcomer only after admission, except
// the host's member lists and keep-alives.
bool FrameEngine::Deliverable(const FrameHeader& header, int32_t slot, bool admitted) const {
    if (header.sender == slot) return false;
    if (header.target == slot) return true;
    if (header.target != -1) return false;
    if (admitted) return true;
    return header.sender == 0 && (header.kind == static_cast<int32_t>(FrameKind::MemberList) ||
                                  header.kind == static_cast<int32_t>(FrameKind::KeepAlive));
}

// admittedFrom marks the queue position from which broadcasts reach the member. Each stream's
// streamPassed and streamFrom start at the bytes relayed so far. If a stream is inside a record,
// streamFrom is set to the record's end, so the newcomer sees that stream from a record boundary.
// An out-of-step stream is held back at kNeverFrom. The returned masks name the slots held back.
FrameEngine::HeldBack FrameEngine::Admit(int32_t slot) {
    HeldBack held;
    if (!isServer_ || slot < 1 || slot >= kTransportSlots || !slots_[slot].active) return held;
    Slot& member = slots_[slot];
    if (member.admitted || member.refused) return held;
    member.admitted = true;
    Link& link = member.link;
    link.admittedFrom = QueueEnd();
    for (int32_t s = 0; s < kTransportSlots; ++s) {
        const RecordTrack& track = tracks_[s];
        link.streamPassed[s] = link.streamFrom[s] = track.relayed;
        if (s == slot) continue;
        if (track.outOfStep) {
            link.streamFrom[s] = kNeverFrom;
            held.outOfStep |= uint8_t(1u << s);
        } else if (track.recordEnd != track.relayed) {
            link.streamFrom[s] = track.recordEnd;  // kEndUnknown until its length is here
            held.recordRest |= uint8_t(1u << s);
        }
    }
    return held;
}

// relayed counts every byte of the slot's stream; when the frame is done, recordStart and
// recordEnd describe the record that runs past it, or its head is buffered until its length is
// known.
void FrameEngine::TrackRecords(int32_t slot, const uint8_t* payload, int32_t length) {
    RecordTrack& t = tracks_[slot];
    if (length <= 0) return;
    const int64_t base = t.relayed;
    t.relayed += length;
    if (t.outOfStep) return;
    if (t.recordEnd == kEndUnknown) {
        // The head of a record begun in an earlier frame goes on with this frame's first
        // bytes (all of the earlier ones are in it).
        const int32_t take = std::min(int32_t(kStrokeHeaderSize) - t.headSize, length);
        std::memcpy(t.head + t.headSize, payload, size_t(take));
        t.headSize += take;
        size_t size = 0;
        const RecordState state = EventRecordSize(t.head, size_t(t.headSize), &size);
        // An unknown code, or one that ends the member's stream, stops tracking until EndStream
        // sets it going again.
        if (state == RecordState::Unknown || (t.headSize >= 2 && EndsMemberStream(Word(t.head)))) {
            t.outOfStep = true;
            return;
        }
        // No record's length takes more of its head than a stroke's.
        if (state != RecordState::Complete && t.headSize < int32_t(kStrokeHeaderSize)) return;
        t.headSize = 0;
        SetRecordEnd(slot, t.recordStart + int64_t(size));
    }
    if (t.recordEnd >= t.relayed) return;  // the record goes on past this frame, or ends with it
    // The records that begin in this frame, walked as the validator walks a stream (it
    // stops at an end record, not at evNewPaperAlt: where that code's bytes appear, one
    // record at a time).
    const size_t n = size_t(length);
    size_t at = size_t(t.recordEnd - base);
    // The whole-stream scan is used only when the bytes of evNewPaperAlt appear nowhere in the
    // rest of the frame; otherwise the records are walked one at a time.
    if (!HoldsCodeBytes(payload + at, n - at, evNewPaperAlt)) {
        const EventScan scan = ScanEventStream(payload + at, n - at);
        // After an end record the position steps back two bytes from where the scan stopped, so
        // the checks below read that record's code and mark the stream out of step.
        at += scan.stop == StreamStop::EndRecord ? scan.end - 2 : scan.end;
    } else {
        size_t size = 0;
        while (at < n && EventRecordSize(payload + at, n - at, &size) == RecordState::Complete &&
               !EndsMemberStream(Word(payload + at)))
            at += size;
    }
    t.recordStart = base + int64_t(at);
    size_t size = 0;
    const RecordState state = EventRecordSize(payload + at, n - at, &size);
    // The frame ends exactly at a record boundary.
    if (at == n) {
        t.recordEnd = t.recordStart;
    } else if (state == RecordState::Unknown ||
               (n - at >= 2 && EndsMemberStream(Word(payload + at)))) {
        t.outOfStep = true;
    } else if (n - at >= kStrokeHeaderSize) {
        t.recordEnd = t.recordStart + int64_t(size);
    } else {
        // Everything from the record's start on is in it; its length comes later.
        std::memcpy(t.head, payload + at, n - at);
        t.headSize = int32_t(n - at);
        t.recordEnd = kEndUnknown;
    }
}

void FrameEngine::SetRecordEnd(int32_t slot, int64_t end) {
    RecordTrack& t = tracks_[slot];
    // A newcomer admitted while the length was arriving gets the stream after this record.
    if (t.recordEnd == kEndUnknown) {
        for (Slot& member : slots_)
            if (member.link.streamFrom[slot] == kEndUnknown) member.link.streamFrom[slot] = end;
    }
    t.recordEnd = end;
}

// Every link's start for this stream is lowered to the bytes relayed so far, so the next
// occupant's stream reaches it from its first byte, and tracking starts again in step.
void FrameEngine::EndStream(int32_t slot) {
    RecordTrack& t = tracks_[slot];
    // Whatever a newcomer was not to get of the occupant that went, the next one's
    // stream reaches it from its first byte.
    for (Slot& member : slots_)
        member.link.streamFrom[slot] = std::min(member.link.streamFrom[slot], t.relayed);
    t.recordStart = t.recordEnd = t.relayed;
    t.headSize = 0;
    t.outOfStep = false;
}

// Returns how many leading payload bytes of this frame the link must skip. With streamFrom at
// 1200, streamPassed at 1000 and a 500-byte frame, 200 are withheld and 300 sent; when nothing is
// withheld it returns 0.
int32_t FrameEngine::Withheld(const Link& link, const FrameHeader& header) {
    const int64_t from = link.streamFrom[header.sender];
    const int64_t passed = link.streamPassed[header.sender];
    return from <= passed ? 0 : int32_t(std::min<int64_t>(from - passed, header.length));
}

// Only marks the newcomer; CloseOverdueNewcomers closes its connection once kRefusedCloseDelayMs
// has passed.
void FrameEngine::Refuse(int32_t slot) {
    if (!isServer_ || slot < 1 || slot >= kTransportSlots || !slots_[slot].active) return;
    Slot& member = slots_[slot];
    if (member.admitted || member.refused) return;
    member.refused = true;
    member.refusedAt = clock_();
}

bool FrameEngine::HelloReceived(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots && slots_[slot].active && slots_[slot].helloReceived;
}

bool FrameEngine::IsMemberAdmitted(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots && slots_[slot].active && slots_[slot].admitted;
}

// Closes newcomers that were refused some time ago, or that sent no hello within kHelloTimeoutMs
// of being accepted; admitted members are never closed here.
void FrameEngine::CloseOverdueNewcomers() {
    const uint32_t now = clock_();
    for (int32_t i = 1; i < kTransportSlots; ++i) {
        const Slot& member = slots_[i];
        if (!member.active || member.admitted || member.link.connection == kNoConnection) continue;
        if (member.refused && now - member.refusedAt >= kRefusedCloseDelayMs)
            Drop(i, "入室拒否");
        else if (!member.refused && !member.helloReceived &&
                 now - member.acceptedAt >= kHelloTimeoutMs)
            Drop(i, "ユーザ名とパスワードが届きません");
    }
}

void FrameEngine::Flush() {
    // Only a host that has heard a hello sends keep-alives, at most one per kKeepAliveIntervalMs.
    if (isServer_ && loggedIn_) {
        const uint32_t now = clock_();
        if (now - lastKeepAlive_ > kKeepAliveIntervalMs) {
            const uint8_t zero[4] = {};
            QueueFrame({static_cast<int32_t>(FrameKind::KeepAlive), 0, -1, 4}, zero);
            lastKeepAlive_ = now;
        }
    }
    if (isServer_) {
        CloseOverdueNewcomers();
        for (int32_t i = 1; i < kTransportSlots; ++i) {
            if (slots_[i].active && slots_[i].link.connection != kNoConnection)
                FlushLink(slots_[i].link, i);
        }
    } else if (hostLink_.connection != kNoConnection) {
        FlushLink(hostLink_, -1);
    }
    CompactQueue();
}

// A link whose unsent backlog exceeds kMaxSendBacklog is closed. The client's host link passes
// slot -1, so nothing is filtered or cut for it.
void FrameEngine::FlushLink(Link& link, int32_t slot) {
    if (QueueEnd() - link.sendPos > kMaxSendBacklog) {
        const std::string why = "送ったデータが読まれません";
        if (slot > 0)
            Drop(slot, why);
        else
            LoseHost(why);
        return;
    }
    while (link.sendPos < QueueEnd()) {
        const uint8_t* frame = queue_.data() + (link.sendPos - queueBase_);
        const FrameHeader header = ReadFrameHeader(frame);
        const int32_t size = kFrameHeaderSize + header.length;
        const bool admitted = link.sendPos >= link.admittedFrom;
        // Another slot's data to everyone since the admission: a piece of its stream.
        const bool stream = slot > 0 && admitted && header.sender != slot &&
                            header.kind == static_cast<int32_t>(FrameKind::Data) &&
                            header.target == -1;
        // Whether a frame is sent, and how much of it, is decided only at its first byte, so a
        // frame sent in pieces ends with the same cut. A skipped stream frame still counts as
        // passed.
        if (slot > 0 && link.sentOfFrame == 0) {
            link.cutOfFrame = stream ? Withheld(link, header) : 0;
            if (!Deliverable(header, slot, admitted) ||
                (header.length > 0 && link.cutOfFrame == header.length)) {
                if (stream) link.streamPassed[header.sender] += header.length;
                link.sendPos += size;
                continue;
            }
        }
        // The frame as queued, or without its withheld bytes under a header that gives
        // the length left.
        const int32_t cut = link.cutOfFrame;
        uint8_t shortened[kFrameHeaderSize];
        const uint8_t* piece = frame + link.sentOfFrame + cut;
        int32_t count = size - cut - link.sentOfFrame;
        // With bytes withheld, a new header stating the shorter length stands in for the queued
        // one. Once the header is out, piece skips the withheld bytes: sentOfFrame equals
        // kFrameHeaderSize, and piece starts cut bytes further on.
        if (cut > 0 && link.sentOfFrame < kFrameHeaderSize) {
            WriteFrameHeader({header.kind, header.sender, header.target, header.length - cut},
                             shortened);
            piece = shortened + link.sentOfFrame;
            count = kFrameHeaderSize - link.sentOfFrame;
        }
        const int32_t sent = io_.Send(link.connection, piece, count);
        if (sent <= 0) return;  // would block, or an error: the rest waits for the next flush
        bytesSent_ += sent;
        // Counting no more than was asked keeps sentOfFrame inside the frame even if Send reports
        // more.
        link.sentOfFrame += std::min(sent, count);
        if (link.sentOfFrame < size - cut) continue;
        link.sentOfFrame = 0;
        link.cutOfFrame = 0;
        if (stream) link.streamPassed[header.sender] += header.length;
        link.sendPos += size;
    }
}

void FrameEngine::CompactQueue() {
    // The lowest position among connected links bounds what is done; with no link connected, all
    // of the queue is.
    int64_t lowest = QueueEnd();
    if (isServer_) {
        for (int32_t i = 1; i < kTransportSlots; ++i) {
            if (slots_[i].active && slots_[i].link.connection != kNoConnection)
                lowest = std::min(lowest, slots_[i].link.sendPos);
        }
    } else if (hostLink_.connection != kNoConnection) {
        lowest = hostLink_.sendPos;
    }
    const auto done = static_cast<size_t>(lowest - queueBase_);
    if (done == queue_.size()) {
        queue_.clear();
    } else if (done >= (size_t{64} << 10) && done >= queue_.size() / 2) {
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(done));
    } else {
        return;
    }
    queueBase_ = lowest;
}

// The link is cleared without closing anything; callers close the connection, or find it already
// closed.
void FrameEngine::Leave(int32_t slot) {
    Slot& member = slots_[slot];
    member.active = false;
    member.link = Link{};
    EndStream(slot);
    member.chatText.clear();  // a chat never shown goes with its member
    // A member that never said hello is known by its address.
    EndOccupant(slot, member.userName.empty() ? member.address : member.userName);
    // The join in progress is over when its newcomer goes, refused or not.
    if (slot == joinSlot_) joinBusy_ = false;
    --memberCount_;
    // Each connection leaves once and at most seven are connected at a time, so the
    // queue stays short unless nobody reads it; then the oldest go.
    if (leaves_.size() >= kMaxPendingLeaves) leaves_.pop_front();
    leaves_.push_back({slot, member.userName, member.address, memberCount_});
    BroadcastMemberList();
    CallChange();
}

// Hands over the oldest leave not yet taken, and returns false when there is none.
bool FrameEngine::TakeLeave(LeaveEvent* leave) {
    if (leaves_.empty()) return false;
    *leave = std::move(leaves_.front());
    leaves_.pop_front();
    return true;
}

// The report line names the member by name and address, or by address alone before a hello; the
// link is cleared before Close, and Leave then ends the slot.
void FrameEngine::Drop(int32_t slot, const std::string& why) {
    const ConnectionId connection = slots_[slot].link.connection;
    // Named as its leave line names it (the lines for the session's log are in its
    // language, Japanese, whatever the program's language).
    const Slot& member = slots_[slot];
    const std::string who =
        member.userName.empty() ? member.address : member.userName + " (" + member.address + ")";
    ReportError("<" + who + " を切断しました: " + why + ">");
    slots_[slot].link = Link{};
    io_.Close(connection);
    Leave(slot);
}

// The state becomes Closed; the link is cleared before Close, as elsewhere.
void FrameEngine::LoseHost(const std::string& why) {
    ReportError("<サーバとの接続を切断しました: " + why + ">");
    const ConnectionId connection = hostLink_.connection;
    hostLink_ = Link{};
    state_ = TransportState::Closed;
    if (connection != kNoConnection) io_.Close(connection);
}

// The connection is already closed, so nothing is closed here; a host member leaves through Leave,
// and a client moves to Closed.
void FrameEngine::ConnectionClosed(ConnectionId connection) {
    int32_t slot = 0;
    if (LinkOf(connection, &slot) == nullptr) return;  // already gone: a stale event
    if (isServer_) {
        Leave(slot);
    } else {
        hostLink_ = Link{};
        state_ = TransportState::Closed;
    }
}

void FrameEngine::Connected() {
    // The welcome may be read before the connect event arrives: it decides the state.
    if (!isServer_ && state_ == TransportState::Idle) state_ = TransportState::Joining;
}

// A client moves to Failed; a host ignores the call.
void FrameEngine::ConnectFailed() {
    if (isServer_) return;
    const ConnectionId connection = hostLink_.connection;
    hostLink_ = Link{};
    state_ = TransportState::Failed;
    if (connection != kNoConnection) io_.Close(connection);
}

// Unlike Reset, keeps every slot and queue and only closes the connections.
void FrameEngine::Fail() {
    CloseAll();
    state_ = TransportState::Failed;
}

void FrameEngine::CallChange() {
    if (onChange_) onChange_();
}

// The bytes the slot's readable count reports; a slot out of range gives 0.
int32_t FrameEngine::ReceivedSize(int32_t slot) const {
    if (slot < 0 || slot >= kTransportSlots) return 0;
    return static_cast<int32_t>(slots_[slot].received.Readable());
}

// All or nothing: fewer readable bytes than length leave the buffer untouched and return false.
bool FrameEngine::ReadFrom(int32_t slot, uint8_t* buffer, int32_t length) {
    if (slot < 0 || slot >= kTransportSlots || length < 0 || buffer == nullptr) return false;
    Received& received = slots_[slot].received;
    if (received.Readable() < length) return false;
    if (length > 0) std::memcpy(buffer, received.bytes.Data(), static_cast<size_t>(length));
    received.bytes.Consume(static_cast<size_t>(length));
    received.read += length;
    return true;
}

// Reports an occupant's end only when reading has reached exactly its position; the name is moved
// out once, then the end is gone.
bool FrameEngine::TakeOccupantEnd(int32_t slot, std::string* name) {
    if (slot < 0 || slot >= kTransportSlots) return false;
    Received& received = slots_[slot].received;
    if (received.ends.empty() || received.ends.front().at != received.read) return false;
    if (name) *name = std::move(received.ends.front().name);
    received.ends.pop_front();
    return true;
}

bool FrameEngine::IsMemberActive(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots && slots_[slot].active;
}

std::string FrameEngine::GetMemberAddress(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots ? slots_[slot].address : std::string();
}

std::string FrameEngine::GetMemberName(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots ? slots_[slot].userName : std::string();
}

std::string FrameEngine::GetMemberPassword(int32_t slot) const {
    return slot >= 0 && slot < kTransportSlots ? slots_[slot].password : std::string();
}

std::string FrameEngine::TakeChatText(int32_t slot) {
    if (slot < 0 || slot >= kTransportSlots) return {};
    // Swapping leaves the slot's chat empty, so each text is taken once.
    std::string text;
    text.swap(slots_[slot].chatText);
    return text;
}

}  // namespace brisolan::net
