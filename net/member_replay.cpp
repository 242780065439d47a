#include "member_replay.h"

#include <algorithm>
#include <vector>

#include "session_handshake.h"

namespace brisolan::net {

MemberReplay::MemberReplay(int32_t ownSlot, int32_t maxMembers, uint32_t now)
    : ownSlot_(std::clamp(ownSlot, 0, kMemberSlots - 1)),
      maxMembers_(std::clamp(maxMembers, 2, kMemberSlots)),
      lastStepTime_(now) {}

void MemberReplay::Take(FrameEngine& transport) {
    std::vector<uint8_t> bytes;
    for (int32_t slot = 0; slot < kTransportSlots; ++slot) {
        const int32_t count = transport.ReceivedSize(slot);
        if (count == 0) continue;
        bytes.resize(size_t(count));
        if (!transport.ReadFrom(slot, bytes.data(), count)) continue;
        Append(slot, bytes.data(), count);
    }
}

void MemberReplay::Append(int32_t slot, const uint8_t* bytes, int32_t count) {
    if (slot < 0 || slot >= maxMembers_ || slot == ownSlot_ || stopped_[slot] || count <= 0) return;
    streams_[slot].Buffer().WriteBuffer(bytes, count);
}

MemberReplay::Step MemberReplay::PlayStep(Canvas& canvas,
                                          const std::function<bool(int32_t)>& canReplay,
                                          uint32_t now) {
    Step step;
    for (int32_t i = 0; i < maxMembers_; ++i) {
        nextSlot_ = (nextSlot_ + 1) % maxMembers_;
        if (nextSlot_ != ownSlot_ && canReplay(nextSlot_)) {
            step.slot = nextSlot_;
            break;
        }
    }
    if (step.slot < 0 || now - lastStepTime_ < ReplayInterval(maxMembers_)) return step;
    lastStepTime_ = now;
    EventStream& stream = streams_[step.slot];
    if (stopped_[step.slot] || stream.Buffer().Remaining() == 0) return step;
    const int32_t before = stream.Buffer().ReadPos();
    const ApplyResult result = canvas.ApplyStep(stream, brushes_[step.slot]);
    step.applied = stream.Buffer().ReadPos() != before || result.code.has_value();
    step.repaint = result.repaint;
    if (!result.goOn) {
        stopped_[step.slot] = true;
        step.stopped = true;
        // What this step read stays out of the recording, and nothing more comes.
        stoppedAt_[step.slot] = before;
    }
    return step;
}

void MemberReplay::RecordApplied(ByteBuffer& recording) {
    for (int32_t slot = 0; slot < maxMembers_; ++slot) {
        EventStream& stream = streams_[slot];
        if (slot == ownSlot_ || (stream.InReadStroke() && !stopped_[slot])) continue;
        const int32_t read = stream.Buffer().ReadPos();
        const int32_t end = stopped_[slot] ? std::max(recorded_[slot], stoppedAt_[slot]) : read;
        if (end > recorded_[slot])
            recording.WriteBuffer(stream.Buffer().Memory() + recorded_[slot], end - recorded_[slot]);
        recorded_[slot] = std::max(recorded_[slot], stopped_[slot] ? read : end);
    }
}

int32_t MemberReplay::SyncFigure() const {
    int32_t sum = 0, count = 0;
    for (int32_t slot = 0; slot < maxMembers_; ++slot) {
        if (slot == ownSlot_) continue;
        sum += int32_t(streams_[slot].Progress());
        ++count;
    }
    return count > 0 ? sum / count : 100;
}

}  // namespace brisolan::net
