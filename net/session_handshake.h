// The shared-canvas session above the transport, without windows: the join hand-shake
// on both sides (one step per timer period), the join reply, the checks on what a
// peer sends, and the pieces of the exchange the update tick uses (cutting the own
// stream into frames at record boundaries, the replay pace, the sync figure, the
// chat and member-list texts).
//
// The window side (network window, chat window, drawing window) implements
// SessionHost: the log, the lobby messages, the canvas build and the layer states a
// newcomer gets.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame_engine.h"

namespace brisolan::net {

inline constexpr int32_t kProtocolVersion = 10007;
inline constexpr int32_t kJoinReplySize = 24;  // six int32
inline constexpr uint32_t kMemberJoinTimeoutMs = 30000;
inline constexpr int32_t kMaxCanvasSide = 3000;

// The join reply's status.
inline constexpr int32_t kJoinAccepted = 0;
inline constexpr int32_t kJoinFull = -1;
inline constexpr int32_t kJoinBadPassword = -2;

// The lobby's messages (posted by the host).
inline constexpr uint32_t kLobbyNetClosed = 0x602;
inline constexpr uint32_t kLobbyNetJoined = 0x603;
inline constexpr uint32_t kLobbyNetLeft = 0x604;

enum class SessionPhase : uint8_t { Idle = 0, Joining = 1, Running = 2, Lost = 3 };

struct CanvasSettings {
    int32_t width = 600;
    int32_t height = 600;
    int32_t maxMembers = 3;       // members counting the host, 2..4
    int32_t layersPerMember = 2;  // 1..4
};
bool ValidCanvasSettings(const CanvasSettings& settings);

// The six values of a join reply, as the host sends them.
std::vector<int32_t> JoinReplyValues(int32_t status, const CanvasSettings& settings);
// The status the host answers a newcomer in slot with: full when more members are
// connected than the canvas has or the slot has no layers on it, a bad password when
// the newcomer's differs from the host's (checked second, so it wins).
int32_t JoinStatusFor(int32_t slot, int32_t memberCount, const std::string& newcomerPassword,
                      const std::string& hostPassword, const CanvasSettings& settings);

// What the session needs of the windows.
class SessionHost {
public:
    // One line of the session log (UTF-16; peer texts arrive as CP932 bytes and go
    // through Decode first).
    virtual void Log(const std::wstring& line) = 0;
    virtual std::wstring Decode(std::string_view cp932) = 0;
    virtual void PostToLobby(uint32_t message) = 0;
    // Host: the records that give a newcomer in slot the visibility, opacity and mode
    // of every layer it does not own.
    virtual std::vector<uint8_t> LayerStates(int32_t newcomerSlot) = 0;
    // Member: builds the shared canvas as member memberSlot and resets its own layers;
    // false when it could not be built.
    virtual bool BuildCanvas(const CanvasSettings& settings, int32_t memberSlot) = 0;
    // The session is over before a canvas exists (refused, failed): the transport goes.
    virtual void EndSession() = 0;

protected:
    ~SessionHost() = default;
};

// One side's hand-shake, driven by the network window's timer.
class SessionHandshake {
public:
    using Clock = std::function<uint32_t()>;
    SessionHandshake(SessionHost& host, Clock clock) : host_(host), clock_(std::move(clock)) {}

    // Host: a session runs from now, the canvas made with settings.
    void StartHost(const CanvasSettings& settings, const std::string& password);
    // Member: its join starts now.
    void StartMember();
    void Reset();

    // One timer period. Flushes the transport in every phase.
    void TimerStep(FrameEngine& transport);

    SessionPhase Phase() const { return phase_; }
    void SetPhase(SessionPhase phase) { phase_ = phase; }
    int32_t Step() const { return step_; }
    bool IsServer() const { return isServer_; }
    const CanvasSettings& Settings() const { return settings_; }

private:
    void HostStep(FrameEngine& transport);
    void MemberStep(FrameEngine& transport);
    // Member: reads the reply when all of it is there; true when it was read (the
    // session either goes on to the canvas or has ended).
    bool ReadReply(FrameEngine& transport);
    void EndMember();
    // Host: one log line for each kind of stream data the newcomer's admission held back.
    void LogHeldBack(const FrameEngine& transport, const FrameEngine::HeldBack& held);

    SessionHost& host_;
    Clock clock_;
    bool isServer_ = false;
    SessionPhase phase_ = SessionPhase::Idle;
    int32_t step_ = 0;
    CanvasSettings settings_;
    std::string password_;
    int32_t joinSlot_ = 0;
    uint32_t startTime_ = 0;
};

// --- The exchange ---------------------------------------------------------------------
// The bytes of the next data frame from a stream of whole records: up to the last
// record boundary within kMaxFramePayload bytes, or kMaxFramePayload when the first
// record is longer (then the record continues in the next frames). 0 for no bytes.
int32_t NextFrameLength(const uint8_t* bytes, size_t count);
// Milliseconds between two replay steps: 8, 4 and 2 for 2, 3 and 4 members.
uint32_t ReplayInterval(int32_t maxMembers);
// The caption of the network window while a canvas is shared.
std::wstring SessionCaption(bool isServer, int64_t sent, int64_t received, int32_t sync);

// --- Chat -----------------------------------------------------------------------------
// A chat text from the wire, made safe to show on one log line: cut at the first zero,
// control characters become spaces, a lone CP932 lead byte at the end goes.
std::string CleanChatText(std::string_view text);
// The member list's lines: active slots from 7 down to 0, the host's name after "@".
std::vector<std::string> MemberListLines(const FrameEngine& transport);

}  // namespace brisolan::net
