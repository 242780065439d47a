// The session transport without the sockets: frames, member slots, relay, admission,
// flushing and keep-alive for a star of one host (slot 0) and up to seven clients.
//
// A frame is a 16-byte header of four little-endian int32 (kind, sender, target,
// length) and length payload bytes (0..4080). The host relays what one member
// addresses to others; every client talks to the host only.
//
// The engine never touches a socket: the platform layer hands it accepted
// connections, received bytes and close events, and the engine sends through a
// ConnectionIo. Everything coming off the wire is hostile until checked: each
// connection has its own receive buffer and parser, a bad length, a forged sender or
// a host-only kind from a client closes that connection, and every per-connection
// backlog is capped, so no peer can make the host misroute, crash or grow without
// bound.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/event_stream.h"

namespace brisolan::net {

inline constexpr int32_t kFrameHeaderSize = 16;
inline constexpr int32_t kMaxFramePayload = 4080;
// Host and clients: slot 0 is the host, 1..7 the clients.
inline constexpr int32_t kTransportSlots = 8;
inline constexpr int32_t kTextFieldSize = 16;  // CP932 bytes, zero padded, at most 15 text bytes
inline constexpr int32_t kHelloSize = 2 * kTextFieldSize;
inline constexpr int32_t kMemberListSize = kTransportSlots * 2 * kTextFieldSize;
inline constexpr uint32_t kJoinTimeoutMs = 30000;
inline constexpr uint32_t kKeepAliveIntervalMs = 30000;
// A newcomer that has not said hello this long after its accept is closed (a program
// answers its welcome at once; a connection that stays silent would hold up every
// join); a refused newcomer is closed this long after its refusal (time to read the
// reply first).
inline constexpr uint32_t kHelloTimeoutMs = 3000;
inline constexpr uint32_t kRefusedCloseDelayMs = 5000;
// Leaves kept for the session to read; past this the oldest are forgotten.
inline constexpr size_t kMaxPendingLeaves = 64;
// A connection whose peer lets this many queued bytes pile up unread is closed. A
// member whose data waits unread on the host beyond the second cap is a flood: the
// host closes it, and neither applies nor relays the frame that went past the cap.
// So every member gets at most that much more of a slot than the host has read, and
// keeps all of it; the third cap leaves room for a member whose replay runs behind
// the host's. A host that relays more than that is not to be trusted.
inline constexpr int64_t kMaxSendBacklog = 8 << 20;
inline constexpr int64_t kMaxReceiveBacklog = 8 << 20;
inline constexpr int64_t kMaxRelayedBacklog = 2 * kMaxReceiveBacklog;

// Wire values of the frame kinds; other kinds are carried (relayed) but not acted on.
enum class FrameKind : int32_t {
    Data = 0,
    Welcome = 1,
    Hello = 2,
    KeepAlive = 3,
    MemberList = 4,
    Chat = 5,
};

// The transport's state byte.
enum class TransportState : uint8_t { Idle = 0, Running = 1, Joining = 2, Closed = 3, Failed = 4 };

// A member's leave as it happened: the slot, the name and address it had, and the
// members connected after it went (the slot may be taken again before it is read).
struct LeaveEvent {
    int32_t slot = 0;
    std::string name;
    std::string address;
    int32_t memberCount = 0;
};

struct FrameHeader {
    int32_t kind = 0;
    int32_t sender = 0;
    int32_t target = 0;
    int32_t length = 0;
};

FrameHeader ReadFrameHeader(const uint8_t* bytes);
void WriteFrameHeader(const FrameHeader& header, uint8_t* bytes);
// A whole frame as bytes (length = payload.size(), not checked).
std::vector<uint8_t> EncodeFrame(int32_t kind, int32_t sender, int32_t target,
                                 std::string_view payload = {});

// A text cut to the 15 bytes a 16-byte field carries, never inside a CP932 double-byte
// character; and the text of a field (up to its first zero).
std::string CutToTextField(std::string_view text);
void WriteTextField(std::string_view text, uint8_t* field);
std::string ReadTextField(const uint8_t* field);

// The platform's side of the connections the engine drives. A connection is the
// platform's handle (a socket); kNoConnection is never one.
using ConnectionId = uint64_t;
inline constexpr ConnectionId kNoConnection = ~ConnectionId{0};

class ConnectionIo {
public:
    // Hands bytes to the connection: the count taken (0 when it would block), or -1
    // when the connection reports an error.
    virtual int32_t Send(ConnectionId connection, const uint8_t* bytes, int32_t count) = 0;
    // The engine is done with the connection (refused, dropped for breaking the
    // protocol, or a closed client role): close it. No close event follows for it.
    virtual void Close(ConnectionId connection) = 0;

protected:
    ~ConnectionIo() = default;
};

class FrameEngine {
public:
    using Clock = std::function<uint32_t()>;

    FrameEngine(ConnectionIo& io, Clock clock);
    FrameEngine(const FrameEngine&) = delete;
    FrameEngine& operator=(const FrameEngine&) = delete;

    // --- Roles -------------------------------------------------------------------
    // Become the host: slot 0 is the own user's, every other slot free, state Running.
    void StartHost(std::string_view userName, std::string_view password);
    // Become a client of connection (connecting): state Joining, no slot active.
    void StartClient(ConnectionId connection, std::string_view userName, std::string_view password);
    // Drops every connection (closing each through the io) and forgets the role's
    // connections; slots and counters stay for the session to read.
    void CloseAll();

    // Handlers run inside the events below. SetOnChat: some slot has a chat text to take.
    // SetOnChange: the members changed. SetOnError: one line for the session's log.
    void SetOnChat(std::function<void()> handler) { onChat_ = std::move(handler); }
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    void SetOnError(std::function<void(const std::string&)> handler) {
        onError_ = std::move(handler);
    }
    // Reports a line through the error handler (also used by the platform layer).
    void ReportError(const std::string& line);

    // --- Events from the platform layer ---------------------------------------------
    // Host: a connection was accepted from address (dotted IPv4). False when it is
    // refused (eight members, or another join in progress): it has been closed
    // through the io and nothing was sent to it.
    //
    // An accepted newcomer is not admitted yet: until Admit it gets only frames
    // addressed to it, member lists and keep-alives; nothing it sends but its first
    // hello is relayed, kept or shown. This keeps a newcomer that has not passed the
    // session's checks (password, member limit) out of the shared canvas, and makes
    // the session's reply the first data it receives.
    bool Accept(ConnectionId connection, std::string_view address);
    // Bytes arrived on a connection. Whole frames are parsed at once; a partial frame
    // waits in the connection's own buffer. Bytes for an unknown connection are dropped.
    void Receive(ConnectionId connection, const uint8_t* bytes, int32_t count);
    // The peer closed the connection (after its remaining data was received).
    void ConnectionClosed(ConnectionId connection);
    // Client: the connection to the host is up. Never lowers a state a welcome raised.
    void Connected();
    // Client: the connection attempt failed.
    void ConnectFailed();
    // The role could not be started (no socket, a port in use): everything closed,
    // state Failed.
    void Fail();
    // Whether connection is one the engine currently drives.
    bool HasConnection(ConnectionId connection) const;

    // --- Sending (queued; nothing goes out before Flush) -------------------------------
    // Queues a frame from the own member number; length is cut to 0..4080. Returns the
    // payload length taken, 0 on a client before its welcome (it sends nothing then).
    int32_t QueuePacket(int32_t kind, int32_t target, int32_t length, const uint8_t* data);
    int32_t SendData(int32_t target, const uint8_t* data, int32_t length) {
        return QueuePacket(static_cast<int32_t>(FrameKind::Data), target, length, data);
    }
    void SendChat(std::string_view text);
    void BroadcastMemberList();
    // Keep-alive when due, then sends queued frames on every connection until each
    // would block. A frame a socket took only in part is finished first next time.
    void Flush();

    // --- Receiving and queries -------------------------------------------------------
    int32_t ReceivedSize(int32_t slot) const;
    // Copies length bytes out of the slot's received data; false (nothing copied)
    // when fewer are waiting.
    //
    // A slot's data is kept across its occupants: what a member sent before it left
    // is still read after a newcomer took its slot. ReceivedSize and ReadFrom stop at
    // the end of the occupant the next byte came from; TakeOccupantEnd then passes
    // that end, so that a reader can start the newcomer's data afresh (a record the
    // leave cut must not take the newcomer's bytes for its rest).
    bool ReadFrom(int32_t slot, uint8_t* buffer, int32_t length);
    // True when everything an earlier occupant of slot sent has been read: passes its
    // end and gives its name (its address when it had none).
    bool TakeOccupantEnd(int32_t slot, std::string* name);
    // Whether the occupant the next byte of slot came from has left (its end waits).
    bool OccupantLeft(int32_t slot) const {
        return slot >= 0 && slot < kTransportSlots && !slots_[slot].received.ends.empty();
    }
    bool IsMemberActive(int32_t slot) const;
    std::string GetMemberAddress(int32_t slot) const;
    std::string GetMemberName(int32_t slot) const;
    std::string GetMemberPassword(int32_t slot) const;
    std::string TakeChatText(int32_t slot);
    void JoinHandled() { --pendingJoins_; }
    // Host: takes the oldest leave not yet handled; false when none is waiting.
    bool TakeLeave(LeaveEvent* leave);
    void SetJoinBusy(bool value) { joinBusy_ = value; }
    // Host: the newcomer in slot passed the session's checks; frames queued from now on
    // reach it as any member's, and its frames are relayed.
    //
    // Each other slot's data to everyone (the host's own too) reaches it from that
    // stream's next record boundary on: a record partly relayed before the admission
    // would start the newcomer's copy of the stream inside a record. The host follows
    // each stream's record lengths as its frames pass, and a frame in which the
    // withheld rest ends reaches the newcomer without it, its header saying the shorter
    // length. A stream that went out of step (a record no canvas applies) gives the
    // newcomer nothing more of its occupant, as it gives every other member nothing it
    // can apply. Returns what was held back, a bit per slot.
    struct HeldBack {
        uint8_t recordRest = 0;  // streams inside a record: their next record on
        uint8_t outOfStep = 0;   // streams out of step: nothing until their occupant goes
    };
    HeldBack Admit(int32_t slot);
    // Host: the newcomer in slot was refused; its connection is closed
    // kRefusedCloseDelayMs from now (by Flush), or earlier when its peer closes.
    void Refuse(int32_t slot);
    // Host: the slot's own hello has arrived since its accept (the host's slot: always).
    bool HelloReceived(int32_t slot) const;
    bool IsMemberAdmitted(int32_t slot) const;

    TransportState State() const { return state_; }
    bool IsServer() const { return isServer_; }
    bool LoggedIn() const { return loggedIn_; }
    int32_t MemberId() const { return memberId_; }
    int32_t MemberCount() const { return memberCount_; }
    int32_t PendingJoins() const { return pendingJoins_; }
    int32_t PendingLeaves() const { return static_cast<int32_t>(leaves_.size()); }
    int32_t LastJoinedSlot() const { return lastJoinedSlot_; }
    bool JoinBusy() const { return joinBusy_; }
    const std::string& UserName() const { return userName_; }
    const std::string& Password() const { return password_; }
    int64_t BytesSent() const { return bytesSent_; }
    int64_t BytesReceived() const { return bytesReceived_; }
    // The connection of a host's slot (kNoConnection when free).
    ConnectionId SlotConnection(int32_t slot) const;
    // Bytes held in the send queue, and the bytes of an unfinished frame waiting on a
    // connection (for checks of the memory bounds and of parsing progress).
    int64_t QueuedBytes() const { return static_cast<int64_t>(queue_.size()); }
    // Bytes ever received in slot (for checks that each occupant's data stays its own).
    int64_t ReceivedTotal(int32_t slot) const {
        return slot >= 0 && slot < kTransportSlots ? slots_[slot].received.total : 0;
    }
    int64_t BufferedBytes(ConnectionId connection) const;

private:
    // Bytes with a read position; compacted as they are taken.
    struct ByteQueue {
        std::vector<uint8_t> bytes;
        size_t readPos = 0;
        size_t Size() const { return bytes.size() - readPos; }
        const uint8_t* Data() const { return bytes.data() + readPos; }
        void Append(const uint8_t* data, size_t count);
        void Consume(size_t count);
        void Clear() {
            bytes.clear();
            readPos = 0;
        }
    };
    struct Link {  // one connection's wire state
        ConnectionId connection = kNoConnection;
        ByteQueue incoming;       // a partial frame
        int64_t sendPos = 0;      // absolute offset in the send queue of the next frame
        int32_t sentOfFrame = 0;  // bytes of the frame at sendPos already sent
        // Host: frames from this queue offset on are delivered by the admitted rules;
        // earlier ones by the newcomer's (only what is addressed to it, lists, keep-alives).
        int64_t admittedFrom = INT64_MAX;
        // Host: payload bytes at the start of the frame at sendPos withheld from this link.
        int32_t cutOfFrame = 0;
        // Host: along each slot's stream of data to everyone (offsets as its RecordTrack
        // counts them), the offset up to which this link has passed the stream's frames
        // since its admission, and the offset from which it gets the stream.
        int64_t streamPassed[kTransportSlots] = {};
        int64_t streamFrom[kTransportSlots] = {};
    };
    // Host: where a slot's stream of data to everyone stands in its records, as its
    // frames pass through the queue, counted across the slot's occupants. Only offsets
    // are kept, and the first bytes of a record whose length has not all arrived.
    struct RecordTrack {
        int64_t relayed = 0;      // bytes of the stream queued so far
        int64_t recordStart = 0;  // where the last record begun began
        // Where it ends: == relayed between records, kEndUnknown while its head arrives.
        int64_t recordEnd = 0;
        uint8_t head[kStrokeHeaderSize] = {};  // a record head begun in an earlier frame
        int32_t headSize = 0;
        bool outOfStep = false;  // a record no canvas applies: no boundary after it is known
    };
    static constexpr int64_t kEndUnknown = INT64_MAX - 1;
    static constexpr int64_t kNeverFrom = INT64_MAX;
    // A slot's received data, kept across its occupants: payloads of data frames not
    // yet read, with the offsets (counted from the first byte ever received in the
    // slot) where occupants that left ended.
    struct Received {
        struct End {
            int64_t at = 0;
            std::string name;
        };
        ByteQueue bytes;
        int64_t total = 0;  // bytes ever appended
        int64_t read = 0;   // bytes ever read
        std::deque<End> ends;
        int64_t Readable() const { return ends.empty() ? total - read : ends.front().at - read; }
    };
    struct Slot {
        bool active = false;
        std::string address, userName, password, chatText;
        Received received;
        Link link;  // host: the member's connection
        bool admitted = false;
        bool helloReceived = false;
        uint32_t acceptedAt = 0;
        bool refused = false;
        uint32_t refusedAt = 0;
    };
    enum class Verdict { Take, Skip, Drop };

    void Reset();
    Link* LinkOf(ConnectionId connection, int32_t* slot);
    // Parses whole frames from bytes; returns the bytes consumed, or -1 after the
    // connection was dropped.
    int64_t ParseFrames(int32_t slot, ConnectionId connection, const uint8_t* bytes, int64_t count);
    bool HandleFrame(int32_t slot, ConnectionId connection, const FrameHeader& header,
                     const uint8_t* frame);
    void HostFrame(int32_t slot, const FrameHeader& header, const uint8_t* frame);
    bool ClientFrame(const FrameHeader& header, const uint8_t* payload);
    // Whether slot's received data not read yet has room for length more bytes.
    bool HoldsMore(int32_t slot, int32_t length) const;
    void AppendReceived(int32_t slot, const uint8_t* payload, int32_t length);
    // The occupant of slot is gone: what it sent ends here.
    void EndOccupant(int32_t slot, const std::string& name);
    // A slot made ready for a newcomer; the data of earlier occupants stays.
    void ClearOccupant(int32_t slot);
    void QueueFrame(const FrameHeader& header, const uint8_t* payload);
    void FlushLink(Link& link, int32_t slot);
    bool Deliverable(const FrameHeader& header, int32_t slot, bool admitted) const;
    // Host: follows slot's stream of data to everyone over one more frame's payload.
    void TrackRecords(int32_t slot, const uint8_t* payload, int32_t length);
    // Host: the record in progress in slot's stream ends at end (now known).
    void SetRecordEnd(int32_t slot, int64_t end);
    // Host: slot's occupant is gone; its stream starts afresh at a record boundary.
    void EndStream(int32_t slot);
    // Host: the payload bytes at the start of a frame of slot's stream that link must
    // not get.
    static int32_t Withheld(const Link& link, const FrameHeader& header);
    // Host: closes newcomers whose hello is overdue and refused ones whose delay is over.
    void CloseOverdueNewcomers();
    // Host: a member's connection goes (closed by its peer, or dropped).
    void Leave(int32_t slot);
    void Drop(int32_t slot, const std::string& why);
    void LoseHost(const std::string& why);
    void CompactQueue();
    void CallChange();
    int64_t QueueEnd() const { return queueBase_ + static_cast<int64_t>(queue_.size()); }

    ConnectionIo& io_;
    Clock clock_;
    std::function<void()> onChat_, onChange_;
    std::function<void(const std::string&)> onError_;

    TransportState state_ = TransportState::Idle;
    bool isServer_ = false;
    bool loggedIn_ = false;
    bool joinBusy_ = false;
    int32_t memberId_ = 0;
    uint32_t lastKeepAlive_ = 0;
    uint32_t joinStart_ = 0;
    std::string userName_, password_;
    int32_t memberCount_ = 0;
    int32_t pendingJoins_ = 0;
    int32_t lastJoinedSlot_ = 0;
    int32_t joinSlot_ = 0;  // the slot whose join holds JoinBusy
    std::deque<LeaveEvent> leaves_;
    int64_t bytesSent_ = 0;
    int64_t bytesReceived_ = 0;

    Slot slots_[kTransportSlots];
    RecordTrack tracks_[kTransportSlots];
    Link hostLink_;  // client: the connection to the host
    // Frames queued for sending; queue_[0] is at absolute offset queueBase_. The host
    // keeps one queue that every member's link walks; a client sends it in order.
    std::vector<uint8_t> queue_;
    int64_t queueBase_ = 0;
};

}  // namespace brisolan::net
