/*
 * Runs one side of the shared-canvas join one timer period at a time, and provides the helpers the
 * exchange and the chat use. On the host side, each pending join is taken from the transport. The
 * host waits for the newcomer's hello and answers with six little-endian int32 values. It then
 * either sends the layer states cut into frames and admits the newcomer, or refuses it. On the
 * member side, the code waits to be logged in, reads and checks that reply, and builds the canvas
 * on the following period. phase_, step_ and joinSlot_ carry the progress between periods, and
 * StartHost or StartMember must come before TimerStep.
 */
#include "session_handshake.h"

#include <algorithm>
#include <cstring>

#include "records/event_stream.h"

namespace brisolan::net {

namespace {

// These are the lead-byte ranges of CP932 double-byte characters; a byte in them expects a trail
// byte after it.
bool IsLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Reads four bytes lowest first, the order in which HostStep writes each reply value.
int32_t ReadInt(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                                uint32_t{p[3]} << 24);
}

}  // namespace

bool ValidCanvasSettings(const CanvasSettings& s) {
    return s.width >= 1 && s.width <= kMaxCanvasSide && s.height >= 1 &&
           s.height <= kMaxCanvasSide && s.maxMembers >= 2 && s.maxMembers <= 4 &&
           s.layersPerMember >= 1 && s.layersPerMember <= 4;
}

// The order is fixed (version, status, width, height, maxMembers, layersPerMember) because
// ReadReply reads the values back by index.
std::vector<int32_t> JoinReplyValues(int32_t status, const CanvasSettings& settings) {
    return {kProtocolVersion,        status, settings.width, settings.height, settings.maxMembers,
            settings.layersPerMember};
}

int32_t JoinStatusFor(int32_t slot, int32_t memberCount, const std::string& newcomerPassword,
                      const std::string& hostPassword, const CanvasSettings& settings) {
    // Example: with maxMembers 3, slot 3 or a count of 4 gives full; a wrong password then
    // replaces that with a bad password.
    int32_t status = kJoinAccepted;
    if (memberCount > settings.maxMembers || slot >= settings.maxMembers) status = kJoinFull;
    if (newcomerPassword != hostPassword) status = kJoinBadPassword;
    return status;
}

void SessionHandshake::StartHost(const CanvasSettings& settings, const std::string& password) {
    // Reset clears any earlier member join; the host has no join of its own, so it goes straight
    // to Running.
    Reset();
    isServer_ = true;
    settings_ = settings;
    password_ = password;
    phase_ = SessionPhase::Running;
}

void SessionHandshake::StartMember() {
    Reset();
    phase_ = SessionPhase::Joining;
    // MemberStep measures its kMemberJoinTimeoutMs wait from this time.
    startTime_ = clock_();
}

void SessionHandshake::Reset() {
    isServer_ = false;
    phase_ = SessionPhase::Idle;
    step_ = 0;
    joinSlot_ = 0;
    // settings_ is kept; StartHost and ReadReply set it anew.
    password_.clear();
}

void SessionHandshake::TimerStep(FrameEngine& transport) {
    if (isServer_)
        HostStep(transport);
    else
        MemberStep(transport);
}

void SessionHandshake::HostStep(FrameEngine& t) {
    if (t.PendingJoins() > 0) {
        // A join still unfinished when the next comes (its 30 s ran out) is refused:
        // a newcomer is never left connected and unanswered.
        // (The slot may be the newcomer's own when the earlier one left it meanwhile.)
        if (phase_ == SessionPhase::Joining && step_ < 2 && joinSlot_ != t.LastJoinedSlot() &&
            t.IsMemberActive(joinSlot_) && !t.IsMemberAdmitted(joinSlot_))
            t.Refuse(joinSlot_);
        // The newest join restarts the handshake at step 0 for the slot the transport joined last.
        phase_ = SessionPhase::Joining;
        step_ = 0;
        joinSlot_ = t.LastJoinedSlot();
        t.JoinHandled();
        // Example: on a 3-member canvas, the lobby is told once the transport counts 2 or more
        // members.
        if (t.MemberCount() >= settings_.maxMembers - 1) host_.PostToLobby(kLobbyNetJoined);
    }
    // Every leave since the last period, each with the name and count it left with.
    LeaveEvent leave;
    while (t.TakeLeave(&leave)) {
        // A connection that went before its hello has no name: its address tells it.
        host_.Log(L"<" + host_.Decode(leave.name.empty() ? leave.address : leave.name) +
                  L" が退室 : 現在" + std::to_wstring(leave.memberCount) + L"人>");
        host_.PostToLobby(kLobbyNetLeft);
    }
    if (phase_ == SessionPhase::Joining) {
        if (!t.IsMemberActive(joinSlot_)) {
            // The newcomer went before its join finished (after a refusal the wait
            // stays until its connection goes).
            phase_ = SessionPhase::Running;
            step_ = 0;
        } else if (step_ == 0) {
            // Its own hello, not that of an earlier member: the transport closes a
            // newcomer that never sends one.
            if (t.HelloReceived(joinSlot_)) step_ = 1;
        } else if (step_ == 1) {
            // The reply goes out whatever the status, so a refused newcomer gets it before Refuse
            // is called.
            const int32_t status = JoinStatusFor(
                joinSlot_, t.MemberCount(), t.GetMemberPassword(joinSlot_), password_, settings_);
            for (int32_t value : JoinReplyValues(status, settings_)) {
                uint8_t bytes[4];
                // Each value goes lowest byte first: 10007 goes out as 17 27 00 00 in hex, which
                // ReadInt reads back.
                for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
                t.SendData(joinSlot_, bytes, 4);
            }
            // The member list goes to everyone after every reply, accepted or not.
            t.BroadcastMemberList();
            if (status == kJoinAccepted) {
                const std::vector<uint8_t> states = host_.LayerStates(joinSlot_);
                size_t pos = 0;
                // The layer states go in frames that end on record boundaries where they can; each
                // pass advances by the length NextFrameLength gives.
                while (pos < states.size()) {
                    const int32_t n = NextFrameLength(states.data() + pos, states.size() - pos);
                    t.SendData(joinSlot_, states.data() + pos, n);
                    pos += size_t(n);
                }
                // Admission follows the layer states sent above, and whatever it held back from
                // the newcomer is logged.
                LogHeldBack(t, t.Admit(joinSlot_));
                // The join ends with the admission, its arrival logged at once: a
                // member that goes before the next period is logged arriving, then
                // leaving.
                host_.Log(host_.Decode(t.GetMemberName(joinSlot_)) + L"(" +
                          host_.Decode(t.GetMemberAddress(joinSlot_)) + L")" + L" が入場。現在" +
                          std::to_wstring(t.MemberCount()) + L"人。");
                host_.Log(L"");
                t.SetJoinBusy(false);
            } else {
                t.Refuse(joinSlot_);
            }
            step_ = 0;
            phase_ = SessionPhase::Running;
        }
    }
    // The transport is flushed every period, whether or not a join is in progress, so queued
    // frames go out.
    t.Flush();
}

void SessionHandshake::LogHeldBack(const FrameEngine& t, const FrameEngine::HeldBack& held) {
    // Turns a slot bitmask into the members' names: 0b101 gives slot 0's name and slot 2's, joined
    // by an ideographic comma.
    const auto names = [&](uint8_t slots) {
        std::wstring text;
        for (int32_t slot = 0; slot < kTransportSlots; ++slot) {
            if ((slots >> slot & 1) == 0) continue;
            if (!text.empty()) text += L"、";
            text += host_.Decode(t.GetMemberName(slot));
        }
        return text;
    };
    const std::wstring newcomer = host_.Decode(t.GetMemberName(joinSlot_));
    if (held.recordRest != 0)
        host_.Log(L"<" + newcomer + L" には " + names(held.recordRest) +
                  L" の送信途中のレコードの残りを送りません>");
    if (held.outOfStep != 0)
        host_.Log(L"<" + newcomer + L" には " + names(held.outOfStep) +
                  L" の再生出来ないデータから後を送りません>");
}

void SessionHandshake::EndMember() {
    phase_ = SessionPhase::Idle;
    step_ = 0;
    host_.EndSession();
}

bool SessionHandshake::ReadReply(FrameEngine& t) {
    // Not all 24 bytes have arrived yet: returning false makes MemberStep count no progress this
    // period, so the wait continues.
    if (t.ReceivedSize(0) < kJoinReplySize) return false;
    uint8_t reply[kJoinReplySize];
    t.ReadFrom(0, reply, kJoinReplySize);
    int32_t values[6];
    for (int i = 0; i < 6; ++i) values[i] = ReadInt(reply + 4 * i);
    const int32_t version = values[0], status = values[1];
    if (version != kProtocolVersion) host_.Log(L"<異バージョンの為 切断>");
    if (status == kJoinFull) host_.Log(L"<満席の為 切断>");
    if (status == kJoinBadPassword) host_.Log(L"<パスワード認証失敗 切断>");
    // Each refusal reason has its own log line above, and any of them ends the join.
    if (version != kProtocolVersion || status == kJoinFull || status == kJoinBadPassword) {
        EndMember();
        return true;
    }
    const CanvasSettings settings{values[2], values[3], values[4], values[5]};
    // Any other status, settings out of range, or a member id outside 1..maxMembers-1 ends the
    // join; slot 0 is the host's.
    if (status != kJoinAccepted || !ValidCanvasSettings(settings) || t.MemberId() < 1 ||
        t.MemberId() >= settings.maxMembers) {
        host_.Log(L"<キャンバス情報が不正の為 切断>");
        EndMember();
        return true;
    }
    settings_ = settings;
    host_.Log(L"<キャンバス情報取得>");
    host_.Log(L"<レイヤ枚数: " + std::to_wstring(settings.layersPerMember) + L"[枚/人]>");
    // The canvas is built on the next period, as step 2.
    step_ = 2;
    return true;
}

void SessionHandshake::MemberStep(FrameEngine& t) {
    // Once joined or idle, the member only flushes.
    if (phase_ != SessionPhase::Joining) {
        t.Flush();
        return;
    }
    const TransportState state = t.State();
    if (state == TransportState::Failed) {
        host_.Log(L"<接続出来ません>");
        EndMember();
        return;
    }
    t.Flush();
    bool progressed = false;
    if (step_ == 0 && t.LoggedIn()) {
        host_.Log(L"<サーバ認識>");
        step_ = 1;
        progressed = true;
    } else if (step_ == 1) {
        progressed = ReadReply(t);
        // ReadReply may have ended the session, in which case nothing more is done this period.
        if (phase_ != SessionPhase::Joining) return;
    } else if (step_ == 2) {
        // BuildCanvas gets the member id as the local slot, which ReadReply has already checked
        // lies within the canvas's members.
        if (!host_.BuildCanvas(settings_, t.MemberId())) {
            host_.Log(L"<接続出来ません>");
            EndMember();
            return;
        }
        step_ = 0;
        phase_ = SessionPhase::Running;
        host_.Log(L"<接続完了>");
        host_.Log(L"");
        return;
    }
    // A host that went, or never answered, before the canvas exists (what it sent
    // before it went is read first, one step per period).
    if (!progressed &&
        (state == TransportState::Closed || clock_() - startTime_ > kMemberJoinTimeoutMs)) {
        host_.Log(L"<接続出来ません>");
        EndMember();
    }
}

int32_t NextFrameLength(const uint8_t* bytes, size_t count) {
    size_t pos = 0;
    while (pos < count) {
        size_t size = 0;
        const RecordState state = EventRecordSize(bytes + pos, count - pos, &size);
        // Stops at an incomplete record or at one that would push the frame past kMaxFramePayload.
        if (state != RecordState::Complete || pos + size > size_t(kMaxFramePayload)) break;
        pos += size;
    }
    // pos 0 means the first record is incomplete or longer than a frame, so a full frame of it is
    // taken, or all the bytes when fewer; the result is 0 only for no bytes.
    if (pos == 0) pos = std::min(count, size_t(kMaxFramePayload));
    return static_cast<int32_t>(pos);
}

uint32_t ReplayInterval(int32_t maxMembers) {
    // Integer division: 1000/120 gives 8 for two members, 1000/240 gives 4 for three and 1000/360
    // gives 2 for four; other counts are clamped first.
    return 1000u / (uint32_t(std::clamp(maxMembers, 2, 4) - 1) * 120u);
}

std::wstring SessionCaption(bool isServer, int64_t sent, int64_t received, int32_t sync) {
    // Example: a host with 10 sent, 5 received and sync 100 gives <Server> SEND:10 RECV:5
    // SYNC:100[%].
    return std::wstring(isServer ? L"<Server> " : L"<Client> ") + L"SEND:" + std::to_wstring(sent) +
           L" RECV:" + std::to_wstring(received) + L" SYNC:" + std::to_wstring(sync) + L"[%]";
}

std::string CleanChatText(std::string_view text) {
    // find returns npos when there is no zero, so min keeps the whole text.
    text = text.substr(0, std::min(text.find('\0'), text.size()));
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (IsLeadByte(b)) {
            // A trail byte is any byte of at least 0x40 other than 0x7F; the pair is kept whole.
            const bool hasTrail = i + 1 < text.size() &&
                                  static_cast<uint8_t>(text[i + 1]) >= 0x40 &&
                                  static_cast<uint8_t>(text[i + 1]) != 0x7F;
            if (hasTrail) {
                clean += text[i];
                clean += text[++i];
            }
            // The byte after a dropped lead byte is then read on its own.
            continue;  // a lead byte without its trail byte goes
        }
        clean += (b < 0x20 || b == 0x7F) ? ' ' : text[i];
    }
    return clean;
}

std::vector<std::string> MemberListLines(const FrameEngine& transport) {
    std::vector<std::string> lines;
    // Highest slot first; slot 0 is the host, marked with @.
    for (int32_t slot = kTransportSlots - 1; slot >= 0; --slot) {
        if (!transport.IsMemberActive(slot)) continue;
        lines.push_back((slot == 0 ? "@" : "") + transport.GetMemberName(slot));
    }
    return lines;
}

}  // namespace brisolan::net
