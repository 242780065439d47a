// The determinism corpus: event streams that use every record type and all five brush
// kinds at several widths, made by painting a Canvas live (the edit path the program's
// commands take, which records each edit and applies its record). Each stream is
// exported as an event file, loaded through the validator and replayed on a fresh
// paper; then
//  - the replay must equal the live canvas byte for byte (layers, their properties and
//    undo depth, the composite), and
//  - its hash must equal the value below, which the native and the Windows build both
//    check: equal hashes there mean equal pixels on every member of a shared canvas.
//    A failure names the replays that differ and, for each, the first value (a layer's
//    pixel, a property) that differs from its stored copy in tests/data/golden.
// When pixel code changes on purpose, the failure message prints the new table; run the
// core tests with BRISOLAN_WRITE_GOLDEN=1 to store the copies anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brushes/brush.h"
#include "canvas_access.h"
#include "document/canvas.h"
#include "document/paper.h"
#include "golden_pixels.h"
#include "layers/layer_stack.h"
#include "paper_compare.h"
#include "pixels/plane.h"
#include "pixels/surface.h"
#include "records/event_stream.h"
#include "test_files.h"

using namespace brisolan;
namespace fs = std::filesystem;

namespace {

using testing_files::Bytes;

// xorshift32: the same numbers on every platform (the standard distributions are not).
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 1) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + int32_t(Next() % uint32_t(hi - lo + 1)); }

private:
    uint32_t s_;
};

// A canvas painted live through Canvas, the program's edit path, with a quantised
// brush as the program's brush windows keep it.
class LiveCanvas {
public:
    Canvas canvas;
    Brush brush;

    Paper& GetPaper() { return MutablePaper(canvas); }
    LayerStack& Stack() { return *MutablePaper(canvas).Layers(); }
    const EventStream& Recording() const { return canvas.Recording(); }

    // The layers in stack order, to see whether a layer command changed the stack.
    std::vector<const Layer*> Order() {
        std::vector<const Layer*> order;
        for (int32_t l = 0; l <= Stack().LastIndex(); ++l) order.push_back(Stack().GetLayer(l));
        return order;
    }
    // Runs a layer command and checks whether it changed the stack as expected.
    template <typename Command>
    void Restack(bool changes, Command command) {
        const std::vector<const Layer*> before = Order();
        ASSERT_TRUE(command().applied);
        if (changes)
            ASSERT_NE(Order(), before);
        else
            ASSERT_EQ(Order(), before);
    }

    void NewPaper(int32_t w, int32_t h) { ASSERT_TRUE(canvas.NewPaper(w, h).applied); }
    void SetBrush(BrushKind kind, float width, uint32_t color, int32_t layer, Rng& r) {
        brush.SetKind(kind);
        brush.SetWidth(width);
        brush.SetColor(color);
        brush.SetLayerIndex(layer);
        brush.SetMinSize(float(r.Range(0, 100)));
        brush.SetGamma(0.5f + float(r.Range(0, 20)) / 8.0f);
        brush.SetEffect(float(r.Range(0, 100)));
        brush.SetEnvMix(float(r.Range(0, 100)));
        brush.SetSpeed(float(r.Range(1, 100)));
        brush.SetPressureSize(r.Next() % 2);
        brush.SetPressureOpacity(r.Next() % 2);
        brush.SetSoftEdge(r.Next() % 2);
        brush.QuantizeParameters();
    }
    // A pen stroke: points with sub-pixel positions and a pressure ramp, ending with
    // the pen-up point of pressure 0.
    void Stroke(const std::vector<std::array<float, 3>>& pts) {
        canvas.BeginStroke(brush, pts[0][0], pts[0][1], pts[0][2]);
        for (size_t i = 1; i < pts.size(); ++i) canvas.StrokePoint(pts[i][0], pts[i][1], pts[i][2]);
        canvas.EndStroke();
    }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        canvas.Line(brush, x0, y0, x1, y1);
    }
    void FillRect(int32_t l, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t c) {
        canvas.FillRect(l, x, y, w, h, c);
    }
    void ClearRect(int32_t l, int32_t x, int32_t y, int32_t w, int32_t h) {
        canvas.ClearRect(l, x, y, w, h);
    }
    void Polygon(bool fill, int32_t l, std::vector<IntPoint> pts, uint32_t c) {
        if (fill)
            canvas.FillPolygon(l, c, pts);
        else
            canvas.ClearPolygon(l, pts);
    }
    // The layer filters and whole-layer edits (each saves the whole layer first).
    void LayerEdit(EventCode code, int32_t l, uint32_t c = 0, int32_t dx = 0, int32_t dy = 0) {
        switch (code) {
            case evFlipLayerVertical:
                canvas.FlipLayerVertical(l);
                break;
            case evMirrorLayer:
                canvas.MirrorLayer(l);
                break;
            case evRotateLayer180:
                canvas.RotateLayer180(l);
                break;
            case evNegativeLayer:
                canvas.NegativeLayer(l);
                break;
            case evClearLayer:
                canvas.ClearLayer(l);
                break;
            case evFillLayer:
                canvas.FillLayer(l, c);
                break;
            case evOffsetLayer:
                canvas.OffsetLayer(l, dx, dy);
                break;
            default:
                FAIL() << code;
        }
    }
    // The commands that reshape or filter the whole picture clear every undo ring.
    void PaperEdit(EventCode code, int32_t w = 0, int32_t h = 0, int32_t anchor = 0) {
        switch (code) {
            case evResizePaper:
                ASSERT_TRUE(canvas.ResizePaper(w, h, anchor).applied);
                break;
            case evResamplePaper:
                ASSERT_TRUE(canvas.ResamplePaper(w, h).applied);
                break;
            case evRotatePaperRight:
                ASSERT_TRUE(canvas.RotatePaperRight().applied);
                break;
            case evRotatePaperLeft:
                ASSERT_TRUE(canvas.RotatePaperLeft().applied);
                break;
            case evFlipPaperVertical:
                canvas.FlipPaperVertical();
                break;
            case evMirrorPaper:
                canvas.MirrorPaper();
                break;
            case evRotatePaper180:
                canvas.RotatePaper180();
                break;
            case evNegativePaper:
                canvas.NegativePaper();
                break;
            default:
                FAIL() << code;
        }
        canvas.ClearAllUndo();
    }
    void Undo(int32_t l) { canvas.Undo(l); }
};

// A wavy path across the paper with a pressure ramp; the last point lifts the pen.
std::vector<std::array<float, 3>> Path(Rng& r, int32_t w, int32_t h, int32_t n) {
    std::vector<std::array<float, 3>> pts;
    float x = float(r.Range(0, w - 1)) + 0.25f, y = float(r.Range(0, h - 1)) + 0.75f;
    float dx = float(r.Range(-40, 40)) / 8.0f, dy = float(r.Range(-40, 40)) / 8.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float p = i + 1 == n ? 0.0f : float(r.Range(1, 1024)) / 1024.0f;
        pts.push_back({x, y, p});
        dx += float(r.Range(-8, 8)) / 8.0f;
        dy += float(r.Range(-8, 8)) / 8.0f;
        x += dx;
        y += dy;
    }
    return pts;
}

// Some paint on three layers for the brushes to blur, pick up and erase.
void Underpaint(LiveCanvas& c, Rng& r) {
    const int32_t w = c.GetPaper().Width(), h = c.GetPaper().Height();
    c.Restack(true, [&] { return c.canvas.NewLayer(lmAdd); });
    c.Restack(true, [&] { return c.canvas.NewLayer(lmMultiply); });
    c.canvas.SetLayerOpacity(2, 180);
    for (int32_t l = 0; l < 3; ++l) {
        for (int k = 0; k < 6; ++k) {
            // One draw per statement: the order of argument evaluation differs between
            // compilers, and the corpus must not.
            const int32_t x = r.Range(-10, w - 10);
            const int32_t y = r.Range(-10, h - 10);
            const int32_t rw = r.Range(5, w / 2);
            const int32_t rh = r.Range(5, h / 2);
            c.FillRect(l, x, y, rw, rh, r.Next() & 0xFFFFFF);
        }
    }
}

// Every brush kind at one width: strokes on every layer, and a line per kind.
void BrushStream(LiveCanvas& c, float width, uint32_t seed) {
    Rng r(seed);
    c.NewPaper(160, 120);
    Underpaint(c, r);
    for (BrushKind kind : {bkPen, bkWatercolor, bkBlurFormer, bkEraser, bkBlurNew}) {
        for (int32_t l = 0; l < 3; ++l) {
            c.SetBrush(kind, width, r.Next() & 0xFFFFFF, l, r);
            c.Stroke(Path(r, 160, 120, r.Range(2, 40)));
        }
        c.SetBrush(kind, width, r.Next() & 0xFFFFFF, int32_t(kind % 3), r);
        const int32_t x0 = r.Range(-20, 180), y0 = r.Range(-20, 140);
        const int32_t x1 = r.Range(-20, 180), y1 = r.Range(-20, 140);
        c.Line(x0, y0, x1, y1);
    }
    // A one-point stroke, and a stroke on the edge of the paper.
    c.SetBrush(bkPen, width, 0x102030, 0, r);
    c.Stroke({{50.5f, 60.5f, 1.0f}});
    c.Stroke({{-5, -5, 1}, {20, 3, 1}, {170, -3, 0.5f}, {158, 119, 0}});
    c.Undo(1);
    c.Undo(0);
}

// Every other record type, on layers of every mode.
void RecordStream(LiveCanvas& c) {
    Rng r(77);
    c.NewPaper(150, 100);
    c.canvas.SetPaperColor(0xF0E0C0);
    Underpaint(c, r);
    c.Restack(true, [&] { return c.canvas.NewLayer(lmSubtract); });
    c.Restack(true, [&] { return c.canvas.NewLayer(lmAlpha); });
    c.FillRect(3, 20, 20, 50, 40, 0x303030);
    c.FillRect(4, 0, 0, 30, 30, 0x808080);
    c.canvas.SelectLayer(1);
    c.canvas.SetLayerVisible(2, false);
    c.canvas.SetLayerOpacity(1, 99);
    c.Polygon(true, 0, {{10, 10}, {90, 20}, {60, 80}, {15, 70}}, 0x2040C0);
    c.Polygon(false, 0, {{30, 30}, {70, 35}, {50, 60}}, 0);
    c.Polygon(true, 1, {{100, 5}, {140, 50}, {100, 95}}, 0x404000);
    c.ClearRect(0, 40, 40, 20, 20);
    for (EventCode code : {evFlipLayerVertical, evMirrorLayer, evRotateLayer180, evNegativeLayer})
        c.LayerEdit(code, 0);
    c.LayerEdit(evOffsetLayer, 1, 0, 13, -7);
    c.LayerEdit(evFillLayer, 3, 0x0A0B0C);
    c.Undo(3);
    c.LayerEdit(evClearLayer, 4);
    c.Undo(4);
    c.Undo(0);
    c.canvas.SetLayerMode(3, lmAdd);
    c.canvas.ToggleSolo(1);
    c.canvas.ToggleSolo(1);
    for (int32_t l = 0; l <= c.Stack().LastIndex(); ++l) c.canvas.SetLayerVisible(l, true);
    c.canvas.ClearLayerUndo(1);
    c.Restack(true, [&] { return c.canvas.DuplicateLayer(1); });
    c.Restack(true, [&] { return c.canvas.MoveLayer(5, 0); });
    c.Restack(true, [&] { return c.canvas.MoveLayer(1, 4); });
    c.Restack(true, [&] { return c.canvas.MergeDown(2); });
    c.canvas.SetLayerVisible(2, false);
    // The visible layers differ in mode: nothing is combined.
    c.Restack(false, [&] { return c.canvas.CombineVisible(); });
    c.Restack(true, [&] { return c.canvas.DeleteLayer(3); });
    for (int32_t l = 0; l <= c.Stack().LastIndex(); ++l) c.canvas.SetLayerMode(l, lmMultiply);
    c.canvas.SetLayerVisible(3, false);
    c.Restack(true, [&] { return c.canvas.CombineVisible(); });
    c.SetBrush(bkPen, 6, 0x00FF00, 0, r);
    c.Stroke(Path(r, 150, 100, 12));
    c.PaperEdit(evResizePaper, 170, 90, 4);
    c.PaperEdit(evResizePaper, 160, 95, 8);
    c.PaperEdit(evResamplePaper, 120, 110);
    c.PaperEdit(evRotatePaperRight);
    c.PaperEdit(evRotatePaperLeft);
    c.PaperEdit(evRotatePaperRight);
    for (EventCode code : {evFlipPaperVertical, evMirrorPaper, evRotatePaper180, evNegativePaper})
        c.PaperEdit(code);
    c.SetBrush(bkWatercolor, 9, 0xC00000, 1, r);
    c.Stroke(Path(r, 110, 120, 15));
    c.Undo(1);
}

struct CorpusStream {
    std::string name;
    std::function<void(LiveCanvas&)> paint;
};

const std::vector<CorpusStream>& Corpus() {
    static const std::vector<CorpusStream> corpus = {
        {"records", RecordStream},
        {"brushes_w1_5", [](LiveCanvas& c) { BrushStream(c, 1.5f, 11); }},
        {"brushes_w5", [](LiveCanvas& c) { BrushStream(c, 5.0f, 12); }},
        {"brushes_w16", [](LiveCanvas& c) { BrushStream(c, 16.0f, 13); }},
        {"brushes_w50", [](LiveCanvas& c) { BrushStream(c, 50.0f, 14); }},
    };
    return corpus;
}

// ---- Comparing and hashing papers -----------------------------------------------------

struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    }
    void Add(uint32_t v) { Add(&v, sizeof v); }
};

// Everything a replay decides, in this order: size, paper colour, last and current
// layer; for every layer its properties, undo depth and pixels (all 32 bits, row by
// row); the composite. The hash is taken over these values.
std::vector<uint32_t> PaperValues(Paper& p) {
    std::vector<uint32_t> v;
    const LayerStack& s = *p.Layers();
    v.insert(v.end(), {uint32_t(p.Width()), uint32_t(p.Height()), s.PaperColor(),
                       uint32_t(s.LastIndex()), uint32_t(s.CurrentIndex())});
    for (int32_t l = 0; l <= s.LastIndex(); ++l) {
        const Layer& layer = *s.GetLayer(l);
        v.push_back(uint32_t(layer.Mode()) | uint32_t(layer.Opacity()) << 8 |
                    uint32_t(layer.Visible()) << 16);
        v.push_back(uint32_t(layer.UndoCount()));
        for (int32_t y = 0; y < p.Height(); ++y)
            for (int32_t x = 0; x < p.Width(); ++x) v.push_back(layer.Image().GetPixel(x, y));
    }
    p.ComposeAll();
    for (int32_t y = 0; y < p.Height(); ++y) {
        const uint32_t* row = p.Composite().PixelRow(y);
        v.insert(v.end(), row, row + p.Width());
    }
    return v;
}

uint64_t Hash(const std::vector<uint32_t>& values) {
    Fnv f;
    for (uint32_t v : values) f.Add(v);
    return f.h;
}

uint64_t PaperHash(Paper& p) {
    return Hash(PaperValues(p));
}

// What value i of PaperValues is, for a paper of values[0] x values[1] with
// values[3] + 1 layers.
std::string NameValue(const std::vector<uint32_t>& values, size_t i) {
    static const char* const kHead[] = {"width", "height", "paper colour", "last layer",
                                        "current layer"};
    if (i < 5) return kHead[i];
    const size_t w = values[0], h = values[1], area = w * h, layers = size_t(values[3]) + 1;
    size_t at = i - 5;
    for (size_t l = 0; l < layers; ++l, at -= area + 2) {
        if (at == 0) return "layer " + std::to_string(l) + " mode, opacity and visibility";
        if (at == 1) return "layer " + std::to_string(l) + " undo depth";
        if (at < area + 2)
            return "layer " + std::to_string(l) + " pixel (" + std::to_string((at - 2) % w) + ", " +
                   std::to_string((at - 2) / w) + ")";
    }
    return "composite pixel (" + std::to_string(at % w) + ", " + std::to_string(at / w) + ")";
}

// Where a replay's values first part from its stored copy, for a failure message.
std::string FirstDifference(const std::string& name, const std::vector<uint32_t>& actual) {
    std::vector<uint32_t> expected;
    if (!testing_golden::ReadRuns(name, expected))
        return "no stored copy at " + testing_golden::RunsPath(name).string();
    const size_t n = std::min(expected.size(), actual.size());
    for (size_t i = 0; i < n; ++i) {
        if (expected[i] == actual[i]) continue;
        char values[64];
        std::snprintf(values, sizeof values, ": expected 0x%08X, actual 0x%08X", expected[i],
                      actual[i]);
        return NameValue(actual, i) + values;
    }
    if (expected.size() != actual.size())
        return std::to_string(actual.size()) + " values, the stored copy has " +
               std::to_string(expected.size());
    return "equal to the stored copy: only the hash differs";
}

using testing_files::Data;

// Plays a packet to its end as the playback tick does; false if it did not reach evEnd.
bool Replay(Paper& paper, EventStream& packet, int64_t* steps = nullptr) {
    Brush brush;
    int64_t n = 0;
    for (;;) {
        const ApplyResult step = paper.ApplyEvent(packet, brush);
        if (!step.goOn) {
            if (steps) *steps = n;
            return step.code == evEnd;
        }
        if (step.repaint.area == RepaintArea::All) paper.ComposeAll();
        if (++n > 10000000) return false;
    }
}

// The corpus as event files: kept in BRISOLAN_CORPUS_DIR when set (to look at them or
// seed the fuzzers), else in a temporary folder of this run.
bool KeepCorpus() {
    return std::getenv("BRISOLAN_CORPUS_DIR") != nullptr;
}
fs::path CorpusDir() {
    if (KeepCorpus()) return std::getenv("BRISOLAN_CORPUS_DIR");
    static const std::string unique =
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    return fs::temp_directory_path() / ("brisolan_corpus_" + unique);
}

// The hashes of the replays, the same in every build. A replay at another scale (an
// import at another size) has no live canvas to compare with, only its hash.
struct ExpectedHash {
    const char* stream;
    float scale;
    uint64_t hash;
};
const ExpectedHash kExpected[] = {
    {"records", 1.0f, 0x65879223e8b41552ull},       // 110 x 120, 114 steps
    {"brushes_w1_5", 1.0f, 0x92f912179fbe0cf3ull},  // 160 x 120, 454 steps
    {"brushes_w5", 1.0f, 0x0c8943cd5be7f9b9ull},    // 160 x 120, 340 steps
    {"brushes_w16", 1.0f, 0xaa203d854705535eull},   // 160 x 120, 352 steps
    {"brushes_w50", 1.0f, 0x0d3d989b187e777bull},   // 160 x 120, 323 steps
    {"records", 2.0f, 0xb3c7bf712e78416aull},       // 220 x 240, 114 steps
    {"brushes_w16", 0.5f, 0xa6e6fd8f9076a3a8ull},   // 80 x 60, 352 steps
    {"brushes_w5", 2.0f, 0xb2a596df8d1759c9ull},    // 320 x 240, 340 steps
};

// The corpus streams, each made once and kept as the event file it was written to.
class CorpusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const fs::path dir = CorpusDir();
        fs::create_directories(dir);
        for (const CorpusStream& stream : Corpus()) {
            auto live = std::make_unique<LiveCanvas>();
            stream.paint(*live);
            const std::string file = (dir / (stream.name + ".wpe")).string();
            files_.push_back(file);
            saved_.push_back(live->canvas.ExportEvents(file));
            lives_.push_back(std::move(live));
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!KeepCorpus()) fs::remove_all(CorpusDir(), ec);
        lives_.clear();
        files_.clear();
        saved_.clear();
    }
    static size_t Index(const std::string& name) {
        for (size_t i = 0; i < Corpus().size(); ++i)
            if (Corpus()[i].name == name) return i;
        return 0;
    }
    // The stream as the importer gets it: read from its file through the validator.
    static bool Load(size_t i, EventStream& packet) {
        return saved_[i] && packet.LoadFromFile(files_[i].c_str());
    }

    static std::vector<std::unique_ptr<LiveCanvas>> lives_;
    static std::vector<std::string> files_;
    static std::vector<bool> saved_;
};
std::vector<std::unique_ptr<LiveCanvas>> CorpusTest::lives_;
std::vector<std::string> CorpusTest::files_;
std::vector<bool> CorpusTest::saved_;

TEST_F(CorpusTest, CoversEveryRecordType) {
    std::vector<bool> seen(0x10000);
    for (size_t i = 0; i < Corpus().size(); ++i) {
        EventStream exported;
        ASSERT_TRUE(Load(i, exported));
        const Bytes data = Data(exported);
        size_t pos = 0, size = 0;
        while (pos < data.size() && EventRecordSize(data.data() + pos, data.size() - pos, &size) ==
                                        RecordState::Complete) {
            seen[data[pos] | data[pos + 1] << 8] = true;
            pos += size;
        }
        EXPECT_EQ(pos, data.size()) << Corpus()[i].name;
    }
    // Every code that a command records; evNewPaperAlt is never written.
    for (uint16_t code = 0; code < 0xFFFF; ++code) {
        size_t size = 0;
        const uint8_t bytes[2] = {uint8_t(code), uint8_t(code >> 8)};
        if (EventRecordSize(bytes, 2, &size) == RecordState::Unknown || code == evNewPaperAlt)
            continue;
        EXPECT_TRUE(seen[code]) << "code " << code;
    }
    EXPECT_TRUE(seen[evEnd]);
}

TEST_F(CorpusTest, ReplayEqualsLive) {
    for (size_t i = 0; i < Corpus().size(); ++i) {
        SCOPED_TRACE(Corpus()[i].name);
        EventStream packet;
        ASSERT_TRUE(Load(i, packet));
        Bytes recorded = Data(lives_[i]->Recording());
        recorded.insert(recorded.end(), {0xFF, 0xFF});  // the export's end record
        ASSERT_EQ(Data(packet), recorded);
        // Everything the canvas recorded went out to peers as well.
        ASSERT_EQ(testing_files::Stored(lives_[i]->canvas.Outgoing()),
                  Data(lives_[i]->Recording()));
        Paper replay;
        ASSERT_TRUE(Replay(replay, packet));
        ExpectSamePaper(lives_[i]->GetPaper(), replay);
    }
}

// A failure names each replay whose hash differs and where it first parts from its
// stored copy in tests/data/golden (written anew with BRISOLAN_WRITE_GOLDEN=1), then
// prints the table the replays gave.
TEST_F(CorpusTest, ReplayHashesAreKnown) {
    std::string table, differing;
    for (const ExpectedHash& e : kExpected) {
        EventStream packet;
        ASSERT_TRUE(Load(Index(e.stream), packet));
        packet.SetScale(e.scale);
        Paper replay;
        int64_t steps = 0;
        ASSERT_TRUE(Replay(replay, packet, &steps)) << e.stream;
        const std::vector<uint32_t> values = PaperValues(replay);
        const uint64_t hash = Hash(values);
        char name[64], what[80];
        std::snprintf(name, sizeof name, "replay_%s_x%.1f", e.stream, e.scale);
        std::snprintf(what, sizeof what, "\n  %s at scale %.1f: ", e.stream, e.scale);
        testing_golden::RecordRuns(name, values);
        if (hash != e.hash) differing += what + FirstDifference(name, values);
        char line[160];
        std::snprintf(line, sizeof line,
                      "    {\"%s\", %.1ff, 0x%016llxull},  // %d x %d, %lld steps\n", e.stream,
                      e.scale, static_cast<unsigned long long>(hash), replay.Width(),
                      replay.Height(), static_cast<long long>(steps));
        table += line;
    }
    EXPECT_TRUE(differing.empty())
        << "replay hashes differ:" << differing << "\nthe replays gave:\n"
        << table;
}

// A peer's stream arrives in pieces: applying it as the pieces come, waiting at
// every incomplete record, gives the same paper as applying it whole.
TEST_F(CorpusTest, PiecesEqualWhole) {
    for (const char* name : {"records", "brushes_w50"}) {
        SCOPED_TRACE(name);
        EventStream whole;
        ASSERT_TRUE(Load(Index(name), whole));
        const Bytes data = Data(whole);
        Paper a;
        ASSERT_TRUE(Replay(a, whole));

        Paper b;
        EventStream pieces;
        Brush brush;
        Rng r(5);
        bool ended = false;
        for (size_t pos = 0; pos < data.size() && !ended;) {
            const size_t n = std::min<size_t>(data.size() - pos, size_t(r.Range(1, 40)));
            pieces.Buffer().WriteBuffer(data.data() + pos, int32_t(n));
            pos += n;
            for (;;) {
                const int32_t before = pieces.Buffer().ReadPos();
                const ApplyResult step = b.ApplyEvent(pieces, brush);
                if (!step.goOn) {
                    ended = true;
                    break;
                }
                if (step.repaint.area == RepaintArea::All) b.ComposeAll();
                if (pieces.Buffer().ReadPos() == before) break;  // waiting for more
            }
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(PaperHash(b), PaperHash(a));
    }
}

}  // namespace
