// The other members' streams of a shared canvas and their replay: received bytes go
// into one stream per member; the members take turns, one record or one stroke point
// per step, at most one step per interval (8, 4 or 2 ms for 2, 3 or 4 members).
//
// A member's stream is hostile until applied: a record this program cannot apply (an
// unknown code, an end record) stops the replay of that member for good, since what
// follows cannot be trusted to start at a record; the canvas itself refuses records
// that would reshape it.
#pragma once

#include <cstdint>
#include <functional>

#include "brush.h"
#include "canvas.h"
#include "event_stream.h"
#include "frame_engine.h"
#include "session.h"

namespace brisolan::net {

class MemberReplay {
public:
    // ownSlot is never replayed; maxMembers (2..4) is the canvas's member count.
    MemberReplay(int32_t ownSlot, int32_t maxMembers, uint32_t now);

    int32_t OwnSlot() const { return ownSlot_; }
    int32_t MaxMembers() const { return maxMembers_; }

    // Moves what the transport holds for every slot into the streams; data of the own
    // slot and of slots the canvas has no layers for is dropped.
    void Take(FrameEngine& transport);
    void Append(int32_t slot, const uint8_t* bytes, int32_t count);

    struct Step {
        int32_t slot = -1;     // the member whose turn it was; -1 none
        bool applied = false;  // a step was taken (not paced out, not waiting)
        bool stopped = false;  // this step stopped the member's replay
        Repaint repaint;
    };
    // The next member whose turn it is (canReplay says which slots are present) and,
    // when the interval has passed, one step of its stream on canvas.
    Step PlayStep(Canvas& canvas, const std::function<bool(int32_t)>& canReplay, uint32_t now);

    // Appends to recording what was applied of the others since the last call: whole
    // records only (a stroke being replayed waits until its end); a code that stopped
    // a member is left out.
    void RecordApplied(ByteBuffer& recording);
    // The mean read progress over the other members' streams, 0..100.
    int32_t SyncFigure() const;

    const EventStream& Stream(int32_t slot) const { return streams_[slot]; }
    bool Stopped(int32_t slot) const { return stopped_[slot]; }

private:
    int32_t ownSlot_;
    int32_t maxMembers_;
    uint32_t lastStepTime_;
    int32_t nextSlot_ = 0;
    EventStream streams_[kMemberSlots];
    Brush brushes_[kMemberSlots];
    bool stopped_[kMemberSlots] = {};
    int32_t recorded_[kMemberSlots] = {};   // stream bytes already recorded
    int32_t stoppedAt_[kMemberSlots] = {};  // where the record that stopped a member began
};

}  // namespace brisolan::net
