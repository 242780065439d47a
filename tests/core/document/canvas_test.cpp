// The edit path: every edit made through a Canvas must be what a replay of its
// recording and every peer get, and what its result says to repaint must be all that
// changed on the screen.
#include "document/canvas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "address_space_limit.h"
#include "brushes/brush.h"
#include "canvas_access.h"
#include "document/layer_facts.h"
#include "document/paper.h"
#include "files/image_files.h"
#include "layers/layer_stack.h"
#include "layers/selection.h"
#include "paper_compare.h"
#include "pixels/surface.h"
#include "records/event_stream.h"
#include "test_files.h"

using namespace brisolan;

namespace {

using testing_files::Bytes;
using testing_files::Data;
using testing_files::Stored;

// A window that shows the composite only where a result said to repaint, as the
// drawing window does.
class Screen {
public:
    void Show(Paper& paper, const Repaint& repaint) {
        if (repaint.area == RepaintArea::All) {
            paper.ComposeAll();
            ASSERT_TRUE(pixels_.SetSize(paper.Width(), paper.Height()));
            Copy(paper, {0, 0, paper.Width(), paper.Height()});
        } else if (repaint.area == RepaintArea::Rect) {
            Copy(paper, repaint.rect);
        }
    }
    // The screen must show what a full recomposition gives.
    void ExpectCurrent(Paper& paper) {
        paper.ComposeAll();
        ASSERT_EQ(pixels_.Width(), paper.Width());
        ASSERT_EQ(pixels_.Height(), paper.Height());
        for (int32_t y = 0; y < paper.Height(); ++y)
            ASSERT_EQ(
                std::memcmp(pixels_.Row(y), paper.Composite().Row(y), size_t(paper.Width()) * 4), 0)
                << "stale screen row " << y;
    }

private:
    void Copy(Paper& paper, const PixelRect& r) {
        ASSERT_GE(r.X, 0);
        ASSERT_GE(r.Y, 0);
        ASSERT_LE(r.X + r.W, paper.Width());
        ASSERT_LE(r.Y + r.H, paper.Height());
        for (int32_t y = r.Y; y < r.Y + r.H; ++y)
            std::memcpy(pixels_.PixelRow(y) + r.X, paper.Composite().PixelRow(y) + r.X,
                        size_t(r.W) * 4);
    }
    Surface pixels_;
};

// A canvas and its screen: each edit is shown as its result says, and once it is
// complete the screen must be current.
struct Editor {
    Canvas canvas;
    Screen screen;

    Paper& GetPaper() { return MutablePaper(canvas); }
    void Show(const EditResult& result) {
        ASSERT_TRUE(result.applied);
        screen.Show(GetPaper(), result.repaint);
        if (!canvas.InStroke()) screen.ExpectCurrent(GetPaper());
    }
    void Stroke(const Brush& brush, const std::vector<std::array<float, 3>>& pts) {
        Show(canvas.BeginStroke(brush, pts[0][0], pts[0][1], pts[0][2]));
        for (size_t i = 1; i < pts.size(); ++i)
            Show(canvas.StrokePoint(pts[i][0], pts[i][1], pts[i][2]));
        Show(canvas.EndStroke());
    }
};

void PrepareBrush(Brush& brush, BrushKind kind, int32_t layer, uint32_t color, float width) {
    brush.SetKind(kind);
    brush.SetLayerIndex(layer);
    brush.SetColor(color);
    brush.SetWidth(width);
    brush.SetMinSize(40);
    brush.SetGamma(1.3f);
    brush.SetEffect(60);
    brush.SetEnvMix(30);
    brush.SetSpeed(20);
    brush.SetPressureSize(true);
    brush.SetSoftEdge(true);
}

// A wavy path with fractional points and a pressure ramp, as a tablet gives them.
std::vector<std::array<float, 3>> Wave(float x0, float y0, int32_t n) {
    std::vector<std::array<float, 3>> pts;
    for (int32_t i = 0; i < n; ++i)
        pts.push_back({x0 + 3.37f * i, y0 + 9.0f * float(i % 5) - 0.4f * i,
                       i + 1 == n ? 0.0f : 0.15f + 0.8f * float(i) / float(n)});
    return pts;
}

// Replays a stream on a fresh paper up to its end record.
void Replay(Paper& paper, EventStream& stream) {
    Brush brush;
    for (int steps = 0; paper.ApplyEvent(stream, brush).goOn; ++steps) ASSERT_LT(steps, 100000);
}

std::set<uint16_t> RecordCodes(const Bytes& data) {
    std::set<uint16_t> codes;
    size_t pos = 0, size = 0;
    while (pos < data.size() &&
           EventRecordSize(data.data() + pos, data.size() - pos, &size) == RecordState::Complete) {
        codes.insert(uint16_t(data[pos] | data[pos + 1] << 8));
        pos += size;
    }
    EXPECT_EQ(pos, data.size());
    return codes;
}

TEST(Canvas, EveryEditEqualsTheReplayOfItsRecording) {
    Editor e;
    Canvas& c = e.canvas;
    e.Show(c.NewPaper(96, 72));
    e.Show(c.SetPaperColor(0xF0E8D0));
    e.Show(c.NewLayer(lmAdd));
    e.Show(c.NewLayer(lmMultiply));
    e.Show(c.NewLayer(lmSubtract));
    e.Show(c.FillRect(0, 10, 8, 40, 30, 0x3080C0));
    e.Show(c.FillRect(1, -5, 30, 50, 60, 0x402010));
    e.Show(c.FillRect(2, 40, -4, 70, 40, 0xC08040));
    // Every brush kind, each on the paint of another layer; a line with each.
    const BrushKind kinds[] = {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew};
    for (int32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        Brush brush;
        PrepareBrush(brush, kinds[k], k % 3, 0x204060u * uint32_t(k + 1), 3.0f + 2.5f * k);
        e.Stroke(brush, Wave(4.6f + 3 * k, 10.3f + 11 * k, 24));
        e.Show(c.Line(brush, 90 - 7 * k, 3, 5 + 4 * k, 70));
    }
    Brush pen;
    PrepareBrush(pen, bkPen, 0, 0x102030, 5);
    e.Stroke(pen, {{50.5f, 60.5f, 1.0f}});  // one point
    e.Show(c.Undo(1));
    e.Show(c.Undo(3));  // nothing to undo
    e.Show(c.SelectLayer(1));
    e.Show(c.SetLayerVisible(2, false));
    e.Show(c.SetLayerOpacity(1, 140));
    e.Show(c.SetLayerMode(3, lmAdd));
    e.Show(c.ToggleSolo(0));
    e.Show(c.ToggleSolo(0));
    e.Show(c.SetLayerVisible(2, true));
    const std::vector<IntPoint> quad = {{10, 10}, {80, 20}, {60, 66}, {12, 50}};
    const std::vector<IntPoint> triangle = {{30, 30}, {70, 35}, {50, 60}};
    e.Show(c.FillPolygon(0, 0x20C040, quad));
    e.Show(c.ClearPolygon(0, triangle));
    e.Show(c.ClearPolygon(1, {}));  // no vertices: recorded, changes nothing
    e.Show(c.ClearRect(2, 30, 30, 25, 25));
    e.Show(c.FlipLayerVertical(0));
    e.Show(c.MirrorLayer(1));
    e.Show(c.RotateLayer180(2));
    e.Show(c.NegativeLayer(3));
    e.Show(c.OffsetLayer(1, 9, -6));
    e.Show(c.FillLayer(3, 0x0A0B0C));
    e.Show(c.ClearLayer(2));
    e.Show(c.Undo(2));
    e.Show(c.ClearLayerUndo(0));
    e.Show(c.DuplicateLayer(1));
    e.Show(c.MoveLayer(4, 0));
    e.Show(c.MergeDown(2));
    e.Show(c.CombineVisible());  // the visible layers differ in mode: nothing combined
    e.Show(c.DeleteLayer(2));
    for (int32_t l = 0; l <= e.GetPaper().Layers()->LastIndex(); ++l)
        e.Show(c.SetLayerMode(l, lmMultiply));
    e.Show(c.CombineVisible());
    e.Show(c.NewLayer(lmMultiply));
    e.Show(c.ResizePaper(110, 80, raCenter));
    e.Show(c.ResamplePaper(100, 90));
    e.Show(c.RotatePaperRight());
    e.Show(c.RotatePaperLeft());
    e.Show(c.RotatePaperRight());
    e.Show(c.FlipPaperVertical());
    e.Show(c.MirrorPaper());
    e.Show(c.RotatePaper180());
    e.Show(c.NegativePaper());
    e.Show(c.ClearAllUndo());
    Brush watercolor;
    PrepareBrush(watercolor, bkWatercolor, 1, 0xC00000, 9);
    e.Stroke(watercolor, Wave(3.5f, 20.25f, 15));

    // The edits made every record that a command writes.
    const Bytes recorded = Data(c.Recording());
    const std::set<uint16_t> codes = RecordCodes(recorded);
    for (uint16_t code = 0; code < 0xFFFF; ++code) {
        size_t size = 0;
        const uint8_t bytes[2] = {uint8_t(code), uint8_t(code >> 8)};
        if (EventRecordSize(bytes, 2, &size) == RecordState::Unknown || code == evNewPaperAlt)
            continue;
        EXPECT_TRUE(codes.count(code)) << "code " << code;
    }

    // Peers get exactly the recording, and a replay of it is this canvas.
    EXPECT_EQ(Stored(c.Outgoing()), recorded);
    EventStream stream;
    stream.Buffer().WriteBuffer(recorded.data(), int32_t(recorded.size()));
    stream.AddEndMark();
    Paper replay;
    Replay(replay, stream);
    ExpectSamePaper(e.GetPaper(), replay);
}

TEST(Canvas, OpenStrokeIsAppliedPointByPoint) {
    Editor e;
    Canvas& c = e.canvas;
    e.Show(c.NewPaper(80, 60));
    const Bytes start = Stored(c.Outgoing());
    Paper& paper = e.GetPaper();
    Brush brush;
    PrepareBrush(brush, bkPen, 0, 0x204080, 6);

    const EditResult begun = c.BeginStroke(brush, 10.7f, 30.2f, 0.4f);
    EXPECT_TRUE(begun.applied);
    EXPECT_EQ(begun.repaint, Repaint::Nothing());  // a stroke's start draws nothing
    EXPECT_TRUE(c.InStroke());
    EXPECT_TRUE(paper.Layers()->IsStrokeOpen());
    for (int i = 1; i <= 6; ++i) {
        const EditResult point = c.StrokePoint(10.7f + 9 * i, 30.2f, 0.9f);
        // The point is drawn at once (the first one only smooths the start) into the
        // working copy, and the layer stays as it was until the stroke ends.
        if (i > 1) EXPECT_EQ(point.repaint.area, RepaintArea::Rect) << i;
        e.screen.Show(paper, point.repaint);
        EXPECT_EQ(paper.Layers()->GetLayer(0)->UndoCount(), 0);
        // A peer gets the record only once it is closed.
        EXPECT_EQ(Stored(c.Outgoing()), start);
    }
    // A fill made while the pen is down closes the stroke first, as the record does.
    e.Show(c.FillRect(0, 40, 10, 20, 40, 0x00FF00));
    EXPECT_FALSE(c.InStroke());
    EXPECT_FALSE(paper.Layers()->IsStrokeOpen());
    EXPECT_EQ(paper.Layers()->GetLayer(0)->UndoCount(), 2);
    EXPECT_EQ(Stored(c.Outgoing()), Data(c.Recording()));

    // Points and ends outside a stroke are no edits.
    EXPECT_FALSE(c.StrokePoint(1, 1, 1).applied);
    EXPECT_FALSE(c.EndStroke().applied);
    EXPECT_EQ(Stored(c.Outgoing()), Data(c.Recording()));

    EventStream stream;
    const Bytes recorded = Data(c.Recording());
    stream.Buffer().WriteBuffer(recorded.data(), int32_t(recorded.size()));
    stream.AddEndMark();
    Paper replay;
    Replay(replay, stream);
    ExpectSamePaper(paper, replay);
}

TEST(Canvas, RefusedEditsLeaveNoRecord) {
    Canvas c;
    // Nothing can be applied before the paper is sized.
    EXPECT_FALSE(c.FillRect(0, 1, 1, 5, 5, 0x123456).applied);
    EXPECT_FALSE(c.NewLayer(lmAdd).applied);
    Brush brush;
    EXPECT_FALSE(c.BeginStroke(brush, 1, 1, 1).applied);
    EXPECT_FALSE(c.InStroke());
    EXPECT_FALSE(c.StrokePoint(2, 2, 1).applied);
    EXPECT_FALSE(c.NewPaper(0, 10).applied);
    EXPECT_FALSE(c.NewPaper(10, MaxPaperSide + 1).applied);
    EXPECT_EQ(c.Recording().Buffer().WritePos(), 0);
    EXPECT_FALSE(c.GetPaper().HasLayers());

    ASSERT_TRUE(c.NewPaper(40, 30).applied);
    const Bytes recorded = Data(c.Recording());
    EXPECT_FALSE(c.ResizePaper(70000, 30, raTopLeft).applied);  // would wrap to 4464
    EXPECT_FALSE(c.ResamplePaper(40, 0).applied);
    const std::vector<IntPoint> tooMany(kMaxPolygonPoints + 1, IntPoint{1, 1});
    EXPECT_FALSE(c.FillPolygon(0, 0, tooMany).applied);
    EXPECT_EQ(Data(c.Recording()), recorded);
    EXPECT_EQ(Stored(c.Outgoing()), recorded);
    EXPECT_EQ(c.GetPaper().Width(), 40);
}

// What the program may change without a record: the opacity a slider drag shows and
// the selection slots' choice. None of it reaches the recording or the queue, and the
// paper it hands out is read-only.
static_assert(
    std::is_const_v<std::remove_reference_t<decltype(std::declval<Canvas&>().GetPaper())>>);
TEST(Canvas, ViewStateChangesAreNoRecords) {
    Canvas c;
    ASSERT_TRUE(c.NewPaper(40, 30).applied);
    ASSERT_TRUE(c.NewLayer(lmMultiply).applied);
    const Bytes recorded = Data(c.Recording());
    // Two slots, the second one all selected (as the selection window's keys make them).
    SelectionSlots& made = *MutablePaper(c).Selections();
    ASSERT_TRUE(made.StoreSlot(0));
    made.SelectAll(1);

    c.PreviewLayerOpacity(1, 90);
    c.PreviewLayerOpacity(7, 10);  // no such layer: nothing
    EXPECT_EQ(c.GetPaper().ReadLayers().Opacity(1), 90);
    const SelectionSlots& slots = *c.GetPaper().Selections();
    c.SelectSelectionSlot(1);
    c.SelectSelectionSlot(2);  // beyond the slots: nothing
    EXPECT_EQ(slots.CurrentSlot(), 1);
    ASSERT_FALSE(slots.IsEmpty(1));
    c.ClearCurrentSelection();
    EXPECT_TRUE(slots.IsEmpty(1));
    EXPECT_EQ(Data(c.Recording()), recorded);
    EXPECT_EQ(Stored(c.Outgoing()), recorded);

    // The release records the opacity shown.
    ASSERT_TRUE(c.SetLayerOpacity(1, 90).applied);
    EXPECT_GT(Data(c.Recording()).size(), recorded.size());
    EXPECT_EQ(c.GetPaper().ReadLayers().Opacity(1), 90);
}

// The paper's limits are the canvas's own: a size up to MaxPaperSide on either side is
// made, one beyond it is refused before anything is recorded, also where the record's
// 16 bits would wrap it into a size the event application takes.
TEST(Canvas, PaperSizesUpToTheLimitAreMade) {
    struct Case {
        const char* what;
        EditResult (*edit)(Canvas&);
        int32_t width, height;  // 0: refused
    };
    const Case cases[] = {
        {"new 6399 x 1", [](Canvas& c) { return c.NewPaper(MaxPaperSide, 1); }, MaxPaperSide, 1},
        {"new 1 x 6399", [](Canvas& c) { return c.NewPaper(1, MaxPaperSide); }, 1, MaxPaperSide},
        {"new 6400 x 1", [](Canvas& c) { return c.NewPaper(MaxPaperSide + 1, 1); }, 0, 0},
        {"new 65537 x 1", [](Canvas& c) { return c.NewPaper(65537, 1); }, 0, 0},
        {"resize to 6399 x 1", [](Canvas& c) { return c.ResizePaper(MaxPaperSide, 1, raCenter); },
         MaxPaperSide, 1},
        {"resize to 1 x 6400",
         [](Canvas& c) { return c.ResizePaper(1, MaxPaperSide + 1, raCenter); }, 0, 0},
        {"resample to 1 x 6399", [](Canvas& c) { return c.ResamplePaper(1, MaxPaperSide); }, 1,
         MaxPaperSide},
        {"resample to 6400 x 1", [](Canvas& c) { return c.ResamplePaper(MaxPaperSide + 1, 1); }, 0,
         0},
        {"resample to 65546 x 10", [](Canvas& c) { return c.ResamplePaper(65546, 10); }, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Canvas c;
        if (std::strncmp(k.what, "new", 3) != 0) {
            ASSERT_TRUE(c.NewPaper(20, 10).applied);
        }
        const Bytes before = Data(c.Recording());
        const EditResult r = k.edit(c);
        EXPECT_EQ(r.applied, k.width != 0);
        if (k.width != 0) {
            EXPECT_EQ(c.GetPaper().Width(), k.width);
            EXPECT_EQ(c.GetPaper().Height(), k.height);
        } else {
            EXPECT_EQ(Data(c.Recording()), before);
        }
    }
}

// Two members of a shared canvas: what one edits, the other replays from its queue.
TEST(Canvas, SharedCanvasMembersStayEqual) {
    Canvas host, member;
    for (Canvas* c : {&host, &member}) {
        // A shared canvas is made with one layer pair per member before it is shared.
        ASSERT_TRUE(c->NewPaper(64, 48).applied);
        ASSERT_TRUE(c->NewLayer(lmMultiply).applied);
        ASSERT_TRUE(c->NewLayer(lmMultiply).applied);
        ASSERT_TRUE(c->NewLayer(lmMultiply).applied);
        c->Outgoing().Clear();
    }
    host.SetSharing({true, 0});
    member.SetSharing({true, 1});
    MutablePaper(host).Layers()->SetCurrent(0);
    MutablePaper(member).Layers()->SetCurrent(2);

    // The host's own selection moves its current layer; the member only readies it.
    EXPECT_TRUE(host.SelectLayer(1).applied);
    EXPECT_EQ(host.GetPaper().Layers()->CurrentIndex(), 1);
    // Records that reshape the stack or the paper are skipped here as on the member.
    EXPECT_TRUE(host.NewLayer(lmAdd).applied);
    EXPECT_TRUE(host.ResizePaper(100, 100, raTopLeft).applied);
    EXPECT_EQ(host.GetPaper().Layers()->LastIndex(), 3);
    EXPECT_EQ(host.GetPaper().Width(), 64);
    // A shared canvas recomposes a stroke's rectangle at its end.
    Brush brush;
    PrepareBrush(brush, bkWatercolor, 1, 0x0040C0, 5);
    host.BeginStroke(brush, 5, 5, 0.5f);
    for (int i = 1; i < 8; ++i) host.StrokePoint(5.0f + 6 * i, 5.0f + 4 * i, 0.8f);
    EXPECT_EQ(host.EndStroke().repaint.area, RepaintArea::Rect);
    host.FillRect(1, 30, 20, 10, 10, 0x808000);

    ByteBuffer& sent = host.Outgoing();
    EventStream received;
    received.Buffer().WriteBuffer(sent.ReadPointer(), sent.Remaining());
    Brush hostBrush;
    for (int steps = 0; received.InReadStroke() || received.Buffer().Remaining() > 0; ++steps) {
        ASSERT_TRUE(member.ApplyStep(received, hostBrush).goOn);
        ASSERT_LT(steps, 1000);
    }
    EXPECT_EQ(member.GetPaper().Layers()->CurrentIndex(), 2);
    MutablePaper(member).Layers()->SetCurrent(1);  // the only difference allowed
    ExpectSamePaper(host.GetPaper(), member.GetPaper());
}

TEST(Canvas, LoadedHistoryGoesOnAsTheRecording) {
    const std::string file = testing::TempDir() + "canvas_history.wpb";
    Canvas saved;
    ASSERT_TRUE(saved.NewPaper(50, 40).applied);
    ASSERT_TRUE(saved.FillRect(0, 5, 5, 20, 20, 0x112233).applied);
    ASSERT_EQ(saved.SaveToFile(file), WpbResult::Ok);

    // Opened over a canvas with edits of its own: a refused file keeps them, a loaded
    // one replaces them.
    Canvas loaded;
    ASSERT_TRUE(loaded.NewPaper(30, 30).applied);
    ASSERT_TRUE(loaded.FillRect(0, 1, 1, 5, 5, 0x778899).applied);
    const Bytes own = Data(loaded.Recording());
    EXPECT_EQ(loaded.LoadFromFile(file + ".missing"), WpbResult::UnknownFormat);
    EXPECT_EQ(Data(loaded.Recording()), own);
    ASSERT_EQ(loaded.LoadFromFile(file), WpbResult::Ok);
    // The history is applied already and nobody is sent it; what follows is. The first
    // edit applies itself alone, not the history once more.
    EXPECT_EQ(loaded.Outgoing().Remaining(), 0);
    EXPECT_EQ(loaded.Recording().Buffer().ReadPos(), loaded.Recording().Buffer().WritePos());
    const EditResult first = loaded.FillRect(0, 30, 10, 10, 10, 0x445566);
    ASSERT_TRUE(first.applied);
    EXPECT_EQ(first.repaint, Repaint::Area({30, 10, 10, 10}));
    ASSERT_TRUE(saved.ClearAllUndo().applied);  // the loader's mark: the file has no undo
    ASSERT_TRUE(saved.FillRect(0, 30, 10, 10, 10, 0x445566).applied);
    EXPECT_EQ(Data(loaded.Recording()), Data(saved.Recording()));
    const Bytes history = Data(saved.Recording());
    EXPECT_EQ(Stored(loaded.Outgoing()), Bytes(history.end() - 14, history.end()));
    // The loaded layers and the one new edit, which alone is undoable.
    const Layer& layer = *loaded.GetPaper().Layers()->GetLayer(0);
    EXPECT_EQ(layer.Image().GetPixel(6, 6) & 0xFFFFFF, 0x112233u);
    EXPECT_EQ(layer.Image().GetPixel(31, 11) & 0xFFFFFF, 0x445566u);
    EXPECT_EQ(layer.UndoCount(), 1);
    std::remove(file.c_str());
}

// An opaque picture whose every pixel tells where it came from (x below 65536, y
// below 256).
std::unique_ptr<Surface> Picture(int32_t w, int32_t h) {
    auto picture = std::make_unique<Surface>();
    EXPECT_TRUE(picture->SetSize(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) picture->SetPixel(x, y, 0xFF000000u | uint32_t(x << 8 | y));
    return picture;
}

uint32_t LayerPixel(const Canvas& c, int32_t layer, int32_t x, int32_t y) {
    return c.GetPaper().Layers()->GetLayer(layer)->Image().GetPixel(x, y) & 0xFFFFFF;
}

TEST(Canvas, APastedPictureIsNoRecordAndOneUndoGivesTheWholeLayerBack) {
    Canvas c;
    ASSERT_TRUE(c.NewPaper(40, 30).applied);
    ASSERT_TRUE(c.NewLayer(lmMultiply).applied);
    ASSERT_TRUE(c.FillLayer(1, 0x123456).applied);
    EXPECT_TRUE(c.RecordingReproducesPaper());
    const Bytes recorded = Data(c.Recording());

    const EditResult pasted = c.PastePicture(*Picture(10, 8));
    ASSERT_TRUE(pasted.applied);
    EXPECT_EQ(pasted.repaint, Repaint::Everything());
    EXPECT_FALSE(c.RecordingReproducesPaper());
    EXPECT_EQ(Data(c.Recording()), recorded);
    EXPECT_EQ(Stored(c.Outgoing()), recorded);
    // Into the current layer at the top left; beyond the picture the layer's background.
    EXPECT_EQ(LayerPixel(c, 1, 9, 7), 9u << 8 | 7);
    EXPECT_EQ(LayerPixel(c, 1, 20, 20), 0xFFFFFFu);
    EXPECT_EQ(LayerPixel(c, 0, 5, 5), 0xFFFFFFu);

    ASSERT_TRUE(c.Undo(1).applied);
    for (const IntPoint p : {IntPoint{9, 7}, IntPoint{20, 20}, IntPoint{39, 29}})
        EXPECT_EQ(LayerPixel(c, 1, p.x, p.y), 0x123456u) << p.x << "," << p.y;
    EXPECT_FALSE(c.RecordingReproducesPaper());  // the history still lacks the paste
}

#if defined(BRISOLAN_TEST_ADDRESS_LIMIT)
// Runs in the child: the exit code names the first check that failed (0: all held).
int PasteOutOfMemoryChecks() {
    Canvas c;
    if (!c.NewPaper(MaxPictureSide, MaxPictureSide).applied) return 10;
    Surface picture;
    if (!picture.SetSize(MaxPictureSide, MaxPictureSide)) return 11;
    for (int32_t y = 0; y < MaxPictureSide; ++y)
        for (int32_t x = 0; x < MaxPictureSide; ++x)
            picture.PixelRow(y)[x] = 0xFF000000u | uint32_t(x * 7 + y * 13);
    // The blank layer's snapshot fits; its 100 MB of tiles from the picture do not.
    if (!test::LimitAddressSpaceToHeadroom(48 << 20)) return 12;

    const EditResult pasted = c.PastePicture(picture);
    const int32_t corner = MaxPictureSide - 1;
    if (LayerPixel(c, 0, corner, corner) == (picture.GetPixel(corner, corner) & 0xFFFFFF))
        return 13;  // the paste did not run out of memory
    if (c.GetPaper().Layers()->GetLayer(0)->UndoCount() != 1) return 14;  // the snapshot
    // The snapshot is a change no record holds: the recording no longer replays to the
    // paper's history, whatever became of the pixels.
    if (!pasted.applied) return 15;
    if (c.RecordingReproducesPaper()) return 16;
    return 0;
}

// A paste that runs out of memory after its undo snapshot has still changed the
// history: it is applied, and the recording is marked as not reproducing the paper.
TEST(CanvasDeathTest, APasteOutOfMemoryAfterItsSnapshotStillMarksTheRecording) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PasteOutOfMemoryChecks()), ::testing::ExitedWithCode(0), "");
}
#endif

// Where no peer or replay could follow a paste, or the paper's own state forbids one,
// it changes nothing: on a paper not sized yet, while a stroke holds its layer's working
// copy (its end would put the stroke's old pixels back), on a shared canvas (nothing is
// sent) and while a file is played into the recording.
TEST(Canvas, PasteIsRefusedWhereTheCanvasCannotTakeIt) {
    const std::string file = testing::TempDir() + "canvas_paste_playback.wpe";
    {
        Canvas source;
        ASSERT_TRUE(source.NewPaper(40, 30).applied);
        ASSERT_TRUE(source.FillLayer(0, 0x654321).applied);
        ASSERT_TRUE(source.FillRect(0, 1, 1, 3, 3, 0x111111).applied);
        ASSERT_TRUE(source.ExportEvents(file));
    }
    struct Case {
        const char* what;
        void (*prepare)(Canvas&, const std::string& file);
    };
    const Case cases[] = {
        {"paper not sized", [](Canvas&, const std::string&) {}},
        {"stroke open",
         [](Canvas& c, const std::string&) {
             ASSERT_TRUE(c.NewPaper(40, 30).applied);
             Brush brush;
             PrepareBrush(brush, bkWatercolor, 0, 0x0000FF, 6);
             ASSERT_TRUE(c.BeginStroke(brush, 2, 2, 1).applied);
             ASSERT_TRUE(c.StrokePoint(12, 4, 1).applied);
         }},
        {"shared canvas",
         [](Canvas& c, const std::string&) {
             ASSERT_TRUE(c.NewPaper(40, 30).applied);
             c.SetSharing({true, 0});
         }},
        {"playing",
         [](Canvas& c, const std::string& f) {
             ASSERT_TRUE(c.StartPlayback(f, 1.0f));
             ASSERT_FALSE(c.PlayStep().ended);
             ASSERT_FALSE(c.PlayStep().ended);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Canvas c;
        k.prepare(c, file);
        const Bytes recorded = Data(c.Recording());
        const bool sized = c.GetPaper().HasLayers();
        const uint32_t pixel = sized ? LayerPixel(c, 0, 5, 5) : 0;
        const int32_t undoSteps = sized ? c.GetPaper().Layers()->GetLayer(0)->UndoCount() : 0;

        EXPECT_FALSE(c.PastePicture(*Picture(10, 8)).applied);
        EXPECT_TRUE(c.RecordingReproducesPaper());
        EXPECT_EQ(Data(c.Recording()), recorded);
        if (sized) {
            EXPECT_EQ(LayerPixel(c, 0, 5, 5), pixel);
            EXPECT_EQ(c.GetPaper().Layers()->GetLayer(0)->UndoCount(), undoSteps);
        }
    }
    std::remove(file.c_str());
}

// A paper opened from a picture: the recording holds its size alone, the only record
// a replay could make of it; the picture is the paper, not an edit that undo takes
// back; a picture beyond the largest a canvas opens keeps its top-left part.
TEST(Canvas, APaperFromAPictureRecordsOnlyItsSize) {
    struct Case {
        int32_t w, h;            // the picture
        int32_t paperW, paperH;  // the paper made of it
    };
    const Case cases[] = {
        {12, 9, 12, 9},
        {MaxPictureSide + 1, 2, MaxPictureSide, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.w);
        Canvas c;
        const EditResult made = c.NewPaperFromPicture(*Picture(k.w, k.h));
        ASSERT_TRUE(made.applied);
        EXPECT_EQ(made.repaint, Repaint::Everything());
        EXPECT_FALSE(c.RecordingReproducesPaper());
        EXPECT_EQ(c.GetPaper().Width(), k.paperW);
        EXPECT_EQ(c.GetPaper().Height(), k.paperH);
        Canvas blank;
        ASSERT_TRUE(blank.NewPaper(k.paperW, k.paperH).applied);
        EXPECT_EQ(Data(c.Recording()), Data(blank.Recording()));
        EXPECT_EQ(Stored(c.Outgoing()), Data(blank.Recording()));
        const int32_t x = k.paperW - 1, y = k.paperH - 1;
        EXPECT_EQ(LayerPixel(c, 0, x, y), uint32_t(x << 8 | y));
        EXPECT_EQ(c.GetPaper().Layers()->GetLayer(0)->UndoCount(), 0);
    }

    // A shared canvas takes no paper its peers would not get.
    Canvas shared;
    ASSERT_TRUE(shared.NewPaper(20, 10).applied);
    shared.SetSharing({true, 0});
    const Bytes recorded = Data(shared.Recording());
    EXPECT_FALSE(shared.NewPaperFromPicture(*Picture(12, 9)).applied);
    EXPECT_EQ(Data(shared.Recording()), recorded);
    EXPECT_EQ(shared.GetPaper().Width(), 20);
    EXPECT_TRUE(shared.RecordingReproducesPaper());
}

}  // namespace
