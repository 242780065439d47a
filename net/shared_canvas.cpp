/*
 * Builds the member's shared canvas, replays the other members' streams onto it in paced steps,
 * keeps the session recording and sends this member's own records in frames. Build must run first:
 * it sets recordedOwn_ and sentTotal_, two offsets into the canvas's own outgoing stream, past
 * what the build wrote. NoteOwn then moves recordedOwn_ as own records reach the replay's
 * recording order, and SendOwn moves sentTotal_ as the transport takes own bytes. The two offsets
 * advance independently.
 */
#include "shared_canvas.h"

#include <chrono>

#include "document/layer_facts.h"

namespace brisolan::net {

SharedCanvas::SharedCanvas(int32_t slot, const CanvasSettings& values, uint32_t now)
    : ownSlot(slot),
      settings(values),
      replay(slot, values.maxMembers, values.layersPerMember, now) {}

void SharedCanvas::Build(Canvas& canvas) {
    canvas.NewPaper(settings.width, settings.height);
    const int32_t layerCount = settings.maxMembers * settings.layersPerMember;
    // The new paper brings the first layer, so layerCount - 1 more are added; with 4 members of 2
    // layers each, 7 NewLayer calls give 8 layers.
    for (int32_t i = 1; i < layerCount; ++i) canvas.NewLayer(0);
    canvas.SetWorkingCopyCount(4);
    recording.Add(records::NewPaper{settings.width, settings.height});
    for (int32_t i = 1; i < layerCount; ++i) recording.Add(records::NewLayer{0});
    canvas.SetSharing({true, ownSlot});
    // A member's layers are contiguous: slot 2 with 3 layers per member starts at layer 6.
    canvas.SelectLayer(ownSlot * settings.layersPerMember);
    // Both offsets start past the build's bytes, so those bytes are never sent and never noted as
    // own records.
    sentTotal_ = recordedOwn_ = canvas.Outgoing().WritePos();
}

void SharedCanvas::ResetOwnLayers(Canvas& canvas) {
    for (int32_t c = 0; c < settings.layersPerMember; ++c) {
        const int32_t layer = ownSlot * settings.layersPerMember + c;
        canvas.ClearLayer(layer);
        canvas.ClearLayerUndo(layer);
        canvas.SetLayerVisible(layer, true);
        canvas.SetLayerMode(layer, 0);
        canvas.SetLayerOpacity(layer, 255);
    }
}

Repaint SharedCanvas::Replay(FrameEngine& transport, Canvas& canvas, uint32_t now,
                             int32_t maxSteps) {
    replay.Take(transport);
    return Play(canvas, now, maxSteps);
}

Repaint SharedCanvas::Play(Canvas& canvas, uint32_t now, int32_t maxSteps) {
    NoteOwn(canvas);
    Repaint repaint;
    // Stops at the first step that applies nothing.
    for (int32_t i = 0; i < maxSteps; ++i) {
        const MemberReplay::Step step = replay.PlayStep(canvas, now);
        if (!step.applied) break;
        repaint.Add(step.repaint);
    }
    // Then what departed members left, for a slice of time: the window stays
    // responsive, and a slot's next occupant waits seconds, not the pace's minutes.
    const auto end = std::chrono::steady_clock::now() + kDepartedSlice;
    // A do-while, so at least one departed step is tried even when the slice is already over.
    do {
        const MemberReplay::Step step = replay.PlayDeparted(canvas);
        if (!step.applied) break;
        repaint.Add(step.repaint);
    } while (std::chrono::steady_clock::now() < end);
    return repaint;
}

void SharedCanvas::NoteOwn(Canvas& canvas) {
    ByteBuffer& own = canvas.Outgoing();
    // Only the bytes written since the last call go to the replay.
    if (own.WritePos() > recordedOwn_) {
        replay.OwnRecords(own.Memory() + recordedOwn_, own.WritePos() - recordedOwn_);
        recordedOwn_ = own.WritePos();
    }
    // Noted on every call while a stroke is open, not only when it opens.
    if (canvas.InStroke()) replay.OwnStrokeOpen();
}

void SharedCanvas::RecordApplied(Canvas& canvas, bool closing) {
    NoteOwn(canvas);
    replay.RecordApplied(recording.Buffer(), closing);
}

void SharedCanvas::SendOwn(FrameEngine& transport, Canvas& canvas) {
    ByteBuffer& own = canvas.Outgoing();
    if (own.WritePos() <= sentTotal_) return;
    // The frame ends at a record boundary, so a partial record is never sent.
    const int32_t length =
        NextFrameLength(own.Memory() + sentTotal_, size_t(own.WritePos() - sentTotal_));
    // sentTotal_ grows by what SendData returns, so anything it did not take is offered again on
    // the next call.
    sentTotal_ += transport.SendData(-1, own.Memory() + sentTotal_, length);
}

std::vector<uint8_t> LayerStateRecords(const LayerFacts& layers, const CanvasSettings& s,
                                       int32_t newcomerSlot) {
    EventStream states;
    for (int32_t i = 0; i < s.maxMembers * s.layersPerMember; ++i) {
        // Skips the newcomer's own layers: with slot 1 and 2 layers per member, layers 2 and 3.
        if (i / s.layersPerMember == newcomerSlot) continue;
        states.Add(records::LayerVisible{i, layers.Visible(i)});
        states.Add(records::LayerOpacity{i, layers.Opacity(i)});
        states.Add(records::LayerMode{i, layers.Mode(i)});
    }
    const ByteBuffer& b = states.Buffer();
    // Copies only the written bytes, up to WritePos.
    return std::vector<uint8_t>(b.Memory(), b.Memory() + b.WritePos());
}

}  // namespace brisolan::net
