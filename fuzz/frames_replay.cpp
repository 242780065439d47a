// The replay of the other members' streams on a shared canvas: the input's first byte
// picks the member count (2..4) and the own slot; the rest is a script of (slot,
// chunk) pieces, each followed by a few paced steps. Invariants: no crash; the paper's
// size and layer count never change; a stopped member stays stopped; the recording
// holds no more than was received; memory stays bounded by the input.
#include <cstdint>
#include <cstdlib>

#include "event_apply.h"
#include "member_replay.h"

using namespace brisolan;
using namespace brisolan::net;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Strokes and lines cost about their length times their width: skip inputs whose
    // records would ask far more than any drawing (as the event application's target).
    if (event_apply::StrokeWork(data + 1, size - 1, 1.0f) > double(1 << 18)) return 0;
    const int32_t members = 2 + data[0] % 3;
    const int32_t own = (data[0] >> 2) % members;
    const int32_t layersPerMember = 1 + (data[0] >> 4) % 2;
    Canvas canvas;
    canvas.NewPaper(48, 32);
    for (int32_t i = 1; i < members * layersPerMember; ++i) canvas.NewLayer(0);
    canvas.SetSharing({true, own});
    const int32_t lastLayer = canvas.GetPaper().Layers()->LastIndex();
    uint32_t now = 0;
    MemberReplay replay(own, members, now);
    ByteBuffer recording(4096);
    size_t received = 0;
    bool wasStopped[kMemberSlots] = {};
    size_t pos = 1;
    while (pos < size) {
        const uint8_t head = data[pos++];
        const size_t length = std::min<size_t>(head >> 2, size - pos);
        replay.Append(head & 3, data + pos, int32_t(length));
        if ((head & 3) < members && (head & 3) != own && !replay.Stopped(head & 3))
            received += length;
        pos += length;
        for (int i = 0; i < 8; ++i) {
            now += 3;
            replay.PlayStep(canvas, [](int32_t) { return true; }, now);
        }
        replay.RecordApplied(recording);
        if (canvas.GetPaper().Width() != 48 || canvas.GetPaper().Height() != 32) std::abort();
        if (canvas.GetPaper().Layers()->LastIndex() != lastLayer) std::abort();
        if (size_t(recording.WritePos()) > received) std::abort();
        for (int32_t slot = 0; slot < kMemberSlots; ++slot) {
            if (wasStopped[slot] && !replay.Stopped(slot)) std::abort();
            wasStopped[slot] = replay.Stopped(slot);
        }
    }
    return 0;
}
