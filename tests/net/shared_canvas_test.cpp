// The recording of a shared canvas: the own records and the other members' take their
// places in the order their application began, so that the recording replays to the
// canvas also when records land while a stroke is open (a member's being replayed, the
// own one being drawn).
#include "shared_canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/canvas.h"
#include "frame_test_io.h"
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

// A member sends far faster than the replay plays: the host holds at most its cap
// unread (and cuts the member past it), the member beside it holds what the host
// relayed and no more; neither stream's buffer grows with what has been played. What
// was relayed before the cut is then applied on both alike.
TEST(SharedCanvasFlood, EveryPeerStaysBoundedAndAppliesWhatTheHostRelayed) {
    using brisolan::net::testing::FakeIo;
    const CanvasSettings settings{64, 48, 3, 1};
    uint32_t now = 1000;
    FakeIo hostIo, memberIo;
    FrameEngine host(hostIo, [&] { return now; });
    FrameEngine member(memberIo, [&] { return now; });
    host.StartHost("HOST", "pw");
    member.StartClient(5, "B", "pw");
    auto hello = [](const char* name) {
        uint8_t block[kHelloSize];
        WriteTextField(name, block);
        WriteTextField("pw", block + kTextFieldSize);
        return std::string(reinterpret_cast<char*>(block), kHelloSize);
    };
    for (ConnectionId connection : {11, 12}) {
        ASSERT_TRUE(host.Accept(connection, "127.0.0.2"));
        const int32_t slot = host.LastJoinedSlot();
        const auto frame = EncodeFrame(2, slot, 0, hello(connection == 11 ? "A" : "B"));
        host.Receive(connection, frame.data(), int32_t(frame.size()));
        host.Admit(slot);
        host.SetJoinBusy(false);
    }
    SharedCanvas hostShared(0, settings, now), memberShared(2, settings, now);
    Canvas hostCanvas, memberCanvas;
    hostShared.Build(hostCanvas);
    memberShared.Build(memberCanvas);
    auto pass = [&] {
        host.Flush();
        std::vector<uint8_t>& relayed = hostIo.peers[12].sent;
        member.Receive(5, relayed.data(), int32_t(relayed.size()));
        relayed.clear();
        hostShared.Replay(host, hostCanvas, now);
        memberShared.Replay(member, memberCanvas, now);
        hostShared.RecordApplied(hostCanvas);
        memberShared.RecordApplied(memberCanvas);
    };
    const int64_t bound = kMaxReceiveBacklog + MemberReplay::kReplayWindow;
    auto held = [](FrameEngine& transport, SharedCanvas& shared) {
        return transport.ReceivedSize(1) + shared.replay.Unplayed(1);
    };
    // Polygons of about a frame each on A's layer, each a colour of its own: the
    // rectangle of the paper, its top edge in many short pieces.
    std::vector<EventPoint> vertices(1000);
    for (int i = 0; i < 998; ++i) vertices[size_t(i)] = {(i * 64) / 998, 0};
    vertices[998] = {63, 47};
    vertices[999] = {0, 47};
    int sent = 0;
    for (; sent < 4000 && !hostIo.peers[11].closed; ++sent) {
        EventStream record;
        record.Add(records::FillPolygon{1, uint32_t(sent * 2654435761u) | 0xFF000000u, vertices});
        const ByteBuffer& b = record.Buffer();
        const auto frame = EncodeFrame(
            0, 1, -1, std::string(reinterpret_cast<const char*>(b.Memory()), b.WritePos()));
        host.Receive(11, frame.data(), int32_t(frame.size()));
        now += 1;
        pass();
        ASSERT_LE(held(host, hostShared), bound);
        ASSERT_LE(held(member, memberShared), bound);
        // (Played bytes up to a window, unplayed up to a window, one growth step.)
        const int32_t capacity = 2 * MemberReplay::kReplayWindow + EventStream::kBufferSize;
        ASSERT_LE(hostShared.replay.Stream(1).Buffer().Capacity(), capacity);
        ASSERT_LE(memberShared.replay.Stream(1).Buffer().Capacity(), capacity);
    }
    EXPECT_TRUE(hostIo.peers[11].closed);
    EXPECT_LT(sent, 4000);
    EXPECT_EQ(member.State(), TransportState::Running);
    // The flooder is gone: what it sent is applied without the pace (the clock stands).
    for (int i = 0; i < 2000 && (held(host, hostShared) > 0 || held(member, memberShared) > 0); ++i)
        pass();
    EXPECT_EQ(held(host, hostShared), 0);
    EXPECT_EQ(held(member, memberShared), 0);
    memberCanvas.SelectLayer(hostCanvas.GetPaper().Layers()->CurrentIndex());
    ExpectSamePaper(hostCanvas.GetPaper(), memberCanvas.GetPaper());
    EXPECT_NE(hostCanvas.GetPaper().Layers()->GetLayer(1)->Image().GetPixel(5, 5), 0u);
}

}  // namespace
