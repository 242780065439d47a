// Playing an event file back into a canvas: where the recording is cut when the
// playback ends or is stopped, that edits wait for it, and that a history continued
// by drawing afterwards replays to the same canvas.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "brushes/brush.h"
#include "document/canvas.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"
#include "records/event_stream.h"
#include "test_files.h"

using namespace brisolan;
using testing_files::Bytes;
using testing_files::Data;
using testing_files::ReadAll;
using testing_files::WriteAll;

namespace {

class CanvasPlayback : public testing_files::TempFolderTest {
protected:
    // An event file of a small drawing: paper, two strokes and a fill between them.
    // Returns its bytes without the end record.
    Bytes MakeSource() {
        Canvas source;
        EXPECT_TRUE(source.NewPaper(60, 40).applied);
        Stroke(source, 0x203040, 5.0f);
        EXPECT_TRUE(source.FillRect(0, 30, 5, 10, 10, 0x806040).applied);
        Stroke(source, 0x102030, 20.0f);
        return Data(source.Recording());
    }
    static void Stroke(Canvas& canvas, uint32_t color, float y) {
        Brush brush;
        brush.SetColor(color);
        brush.SetWidth(4);
        ASSERT_TRUE(canvas.BeginStroke(brush, 5, y, 0.8f).applied);
        for (int i = 1; i < 6; ++i) canvas.StrokePoint(5.0f + 7.0f * i, y + float(i % 3), 0.8f);
        ASSERT_TRUE(canvas.EndStroke().applied);
    }
    std::string WriteFile(const Bytes& bytes) {
        const std::string path = Path("play.wpe");
        WriteAll(path, bytes);
        return path;
    }
    // Steps until the playback ends; the number of steps taken.
    static int PlayToEnd(Canvas& canvas, Canvas::PlaybackStep& last) {
        int steps = 0;
        do {
            last = canvas.PlayStep();
            ++steps;
        } while (!last.ended && steps < 100000);
        return steps;
    }
    // The recording, replayed on a fresh paper, must give the canvas's paper.
    static void ExpectReplayEquals(Canvas& canvas) {
        EventStream copy;
        ASSERT_TRUE(copy.Buffer().WriteBuffer(canvas.Recording().Buffer().Memory(),
                                              canvas.Recording().Buffer().WritePos()));
        copy.AddEndMark();
        Paper replay;
        Brush brush;
        for (int steps = 0; replay.ApplyEvent(copy, brush).goOn; ++steps) ASSERT_LT(steps, 100000);
        ExpectSamePaper(canvas.GetPaper(), replay);
    }
    static bool HoldsEndRecord(const Bytes& data) {
        const EventScan scan = ScanEventStream(data.data(), data.size());
        return scan.stop == StreamStop::EndRecord;
    }
};

// The end record or a record the paper refuses ends the playback; the recording keeps
// what came before it, and nothing from it on, so drawing continues the history.
TEST_F(CanvasPlayback, EndingCutsAtTheRecordThatEndedIt) {
    const Bytes body = MakeSource();
    struct Case {
        const char* name;
        Bytes tail;  // after the body
        bool finished;
    };
    Bytes afterEnd = {0xFF, 0xFF};
    // Bytes after the end record: a second copy of the body, which must not be played.
    afterEnd.insert(afterEnd.end(), body.begin(), body.end());
    const Case cases[] = {
        {"end record", {0xFF, 0xFF}, true},
        {"bytes after the end record", afterEnd, true},
        // evNewPaperAlt is a known code that no paper applies.
        {"refused record", {0x08, 0x02, 10, 0, 10, 0, 0xFF, 0xFF}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = body;
        file.insert(file.end(), c.tail.begin(), c.tail.end());
        Canvas canvas;
        ASSERT_TRUE(canvas.StartPlayback(WriteFile(file), 1.0f));
        Canvas::PlaybackStep last;
        PlayToEnd(canvas, last);
        ASSERT_TRUE(last.ended);
        EXPECT_EQ(last.finished, c.finished);
        EXPECT_FALSE(canvas.Playing());
        EXPECT_EQ(Data(canvas.Recording()), body);

        Stroke(canvas, 0x00A000, 30.0f);
        EXPECT_FALSE(HoldsEndRecord(Data(canvas.Recording())));
        ExpectReplayEquals(canvas);
    }
}

// A stop takes effect between records: inside a stroke it waits for the stroke's end.
TEST_F(CanvasPlayback, StopKeepsWhatWasPlayedAndWaitsForAStroke) {
    Bytes file = MakeSource();
    file.push_back(0xFF);
    file.push_back(0xFF);
    Canvas canvas;
    ASSERT_TRUE(canvas.StartPlayback(WriteFile(file), 1.0f));
    canvas.PlayStep();  // the paper
    canvas.PlayStep();  // the first stroke begins
    ASSERT_TRUE(canvas.Recording().InReadStroke());
    EXPECT_FALSE(canvas.StopPlayback());
    EXPECT_TRUE(canvas.Playing());
    // Edits wait for the playback: the recording is the stream being played.
    EXPECT_FALSE(canvas.FillRect(0, 1, 1, 4, 4, 0x123456).applied);
    while (canvas.Recording().InReadStroke()) canvas.PlayStep();
    const int32_t played = canvas.Recording().Buffer().ReadPos();
    EXPECT_TRUE(canvas.StopPlayback());
    EXPECT_FALSE(canvas.Playing());
    EXPECT_EQ(Data(canvas.Recording()), Bytes(file.begin(), file.begin() + played));

    ASSERT_TRUE(canvas.FillRect(0, 1, 1, 4, 4, 0x123456).applied);
    ExpectReplayEquals(canvas);
}

// A doubled playback doubles the paper; what is drawn afterwards is read at its own size.
TEST_F(CanvasPlayback, ScaledPlaybackDoublesThePaperOnly) {
    Bytes file = MakeSource();
    file.push_back(0xFF);
    file.push_back(0xFF);
    Canvas canvas;
    ASSERT_TRUE(canvas.StartPlayback(WriteFile(file), 2.0f));
    Canvas::PlaybackStep last;
    PlayToEnd(canvas, last);
    EXPECT_TRUE(last.finished);
    EXPECT_EQ(canvas.GetPaper().Width(), 120);
    EXPECT_EQ(canvas.GetPaper().Height(), 80);
    EXPECT_EQ(canvas.Recording().Scale(), 1.0f);
    ASSERT_TRUE(canvas.FillRect(0, 100, 70, 10, 5, 0x0000FF).applied);
    EXPECT_EQ(canvas.GetPaper().Layers()->GetLayer(0)->Image().GetPixel(105, 72) & 0xFFFFFF,
              0x0000FFu);
}

// A drawing with every kind of record that carries the scale: strokes, a line, a
// rectangle, a polygon, a layer offset and the paper sizes.
Bytes ScaledKinds(float strokeWidth, int32_t farX) {
    Canvas c;
    EXPECT_TRUE(c.NewPaper(300, 200).applied);
    Brush brush;
    brush.SetColor(0x203040);
    brush.SetWidth(strokeWidth);
    EXPECT_TRUE(c.BeginStroke(brush, 10, 20, 0.8f).applied);
    for (int i = 1; i < 8; ++i) c.StrokePoint(10.0f + 9.0f * i, 20.0f + float(i % 3), 0.6f);
    EXPECT_TRUE(c.EndStroke().applied);
    EXPECT_TRUE(c.NewLayer(0).applied);
    EXPECT_TRUE(c.FillRect(1, 30, 40, 50, 20, 0x806040).applied);
    brush.SetKind(bkWatercolor);
    EXPECT_TRUE(c.Line(brush, 5, 150, farX, 60).applied);
    const IntPoint triangle[] = {{100, 100}, {180, 120}, {130, 190}};
    EXPECT_TRUE(c.FillPolygon(1, 0x00FF00, triangle).applied);
    EXPECT_TRUE(c.OffsetLayer(1, 7, -3).applied);
    EXPECT_TRUE(c.ClearRect(0, 20, 20, 15, 15).applied);
    EXPECT_TRUE(c.ResizePaper(320, 210, 4).applied);
    EXPECT_TRUE(c.ResamplePaper(300, 200).applied);
    return Data(c.Recording());
}

// After an import played at a scale (ended or stopped), the history holds what was
// applied at that scale: drawing goes on in the played paper's coordinates, and the
// history with it replays at scale 1 to the same paper.
TEST_F(CanvasPlayback, AScaledPlaybackLeavesTheHistoryItDrew) {
    struct Case {
        float scale;
        int stopAfter;  // steps; 0 plays to the end
    };
    for (const Case& c : {Case{2.0f, 0}, Case{3.0f, 0}, Case{0.5f, 0}, Case{2.0f, 12}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " stop " << c.stopAfter);
        Bytes file = ScaledKinds(4.0f, 290);
        file.push_back(0xFF);
        file.push_back(0xFF);
        Canvas canvas;
        ASSERT_TRUE(canvas.StartPlayback(WriteFile(file), c.scale));
        Canvas::PlaybackStep last;
        if (c.stopAfter) {
            for (int i = 0; i < c.stopAfter; ++i) canvas.PlayStep();
            while (!canvas.StopPlayback()) canvas.PlayStep();
        } else {
            PlayToEnd(canvas, last);
            EXPECT_TRUE(last.finished);
        }
        EXPECT_FALSE(canvas.PlayedHistoryInexact());
        EXPECT_FALSE(canvas.GetPaper().EventExportDisabled());
        // The rectangle of the issue: drawn at paper (400, 250) on the played paper.
        const auto at = [&c](int32_t v) { return static_cast<int32_t>(v * c.scale / 2); };
        ASSERT_TRUE(canvas.FillRect(0, at(400), at(250), 100, 100, 0x0000FF).applied);
        ExpectReplayEquals(canvas);
    }
}

// A value the records cannot hold at the scale (a width between their 1/256 steps, a
// coordinate beyond 16 bits) leaves the history as played and its export disabled.
TEST_F(CanvasPlayback, AScaledHistoryThatCannotBeRecordedExactlyIsNotExported) {
    struct Case {
        const char* name;
        float scale;
        float width;
        int32_t farX;
    };
    for (const Case& c : {Case{"odd width at half size", 0.5f, 1101 / 256.0f, 290},
                          Case{"coordinate beyond 16 bits", 4.0f, 4.0f, 9000}}) {
        SCOPED_TRACE(c.name);
        Bytes file = ScaledKinds(c.width, c.farX);
        file.push_back(0xFF);
        file.push_back(0xFF);
        Canvas canvas;
        ASSERT_TRUE(canvas.StartPlayback(WriteFile(file), c.scale));
        Canvas::PlaybackStep last;
        PlayToEnd(canvas, last);
        EXPECT_TRUE(last.finished);
        EXPECT_TRUE(canvas.PlayedHistoryInexact());
        EXPECT_TRUE(canvas.GetPaper().EventExportDisabled());

        // A later playback whose history records exactly no longer reports the last one.
        Bytes exact = ScaledKinds(4.0f, 290);
        exact.push_back(0xFF);
        exact.push_back(0xFF);
        ASSERT_TRUE(canvas.StartPlayback(WriteFile(exact), 2.0f));
        PlayToEnd(canvas, last);
        EXPECT_TRUE(last.finished);
        EXPECT_FALSE(canvas.PlayedHistoryInexact());
    }
}

TEST_F(CanvasPlayback, RefusedFileLeavesTheCanvasAsItWas) {
    Canvas canvas;
    ASSERT_TRUE(canvas.NewPaper(10, 10).applied);
    const Bytes before = Data(canvas.Recording());
    EXPECT_FALSE(canvas.StartPlayback(WriteFile(MakeSource()), 1.0f));  // no end record
    EXPECT_FALSE(canvas.StartPlayback(Path("missing.wpe"), 1.0f));
    EXPECT_FALSE(canvas.Playing());
    EXPECT_EQ(Data(canvas.Recording()), before);
}

}  // namespace
