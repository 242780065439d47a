/*
 * Drives Paper::ApplyEvent one record at a time and checks what each step returns and changes.
 * Each test serialises records into an EventStream, feeds the bytes into a packet, and calls
 * Apply, which turns the ApplyResult into a Step. The fixture starts every test from a 64 x 48
 * paper and keeps one packet, paper and brush, so bytes one Play leaves unread stay at the front
 * for the next. The tests cover records that arrive in pieces, strokes that take one step per
 * point, records that end playback, size limits, skipping on a shared canvas, undo, and hostile
 * values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer.h"
#include "layers/layer_stack.h"
#include "pixels/surface.h"
#include "records/event_stream.h"
#include "test_files.h"
#include "tiles/tiled_image.h"

using namespace brisolan;

namespace {

using testing_files::Bytes;

using testing_files::Data;

// Bytes put into a packet as the network does: appended, not validated.
void Feed(EventStream& p, const Bytes& b) {
    // An empty byte list writes nothing, so Play({}) only applies whatever is already buffered.
    if (!b.empty()) p.Buffer().WriteBuffer(b.data(), int32_t(b.size()));
}

// One Apply call flattened for comparison: result is the go-on flag, code is the record's code or
// kNoCode, and refresh is true exactly when the repaint covers everything.
struct Step {
    bool result;
    uint16_t code;
    bool refresh;  // the caller recomposes and repaints everything
    Repaint repaint;
};

// Sentinel substituted when ApplyResult carries no code, so tests can assert that a step reported
// none.
constexpr uint16_t kNoCode = 0xBEEF;

Step Apply(Paper& paper, EventStream& packet, Brush& brush) {
    const ApplyResult r = paper.ApplyEvent(packet, brush);
    // value_or turns an empty code into kNoCode, and refresh is derived from the repaint area
    // rather than stored separately.
    return {r.goOn, r.code.value_or(kNoCode), r.repaint.area == RepaintArea::All, r.repaint};
}

uint32_t Composite(Paper& p, int32_t x, int32_t y) {
    // The mask drops the top byte, so comparisons see only the low 24 colour bits.
    return p.Composite().GetPixel(x, y) & 0xFFFFFF;
}

// Builds a whole serialised stroke: the first point starts it with a brush of the given kind,
// layer and width 4, and each later point is added in order. The caller must pass at least one
// point, since points[0] is read unconditionally.
Bytes StrokeRecord(int32_t kind, int32_t layer, const std::vector<std::array<float, 3>>& points) {
    Brush brush;
    brush.SetKind(static_cast<BrushKind>(kind));
    brush.SetLayerIndex(layer);
    brush.SetWidth(4.0f);
    EventStream p;
    p.AddStrokeStart(brush, points[0][0], points[0][1], points[0][2]);
    for (size_t i = 1; i < points.size(); ++i)
        p.AddStrokePoint(points[i][0], points[i][1], points[i][2]);
    p.EndStroke();
    return Data(p);
}

class EventApplyTest : public ::testing::Test {
protected:
    // A sized 64 x 48 paper, as after its first record.
    void SetUp() override {
        EventStream p;
        p.Add(records::NewPaper{64, 48});
        Play(Data(p));
        // Every fixture test relies on the paper already having its layer stack.
        ASSERT_TRUE(paper_.HasLayers());
    }
    // Appends to the shared packet_ and applies exactly one step, so earlier unread bytes are
    // handled before the new ones.
    Step Play(const Bytes& b) {
        Feed(packet_, b);
        return Apply(paper_, packet_, brush_);
    }

    Paper paper_;
    EventStream packet_;
    Brush brush_;
};

// Each record gets its own fresh paper, stream and brush, so one partial record cannot disturb the
// next.
TEST_F(EventApplyTest, WaitsForEveryIncompleteRecord) {
    EventStream w;
    w.Add(records::FillRect{0, 10, 8, 20, 10, records::Rgb(0xFF, 0, 0)});
    const Bytes fillRect = Data(w);
    const EventPoint tri[] = {{5, 5}, {40, 5}, {20, 30}};
    w.Clear();
    w.Add(records::FillPolygon{0, records::Rgb(0, 0, 0xFF), {std::begin(tri), std::end(tri)}});
    const Bytes polygon = Data(w);
    const Bytes stroke = StrokeRecord(bkPen, 0, {{10, 10, 1}, {30, 10, 1}, {30, 30, 0}});

    for (const Bytes* record : {&fillRect, &polygon, &stroke}) {
        SCOPED_TRACE(record->size());
        Paper p;
        EventStream in;
        Brush b;
        EventStream first;
        first.Add(records::NewPaper{64, 48});
        Feed(in, Data(first));
        ASSERT_TRUE(Apply(p, in, b).result);
        // The read position after the NewPaper record is the baseline: it must not move until a
        // record is complete.
        const int32_t start = in.Buffer().ReadPos();
        // Byte by byte, as a network stream may arrive: nothing happens until the last.
        for (size_t k = 0; k + 1 < record->size(); ++k) {
            Feed(in, Bytes{(*record)[k]});
            const Step s = Apply(p, in, b);
            ASSERT_TRUE(s.result);
            ASSERT_EQ(s.repaint, Repaint::Nothing());
            ASSERT_EQ(s.code, kNoCode);
            ASSERT_EQ(in.Buffer().ReadPos(), start) << k;
        }
        // Only the final byte completes the record, and the step then reports a code and advances
        // the read position past it.
        Feed(in, Bytes{record->back()});
        const Step s = Apply(p, in, b);
        EXPECT_TRUE(s.result);
        EXPECT_NE(s.code, kNoCode);
        EXPECT_GT(in.Buffer().ReadPos(), start);
    }
}

// A four-point stroke is followed by an evClearAllUndo. The first step starts the stroke and loads
// the brush from the record, and three more steps take points 2 to 4. Only after that is the next
// record reached.
TEST_F(EventApplyTest, StrokeTakesOneStepPerPoint) {
    Feed(packet_,
         StrokeRecord(bkWatercolor, 0, {{10, 10, 1}, {20, 12, 1}, {30, 14, 1}, {40, 16, 0}}));
    Feed(packet_, Bytes{0x06, 0x02});  // evClearAllUndo
    Step s = Apply(paper_, packet_, brush_);
    EXPECT_EQ(s.code, bkWatercolor);
    EXPECT_FALSE(s.refresh);
    EXPECT_EQ(brush_.kind, bkWatercolor);
    EXPECT_FLOAT_EQ(brush_.width, 4.0f);
    // Each of the three point steps runs while the stroke is still open. Each reports no code and
    // no refresh, so the caller only needs the step's own repaint.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(packet_.InReadStroke());
        s = Apply(paper_, packet_, brush_);
        EXPECT_TRUE(s.result);
        EXPECT_EQ(s.code, kNoCode);
        EXPECT_FALSE(s.refresh);
    }
    EXPECT_FALSE(packet_.InReadStroke());
    // The stroke ended with its undo snapshot and left its layer's copy unpinned.
    EXPECT_TRUE(paper_.Layers()->CanUndo(0));
    EXPECT_FALSE(paper_.Layers()->IsStrokeOpen());
    // The queued evClearAllUndo surfaces only now, proving that stroke steps never read ahead into
    // the next record.
    EXPECT_EQ(Apply(paper_, packet_, brush_).code, evClearAllUndo);

    // A stroke without further points begins and ends in one step.
    Feed(packet_, StrokeRecord(bkPen, 0, {{10, 10, 1}}));
    Feed(packet_, Bytes{0x06, 0x02});
    EXPECT_EQ(Apply(paper_, packet_, brush_).code, bkPen);
    EXPECT_FALSE(packet_.InReadStroke());
    EXPECT_FALSE(paper_.Layers()->IsStrokeOpen());
    EXPECT_EQ(Apply(paper_, packet_, brush_).code, evClearAllUndo);
}

// Each record stops playback with result false and a full refresh, and reports its code.
TEST_F(EventApplyTest, RecordsThatEndThePlayback) {
    struct Case {
        Bytes record;
        uint16_t code;
    };
    const Case cases[] = {
        {{0xFF, 0xFF}, evEnd},
        {{0x08, 0x02, 0x40, 0x00, 0x30, 0x00}, evNewPaperAlt},
        {{0x06, 0x01, 0x00}, 262},
        {{0x34, 0x12}, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int32_t start = packet_.Buffer().ReadPos();
        const Step s = Play(c.record);
        EXPECT_FALSE(s.result);
        EXPECT_EQ(s.code, c.code);
        EXPECT_TRUE(s.refresh);
        // Only the code goes: the caller cuts the recording at the record that ended it.
        EXPECT_EQ(packet_.Buffer().ReadPos(), start + 2);
        // Bytes after the code, such as the evNewPaperAlt payload, are left unread, so the packet
        // is cleared before the next case.
        packet_.Clear();
    }
}

// The packet's scale multiplies the recorded sizes, and any side outside 1..6399 after scaling is
// refused. Examples: 1 x 0.5 rounds to 0, and 2000 x 5 = 10000.
TEST_F(EventApplyTest, PaperSizesOutsideTheGridEndThePlayback) {
    struct Case {
        const char* name;
        std::function<void(EventStream&)> write;
        float scale;
    };
    const Case cases[] = {
        {"new paper scaled to 0",
         [](EventStream& p) {
             p.Add(records::NewPaper{1, 10});
         },
         0.5f},
        {"new paper scaled past 6399",
         [](EventStream& p) {
             p.Add(records::NewPaper{2000, 10});
         },
         5.0f},
        {"new paper 0 wide",
         [](EventStream& p) {
             p.Add(records::NewPaper{0, 10});
         },
         1.0f},
        {"resize to 6400",
         [](EventStream& p) {
             p.Add(records::ResizePaper{6400, 10, 4});
         },
         1.0f},
        {"resample scaled to 0",
         [](EventStream& p) {
             p.Add(records::ResamplePaper{10, 1});
         },
         0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventStream w;
        c.write(w);
        packet_.Clear();
        packet_.SetScale(c.scale);
        const Step s = Play(Data(w));
        EXPECT_FALSE(s.result);
        // A refused record leaves the earlier 64 x 48 paper as it was.
        EXPECT_EQ(paper_.Width(), 64);
        EXPECT_EQ(paper_.Height(), 48);
    }
    // The largest side the grid holds still plays.
    EventStream edge;
    edge.Add(records::NewPaper{6399, 1});
    packet_.Clear();
    packet_.SetScale(1.0f);
    EXPECT_TRUE(Play(Data(edge)).result);
    EXPECT_EQ(paper_.Width(), 6399);
    EXPECT_EQ(paper_.Height(), 1);

    // On a fresh paper the refusal leaves it unsized, for the caller to report.
    Paper fresh;
    EventStream in;
    in.SetScale(5.0f);
    EventStream w;
    w.Add(records::NewPaper{2000, 10});
    Feed(in, Data(w));
    EXPECT_FALSE(Apply(fresh, in, brush_).result);
    EXPECT_FALSE(fresh.HasLayers());
}

// Standalone test without the fixture: the paper here has no layers yet.
TEST(EventApplyUnsized, OnlyANewPaperSizesAPaper) {
    // Anything else first, evNewPaperAlt too, would reach a missing layer stack.
    EventStream w;
    w.Add(records::FillRect{0, 1, 1, 5, 5, records::Rgb(1, 2, 3)});
    const Bytes fill = Data(w);
    const Bytes records[] = {{0x08, 0x02, 0x40, 0x00, 0x30, 0x00},
                             fill,
                             StrokeRecord(bkPen, 0, {{1, 1, 1}, {5, 5, 1}}),
                             {0x02, 0x01}};
    for (const Bytes& r : records) {
        Paper paper;
        EventStream packet;
        Brush brush;
        // The record is fed twice so the second Apply meets a complete copy of the same record.
        // That shows the first refusal did not leave the packet inside a half-read record.
        Feed(packet, r);
        Feed(packet, r);
        EXPECT_FALSE(Apply(paper, packet, brush).result);
        EXPECT_FALSE(paper.HasLayers());
        // A refused stroke start must not leave the packet in stroke-reading mode.
        EXPECT_FALSE(packet.InReadStroke());
        EXPECT_FALSE(Apply(paper, packet, brush).result);
        EXPECT_FALSE(paper.HasLayers());
    }
}

TEST_F(EventApplyTest, SharedCanvasSkipsStackAndPaperRecords) {
    // Two layers, the top of layer 0 red with its undo snapshot: every skipped record
    // below would change something here.
    ASSERT_TRUE(paper_.Layers()->AddLayer(lmMultiply));
    Play({0x28, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x08, 0x00, 0xFF, 0x00, 0x00});
    ASSERT_TRUE(paper_.Layers()->CanUndo(0));
    const Layer& bottom = *paper_.Layers()->GetLayer(0);
    ASSERT_EQ(bottom.Image().GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    // Sharing is switched on only after the setup, so the red fill and its undo snapshot were
    // applied normally.
    paper_.SetSharing({true, 0});
    // evNewLayer still applies on a shared canvas and asks for a full refresh.
    Step s = Play({0x00, 0x01, 0x00});  // evNewLayer
    EXPECT_TRUE(s.result);
    EXPECT_TRUE(s.refresh);
    EXPECT_EQ(s.code, evNewLayer);
    EXPECT_EQ(paper_.Layers()->LastIndex(), 1);
    // The record is consumed completely even though nothing changes, so playback stays aligned
    // with the stream.
    EXPECT_EQ(packet_.Buffer().Remaining(), 0);

    // Each range's first and last record, and some between.
    const Bytes skipped[] = {{0x05, 0x01, 0x01},  // evMergeDown 1
                             {0x00, 0x02, 0x10, 0x00, 0x10, 0x00},
                             {0x02, 0x02, 0x10, 0, 0x10, 0, 4},
                             {0x01, 0x02, 1, 2, 3},
                             {0x04, 0x02},
                             {0x06, 0x02},  // evClearAllUndo
                             {0x10, 0x02},  // evFlipPaperVertical
                             {0x11, 0x02},
                             {0x13, 0x02}};  // evNegativePaper
    // The trace shows each record's code as the first two bytes, low byte first.
    for (const Bytes& r : skipped) {
        SCOPED_TRACE(r[0] | r[1] << 8);
        EXPECT_TRUE(Play(r).result);
        EXPECT_EQ(packet_.Buffer().Remaining(), 0);
        EXPECT_EQ(paper_.Width(), 64);
        EXPECT_EQ(paper_.Layers()->LastIndex(), 1);
        EXPECT_EQ(paper_.Layers()->PaperColor(), 0xFFFFFFu);
        EXPECT_TRUE(paper_.Layers()->CanUndo(0));
        EXPECT_EQ(bottom.Image().GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
        // The bottom row stays white, so a skipped flip or similar record would have shown up
        // here.
        EXPECT_EQ(bottom.Image().GetPixel(0, 47) & 0xFFFFFF, 0xFFFFFFu);
    }

    // Not every layer record is skipped: opacity and undo clearing still reach layer 0.
    EXPECT_TRUE(Play({0x13, 0x01, 0x00, 0x40}).result);  // evLayerOpacity still applies
    EXPECT_EQ(paper_.Layers()->GetLayerOpacity(0), 0x40);
    EXPECT_TRUE(Play({0x07, 0x02, 0x00}).result);  // so does evClearLayerUndo, next to them
    EXPECT_FALSE(paper_.Layers()->CanUndo(0));
}

TEST_F(EventApplyTest, SelectingOnASharedCanvasKeepsTheCurrentLayer) {
    ASSERT_TRUE(paper_.Layers()->AddLayer(lmMultiply));
    // Four slots are made available in the flow so that a working copy can be placed.
    paper_.Layers()->Flow().SetSlotCount(4);
    paper_.Layers()->SetCurrent(1);
    paper_.SetSharing({true, 0});
    // On a shared canvas, selecting only prepares the selected layer's working copy; the current
    // layer stays 1.
    const Step s = Play({0x11, 0x01, 0x00});  // evSelectLayer 0
    EXPECT_FALSE(s.refresh);
    EXPECT_EQ(paper_.Layers()->CurrentIndex(), 1);
    EXPECT_NE(paper_.Layers()->Flow().FindSlot(0), -1);  // its working copy is ready
    paper_.SetSharing({});
    // With sharing off, the same record moves the current layer to 0.
    Play({0x11, 0x01, 0x00});
    EXPECT_EQ(paper_.Layers()->CurrentIndex(), 0);
}

TEST_F(EventApplyTest, FillUndoAndMirror) {
    const Bytes fill = {0x28, 0x01, 0x00, 0x0A, 0x00, 0x08, 0x00,
                        0x14, 0x00, 0x0A, 0x00, 0xFF, 0x00, 0x00};
    Step s = Play(fill);
    EXPECT_EQ(s.code, evFillRect);
    // The step composed its rectangle itself; the caller repaints just that.
    EXPECT_EQ(s.repaint, Repaint::Area({10, 8, 20, 10}));
    EXPECT_EQ(Composite(paper_, 10, 8), 0xFF0000u);
    EXPECT_EQ(Composite(paper_, 29, 17), 0xFF0000u);
    EXPECT_EQ(Composite(paper_, 30, 17), 0xFFFFFFu);

    // Undo restores the rectangle, recomposes it and has it repainted.
    Feed(packet_, {0x10, 0x01, 0x00});
    s = Apply(paper_, packet_, brush_);
    EXPECT_EQ(s.code, evUndo);
    EXPECT_EQ(s.repaint, Repaint::Area({10, 8, 20, 10}));
    EXPECT_EQ(Composite(paper_, 10, 8), 0xFFFFFFu);
    // Nothing left to undo: nothing repainted, no refresh.
    Feed(packet_, {0x10, 0x01, 0x00});
    s = Apply(paper_, packet_, brush_);
    EXPECT_TRUE(s.result);
    EXPECT_EQ(s.repaint, Repaint::Nothing());

    // A rectangle reaching beyond the paper is repainted where it is on the paper.
    EventStream w;
    w.Add(records::ClearRect{0, -5, 40, 20, 30});
    s = Play(Data(w));
    // The rectangle covers x -5..14 and y 40..69. On the 64 x 48 paper that clips to x 0..14 and y
    // 40..47, giving width 15 and height 8.
    EXPECT_EQ(s.repaint, Repaint::Area({0, 40, 15, 8}));

    // 64 x 48, red (10, 8, 20, 10), mirrored: red at x 34..53, y 8..17.
    Play(fill);
    EXPECT_TRUE(Play({0x11, 0x02}).refresh);  // evMirrorPaper
    // A refresh step leaves composition to the caller, so the test composes everything before
    // reading pixels.
    paper_.ComposeAll();
    for (int32_t y = 0; y < 48; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            const bool red = x >= 34 && x <= 53 && y >= 8 && y <= 17;
            ASSERT_EQ(Composite(paper_, x, y), red ? 0xFF0000u : 0xFFFFFFu) << x << "," << y;
        }
    }
}

// Every whole-layer record saves the layer first, so that an undo right after it, live
// or replayed, gives back the picture it had.
TEST_F(EventApplyTest, WholeLayerRecordsCanBeUndone) {
    // Each case writes one whole-layer record for layer 0; an Undo of layer 0 is appended to it.
    struct Case {
        const char* name;
        std::function<void(EventStream&)> write;
    };
    const Case cases[] = {
        {"flip", [](EventStream& p) { p.Add(records::FlipLayerVertical{0}); }},
        {"mirror", [](EventStream& p) { p.Add(records::MirrorLayer{0}); }},
        {"half turn", [](EventStream& p) { p.Add(records::RotateLayer180{0}); }},
        {"negative", [](EventStream& p) { p.Add(records::NegativeLayer{0}); }},
        {"clear", [](EventStream& p) { p.Add(records::ClearLayer{0}); }},
        {"fill",
         [](EventStream& p) {
             p.Add(records::FillLayer{0, records::Rgb(10, 200, 30)});
         }},
        {"offset",
         [](EventStream& p) {
             p.Add(records::OffsetLayer{0, 7, -3});
         }},
    };
    EventStream picture;
    picture.Add(records::FillRect{0, 3, 5, 20, 9, records::Rgb(200, 40, 10)});
    picture.Add(records::FillRect{0, 30, 20, 9, 25, records::Rgb(0, 90, 250)});
    Play(Data(picture));
    // Each Apply takes one record, so this second call applies the second FillRect, which is
    // already buffered.
    Play({});
    // The reference stays valid across cases and is compared against the snapshot taken before any
    // case runs.
    const TiledImage& image = paper_.Layers()->GetLayer(0)->Image();
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) before.push_back(image.GetPixel(x, y));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventStream w;
        c.write(w);
        w.Add(records::Undo{0});
        // Clearing first keeps each case's pair of records at the front of the packet.
        packet_.Clear();
        Feed(packet_, Data(w));
        // The first step applies the whole-layer record and the second applies the undo. The layer
        // must then match the saved pixels exactly.
        ASSERT_TRUE(Apply(paper_, packet_, brush_).result);
        ASSERT_TRUE(Apply(paper_, packet_, brush_).result);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                ASSERT_EQ(image.GetPixel(x, y), before[size_t(y) * 64 + x]) << x << "," << y;
    }
}

TEST_F(EventApplyTest, HostilePayloadsAreClippedOrIgnored) {
    // Every record with the values a damaged or hostile stream may carry, at the
    // largest playback scale: none may crash, hang or make a paper or layer that should
    // not be. Polygons without vertices change nothing at all.
    const EventPoint far[] = {{-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}};
    const EventPoint one[] = {{10, 10}};
    Brush wide;
    wide.SetWidth(200);
    wide.SetLayerIndex(0);
    EventStream w;
    w.Add(records::ClearPolygon{0, {}});
    w.Add(records::FillPolygon{0, records::Rgb(1, 2, 3), {}});
    // The write position here marks where the two empty polygons end, so they can be fed and
    // checked on their own.
    const size_t emptyPolygons = w.Buffer().WritePos();
    w.Add(records::NewLayer{7});
    w.Add(records::LayerMode{0, 9});
    w.Add(records::FillRect{0, -32768, -32768, -32768, 32767, records::Rgb(1, 2, 3)});
    w.Add(records::FillRect{0, -32768, -32768, 32767, 32767, records::Rgb(1, 2, 3)});
    w.Add(records::ClearRect{0, 32767, 32767, 32767, 32767});
    w.Add(records::FillPolygon{0, records::Rgb(9, 9, 9), {std::begin(far), std::end(far)}});
    w.Add(records::ClearPolygon{0, {std::begin(one), std::end(one)}});
    w.Add(records::OffsetLayer{0, 32767, -32768});
    // Indices 200, 255 and 24 all lie beyond the single layer 0, so every one of these records
    // names a layer that does not exist.
    for (int32_t i : {200, 255, 24}) {
        w.Add(records::DeleteLayer{i});
        w.Add(records::DuplicateLayer{i});
        w.Add(records::MoveLayer{i, 0});
        w.Add(records::MergeDown{i});
        w.Add(records::Undo{i});
        w.Add(records::SelectLayer{i});
        w.Add(records::LayerVisible{i, false});
        w.Add(records::LayerOpacity{i, 3});
        w.Add(records::LayerSolo{i});
        w.Add(records::FillLayer{i, records::Rgb(1, 2, 3)});
        w.Add(records::NegativeLayer{i});
        w.Add(records::ClearLayerUndo{i});
        w.Add(records::FillRect{i, 0, 0, 10, 10, records::Rgb(1, 2, 3)});
    }
    w.Add(records::ResizePaper{13, 10, 200});  // 65 x 50 at this scale; an anchor beyond 8
    wide.SetLayerIndex(0);
    w.Add(records::Line::Of(wide, -32768, -32768, 32767, 32767));
    w.AddStrokeStart(wide, -32768, 0, 1);
    for (int i = 0; i < 200; ++i)
        w.AddStrokePoint(i % 2 ? 32767 : -32768, i % 2 ? -32768 : 32767, 1);
    w.EndStroke();
    // Layer 99 does not exist either, so this stroke must be refused or ignored without leaving a
    // stroke open.
    wide.SetLayerIndex(99);
    w.AddStrokeStart(wide, 1, 1, 1);
    w.AddStrokePoint(5, 5, 1);
    w.EndStroke();
    w.AddEndMark();

    const Bytes stream = Data(w);
    // The polygons without vertices first: not even an undo snapshot.
    packet_.SetScale(5.0f);
    Feed(packet_, Bytes(stream.begin(), stream.begin() + emptyPolygons));
    EXPECT_TRUE(Apply(paper_, packet_, brush_).result);
    EXPECT_TRUE(Apply(paper_, packet_, brush_).result);
    // Neither empty polygon saved an undo snapshot of layer 0.
    EXPECT_FALSE(paper_.Layers()->CanUndo(0));

    Feed(packet_, Bytes(stream.begin() + emptyPolygons, stream.end()));
    int steps = 0;
    while (Apply(paper_, packet_, brush_).result) ASSERT_LT(++steps, 1000);
    EXPECT_EQ(packet_.Buffer().Remaining(), 0);
    // No layer was added, deleted or duplicated, and the out-of-range mode left layer 0 at
    // lmMultiply.
    EXPECT_EQ(paper_.Layers()->LastIndex(), 0);
    EXPECT_EQ(paper_.Layers()->GetLayerMode(0), lmMultiply);
    EXPECT_EQ(paper_.Width(), 65);
    EXPECT_EQ(paper_.Height(), 50);
    // No stroke is left open on the layer stack, whether it ended normally or was refused.
    EXPECT_FALSE(paper_.Layers()->IsStrokeOpen());
}

}  // namespace
