// The shared-canvas session as the drawing window sees it: offline or networking, and
// the members of the shared canvas (the local member's slot and how many slots the
// canvas has, over which the replay of the members' streams alternates).
//
// The painting core learns only what applying records needs (CanvasSharing): whether
// the canvas is shared and the local member's slot.
#pragma once

#include <cstdint>

#include "document/paper.h"

namespace brisolan::net {

// The session state byte: 0 offline, 1 networking.
enum class SessionState : uint8_t { Offline = 0, Networking = 1 };

// A shared canvas has at most this many members, the host included.
inline constexpr int32_t kMemberSlots = 4;

class Session {
public:
    SessionState State() const { return state_; }
    bool Networking() const { return state_ == SessionState::Networking; }
    // The local member's slot (0 the host, and 0 before any session) and the number of
    // slots of the shared canvas (0 before any session).
    int32_t MemberSlot() const { return memberSlot_; }
    int32_t MemberCount() const { return memberCount_; }

    // The canvas is shared from now on, as member memberSlot of memberCount. False, with
    // nothing changed, unless 2 <= memberCount <= kMemberSlots and memberSlot names one
    // of the slots.
    bool Start(int32_t memberSlot, int32_t memberCount);
    // The connection is gone: offline again. The canvas keeps its layers, so the slot
    // and the count stay as they were.
    void End() { state_ = SessionState::Offline; }

    // What the canvas applies its records with.
    CanvasSharing Sharing() const { return {Networking(), memberSlot_}; }

private:
    SessionState state_ = SessionState::Offline;
    int32_t memberSlot_ = 0;
    int32_t memberCount_ = 0;
};

}  // namespace brisolan::net
