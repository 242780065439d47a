/*
 * Checks the local member's slot and the member count against the canvas limits, and only then
 * records them and switches to networking.
 */
#include "session.h"

namespace brisolan::net {

bool Session::Start(int32_t memberSlot, int32_t memberCount) {
    if (memberCount < 2 || memberCount > kMemberSlots || memberSlot < 0 ||
        memberSlot >= memberCount)
        return false;
    memberSlot_ = memberSlot;
    memberCount_ = memberCount;
    state_ = SessionState::Networking;
    return true;
}

}  // namespace brisolan::net
