// The other members' streams of a shared canvas and their replay: received bytes go
// into one stream per member slot; the members take turns, one record or one stroke
// point per step, at most one step per interval (8, 4 or 2 ms for 2, 3 or 4 members)
// on average.
//
// Each slot's stream has a life of its own. When its member leaves, what it sent is
// still replayed to its last whole record; a record the leave cut is dropped whole;
// then the stream starts afresh, and a newcomer in that slot is read from its own
// first byte (bytes it sends before the old stream is done wait their turn).
//
// A member's stream is hostile until applied: a record this program cannot apply (an
// unknown code, an end record) stops the replay of that member until it leaves, since
// what follows cannot be trusted to start at a record; a record that would edit a
// layer another member owns is dropped (a member edits only its own layers; the layer
// settings visibility, opacity and mode it may set on any layer); the canvas itself
// skips records that would reshape it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "brushes/brush.h"
#include "document/canvas.h"
#include "frame_engine.h"
#include "records/event_stream.h"
#include "session.h"

namespace brisolan::net {

class MemberReplay {
public:
    // ownSlot is never replayed; maxMembers (2..4) is the canvas's member count, and
    // member k owns layers k x layersPerMember to k x layersPerMember + layersPerMember - 1.
    MemberReplay(int32_t ownSlot, int32_t maxMembers, int32_t layersPerMember, uint32_t now);

    int32_t OwnSlot() const { return ownSlot_; }
    int32_t MaxMembers() const { return maxMembers_; }

    // Moves what the transport holds for every slot into the streams, with the ends
    // of the members that left; data of the own slot and of slots the canvas has no
    // layers for is dropped. A slot holds at most kReplayWindow bytes not yet played
    // here (more than any record): the rest waits in the transport, whose cap then
    // tells a flood on the host.
    void Take(FrameEngine& transport);
    static constexpr int64_t kReplayWindow = 1 << 20;
    void Append(int32_t slot, const uint8_t* bytes, int32_t count);
    // The member in slot left; name is how the log calls it.
    void EndOccupant(int32_t slot, const std::string& name);

    struct Step {
        int32_t slot = -1;     // the member whose turn it was; -1 none was ready
        bool applied = false;  // a step was taken (not paced out)
        bool stopped = false;  // this step stopped the member's replay
        Repaint repaint;
    };
    // The next member with a record ready and, when its step is due, one step of its
    // stream on canvas. A caller that comes late gets up to kCatchUpMs of steps, one
    // per call, so that a slow driver (a timer) replays at the same pace on average.
    Step PlayStep(Canvas& canvas, uint32_t now);
    // One step of what a member that left sent, without pacing (PlayStep paces live
    // members only): a member who left draws nothing live, and its slot's next
    // occupant waits until its stream is done. Each slot's order is kept. The slots
    // take turns; slot -1 when none has anything of a departed member ready.
    Step PlayDeparted(Canvas& canvas);

    // What the log should say about the members' streams since the last call.
    struct Notice {
        enum class Kind : uint8_t {
            Stopped,       // a record that cannot be applied stopped the member
            CutRecord,     // the member left inside a record: it was dropped
            ForeignLayer,  // records editing another member's layer were dropped (the first)
        };
        Kind kind;
        int32_t slot;
        std::string name;
    };
    std::vector<Notice> TakeNotices();

    // Appends to recording the records applied since the last call, whole and in the
    // order their application began; records dropped, skipped or stopping a member are
    // left out. A stroke is applied point by point while other records land (the other
    // members', the own ones), and it ends as if they had come after it (a mode change
    // of its layer too, LayerStack::SetLayerMode): its record keeps its place from its
    // first step, and what was applied after that waits until its last point has been
    // replayed. With closing (the session ends) a stroke still open is left out (its
    // layer never received it) and nothing waits.
    void RecordApplied(ByteBuffer& recording, bool closing = false);
    // The own records take their places in that order too, as the canvas makes them:
    // OwnRecords with its whole records since the last call (the first completes the
    // own stroke held open), OwnStrokeOpen while its own stroke is open (a place is
    // held from the first call on). Callers note them before each replay pass and
    // before recording.
    void OwnRecords(const uint8_t* bytes, int32_t count);
    void OwnStrokeOpen();
    // The mean read progress over the other members' streams, 0..100.
    int32_t SyncFigure() const;

    const EventStream& Stream(int32_t slot) const { return members_[slot].stream; }
    bool Stopped(int32_t slot) const { return members_[slot].stopped; }
    // Whether the occupant whose stream is played has left (its stream ends with what
    // was received; a stop of it lasts until its stream is done).
    bool Ended(int32_t slot) const { return members_[slot].ended; }
    // Bytes held for slot and not played yet (its stream's and later occupants').
    int64_t Unplayed(int32_t slot) const;

    static constexpr uint32_t kCatchUpMs = 20;

private:
    struct Later {  // bytes of an occupant after the one being played
        std::vector<uint8_t> bytes;
        bool ended = false;
        std::string name;
    };
    struct Member {
        EventStream stream;
        std::unique_ptr<Brush> brush = std::make_unique<Brush>();
        bool ended = false;  // its occupant left
        // Its occupant left, and what it sent is still coming in from the transport.
        bool departing = false;
        bool stopped = false;  // out of step: nothing more of this occupant is played
        bool foreignNoticed = false;
        bool recordSkipped = false;  // the record being played is skipped by the canvas
        int32_t recordStart = 0;     // where the record being played began
        std::string name;            // set when its occupant left
        std::deque<Later> later;
    };

    bool Replays(int32_t slot) const { return slot >= 0 && slot < maxMembers_ && slot != ownSlot_; }
    bool Departed(int32_t slot) const { return members_[slot].ended || members_[slot].departing; }
    // Makes slot's stream ready to step: a member that left and has nothing whole left
    // gives way to the next occupant. False when nothing can be played now.
    bool Prepare(int32_t slot);
    void Apply(Canvas& canvas, int32_t slot, Step& step);
    // Moves a stream's unread bytes to the front of its buffer between records, once
    // the played ones fill a window: a stream fed as fast as it plays stays bounded.
    static void Compact(Member& m);
    std::string NameOf(int32_t slot) const;

    int32_t ownSlot_;
    int32_t maxMembers_;
    int32_t layersPerMember_;
    uint32_t lastStepTime_;
    int32_t nextSlot_ = 0;
    int32_t departedSlot_ = 0;
    Member members_[kMemberSlots];
    std::string currentNames_[kMemberSlots];  // the transport's name of each slot
    // Adds one applied record in its place: at the end of what waits, or straight to
    // applied_ when nothing does.
    void AddApplied(const uint8_t* bytes, int32_t count);
    // Moves what no open stroke holds back any longer to applied_.
    void ReleaseWaiting();
    // Records applied, whole, ready for the recording.
    // (Grown a large step at a time: a departed member's records come in bursts.)
    ByteBuffer applied_{EventStream::kBufferSize};
    // Records applied after a stroke that is still open began, with that stroke's
    // record first: they wait in order of their application's start.
    struct Waiting {
        std::vector<uint8_t> bytes;
        int32_t openSlot = -1;  // the slot whose stroke this is while it is open, else -1
    };
    std::deque<Waiting> waiting_;
    std::vector<Notice> notices_;
    static constexpr int32_t kTakeChunk = 16384;
    uint8_t chunk_[kTakeChunk];  // what Take moves, a piece at a time
};

}  // namespace brisolan::net
