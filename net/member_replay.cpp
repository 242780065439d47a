#include "member_replay.h"

#include <algorithm>
#include <cstring>

#include "records/event_codes.h"
#include "session_handshake.h"

namespace brisolan::net {

MemberReplay::MemberReplay(int32_t ownSlot, int32_t maxMembers, int32_t layersPerMember,
                           uint32_t now)
    : ownSlot_(std::clamp(ownSlot, 0, kMemberSlots - 1)),
      maxMembers_(std::clamp(maxMembers, 2, kMemberSlots)),
      layersPerMember_(std::clamp(layersPerMember, 1, 4)),
      lastStepTime_(now) {}

int64_t MemberReplay::Unplayed(int32_t slot) const {
    const Member& m = members_[slot];
    int64_t bytes = m.stream.Buffer().Remaining();
    for (const Later& later : m.later) bytes += int64_t(later.bytes.size());
    return bytes;
}

void MemberReplay::Take(FrameEngine& transport) {
    for (int32_t slot = 0; slot < kTransportSlots; ++slot) {
        const bool replays = Replays(slot);
        for (;;) {
            int64_t count = transport.ReceivedSize(slot);
            if (replays) count = std::min(count, kReplayWindow - Unplayed(slot));
            while (count > 0) {
                const int32_t n = int32_t(std::min<int64_t>(count, kTakeChunk));
                transport.ReadFrom(slot, chunk_, n);
                Append(slot, chunk_, n);
                count -= n;
            }
            std::string name;
            if (!transport.TakeOccupantEnd(slot, &name)) {
                // The stream's occupant has left, though not all it sent is here yet
                // (a stream takes a window at a time): it is played without the pace.
                if (replays && transport.OccupantLeft(slot) && !members_[slot].ended &&
                    members_[slot].later.empty())
                    members_[slot].departing = true;
                break;
            }
            if (replays) EndOccupant(slot, name);
        }
        if (replays && transport.IsMemberActive(slot))
            currentNames_[slot] = transport.GetMemberName(slot);
    }
}

void MemberReplay::Append(int32_t slot, const uint8_t* bytes, int32_t count) {
    if (!Replays(slot) || count <= 0) return;
    Member& m = members_[slot];
    if (m.ended || !m.later.empty()) {
        // A newcomer's bytes wait until the stream of the member before it is done.
        if (m.later.empty() || m.later.back().ended) m.later.emplace_back();
        m.later.back().bytes.insert(m.later.back().bytes.end(), bytes, bytes + count);
        return;
    }
    if (m.stopped) return;  // out of step until the member leaves
    m.stream.Buffer().WriteBuffer(bytes, count);
}

void MemberReplay::EndOccupant(int32_t slot, const std::string& name) {
    if (!Replays(slot)) return;
    Member& m = members_[slot];
    if (m.later.empty() && !m.ended) {
        m.ended = true;
        m.name = name;
        return;
    }
    if (m.later.empty() || m.later.back().ended) m.later.emplace_back();
    m.later.back().ended = true;
    m.later.back().name = name;
}

std::string MemberReplay::NameOf(int32_t slot) const {
    const Member& m = members_[slot];
    return m.ended ? m.name : currentNames_[slot];
}

bool MemberReplay::Prepare(int32_t slot) {
    Member& m = members_[slot];
    for (;;) {
        EventStream& stream = m.stream;
        if (stream.InReadStroke()) return true;
        const int32_t remaining = stream.Buffer().Remaining();
        if (!m.stopped && remaining >= 2) {
            size_t size = 0;
            if (EventRecordSize(stream.Buffer().ReadPointer(), size_t(remaining), &size) !=
                RecordState::Incomplete)
                return true;
        }
        if (!m.ended) return false;  // more of this member's bytes may come
        // The member left and nothing whole is left of it: a record its leave cut
        // goes, and the slot's next occupant starts from its own first byte.
        if (!m.stopped && remaining > 0)
            notices_.push_back({Notice::Kind::CutRecord, slot, m.name});
        stream.Clear();
        m.brush = std::make_unique<Brush>();
        m.ended = m.departing = m.stopped = m.foreignNoticed = m.recordSkipped = false;
        m.recordStart = 0;
        m.name.clear();
        if (m.later.empty()) return false;
        Later next = std::move(m.later.front());
        m.later.pop_front();
        stream.Buffer().WriteBuffer(next.bytes.data(), int32_t(next.bytes.size()));
        m.ended = next.ended;
        m.name = std::move(next.name);
    }
}

MemberReplay::Step MemberReplay::PlayStep(Canvas& canvas, uint32_t now) {
    Step step;
    for (int32_t i = 0; i < maxMembers_; ++i) {
        nextSlot_ = (nextSlot_ + 1) % maxMembers_;
        // (What a member that left sent is not paced: PlayDeparted plays it.)
        if (Replays(nextSlot_) && Prepare(nextSlot_) && !Departed(nextSlot_)) {
            step.slot = nextSlot_;
            break;
        }
    }
    if (step.slot < 0) return step;
    // A caller that came late may take the steps it missed, but no more than
    // kCatchUpMs of them: an idle spell earns no burst.
    if (now - lastStepTime_ > kCatchUpMs) lastStepTime_ = now - kCatchUpMs;
    const uint32_t interval = ReplayInterval(maxMembers_);
    if (now - lastStepTime_ < interval) return step;
    // Behind by two intervals or more: this step is one of those missed. Otherwise
    // the pace starts again from now.
    lastStepTime_ = now - lastStepTime_ >= 2 * interval ? lastStepTime_ + interval : now;
    Apply(canvas, step.slot, step);
    return step;
}

MemberReplay::Step MemberReplay::PlayDeparted(Canvas& canvas) {
    Step step;
    for (int32_t i = 0; i < maxMembers_; ++i) {
        departedSlot_ = (departedSlot_ + 1) % maxMembers_;
        if (Replays(departedSlot_) && Prepare(departedSlot_) && Departed(departedSlot_)) {
            step.slot = departedSlot_;
            Apply(canvas, step.slot, step);
            break;
        }
    }
    return step;
}

void MemberReplay::Compact(Member& m) {
    ByteBuffer& buffer = m.stream.Buffer();
    if (m.stream.InReadStroke() || buffer.ReadPos() < kReplayWindow) return;
    const int32_t rest = buffer.Remaining();
    std::memmove(buffer.Memory(), buffer.ReadPointer(), size_t(rest));
    buffer.ResetRead();
    buffer.SetWritePos(rest);
}

void MemberReplay::Apply(Canvas& canvas, int32_t slot, Step& step) {
    Member& m = members_[slot];
    EventStream& stream = m.stream;
    ByteBuffer& buffer = stream.Buffer();
    step.applied = true;
    const bool inStroke = stream.InReadStroke();
    size_t size = 0;
    if (!inStroke) {
        m.recordStart = buffer.ReadPos();
        m.recordSkipped = false;
        if (EventRecordSize(buffer.ReadPointer(), size_t(buffer.Remaining()), &size) ==
            RecordState::Complete) {
            const int32_t layer = EditedLayer(buffer.ReadPointer(), size);
            if (layer >= 0 && layer / layersPerMember_ != slot) {
                // Only a hostile or broken member edits a layer it does not own.
                buffer.SkipRead(int32_t(size));
                if (!m.foreignNoticed)
                    notices_.push_back({Notice::Kind::ForeignLayer, slot, NameOf(slot)});
                m.foreignNoticed = true;
                return;
            }
            m.recordSkipped =
                SkippedWhenShared(uint16_t(buffer.ReadPointer()[0] | buffer.ReadPointer()[1] << 8));
        }
    }
    const ApplyResult result = canvas.ApplyStep(stream, *m.brush);
    step.repaint = result.repaint;
    if (!result.goOn) {
        // What follows cannot be trusted to start at a record.
        m.stopped = true;
        step.stopped = true;
        notices_.push_back({Notice::Kind::Stopped, slot, NameOf(slot)});
        buffer.Clear();
        return;
    }
    if (stream.InReadStroke()) {
        // A stroke began (its record is whole: Prepare waited for it): it keeps its place
        // in the recording from now on.
        if (!inStroke) {
            const uint8_t* record = buffer.Memory() + m.recordStart;
            waiting_.push_back({std::vector<uint8_t>(record, record + size), slot});
        }
        return;
    }
    // The record's application ended with this step.
    if (inStroke) {
        for (Waiting& w : waiting_)
            if (w.openSlot == slot) w.openSlot = -1;
        ReleaseWaiting();
    } else if (!m.recordSkipped) {
        AddApplied(buffer.Memory() + m.recordStart, buffer.ReadPos() - m.recordStart);
    }
    if (buffer.Remaining() == 0)
        buffer.Clear();
    else
        Compact(m);
}

void MemberReplay::AddApplied(const uint8_t* bytes, int32_t count) {
    if (count <= 0) return;
    if (waiting_.empty())
        applied_.WriteBuffer(bytes, count);
    else
        waiting_.push_back({std::vector<uint8_t>(bytes, bytes + count), -1});
}

void MemberReplay::ReleaseWaiting() {
    while (!waiting_.empty() && waiting_.front().openSlot < 0) {
        const std::vector<uint8_t>& bytes = waiting_.front().bytes;
        applied_.WriteBuffer(bytes.data(), int32_t(bytes.size()));
        waiting_.pop_front();
    }
}

void MemberReplay::OwnRecords(const uint8_t* bytes, int32_t count) {
    int32_t taken = 0;
    for (Waiting& w : waiting_) {
        if (w.openSlot != ownSlot_) continue;
        // The own stroke has closed: its record is the first of what came since (every
        // own record before it was noted before its place was held). A stroke that left
        // no record leaves its place empty.
        size_t size = 0;
        if (count >= 2 && IsStrokeCode(uint32_t(bytes[0] | bytes[1] << 8)) &&
            EventRecordSize(bytes, size_t(count), &size) == RecordState::Complete) {
            w.bytes.assign(bytes, bytes + size);
            taken = int32_t(size);
        }
        w.openSlot = -1;
        ReleaseWaiting();
        break;
    }
    AddApplied(bytes + taken, count - taken);
}

void MemberReplay::OwnStrokeOpen() {
    for (const Waiting& w : waiting_)
        if (w.openSlot == ownSlot_) return;
    waiting_.push_back({{}, ownSlot_});
}

std::vector<MemberReplay::Notice> MemberReplay::TakeNotices() {
    std::vector<Notice> notices;
    notices.swap(notices_);
    return notices;
}

void MemberReplay::RecordApplied(ByteBuffer& recording, bool closing) {
    if (closing) {
        for (const Waiting& w : waiting_)
            if (w.openSlot < 0) applied_.WriteBuffer(w.bytes.data(), int32_t(w.bytes.size()));
        waiting_.clear();
    }
    if (applied_.WritePos() == 0) return;
    recording.WriteBuffer(applied_.Memory(), applied_.WritePos());
    applied_.Clear();
}

int32_t MemberReplay::SyncFigure() const {
    int32_t sum = 0, count = 0;
    for (int32_t slot = 0; slot < maxMembers_; ++slot) {
        if (slot == ownSlot_) continue;
        sum += int32_t(members_[slot].stream.Progress());
        ++count;
    }
    return count > 0 ? sum / count : 100;
}

}  // namespace brisolan::net
