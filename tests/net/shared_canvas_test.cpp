// The recording of a shared canvas: the own records and the other members' take their
// places in the order their application began, so that the recording replays to the
// canvas also when records land while a stroke is open (a member's being replayed, the
// own one being drawn).
#include "shared_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/canvas.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const EventStream& stream) {
    const ByteBuffer& b = stream.Buffer();
    return Bytes(b.Memory(), b.Memory() + b.WritePos());
}

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Prepare(Brush& brush, BrushKind kind, int32_t layer) {
    brush.SetKind(kind);
    brush.SetLayerIndex(layer);
    brush.SetWidth(6);
}

// Member 0 of three, one layer each.
struct Session {
    uint32_t now = 1000;
    SharedCanvas shared{0, CanvasSettings{64, 48, 3, 1}, now};
    Canvas canvas;
    int32_t built = 0;  // the recording's bytes after the new paper and layers

    Session() {
        shared.Build(canvas);
        built = shared.recording.Buffer().WritePos();
    }
    void Feed(int32_t slot, const EventStream& records) {
        const Bytes bytes = Of(records);
        shared.replay.Append(slot, bytes.data(), int32_t(bytes.size()));
    }
    void Play(int32_t passes) {
        for (int32_t i = 0; i < passes; ++i) shared.Play(canvas, now += 10, 1);
    }
    Bytes Recorded() {
        const Bytes all = Of(shared.recording);
        return Bytes(all.begin() + built, all.end());
    }
    // The recording played on a fresh canvas gives this canvas's layers.
    void ExpectRecordingReplaysToTheCanvas() {
        Canvas replayed;
        EventStream recording;
        const Bytes all = Of(shared.recording);
        recording.Buffer().WriteBuffer(all.data(), int32_t(all.size()));
        Brush brush;
        while (recording.Buffer().Remaining() > 0 || recording.InReadStroke())
            ASSERT_TRUE(replayed.ApplyStep(recording, brush).goOn);
        replayed.SelectLayer(canvas.GetPaper().Layers()->CurrentIndex());
        ExpectSamePaper(canvas.GetPaper(), replayed.GetPaper());
    }
};

TEST(SharedCanvasRecording, OwnEditsInAMembersStrokeFollowIt) {
    Session s;
    EventStream member;
    member.Add(records::FillRect{1, 0, 0, 64, 48, records::Rgb(0x30, 0x60, 0x90)});
    Brush eraser;
    Prepare(eraser, bkEraser, 1);
    member.AddStrokeStart(eraser, 4, 4, 1);
    for (int i = 1; i <= 20; ++i) member.AddStrokePoint(4.0f + 2 * i, 4.0f + i, 1);
    member.EndStroke();
    s.Feed(1, member);
    s.Play(8);
    ASSERT_TRUE(s.shared.replay.Stream(1).InReadStroke());
    // The own user sets the mode and opacity of the member's layer meanwhile.
    EventStream own;
    own.Add(records::LayerMode{1, lmAdd});
    own.Add(records::LayerOpacity{1, 100});
    ASSERT_TRUE(s.canvas.SetLayerMode(1, lmAdd).applied);
    ASSERT_TRUE(s.canvas.SetLayerOpacity(1, 100).applied);
    s.shared.RecordApplied(s.canvas);  // the fill; the rest waits for the stroke
    const Bytes fill = Of(member);
    EXPECT_EQ(s.Recorded(), Bytes(fill.begin(), fill.begin() + 14));
    s.Play(40);
    s.shared.RecordApplied(s.canvas);
    EXPECT_EQ(s.Recorded(), Joined({Of(member), Of(own)}));
    s.ExpectRecordingReplaysToTheCanvas();
}

TEST(SharedCanvasRecording, MembersRecordsInTheOwnStrokeFollowIt) {
    Session s;
    EventStream own;
    own.Add(records::FillRect{0, 0, 0, 64, 48, records::Rgb(0x90, 0x60, 0x30)});
    Brush eraser;
    Prepare(eraser, bkEraser, 0);
    own.AddStrokeStart(eraser, 60, 4, 1);
    ASSERT_TRUE(s.canvas.FillRect(0, 0, 0, 64, 48, 0x906030).applied);
    ASSERT_TRUE(s.canvas.BeginStroke(eraser, 60, 4, 1).applied);
    EventStream member;
    member.Add(records::LayerMode{0, lmAdd});  // the own layer's mode, set by member 1
    member.Add(records::LayerVisible{1, false});
    s.Feed(1, member);
    for (int i = 1; i <= 20; ++i) {
        own.AddStrokePoint(60.0f - 2 * i, 4.0f + i, 1);
        ASSERT_TRUE(s.canvas.StrokePoint(60.0f - 2 * i, 4.0f + i, 1).applied);
        s.Play(1);
    }
    EXPECT_EQ(s.canvas.GetPaper().Layers()->GetLayerMode(0), lmAdd);
    s.shared.RecordApplied(s.canvas);  // the fill; the rest waits for the stroke
    const Bytes fill = Of(own);
    EXPECT_EQ(s.Recorded(), Bytes(fill.begin(), fill.begin() + 14));
    own.EndStroke();
    ASSERT_TRUE(s.canvas.EndStroke().applied);
    s.shared.RecordApplied(s.canvas);
    EXPECT_EQ(s.Recorded(), Joined({Of(own), Of(member)}));
    s.ExpectRecordingReplaysToTheCanvas();

    // The canvas closes while a member's stroke is open: that stroke never reached its
    // layer and is left out; what came after it is not.
    EventStream next;
    Brush pen;
    Prepare(pen, bkPen, 1);
    next.AddStrokeStart(pen, 10, 10, 1);
    for (int i = 1; i <= 20; ++i) next.AddStrokePoint(10.0f + i, 10, 1);
    next.EndStroke();
    s.Feed(1, next);
    s.Play(3);
    ASSERT_TRUE(s.shared.replay.Stream(1).InReadStroke());
    ASSERT_TRUE(s.canvas.SetLayerVisible(2, false).applied);
    EventStream hidden;
    hidden.Add(records::LayerVisible{2, false});
    s.shared.RecordApplied(s.canvas, true);
    EXPECT_EQ(s.Recorded(), Joined({Of(own), Of(member), Of(hidden)}));
}

}  // namespace
