// The replay of the other members' streams on a shared canvas: the input's first byte
// picks the member count (2..4), the own slot and the layers per member; the rest is a
// script of (slot, chunk) pieces, each followed by a few paced steps, and of leaves,
// after which the slot's next pieces are a newcomer's (so members leave and rejoin
// inside records). Invariants: no crash; the paper's size and layer count never
// change; a stopped member stays stopped until it leaves (an occupant that had left
// before a record stopped it gives way to the next at once); the recording holds no more
// than was received; and at the end, with every whole record played, the recording
// replayed on a fresh shared canvas gives the same layers. With one other member,
// every recorded record is one of its occupants' own records, read from that
// occupant's first byte, in order: a newcomer's bytes never finish a record its
// predecessor's leave cut.
//
// The mutator rewrites one occupant's bytes (a slot's pieces between two leaves) by
// whole records (record_mutator.h) and deals them out to that occupant's pieces again,
// so that the script keeps its pieces, leaves and order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "default_flags.h"
#include "event_apply.h"
#include "layers/layer_stack.h"
#include "member_replay.h"
#include "record_mutator.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

void MakeCanvas(Canvas& canvas, int32_t layers, int32_t own) {
    canvas.NewPaper(48, 32);
    for (int32_t i = 1; i < layers; ++i) canvas.NewLayer(0);
    canvas.SetWorkingCopyCount(4);
    canvas.SetSharing({true, own});
}

bool SameLayers(const LayerStack& a, const LayerStack& b) {
    if (a.LastIndex() != b.LastIndex()) return false;
    for (int32_t l = 0; l <= a.LastIndex(); ++l) {
        const Layer& la = *a.GetLayer(l);
        const Layer& lb = *b.GetLayer(l);
        if (la.Mode() != lb.Mode() || la.Opacity() != lb.Opacity() || la.Visible() != lb.Visible())
            return false;
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x)
                if (la.Image().GetPixel(x, y) != lb.Image().GetPixel(x, y)) return false;
    }
    return true;
}

// The whole records of bytes read from their first byte, up to an unknown code or an
// unfinished record.
std::vector<std::vector<uint8_t>> WholeRecords(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> records;
    size_t pos = 0, size = 0;
    while (EventRecordSize(bytes.data() + pos, bytes.size() - pos, &size) ==
           RecordState::Complete) {
        records.emplace_back(bytes.begin() + long(pos), bytes.begin() + long(pos + size));
        pos += size;
    }
    return records;
}

// Whether the recording's records are found in order among the occupants' records.
bool RecordedFromOccupants(const ByteBuffer& recording,
                           const std::vector<std::vector<uint8_t>>& occupants) {
    std::vector<std::vector<std::vector<uint8_t>>> lists;
    for (const auto& bytes : occupants) lists.push_back(WholeRecords(bytes));
    size_t occupant = 0, next = 0, pos = 0, size = 0;
    const uint8_t* p = recording.Memory();
    const size_t n = size_t(recording.WritePos());
    while (pos < n) {
        if (EventRecordSize(p + pos, n - pos, &size) != RecordState::Complete) return false;
        bool found = false;
        for (; occupant < lists.size() && !found; ++occupant, next = 0) {
            for (; next < lists[occupant].size(); ++next) {
                const auto& record = lists[occupant][next];
                if (record.size() == size && std::memcmp(record.data(), p + pos, size) == 0) {
                    found = true;
                    break;
                }
            }
            if (found) break;
        }
        if (!found) return false;
        ++next;
        pos += size;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Strokes and lines cost about their length times their width: skip inputs whose
    // records would ask far more than any drawing (as the event application's target).
    if (event_apply::StrokeWork(data + 1, size - 1, 1.0f) > double(1 << 18)) return 0;
    const int32_t members = 2 + data[0] % 3;
    const int32_t own = (data[0] >> 2) % members;
    const int32_t layersPerMember = 1 + (data[0] >> 4) % 2;
    Canvas canvas;
    MakeCanvas(canvas, members * layersPerMember, own);
    const int32_t lastLayer = canvas.GetPaper().Layers()->LastIndex();
    uint32_t now = 0;
    MemberReplay replay(own, members, layersPerMember, now);
    ByteBuffer recording(4096);
    size_t received = 0;
    // Slots whose occupant is stopped and has not left: they stay stopped until a leave.
    bool stoppedToStay[kMemberSlots] = {};
    std::vector<std::vector<uint8_t>> occupants(1);  // of the one other member's slot
    size_t pos = 1;
    while (pos < size) {
        const uint8_t head = data[pos++];
        const int32_t slot = head & 3;
        const bool leave = (head >> 2) == 0x3F;
        if (leave) {
            replay.EndOccupant(slot, "A");
            stoppedToStay[slot] = false;
            if (slot == 1 - own) occupants.emplace_back();
        } else {
            const size_t length = std::min<size_t>(head >> 2, size - pos);
            replay.Append(slot, data + pos, int32_t(length));
            if (slot == 1 - own)
                occupants.back().insert(occupants.back().end(), data + pos, data + pos + length);
            if (slot < members && slot != own) received += length;
            pos += length;
        }
        for (int i = 0; i < 8; ++i) {
            now += 3;
            replay.PlayStep(canvas, now);
            replay.PlayDeparted(canvas);  // (a slice of time of them in the program)
        }
        replay.RecordApplied(recording);
        if (canvas.GetPaper().Width() != 48 || canvas.GetPaper().Height() != 32) std::abort();
        if (canvas.GetPaper().Layers()->LastIndex() != lastLayer) std::abort();
        if (size_t(recording.WritePos()) > received) std::abort();
        for (int32_t s = 0; s < kMemberSlots; ++s) {
            if (stoppedToStay[s] && !replay.Stopped(s)) std::abort();
            stoppedToStay[s] = replay.Stopped(s) && !replay.Ended(s);
        }
    }
    // Every whole record played: the recording gives the same layers.
    for (bool more = true; more;) {
        more = replay.PlayStep(canvas, now += 100).applied;
        more = replay.PlayDeparted(canvas).applied || more;
    }
    replay.RecordApplied(recording);
    if (members == 2 && !RecordedFromOccupants(recording, occupants)) std::abort();
    Canvas replayed;
    MakeCanvas(replayed, members * layersPerMember, own);
    EventStream stream;
    stream.Buffer().WriteBuffer(recording.Memory(), recording.WritePos());
    Brush brush;
    while (stream.Buffer().Remaining() > 0 || stream.InReadStroke()) {
        if (!replayed.ApplyStep(stream, brush).goOn) std::abort();  // only applied records
    }
    if (!SameLayers(*canvas.GetPaper().Layers(), *replayed.GetPaper().Layers())) std::abort();
    return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
    record_mutator::Rng rng(seed);
    if (size < 2 || rng.OneIn(4)) return LLVMFuzzerMutate(data, size, maxSize);
    constexpr size_t kLongest = 0x3E;  // a piece's bytes; 0x3F marks a leave
    struct Piece {
        int32_t slot;
        int32_t occupant;  // -1: a leave
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> script;
    int32_t occupant[4] = {};
    for (size_t pos = 1; pos < size;) {
        const uint8_t head = data[pos++];
        const int32_t slot = head & 3;
        if ((head >> 2) == 0x3F) {
            script.push_back({slot, -1, {}});
            ++occupant[slot];
            continue;
        }
        const size_t length = std::min<size_t>(head >> 2, size - pos);
        script.push_back({slot, occupant[slot], {data + pos, data + pos + length}});
        pos += length;
    }
    // One occupant's bytes, from one of its pieces (a new piece when there is none).
    std::vector<size_t> pieces;
    for (size_t i = 0; i < script.size(); ++i)
        if (script[i].occupant >= 0) pieces.push_back(i);
    if (pieces.empty()) {
        script.push_back({int32_t(rng.Next() % 4), 0, {}});
        pieces.push_back(script.size() - 1);
    }
    const Piece& chosen = script[pieces[rng.Next() % pieces.size()]];
    const int32_t slot = chosen.slot, who = chosen.occupant;
    std::vector<size_t> own;
    std::vector<uint8_t> stream;
    for (size_t i : pieces) {
        if (script[i].slot != slot || script[i].occupant != who) continue;
        own.push_back(i);
        stream.insert(stream.end(), script[i].bytes.begin(), script[i].bytes.end());
    }
    // The canvas is sized before the script: records of any kind may come first.
    static const record_mutator::Shape kShape = {
        .prefix = 0, .minPaperSide = 1, .maxPaperSide = 48, .layers = 8, .keepFirst = false};
    const size_t before = stream.size();
    stream.resize(maxSize);
    stream.resize(record_mutator::Mutate(stream.data(), before, maxSize, rng.Next(), kShape));

    // Dealt out to the occupant's pieces as they were long; what is left goes into new
    // pieces after its last one.
    size_t taken = 0;
    for (size_t i : own) {
        const size_t n = std::min(script[i].bytes.size(), stream.size() - taken);
        script[i].bytes.assign(stream.begin() + long(taken), stream.begin() + long(taken + n));
        taken += n;
    }
    std::vector<Piece> more;
    for (; taken < stream.size(); taken += more.back().bytes.size()) {
        const size_t n = std::min(kLongest, stream.size() - taken);
        more.push_back(
            {slot, who, {stream.begin() + long(taken), stream.begin() + long(taken + n)}});
    }
    script.insert(script.begin() + long(own.back() + 1), more.begin(), more.end());

    size_t n = 1;
    for (const Piece& piece : script) {
        if (n + 1 + piece.bytes.size() > maxSize) break;
        const size_t length = piece.occupant < 0 ? 0x3F : piece.bytes.size();
        data[n++] = uint8_t(length << 2 | size_t(piece.slot));
        std::copy(piece.bytes.begin(), piece.bytes.end(), data + n);
        n += piece.bytes.size();
    }
    return n;
}
