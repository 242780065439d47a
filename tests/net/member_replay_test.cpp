#include "member_replay.h"

#include <gtest/gtest.h>

#include <vector>

#include "canvas.h"
#include "layer_stack.h"

using namespace brisolan;
using namespace brisolan::net;

namespace {

std::vector<uint8_t> Bytes(const EventStream& stream) {
    const ByteBuffer& b = stream.Buffer();
    return std::vector<uint8_t>(b.Memory(), b.Memory() + b.WritePos());
}

// A shared canvas of three members with one layer each, as member 0.
struct ReplayFixture : ::testing::Test {
    Canvas canvas;
    uint32_t now = 1000;
    MemberReplay replay{0, 3, now};
    ReplayFixture() {
        canvas.NewPaper(64, 48);
        canvas.NewLayer(0);
        canvas.NewLayer(0);
        canvas.SetSharing({true, 0});
    }
    void Feed(int32_t slot, const EventStream& records) {
        const auto bytes = Bytes(records);
        replay.Append(slot, bytes.data(), int32_t(bytes.size()));
    }
    MemberReplay::Step Step(uint32_t advance = 10) {
        now += advance;
        return replay.PlayStep(canvas, [](int32_t) { return true; }, now);
    }
    const LayerStack& Layers() { return *canvas.GetPaper().Layers(); }
};

TEST_F(ReplayFixture, MembersTakeTurnsAtTheirPace) {
    EventStream one, two;
    for (int i = 0; i < 3; ++i) one.AddLayerOpacity(1, 10 + i);
    for (int i = 0; i < 3; ++i) two.AddLayerOpacity(2, 20 + i);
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
    // Within the interval (4 ms for three members) a turn passes without a step.
    one.Clear();
    one.AddLayerOpacity(1, 99);
    Feed(1, one);
    EXPECT_FALSE(Step(3).applied);
    EXPECT_FALSE(Step(0).applied);
    EXPECT_TRUE(Step(4).applied || Step(4).applied);
    EXPECT_EQ(Layers().GetLayerOpacity(1), 99);
    EXPECT_EQ(replay.SyncFigure(), 100);
}

TEST_F(ReplayFixture, HostileRecordsKeepTheCanvasAndAnUnknownCodeStopsTheMember) {
    EventStream records;
    records.AddNewPaper(500, 500);  // would reshape the canvas: skipped when shared
    records.AddDeleteLayer(0);
    records.AddLayerOpacity(1, 50);
    Feed(1, records);
    const uint8_t unknown[] = {0x77, 0x7E, 0, 0};
    replay.Append(1, unknown, 4);
    EventStream after;
    after.AddLayerOpacity(1, 200);  // never applied: the stream is out of step
    Feed(1, after);
    // The own slot and slots beyond the canvas take nothing.
    replay.Append(0, unknown, 4);
    replay.Append(3, unknown, 4);

    bool stopped = false;
    for (int i = 0; i < 40 && !stopped; ++i) stopped = Step().stopped;
    EXPECT_TRUE(stopped);
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_TRUE(replay.Stopped(1));
    EXPECT_EQ(canvas.GetPaper().Width(), 64);
    EXPECT_EQ(canvas.GetPaper().Height(), 48);
    EXPECT_EQ(Layers().LastIndex(), 2);
    EXPECT_EQ(Layers().GetLayerOpacity(1), 50);
    // The recording takes what was applied, not the code that stopped it or what follows.
    ByteBuffer recording(1024);
    replay.RecordApplied(recording);
    const auto applied = Bytes(records);
    ASSERT_EQ(recording.WritePos(), int32_t(applied.size()));
    EXPECT_TRUE(std::equal(applied.begin(), applied.end(), recording.Memory()));
    EXPECT_EQ(replay.Stream(0).Buffer().WritePos(), 0);
}

}  // namespace
