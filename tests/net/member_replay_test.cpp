#include "member_replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/canvas.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

std::vector<uint8_t> Bytes(const EventStream& stream) {
    const ByteBuffer& b = stream.Buffer();
    return std::vector<uint8_t>(b.Memory(), b.Memory() + b.WritePos());
}

std::vector<uint8_t> Recorded(MemberReplay& replay) {
    ByteBuffer recording(1024);
    replay.RecordApplied(recording);
    return std::vector<uint8_t>(recording.Memory(), recording.Memory() + recording.WritePos());
}

// A shared canvas of three members with one layer each, as member 0.
struct ThreeMembers {
    Canvas canvas;
    uint32_t now = 1000;
    MemberReplay replay{0, 3, 1, now};
    ThreeMembers() {
        canvas.NewPaper(64, 48);
        canvas.NewLayer(0);
        canvas.NewLayer(0);
        canvas.SetSharing({true, 0});
    }
    void Feed(int32_t slot, const EventStream& records) {
        const auto bytes = Bytes(records);
        replay.Append(slot, bytes.data(), int32_t(bytes.size()));
    }
    // A paced step, or when none is due one of a departed member's.
    MemberReplay::Step Step(uint32_t advance = 10) {
        now += advance;
        const MemberReplay::Step step = replay.PlayStep(canvas, now);
        return step.applied ? step : replay.PlayDeparted(canvas);
    }
    void PlayAll() {
        for (int i = 0; i < 200; ++i) Step();
    }
    const LayerStack& Layers() { return *canvas.GetPaper().Layers(); }
};
struct ReplayFixture : ::testing::Test, ThreeMembers {};

// Plays recorded on a fresh canvas of three members with one brush, as a playback of
// the saved recording does, and compares the layers with live's.
void ExpectReplaysTo(const std::vector<uint8_t>& recorded, Canvas& live) {
    ThreeMembers reference;
    EventStream stream;
    stream.Buffer().WriteBuffer(recorded.data(), int32_t(recorded.size()));
    Brush play;
    while (stream.Buffer().Remaining() > 0 || stream.InReadStroke())
        ASSERT_TRUE(reference.canvas.ApplyStep(stream, play).goOn);
    ExpectSamePaper(live.GetPaper(), reference.canvas.GetPaper());
}

TEST_F(ReplayFixture, MembersTakeTurnsAtTheirPace) {
    EventStream one, two;
    for (int i = 0; i < 3; ++i) one.Add(records::LayerOpacity{1, 10 + i});
    for (int i = 0; i < 3; ++i) two.Add(records::LayerOpacity{2, 20 + i});
    Feed(1, one);
    Feed(2, two);
    std::vector<int32_t> order;
    for (int i = 0; i < 6; ++i) {
        const auto step = Step();
        EXPECT_TRUE(step.applied);
        order.push_back(step.slot);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(Layers().GetLayerOpacity(1), 12);
    EXPECT_EQ(Layers().GetLayerOpacity(2), 22);
    EXPECT_EQ(replay.SyncFigure(), 100);

    // One step per interval (4 ms for three members): once the replay has caught up,
    // a step one millisecond short of an interval after the last is too early, one
    // exactly an interval after it is due.
    one.Clear();
    for (int i = 0; i < 10; ++i) one.Add(records::LayerOpacity{1, 90 + i});
    Feed(1, one);
    now += 30;
    while (replay.PlayStep(canvas, now).applied) {
    }
    EXPECT_FALSE(Step(3).applied);
    EXPECT_TRUE(Step(1).applied);
    EXPECT_FALSE(Step(0).applied);
    EXPECT_FALSE(Step(3).applied);
    EXPECT_TRUE(Step(1).applied);
}

TEST_F(ReplayFixture, ALateCallerCatchesUpNoMoreThanItMissed) {
    EventStream records;
    for (int i = 0; i < 40; ++i) records.Add(records::LayerOpacity{1, i});
    Feed(1, records);
    Step(0);
    now += 100;  // a long pause: no more than kCatchUpMs of steps come at once
    int steps = 0;
    while (replay.PlayStep(canvas, now).applied) ++steps;
    EXPECT_EQ(steps, int(MemberReplay::kCatchUpMs / 4));
}

TEST(MemberReplayStreams, AppendReachesEveryOtherMembersStream) {
    const uint8_t record[] = {0x13, 0x01, 0, 7};
    for (int32_t members = 2; members <= kMemberSlots; ++members) {
        SCOPED_TRACE(members);
        MemberReplay replay(0, members, 1, 0);
        for (int32_t slot = 0; slot <= members; ++slot) replay.Append(slot, record, 4);
        for (int32_t slot = 0; slot < members; ++slot)
            EXPECT_EQ(replay.Stream(slot).Buffer().WritePos(), slot == 0 ? 0 : 4) << slot;
        if (members < kMemberSlots) EXPECT_EQ(replay.Stream(members).Buffer().WritePos(), 0);
    }
}

TEST_F(ReplayFixture, SyncFigureIsTheMeanReadProgress) {
    EventStream two;
    two.Add(records::LayerOpacity{1, 1});
    two.Add(records::LayerOpacity{1, 2});
    Feed(1, two);
    EventStream unread;
    unread.Add(records::LayerOpacity{2, 1});
    Feed(2, unread);
    EXPECT_EQ(replay.SyncFigure(), 0);
    ASSERT_EQ(Step().slot, 1);  // slot 1 half read, slot 2 not at all
    EXPECT_EQ(replay.SyncFigure(), 25);
}

TEST_F(ReplayFixture, HostileRecordsKeepTheCanvasAndAnUnknownCodeStopsTheMemberUntilItLeaves) {
    EventStream records;
    records.Add(records::NewPaper{500, 500});  // would reshape the canvas: skipped when shared
    records.Add(records::DeleteLayer{0});
    records.Add(records::LayerOpacity{1, 50});
    Feed(1, records);
    const uint8_t unknown[] = {0x77, 0x7E, 0, 0};
    replay.Append(1, unknown, 4);
    EventStream after;
    after.Add(records::LayerOpacity{1, 200});  // never applied: the stream is out of step
    Feed(1, after);
    PlayAll();
    EXPECT_TRUE(replay.Stopped(1));
    Feed(1, after);
    PlayAll();
    EXPECT_EQ(canvas.GetPaper().Width(), 64);
    EXPECT_EQ(canvas.GetPaper().Height(), 48);
    EXPECT_EQ(Layers().LastIndex(), 2);
    EXPECT_EQ(Layers().GetLayerOpacity(1), 50);
    // The recording takes what was applied: not the skipped records, not the code that
    // stopped the member, not what followed it.
    EventStream applied;
    applied.Add(records::LayerOpacity{1, 50});
    EXPECT_EQ(Recorded(replay), Bytes(applied));
    const auto notices = replay.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, MemberReplay::Notice::Kind::Stopped);

    // The member leaves; the next one in its slot is played from its first byte.
    replay.EndOccupant(1, "A");
    EventStream newcomer;
    newcomer.Add(records::LayerOpacity{1, 77});
    Feed(1, newcomer);
    PlayAll();
    EXPECT_FALSE(replay.Stopped(1));
    EXPECT_EQ(Layers().GetLayerOpacity(1), 77);
    replay.TakeNotices();

    // A member that left before its unknown code was played: the code stops what is
    // left of it, and the newcomer, whose bytes came meanwhile, is played all the same.
    Feed(1, after);
    replay.Append(1, unknown, 4);
    Feed(1, after);  // out of step
    replay.EndOccupant(1, "B");
    EXPECT_TRUE(replay.Ended(1));
    Feed(1, newcomer);
    Step();
    EXPECT_EQ(Layers().GetLayerOpacity(1), 200);
    Step();
    EXPECT_TRUE(replay.Stopped(1));
    EXPECT_TRUE(replay.Ended(1));
    PlayAll();
    EXPECT_FALSE(replay.Stopped(1));
    EXPECT_FALSE(replay.Ended(1));
    EXPECT_EQ(Layers().GetLayerOpacity(1), 77);
    EXPECT_EQ(replay.Unplayed(1), 0);
    const auto later = replay.TakeNotices();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].kind, MemberReplay::Notice::Kind::Stopped);
    EXPECT_EQ(later[0].name, "B");
}

TEST_F(ReplayFixture, EditsOfAnotherMembersLayerAreDroppedItsSettingsKept) {
    Brush brush;
    brush.layerIndex = 2;  // member 2's layer
    EventStream records;
    records.AddStrokeStart(brush, 10, 10, 1);
    records.AddStrokePoint(30, 20, 1);
    records.EndStroke();
    records.Add(records::FillLayer{0, records::Rgb(255, 0, 0)});
    records.Add(records::ClearLayerUndo{2});
    records.Add(records::LayerVisible{2, false});  // settings of any layer: kept
    records.Add(records::LayerMode{0, 1});
    records.Add(records::FillLayer{1, records::Rgb(0, 0, 255)});  // its own layer
    Feed(1, records);
    PlayAll();
    EventStream kept;
    kept.Add(records::LayerVisible{2, false});
    kept.Add(records::LayerMode{0, 1});
    kept.Add(records::FillLayer{1, records::Rgb(0, 0, 255)});
    EXPECT_EQ(Recorded(replay), Bytes(kept));
    const LayerStack& layers = Layers();
    EXPECT_EQ(layers.GetLayerVisible(2), 0);
    EXPECT_EQ(layers.GetLayerMode(0), 1);
    Canvas reference;  // the same canvas with only the kept records
    reference.NewPaper(64, 48);
    reference.NewLayer(0);
    reference.NewLayer(0);
    reference.SetSharing({true, 0});
    Brush play;
    kept.Buffer().ResetRead();
    while (kept.Buffer().Remaining() > 0) reference.ApplyStep(kept, play);
    ExpectSamePaper(canvas.GetPaper(), reference.GetPaper());
    const auto notices = replay.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);  // one line, however many records went
    EXPECT_EQ(notices[0].kind, MemberReplay::Notice::Kind::ForeignLayer);
}

// A member may set the mode of another member's layer while that member's stroke on it
// is being replayed. Nothing of the stroke is lost, and the recording takes what landed
// in the stroke after it: replayed, it gives the same layers.
TEST_F(ReplayFixture, RecordsLandingInAStrokeAreRecordedAfterIt) {
    Brush eraser;
    eraser.SetKind(bkEraser);
    eraser.SetLayerIndex(1);
    eraser.SetWidth(6);
    EventStream one;
    one.Add(
        records::FillRect{1, 0, 0, 64, 48, records::Rgb(0x30, 0x60, 0x90)});  // something to erase
    one.AddStrokeStart(eraser, 4, 4, 1);
    for (int i = 1; i <= 24; ++i) one.AddStrokePoint(4.0f + 2 * i, 4.0f + i, 1);
    one.EndStroke();
    Feed(1, one);
    for (int i = 0; i < 10; ++i) Step();  // the fill, the stroke's start and 8 points
    ASSERT_TRUE(replay.Stream(1).InReadStroke());
    EventStream two;
    two.Add(records::LayerMode{1, lmAdd});
    two.Add(records::LayerOpacity{1, 120});
    Feed(2, two);
    PlayAll();
    EXPECT_EQ(Layers().GetLayerMode(1), lmAdd);

    std::vector<uint8_t> expected = Bytes(one);
    const auto later = Bytes(two);
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(Recorded(replay), expected);
    ExpectReplaysTo(expected, canvas);
}

// Each member's strokes are replayed with that member's brush, the recording with one
// brush for all: a record must draw the same whatever stroke its brush drew before.
// Member 2 draws with Gamma 0 (its preset stored it so), after member 1's stroke.
TEST_F(ReplayFixture, TheRecordingReplaysWithOneBrushAsTheMembersDrewWithTheirOwn) {
    auto stroke = [](EventStream& s, int32_t layer, float gamma, float x) {
        Brush brush;
        brush.SetLayerIndex(layer);
        brush.SetWidth(8);
        brush.SetPressureSize(true);
        brush.gamma = gamma;
        s.AddStrokeStart(brush, x, 4, 0.3f);
        for (int i = 1; i <= 12; ++i) s.AddStrokePoint(x, 4.0f + 3 * i, 0.3f);
        s.EndStroke();
    };
    EventStream one, two;
    stroke(one, 1, 1.5f, 20);
    stroke(two, 2, 0, 40);
    Feed(1, one);
    PlayAll();
    Feed(2, two);
    PlayAll();
    std::vector<uint8_t> expected = Bytes(one);
    const auto later = Bytes(two);
    expected.insert(expected.end(), later.begin(), later.end());
    EXPECT_EQ(Recorded(replay), expected);
    ExpectReplaysTo(expected, canvas);
}

TEST_F(ReplayFixture, AMemberThatLeavesIsPlayedToItsLastWholeRecord) {
    struct Case {
        const char* name;
        int32_t cutAt;            // bytes of the last record sent before the leave; 0: whole
        bool newcomerEarly;       // the newcomer's bytes come before the old stream is played
        bool cutBetween = false;  // another occupant, cut inside a record, between them
    } cases[] = {
        {"whole records", 0, false},
        {"cut in a stroke's head", 9, false},
        {"cut in a stroke's points", 40, true},
        {"cut after the code", 2, true},
        {"a cut occupant between", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeMembers f;
        Brush brush;
        brush.layerIndex = 1;
        EventStream old;
        old.Add(records::LayerOpacity{1, 40});
        old.AddStrokeStart(brush, 5, 5, 1);
        for (int i = 0; i < 20; ++i) old.AddStrokePoint(5 + i, 5 + i, 1);
        old.EndStroke();
        const int32_t whole = old.Buffer().WritePos();
        EventStream cut;
        cut.AddStrokeStart(brush, 50, 5, 1);
        for (int i = 0; i < 20; ++i) cut.AddStrokePoint(50 - i, 5 + i, 1);
        cut.EndStroke();
        std::vector<uint8_t> sent = Bytes(old);
        const auto tail = Bytes(cut);
        sent.insert(sent.end(), tail.begin(), tail.begin() + c.cutAt);
        f.replay.Append(1, sent.data(), int32_t(sent.size()));
        f.Step();  // the member is replayed a little, then leaves
        f.replay.EndOccupant(1, "A");
        if (c.cutBetween) {
            // B comes and goes inside its first record while A's stream still plays.
            f.replay.Append(1, tail.data(), 40);
            f.replay.EndOccupant(1, "B");
        }
        EventStream newcomer;
        newcomer.Add(records::LayerOpacity{1, 99});
        newcomer.Add(records::FillRect{1, 0, 0, 4, 4, records::Rgb(0, 0, 0)});
        if (c.newcomerEarly) f.Feed(1, newcomer);
        f.PlayAll();
        if (!c.newcomerEarly) {
            f.Feed(1, newcomer);
            f.PlayAll();
        }
        // The departed member's whole records, then the newcomer's, nothing of the cut.
        std::vector<uint8_t> expected(sent.begin(), sent.begin() + whole);
        const auto next = Bytes(newcomer);
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(Recorded(f.replay), expected);
        EXPECT_EQ(f.Layers().GetLayerOpacity(1), 99);
        EXPECT_FALSE(f.replay.Stopped(1));
        const auto notices = f.replay.TakeNotices();
        if (c.cutAt > 0 || c.cutBetween) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].kind, MemberReplay::Notice::Kind::CutRecord);
            EXPECT_EQ(notices[0].name, c.cutBetween ? "B" : "A");
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

// A member that left draws nothing live: all it sent is played at once, without the
// pace, so that the next occupant of its slot shows at once; a live member keeps the
// pace meanwhile.
TEST_F(ReplayFixture, WhatADepartedMemberSentIsPlayedWithoutThePace) {
    EventStream departed, live, next;
    for (int i = 0; i < 500; ++i) departed.Add(records::FillRect{1, i % 60, 0, 4, 4, uint32_t(i)});
    for (int i = 0; i < 5; ++i) live.Add(records::LayerOpacity{2, 30 + i});
    next.Add(records::LayerOpacity{1, 77});
    Feed(1, departed);
    replay.EndOccupant(1, "A");
    Feed(1, next);
    Feed(2, live);
    now += 4;
    int paced = 0, unpaced = 0;
    while (replay.PlayStep(canvas, now).applied) ++paced;
    for (MemberReplay::Step step; (step = replay.PlayDeparted(canvas)).applied;) {
        EXPECT_EQ(step.slot, 1);
        ++unpaced;
    }
    EXPECT_EQ(paced, 1);  // the live member's step that was due
    EXPECT_EQ(unpaced, 500);
    // The newcomer in the slot is live again: paced, and the first of its slot's turn.
    EXPECT_FALSE(replay.Ended(1));
    EXPECT_EQ(Layers().GetLayerOpacity(1), 255);
    PlayAll();
    EXPECT_EQ(Layers().GetLayerOpacity(1), 77);
    EXPECT_EQ(Layers().GetLayerOpacity(2), 34);
}

}  // namespace
