// A shared canvas as every member holds it, without windows: how it is built, the
// layer states a newcomer gets, and its exchange with the session transport (the
// paced replay of the other members' streams, the session recording, the own records
// sent in frames that end at record boundaries).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "document/canvas.h"
#include "frame_engine.h"
#include "member_replay.h"
#include "records/event_stream.h"
#include "session_handshake.h"

namespace brisolan {
class LayerFacts;
}

namespace brisolan::net {

class SharedCanvas {
public:
    SharedCanvas(int32_t ownSlot, const CanvasSettings& settings, uint32_t now);

    // Makes canvas the shared canvas of this member: a new paper of maxMembers x
    // layersPerMember layers, shared as this member's slot, its first own layer
    // current; the recording starts with the same new paper and layers. What the build
    // wrote into the canvas's own stream stays here: every member builds its own.
    void Build(Canvas& canvas);
    // A member's own layers start blank everywhere: each is cleared, its undo emptied,
    // made visible, multiply and opaque, and these records go to every member.
    void ResetOwnLayers(Canvas& canvas);

    // Takes what the transport received and replays the steps that are due (at most
    // maxSteps), then what members that left sent, for up to kDepartedSlice; returns
    // what to repaint. Notices go to the replay's TakeNotices.
    Repaint Replay(FrameEngine& transport, Canvas& canvas, uint32_t now, int32_t maxSteps = 64);
    // The replay of what the streams hold already (Replay without the transport).
    Repaint Play(Canvas& canvas, uint32_t now, int32_t maxSteps = 64);
    // Appends to the recording the own records made and the others' applied since the
    // last call, each in the order its application began (MemberReplay::RecordApplied:
    // what was applied while a stroke was open, the own one too, follows that stroke,
    // which waits until it is whole). With closing (the canvas closes) a stroke still
    // open is left out and nothing waits.
    void RecordApplied(Canvas& canvas, bool closing = false);
    // Hands the transport the next frame of own records not sent yet: up to the last
    // record boundary within a frame (never while the own stroke is open).
    void SendOwn(FrameEngine& transport, Canvas& canvas);

    static constexpr std::chrono::milliseconds kDepartedSlice{8};

    const int32_t ownSlot;
    const CanvasSettings settings;
    MemberReplay replay;
    // New paper, new layers, then every record applied, in the order applied.
    EventStream recording;

private:
    // Gives the replay's recording order the own records made since the last call and
    // the own stroke if one is open (the own records are made between replay passes).
    void NoteOwn(Canvas& canvas);

    int32_t recordedOwn_ = 0;  // own outgoing bytes already noted for the recording
    int32_t sentTotal_ = 0;    // own outgoing bytes already handed to the transport
};

// The records that give a newcomer in slot the visibility, opacity and mode of every
// layer of the canvas it does not own, in that order per layer.
std::vector<uint8_t> LayerStateRecords(const LayerFacts& layers, const CanvasSettings& settings,
                                       int32_t newcomerSlot);

}  // namespace brisolan::net
