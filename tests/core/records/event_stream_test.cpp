/*
 * Tests the binary event stream: each record type's exact little-endian bytes, its length as
 * judged by EventRecordSize, and the values its reader returns at read scales 1 and 2. Other tests
 * cover the validator behind LoadFromMemory and LoadFromFile, which accepts a stream only if it
 * opens with a paper record and reaches an end record, and which leaves the packet unchanged when
 * it refuses. File export is tested for success and for each way it fails. The stroke state is
 * tested too: a stroke's point count is patched in when the stroke closes, and a reader can follow
 * a stroke that is still being written. The rest covers saturation and clamping in the brush
 * block, and checks that the two stream scanners stop where a record-by-record walk stops.
 */
#include "records/event_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "brushes/brush.h"
#include "test_files.h"

using namespace brisolan;
namespace fs = std::filesystem;

namespace {

using testing_files::Bytes;
using testing_files::Data;
using testing_files::ReadAll;
using testing_files::WriteAll;

// Joins byte vectors in argument order; tests build whole streams this way, as paper record, body,
// then end record.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& b : parts) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Repeats one record's bytes, used to put a long run of identical 2-byte records behind an end
// record.
Bytes Repeat(const Bytes& part, int times) {
    Bytes out;
    for (int k = 0; k < times; ++k) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Record codes and 16-bit values are little-endian: code 0x200 is 00 02, 640 is 0x0280 and 480 is
// 0x01E0. Every stream the validator accepts opens with this record or with evNewPaperAlt.
const Bytes kPaper640 = {0x00, 0x02, 0x80, 0x02, 0xE0, 0x01};  // evNewPaper 640 x 480
// The end record is code 0xFFFF with no payload; the validator, the exporter and the scanners stop
// at the first one.
const Bytes kEnd = {0xFF, 0xFF};

// An eraser on layer 2, colour 0x123456, PressureSize and SoftEdge, MinSize 75, Width 10.5,
// Gamma 1.5, Effect 65, EnvMix 40, Speed 30, and its BrushBlock bytes.
void SetUpBrush(Brush& b) {
    // The kind becomes the stroke's record code (3 in the Stroke case) and the Line record's kind
    // field, so ExpectBrush leaves kind out and the Line check tests it separately.
    b.SetKind(bkEraser);
    b.SetLayerIndex(2);
    b.SetColor(0x123456);
    b.SetPressureSize(true);
    b.SetSoftEdge(true);
    b.SetMinSize(75);
    b.SetWidth(10.5f);
    b.SetGamma(1.5f);
    b.SetEffect(65);
    b.SetEnvMix(40);
    b.SetSpeed(30);
}
// Seventeen bytes, the kBrushBlockSize checked elsewhere, that every stroke start and Line record
// carry right after their code; the Stroke and Line cases expect exactly these.
const Bytes kBrushBlock = {0x02, 0x12, 0x34, 0x56, 0x05, 0x00, 0x4B, 0x80, 0x0A,
                           0x80, 0x01, 0x00, 0x41, 0x00, 0x28, 0x00, 0x1E};

// Of the brush fields only width is scaled by the reader, so k multiplies width alone;
// pressureOpacity is never set by SetUpBrush and must read back false.
void ExpectBrush(const Brush& b, int k) {
    EXPECT_EQ(b.layerIndex, 2);
    EXPECT_EQ(b.color, 0x123456u);
    EXPECT_TRUE(b.pressureSize);
    EXPECT_FALSE(b.pressureOpacity);
    EXPECT_TRUE(b.softEdge);
    EXPECT_EQ(b.minSize, 75.0f);
    EXPECT_EQ(b.width, 10.5f * k);
    EXPECT_EQ(b.gamma, 1.5f);
    EXPECT_EQ(b.effect, 65.0f);
    EXPECT_EQ(b.envMix, 40.0f);
    EXPECT_EQ(b.speed, 30.0f);
}

// One record type: its writer, the bytes it must produce, and a check of what its
// reader returns at an integer scale k (called after the code has been read).
struct RecordCase {
    // Label fed to SCOPED_TRACE so a failing expectation names the record.
    const char* name;
    // The code ReadCode must return after the opening paper record; for strokes it is the brush
    // kind.
    uint16_t code;
    // Writes exactly one record into an empty stream and must leave no stroke open.
    std::function<void(EventStream&)> write;
    // The whole record as the writer must produce it, code included; it is also fed to
    // EventRecordSize and placed between kPaper640 and kEnd for reading.
    Bytes bytes;
    // Reads the payload after ReadCode has taken the code; it must consume exactly the record's
    // bytes, because the round-trip test compares ReadPos afterwards.
    std::function<void(EventStream&, int k)> check;
};

// Check for records with an empty payload: nothing is read, and ReadPos already sits at the
// record's end.
void NoPayload(EventStream&, int) {}

template <class K>
std::function<void(EventStream&, int)> LayerArg(int32_t want) {
    return [=](EventStream& p, int) { EXPECT_EQ(p.Read<K>().layer, want); };
}

std::vector<RecordCase> AllRecords() {
    using P = EventStream;
    // One case per record type; strokes of all five kinds share one case, which is why there are
    // 39 cases while 43 codes are known.
    std::vector<RecordCase> t;
    // Stroke coordinates are stored as whole signed 16-bit values truncated toward zero: 10.7
    // becomes 10, -3.2 becomes -3 and -5.9 becomes -5. Pressure 0.5 is written as 00 02 and 1.0 as
    // 00 04. The header ends with the count of further points, here 02 00, which EndStroke fills
    // in.
    t.push_back({"Stroke", 3,
                 [](P& p) {
                     Brush b;
                     SetUpBrush(b);
                     p.AddStrokeStart(b, 10.7f, -3.2f, 0.5f);
                     p.AddStrokePoint(11.9f, -4.0f, 1.0f);
                     p.AddStrokePoint(12.0f, -5.9f, 0.0f);
                     p.EndStroke();
                 },
                 Cat({{0x03, 0x00},
                      kBrushBlock,
                      {0x0A, 0x00, 0xFD, 0xFF, 0x00, 0x02, 0x02, 0x00},
                      {0x0B, 0x00, 0xFC, 0xFF, 0x00, 0x04},
                      {0x0C, 0x00, 0xFB, 0xFF, 0x00, 0x00}}),
                 [](P& p, int k) {
                     Brush b;
                     float x, y, pr;
                     // ReadStrokeStart takes the brush block, the first point and the count; with
                     // a count of 2 the read stroke stays open until both points are read.
                     p.ReadStrokeStart(b, x, y, pr);
                     ExpectBrush(b, k);
                     EXPECT_EQ(x, 10.0f * k);
                     EXPECT_EQ(y, -3.0f * k);
                     EXPECT_EQ(pr, 0.5f);
                     EXPECT_TRUE(p.InReadStroke());
                     // ReadStrokePoint returns true only on the last counted point, so the first
                     // of two returns false and the second true, after which InReadStroke is
                     // false.
                     EXPECT_FALSE(p.ReadStrokePoint(x, y, pr));
                     EXPECT_EQ(x, 11.0f * k);
                     EXPECT_EQ(y, -4.0f * k);
                     EXPECT_EQ(pr, 1.0f);
                     EXPECT_TRUE(p.ReadStrokePoint(x, y, pr));
                     EXPECT_EQ(x, 12.0f * k);
                     EXPECT_EQ(y, -5.0f * k);
                     EXPECT_EQ(pr, 0.0f);
                     EXPECT_FALSE(p.InReadStroke());
                 }});
    // The single payload byte here is a mode, not a layer, so this record gets its own check.
    t.push_back({"NewLayer",
                 0x100,
                 [](P& p) { p.Add(records::NewLayer{2}); },
                 {0x00, 0x01, 0x02},
                 [](P& p, int) { EXPECT_EQ(p.Read<records::NewLayer>().mode, 2); }});
    t.push_back({"DeleteLayer",
                 0x101,
                 [](P& p) { p.Add(records::DeleteLayer{5}); },
                 {0x01, 0x01, 0x05},
                 LayerArg<records::DeleteLayer>(5)});
    t.push_back({"CombineVisible",
                 0x102,
                 [](P& p) { p.Add(records::CombineVisible{}); },
                 {0x02, 0x01},
                 NoPayload});
    t.push_back({"DuplicateLayer",
                 0x103,
                 [](P& p) { p.Add(records::DuplicateLayer{7}); },
                 {0x03, 0x01, 0x07},
                 LayerArg<records::DuplicateLayer>(7)});
    t.push_back({"MoveLayer",
                 0x104,
                 [](P& p) {
                     // From and to are one unscaled byte each.
                     p.Add(records::MoveLayer{1, 4});
                 },
                 {0x04, 0x01, 0x01, 0x04},
                 [](P& p, int) {
                     const auto r = p.Read<records::MoveLayer>();
                     EXPECT_EQ(r.from, 1);
                     EXPECT_EQ(r.to, 4);
                 }});
    t.push_back({"MergeDown",
                 0x105,
                 [](P& p) { p.Add(records::MergeDown{3}); },
                 {0x05, 0x01, 0x03},
                 LayerArg<records::MergeDown>(3)});
    t.push_back({"Undo",
                 0x110,
                 [](P& p) { p.Add(records::Undo{23}); },
                 {0x10, 0x01, 0x17},
                 LayerArg<records::Undo>(23)});
    t.push_back({"SelectLayer",
                 0x111,
                 [](P& p) { p.Add(records::SelectLayer{0}); },
                 {0x11, 0x01, 0x00},
                 LayerArg<records::SelectLayer>(0)});
    t.push_back({"LayerVisible",
                 0x112,
                 [](P& p) {
                     // The visible flag is one byte, 01 for true; ReadersReturnRawValues shows
                     // that any other value reads as false.
                     p.Add(records::LayerVisible{6, true});
                 },
                 {0x12, 0x01, 0x06, 0x01},
                 [](P& p, int) {
                     const auto r = p.Read<records::LayerVisible>();
                     EXPECT_EQ(r.layer, 6);
                     EXPECT_TRUE(r.visible);
                 }});
    t.push_back({"LayerOpacity",
                 0x113,
                 [](P& p) {
                     // Opacity is a single unsigned byte: 200 is C8.
                     p.Add(records::LayerOpacity{4, 200});
                 },
                 {0x13, 0x01, 0x04, 0xC8},
                 [](P& p, int) {
                     const auto r = p.Read<records::LayerOpacity>();
                     EXPECT_EQ(r.layer, 4);
                     EXPECT_EQ(r.opacity, 200);
                 }});
    t.push_back({"LayerMode",
                 0x114,
                 [](P& p) {
                     p.Add(records::LayerMode{1, 2});
                 },
                 {0x14, 0x01, 0x01, 0x02},
                 [](P& p, int) {
                     const auto r = p.Read<records::LayerMode>();
                     EXPECT_EQ(r.layer, 1);
                     EXPECT_EQ(r.mode, 2);
                 }});
    t.push_back({"LayerSolo",
                 0x115,
                 [](P& p) { p.Add(records::LayerSolo{9}); },
                 {0x15, 0x01, 0x09},
                 LayerArg<records::LayerSolo>(9)});
    t.push_back({"FlipLayerVertical",
                 0x120,
                 [](P& p) { p.Add(records::FlipLayerVertical{1}); },
                 {0x20, 0x01, 0x01},
                 LayerArg<records::FlipLayerVertical>(1)});
    t.push_back({"MirrorLayer",
                 0x121,
                 [](P& p) { p.Add(records::MirrorLayer{2}); },
                 {0x21, 0x01, 0x02},
                 LayerArg<records::MirrorLayer>(2)});
    t.push_back({"RotateLayer180",
                 0x122,
                 [](P& p) { p.Add(records::RotateLayer180{3}); },
                 {0x22, 0x01, 0x03},
                 LayerArg<records::RotateLayer180>(3)});
    t.push_back({"NegativeLayer",
                 0x123,
                 [](P& p) { p.Add(records::NegativeLayer{4}); },
                 {0x23, 0x01, 0x04},
                 LayerArg<records::NegativeLayer>(4)});
    t.push_back({"ClearLayer",
                 0x124,
                 [](P& p) { p.Add(records::ClearLayer{5}); },
                 {0x24, 0x01, 0x05},
                 LayerArg<records::ClearLayer>(5)});
    t.push_back({"FillLayer",
                 0x125,
                 [](P& p) {
                     // Rgb's three channel bytes are written in R, G, B order and read back packed
                     // as 0x123456.
                     p.Add(records::FillLayer{6, records::Rgb(0x12, 0x34, 0x56)});
                 },
                 {0x25, 0x01, 0x06, 0x12, 0x34, 0x56},
                 [](P& p, int) {
                     const auto r = p.Read<records::FillLayer>();
                     EXPECT_EQ(r.layer, 6);
                     EXPECT_EQ(r.color, 0x123456u);
                 }});
    t.push_back({"OffsetLayer",
                 0x126,
                 [](P& p) {
                     // dx and dy are signed 16-bit: -3 is FD FF and 300 is 2C 01. Both are
                     // multiplied by k on reading; the layer is not.
                     p.Add(records::OffsetLayer{2, -3, 300});
                 },
                 {0x26, 0x01, 0x02, 0xFD, 0xFF, 0x2C, 0x01},
                 [](P& p, int k) {
                     const auto r = p.Read<records::OffsetLayer>();
                     EXPECT_EQ(r.layer, 2);
                     EXPECT_EQ(r.dx, -3 * k);
                     EXPECT_EQ(r.dy, 300 * k);
                 }});
    t.push_back({"ClearRect",
                 0x127,
                 [](P& p) {
                     // Every coordinate and size of the rectangle is scaled on reading; only the
                     // layer byte is not.
                     p.Add(records::ClearRect{1, -3, 5, 100, 7});
                 },
                 {0x27, 0x01, 0x01, 0xFD, 0xFF, 0x05, 0x00, 0x64, 0x00, 0x07, 0x00},
                 [](P& p, int k) {
                     const auto r = p.Read<records::ClearRect>();
                     EXPECT_EQ(r.layer, 1);
                     EXPECT_EQ(r.x, -3 * k);
                     EXPECT_EQ(r.y, 5 * k);
                     EXPECT_EQ(r.width, 100 * k);
                     EXPECT_EQ(r.height, 7 * k);
                 }});
    t.push_back(
        {"FillRect",
         0x128,
         [](P& p) {
             p.Add(records::FillRect{2, 10, -20, 30, 40, records::Rgb(0xAA, 0xBB, 0xCC)});
         },
         {0x28, 0x01, 0x02, 0x0A, 0x00, 0xEC, 0xFF, 0x1E, 0x00, 0x28, 0x00, 0xAA, 0xBB, 0xCC},
         [](P& p, int k) {
             const auto r = p.Read<records::FillRect>();
             EXPECT_EQ(r.layer, 2);
             EXPECT_EQ(r.x, 10 * k);
             EXPECT_EQ(r.y, -20 * k);
             EXPECT_EQ(r.width, 30 * k);
             EXPECT_EQ(r.height, 40 * k);
             EXPECT_EQ(r.color, 0xAABBCCu);
         }});
    t.push_back({"ClearPolygon",
                 0x129,
                 [](P& p) {
                     // The layout is layer, a 16-bit vertex count (03 00), then x,y pairs; 500 is
                     // F4 01 and -600 is A8 FD. Each vertex coordinate is scaled on reading.
                     const EventPoint pts[3] = {{1, 2}, {-3, 4}, {500, -600}};
                     p.Add(records::ClearPolygon{3, {pts, pts + 3}});
                 },
                 {0x29, 0x01, 0x03, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFD, 0xFF, 0x04, 0x00,
                  0xF4, 0x01, 0xA8, 0xFD},
                 [](P& p, int k) {
                     const auto r = p.Read<records::ClearPolygon>();
                     const std::vector<EventPoint>& pts = r.vertices;
                     EXPECT_EQ(r.layer, 3);
                     ASSERT_EQ(pts.size(), 3u);
                     EXPECT_EQ(pts[0].x, 1 * k);
                     EXPECT_EQ(pts[0].y, 2 * k);
                     EXPECT_EQ(pts[1].x, -3 * k);
                     EXPECT_EQ(pts[2].x, 500 * k);
                     EXPECT_EQ(pts[2].y, -600 * k);
                 }});
    t.push_back({"FillPolygon",
                 0x130,
                 [](P& p) {
                     const EventPoint pt[1] = {{7, -8}};
                     // The colour sits between the layer and the vertex count, unlike
                     // ClearPolygon, which has none.
                     p.Add(records::FillPolygon{4, records::Rgb(1, 2, 3), {pt, pt + 1}});
                 },
                 {0x30, 0x01, 0x04, 0x01, 0x02, 0x03, 0x01, 0x00, 0x07, 0x00, 0xF8, 0xFF},
                 [](P& p, int k) {
                     const auto r = p.Read<records::FillPolygon>();
                     const std::vector<EventPoint>& pts = r.vertices;
                     EXPECT_EQ(r.layer, 4);
                     EXPECT_EQ(r.color, 0x010203u);
                     ASSERT_EQ(pts.size(), 1u);
                     EXPECT_EQ(pts[0].x, 7 * k);
                     EXPECT_EQ(pts[0].y, -8 * k);
                 }});
    t.push_back({"Line", 0x131,
                 [](P& p) {
                     Brush b;
                     SetUpBrush(b);
                     // Line::Of takes the brush's block and kind plus two endpoints; after the
                     // block come the kind bytes (03 00 for the eraser) and x0, y0, x1, y1 as
                     // signed 16-bit values.
                     p.Add(records::Line::Of(b, 1, -2, 300, 40));
                 },
                 Cat({{0x31, 0x01},
                      kBrushBlock,
                      {0x03, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01, 0x28, 0x00}}),
                 [](P& p, int k) {
                     Brush b;
                     const auto r = p.Read<records::Line>();
                     // ApplyTo copies the record's block and kind into the brush, so the kind is
                     // checked on the brush rather than on the record.
                     r.ApplyTo(b);
                     ExpectBrush(b, k);
                     EXPECT_EQ(b.kind, bkEraser);
                     EXPECT_EQ(r.x0, 1 * k);
                     EXPECT_EQ(r.y0, -2 * k);
                     EXPECT_EQ(r.x1, 300 * k);
                     EXPECT_EQ(r.y1, 40 * k);
                 }});
    t.push_back({"NewPaper", 0x200,
                 [](P& p) {
                     // Paper size is scaled on reading: 640 x 480 reads back as 1280 x 960 at k =
                     // 2.
                     p.Add(records::NewPaper{640, 480});
                 },
                 kPaper640,
                 [](P& p, int k) {
                     const auto r = p.Read<records::NewPaper>();
                     EXPECT_EQ(r.width, 640 * k);
                     EXPECT_EQ(r.height, 480 * k);
                 }});
    t.push_back({"PaperColor",
                 0x201,
                 [](P& p) { p.Add(records::PaperColor{records::Rgb(0xFF, 0x80, 0x01)}); },
                 {0x01, 0x02, 0xFF, 0x80, 0x01},
                 [](P& p, int) { EXPECT_EQ(p.Read<records::PaperColor>().color, 0xFF8001u); }});
    t.push_back({"ResizePaper",
                 0x202,
                 [](P& p) {
                     // The anchor byte passes through unscaled.
                     p.Add(records::ResizePaper{800, 600, 4});
                 },
                 {0x02, 0x02, 0x20, 0x03, 0x58, 0x02, 0x04},
                 [](P& p, int k) {
                     const auto r = p.Read<records::ResizePaper>();
                     EXPECT_EQ(r.width, 800 * k);
                     EXPECT_EQ(r.height, 600 * k);
                     EXPECT_EQ(r.anchor, 4);
                 }});
    t.push_back({"ResamplePaper",
                 0x203,
                 [](P& p) {
                     p.Add(records::ResamplePaper{320, 240});
                 },
                 {0x03, 0x02, 0x40, 0x01, 0xF0, 0x00},
                 [](P& p, int k) {
                     const auto r = p.Read<records::ResamplePaper>();
                     EXPECT_EQ(r.width, 320 * k);
                     EXPECT_EQ(r.height, 240 * k);
                 }});
    t.push_back({"RotatePaperRight",
                 0x204,
                 [](P& p) { p.Add(records::RotatePaperRight{}); },
                 {0x04, 0x02},
                 NoPayload});
    t.push_back({"RotatePaperLeft",
                 0x205,
                 [](P& p) { p.Add(records::RotatePaperLeft{}); },
                 {0x05, 0x02},
                 NoPayload});
    t.push_back({"ClearAllUndo",
                 0x206,
                 [](P& p) { p.Add(records::ClearAllUndo{}); },
                 {0x06, 0x02},
                 NoPayload});
    t.push_back({"ClearLayerUndo",
                 0x207,
                 [](P& p) { p.Add(records::ClearLayerUndo{8}); },
                 {0x07, 0x02, 0x08},
                 LayerArg<records::ClearLayerUndo>(8)});
    // Accepted in streams but written by nothing and read by nothing.
    t.push_back({"NewPaperAlt",
                 0x208,
                 [](P& p) {
                     // No writer or reader exists for this code, so its bytes are put in by hand
                     // and the check skips its 4 payload bytes.
                     const uint8_t raw[6] = {0x08, 0x02, 0x10, 0x00, 0x20, 0x00};
                     p.Buffer().WriteBuffer(raw, 6);
                 },
                 {0x08, 0x02, 0x10, 0x00, 0x20, 0x00},
                 [](P& p, int) { p.Buffer().SkipRead(4); }});
    t.push_back({"FlipPaperVertical",
                 0x210,
                 [](P& p) { p.Add(records::FlipPaperVertical{}); },
                 {0x10, 0x02},
                 NoPayload});
    t.push_back({"MirrorPaper",
                 0x211,
                 [](P& p) { p.Add(records::MirrorPaper{}); },
                 {0x11, 0x02},
                 NoPayload});
    t.push_back({"RotatePaper180",
                 0x212,
                 [](P& p) { p.Add(records::RotatePaper180{}); },
                 {0x12, 0x02},
                 NoPayload});
    t.push_back({"NegativePaper",
                 0x213,
                 [](P& p) { p.Add(records::NegativePaper{}); },
                 {0x13, 0x02},
                 NoPayload});
    // AddEndMark appends FF FF; its check reads nothing after the code.
    t.push_back({"End", 0xFFFF, [](P& p) { p.AddEndMark(); }, kEnd, NoPayload});
    return t;
}

using EventFileTest = testing_files::TempFolderTest;

}  // namespace

// Every record type: the writer's bytes, the shared length routine, the validator
// and the reader at scales 1 and 2.
TEST(EventStream, EveryRecordRoundTrips) {
    const auto cases = AllRecords();
    ASSERT_EQ(cases.size(), 39u);  // every code of the format, the five stroke kinds as one
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each record is written into its own empty stream, so Data(w) holds that record alone.
        EventStream w;
        c.write(w);
        EXPECT_EQ(Data(w), c.bytes);
        // Writers must leave no stroke open; the Stroke case closes its own stroke with EndStroke.
        EXPECT_FALSE(w.InWriteStroke());

        size_t size = 0;
        // The length routine must see the full record as Complete and report its exact size.
        EXPECT_EQ(EventRecordSize(c.bytes.data(), c.bytes.size(), &size), RecordState::Complete);
        EXPECT_EQ(size, c.bytes.size());
        // Every shorter prefix, including 0 and 1 bytes where even the code is cut, must be
        // Incomplete rather than Unknown or Complete with a wrong size.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(EventRecordSize(c.bytes.data(), cut, &size), RecordState::Incomplete) << cut;

        // Wrapped in a paper record and an end record so that LoadFromMemory, which validates the
        // whole stream, accepts it.
        const Bytes stream = Cat({kPaper640, c.bytes, kEnd});
        for (int k : {1, 2}) {
            EventStream r;
            ASSERT_TRUE(r.LoadFromMemory(stream.data(), stream.size()));
            // The scale must be set before reading; k = 2 doubles every scaled field the checks
            // expect.
            r.SetScale(float(k));
            ASSERT_EQ(r.ReadCode(), evNewPaper);
            r.Read<records::NewPaper>();
            // ReadCode consumes the 2 code bytes; the case's check then reads the payload.
            ASSERT_EQ(r.ReadCode(), c.code);
            c.check(r, k);
            // ReadPos must land right after the record, proving the check consumed exactly the
            // record's bytes at either scale.
            EXPECT_EQ(r.Buffer().ReadPos(), int32_t(kPaper640.size() + c.bytes.size()));
        }
    }
}

TEST(EventStream, UnknownCodesHaveNoLength) {
    int unknown = 0;
    // Tries all 65536 codes with only their 2 code bytes; each known code then reports Complete or
    // Incomplete, and each unknown one reports Unknown.
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const uint8_t rec[2] = {uint8_t(code), uint8_t(code >> 8)};
        size_t size = 0;
        if (EventRecordSize(rec, 2, &size) == RecordState::Unknown) {
            ++unknown;
            // An unknown code still reports a size of 2, covering just its code.
            EXPECT_EQ(size, 2u);
        }
    }
    EXPECT_EQ(unknown, 65536 - 43);  // 39 record types, strokes under five codes
}

// What a shared canvas makes of each code: the records it skips (those that reshape the
// layer stack or the paper) and the one layer a record edits, from its third byte.
TEST(EventStream, SharedCanvasTraitsOfEveryCode) {
    // True when the code lies in any of the given inclusive ranges.
    const auto in = [](uint32_t code, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
        for (const auto& [first, last] : ranges)
            if (code >= first && code <= last) return true;
        return false;
    };
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        // Layer-stack and paper records, with two exceptions: ClearLayerUndo (0x207) and
        // NewPaperAlt (0x208) are not skipped.
        const bool skipped = in(code, {{0x100, 0x105}, {0x200, 0x206}, {0x210, 0x213}});
        // Records whose third byte names the layer they edit: the five stroke codes, Undo and
        // SelectLayer, LayerSolo, the layer transforms and fills, FillPolygon and Line, and
        // ClearLayerUndo. LayerVisible, LayerOpacity and LayerMode (0x112 to 0x114) are in neither
        // set.
        const bool edits = in(code, {{0, 4},
                                     {0x110, 0x111},
                                     {0x115, 0x115},
                                     {0x120, 0x129},
                                     {0x130, 0x131},
                                     {0x207, 0x207}});
        EXPECT_EQ(SkippedWhenShared(uint16_t(code)), skipped);
        // The third byte is 17 whatever the code, so EditedLayer must return 17 exactly for the
        // editing codes and -1 for all others.
        const uint8_t record[3] = {uint8_t(code), uint8_t(code >> 8), 17};
        EXPECT_EQ(EditedLayer(record, 3), edits ? 17 : -1);
        // With the length cut to 2 there is no third byte, and every code must give -1.
        EXPECT_EQ(EditedLayer(record, 2), -1);
    }
}

TEST(EventStream, ValidatorRefusesBadStreamsAndKeepsTheOldContents) {
    // A stroke of kind 0 whose header asks for 2 further points.
    const Bytes stroke0 = Cat({{0x00, 0x00}, kBrushBlock, {0, 0, 0, 0, 0, 4, 0x02, 0x00}});
    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"empty", {}},
        {"end alone", kEnd},
        {"first record not a new paper", Cat({{0x01, 0x02, 1, 2, 3}, kEnd})},
        {"no end", kPaper640},
        {"odd byte instead of an end", Cat({kPaper640, {0xFF}})},
        {"unknown code 262", Cat({kPaper640, {0x06, 0x01, 0x00}, kEnd})},
        {"stroke asks for 2 points, holds 1", Cat({kPaper640, stroke0, {1, 0, 1, 0, 0, 4}})},
        {"polygon cut inside its count", Cat({kPaper640, {0x29, 0x01, 0x00, 0x05}})},
        {"fixed record cut short", Cat({kPaper640, {0x28, 0x01, 0x00, 0x00}})},
    };
    // This packet ends in an end record and has a read position of 2; every refused load must
    // leave both its bytes and that position unchanged.
    EventStream p;
    p.Add(records::NewPaper{10, 20});
    p.AddEndMark();
    p.Buffer().SkipRead(2);
    const Bytes before = Data(p);
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(p.LoadFromMemory(bytes.data(), bytes.size()));
        EXPECT_EQ(Data(p), before);
        EXPECT_EQ(p.Buffer().ReadPos(), 2);
    }

    // Every cut of a valid stream short of its end record is refused too.
    EventStream full;
    full.Add(records::NewPaper{64, 64});
    Brush brush;
    full.AddStrokeStart(brush, 1, 1, 1);
    full.AddStrokePoint(2, 2, 1);
    full.EndStroke();
    const EventPoint tri[3] = {{0, 0}, {9, 0}, {0, 9}};
    full.Add(records::FillPolygon{0, records::Rgb(1, 2, 3), {tri, tri + 3}});
    full.AddEndMark();
    const Bytes all = Data(full);
    // Every prefix lacks a complete end record, so each is refused; only the full length is
    // accepted.
    for (size_t cut = 0; cut < all.size(); ++cut)
        EXPECT_FALSE(p.LoadFromMemory(all.data(), cut)) << cut;
    EXPECT_TRUE(p.LoadFromMemory(all.data(), all.size()));
}

TEST(EventStream, ValidatorAcceptsAndCopiesEverything) {
    EventStream p;
    // The smallest stream accepted: a paper record and an end record.
    const Bytes minimal = Cat({kPaper640, kEnd});
    EXPECT_EQ(minimal, (Bytes{0x00, 0x02, 0x80, 0x02, 0xE0, 0x01, 0xFF, 0xFF}));
    ASSERT_TRUE(p.LoadFromMemory(minimal.data(), minimal.size()));
    EXPECT_EQ(Data(p), minimal);
    // A successful load puts the read position back at 0.
    EXPECT_EQ(p.Buffer().ReadPos(), 0);

    // Bytes after the first end record are not looked at but are kept.
    const Bytes trailing = Cat({kPaper640, kEnd, {0x06, 0x01, 0x42}});
    ByteBuffer source(4);
    source.WriteBuffer(trailing.data(), int32_t(trailing.size()));
    // Loading from a ByteBuffer copies all its written bytes, including the 0x106 record behind
    // the end, which the validator never inspects.
    ASSERT_TRUE(p.LoadFromMemory(source));
    EXPECT_EQ(Data(p), trailing);

    // evNewPaperAlt may open a stream.
    const Bytes alt = {0x08, 0x02, 0x10, 0x00, 0x20, 0x00, 0xFF, 0xFF};
    EXPECT_TRUE(p.LoadFromMemory(alt.data(), alt.size()));
}

TEST(EventStream, StrokeWithoutFurtherPointsIsOnePointLong) {
    // A stroke of code 1 with the eraser block, first point (5, 6), pressure bytes 00 04 and a
    // count of 0 further points.
    const Bytes stroke =
        Cat({{0x01, 0x00}, kBrushBlock, {0x05, 0x00, 0x06, 0x00, 0x00, 0x04, 0, 0}});
    const Bytes stream = Cat({kPaper640, stroke, {0x11, 0x01, 0x03}, kEnd});
    EventStream p;
    ASSERT_TRUE(p.LoadFromMemory(stream.data(), stream.size()));
    // Skips the 6-byte paper record.
    p.Buffer().SkipRead(6);
    ASSERT_EQ(p.ReadCode(), 1);
    Brush b;
    float x, y, pr;
    p.ReadStrokeStart(b, x, y, pr);
    // With a count of 0 the stroke ends at its start: no read stroke is left open, and the next
    // ReadCode goes straight to the SelectLayer record.
    EXPECT_FALSE(p.InReadStroke());
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(pr, 1.0f);
    EXPECT_EQ(p.ReadCode(), evSelectLayer);
}

TEST(EventStream, PolygonCountIsUnsigned) {
    // 40000 vertices exceed 32767, so the count must be stored and read as unsigned 16-bit. x
    // spans -3000 to 2999 and y spans -699 to 0, all within int16.
    std::vector<EventPoint> pts(40000);
    for (int32_t i = 0; i < 40000; ++i) pts[i] = {i % 6000 - 3000, -i % 700};
    EventStream p;
    p.Add(records::NewPaper{100, 100});
    p.Add(records::ClearPolygon{1, pts});
    // Record size: 2 code bytes, 1 layer byte, 2 count bytes and 4 bytes per vertex, so 5 + 160000
    // = 160005, after the 6-byte paper record.
    EXPECT_EQ(p.Buffer().WritePos(), 6 + 160005);
    size_t size = 0;
    EXPECT_EQ(EventRecordSize(p.Buffer().Memory() + 6, 160005, &size), RecordState::Complete);
    EXPECT_EQ(size, 160005u);
    p.AddEndMark();

    EventStream r;
    // LoadFromMemory validates this record as well, so the validator must also read the count as
    // unsigned.
    ASSERT_TRUE(r.LoadFromMemory(p.Buffer()));
    r.Buffer().SkipRead(6);
    ASSERT_EQ(r.ReadCode(), evClearPolygon);
    const std::vector<EventPoint> out = r.Read<records::ClearPolygon>().vertices;
    ASSERT_EQ(out.size(), 40000u);
    EXPECT_EQ(out[39999].x, pts[39999].x);
    EXPECT_EQ(out[39999].y, pts[39999].y);

    // More vertices than the count can hold are refused, not wrapped.
    std::vector<EventPoint> tooMany(size_t{kMaxPolygonPoints} + 1);
    const int32_t end = p.Buffer().WritePos();
    p.Add(records::ClearPolygon{0, tooMany});
    p.Add(records::FillPolygon{0, records::Rgb(0, 0, 0), tooMany});
    EXPECT_EQ(p.Buffer().WritePos(), end);
}

TEST(EventStream, StrokeCountIsPatchedInPlace) {
    Brush brush;
    EventStream p;
    // AddStrokeStart writes a count of 0 and keeps the stroke open; each AddStrokePoint then
    // appends one 6-byte point.
    p.AddStrokeStart(brush, 0, 0, 1);
    for (int i = 0; i < 3; ++i) p.AddStrokePoint(float(i), 0, 1);
    EXPECT_TRUE(p.InWriteStroke());
    EXPECT_EQ(Data(p)[25], 0);  // while open, N still reads 0
    p.EndStroke();
    const Bytes d = Data(p);
    // A 27-byte header (2 code, 17 block, 6 first point, 2 count) with the count at offsets 25 and
    // 26, then 3 points: 27 + 3 × 6 = 45.
    ASSERT_EQ(d.size(), 45u);
    // EndStroke writes the number of further points, 3, over the placeholder in little-endian
    // order without moving the write position.
    EXPECT_EQ(d[25], 3);
    EXPECT_EQ(d[26], 0);
    EXPECT_FALSE(p.InWriteStroke());
    EXPECT_EQ(p.Buffer().WritePos(), 45);
}

TEST(EventStream, BrushBlockSaturatesInsteadOfWrapping) {
    Brush brush;
    brush.SetWidth(200);
    brush.SetMinSize(256);  // the largest the setter allows: 65536 would wrap to 0
    // Setting the field directly gets past the setter's clamp, so the writer itself must saturate
    // the value.
    brush.minSize = 256;
    // A negative effect must come out as 0 rather than wrap to a large value.
    brush.effect = -1;
    EventStream p;
    records::FieldWriter writer(p.Buffer());
    // FieldWriter writes one field selected by its tag; BrushBlock::Of captures the brush's values
    // for it.
    writer(records::BrushField{}, records::BrushBlock::Of(brush));
    const Bytes d = Data(p);
    ASSERT_EQ(d.size(), kBrushBlockSize);
    EXPECT_EQ(d[7], 0x00);  // Width 200 = 51200
    EXPECT_EQ(d[8], 0xC8);
    // minSize 256 must saturate to FF FF, and the negative effect must give 00 00 at offsets 11
    // and 12.
    EXPECT_EQ(d[5], 0xFF);
    EXPECT_EQ(d[6], 0xFF);
    EXPECT_EQ(d[11], 0x00);
    EXPECT_EQ(d[12], 0x00);
}

// A brush block reads to the same brush whatever the brush held before: a playback
// brush keeps what its previous stroke left. A recorded Gamma of 0 (a preset stores it
// raw) stays 0, as the brush that drew it had it; every other value goes through the
// setters' clamps.
TEST(EventStream, BrushBlockReadsTheSameIntoAnyBrush) {
    struct Case {
        const char* name;
        Bytes block;
        float gamma, width;
    };
    const Case cases[] = {
        {"gamma 0", {0, 0, 0, 0, 1, 0, 0, 0, 0x06, 0x00, 0x00, 0, 0, 0, 0, 0, 0}, 0.0f, 6.0f},
        {"width 0", {0, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0}, 0.5f, 0.1f},
        {"the eraser's", kBrushBlock, 1.5f, 10.5f},
    };
    // Reads one brush block at the stream's scale through FieldReader, then applies it to a brush
    // with ApplyTo.
    const auto readBrushBlock = [](EventStream& p, Brush& brush) {
        records::BrushBlock block;
        records::FieldReader reader(p.Buffer(), p.Scale());
        reader(records::BrushField{}, block);
        block.ApplyTo(brush);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Brush fresh, used;
        // The used brush first reads the eraser's block and then the case's block; any field the
        // second read failed to set would differ from the fresh brush.
        for (const Bytes* block : {&kBrushBlock, &c.block}) {
            EventStream p;
            p.Buffer().WriteBuffer(block->data(), int32_t(block->size()));
            readBrushBlock(p, used);
        }
        EventStream p;
        p.Buffer().WriteBuffer(c.block.data(), int32_t(c.block.size()));
        readBrushBlock(p, fresh);
        // Gamma 0 must survive in both brushes, while a width of 0 is raised to 0.1 by the
        // setter's clamp.
        EXPECT_EQ(used.gamma, c.gamma);
        EXPECT_EQ(fresh.gamma, c.gamma);
        EXPECT_EQ(used.width, c.width);
        EXPECT_EQ(fresh.width, c.width);
        EXPECT_EQ(used.minSize, fresh.minSize);
        EXPECT_EQ(used.color, fresh.color);
        EXPECT_EQ(used.layerIndex, fresh.layerIndex);
        EXPECT_EQ(used.pressureSize, fresh.pressureSize);
        EXPECT_EQ(used.softEdge, fresh.softEdge);
    }
}

TEST(EventStream, ScaledReadsTruncateInSinglePrecision) {
    struct ScaleCase {
        float scale;
        int16_t value;
        int32_t expected;
    };
    // Reads multiply in float and truncate toward zero: 0.5 × 3 = 1.5 gives 1, 0.5 × -3 gives -1,
    // and 1.5 × -1 = -1.5 gives -1.
    const ScaleCase cases[] = {
        {0.5f, 3, 1},
        {0.5f, -3, -1},
        {2.0f, -3, -6},
        {3.0f, 5, 15},
        {4.0f, -7, -28},
        {5.0f, 1000, 5000},
        {0.7f, 10, 7},  // 6.99999988 in double, 7 in single
                        // precision
        {1.5f, -1, -1},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " x " << c.value);
        EventStream p;
        // dx is the scaled field under test; the layer and dy are 0.
        p.Add(records::OffsetLayer{0, c.value, 0});
        // The scale is set after writing, since it affects only reading.
        p.SetScale(c.scale);
        p.ReadCode();
        EXPECT_EQ(p.Read<records::OffsetLayer>().dx, c.expected);
    }

    // Integer scales multiply exactly, so paper size, stroke coordinates and width all come out as
    // the written value times s.
    for (float s : {2.0f, 3.0f, 4.0f, 5.0f}) {
        EventStream p;
        Brush brush;
        brush.SetWidth(10);
        p.Add(records::NewPaper{400, 300});
        p.AddStrokeStart(brush, -3, 5, 0.5f);
        p.EndStroke();
        p.SetScale(s);
        p.ReadCode();
        const auto paper = p.Read<records::NewPaper>();
        EXPECT_EQ(paper.width, int32_t(400 * s));
        EXPECT_EQ(paper.height, int32_t(300 * s));
        Brush played;
        float x, y, pr;
        p.ReadCode();
        p.ReadStrokeStart(played, x, y, pr);
        EXPECT_EQ(x, -3 * s);
        EXPECT_EQ(y, 5 * s);
        EXPECT_EQ(pr, 0.5f);  // pressure is never scaled
        EXPECT_EQ(played.width, 10 * s);
    }
}

TEST(EventStream, ReadersReturnRawValues) {
    // LayerVisible for layer 5 with a flag byte of 2, then LayerMode for layer byte F0 with mode
    // 9.
    const Bytes stream = {0x12, 0x01, 0x05, 0x02, 0x14, 0x01, 0xF0, 0x09};
    EventStream p;
    p.Buffer().WriteBuffer(stream.data(), int32_t(stream.size()));
    p.ReadCode();
    EXPECT_FALSE(p.Read<records::LayerVisible>().visible);  // only 1 means visible
    p.ReadCode();
    const auto mode = p.Read<records::LayerMode>();
    // The layer byte is unsigned: F0 reads as 240, not -16.
    EXPECT_EQ(mode.layer, 240);
    EXPECT_EQ(mode.mode, 9);

    // The kind field of a line: other kinds write 0; on reading, 0..4 set the kind
    // and anything else reads as the pen, whatever kind the brush had.
    Brush odd;
    odd.kind = BrushKind(7);
    EventStream line;
    // The Line record is 29 bytes (code 2, block 17, kind 2, four 16-bit coordinates), so its
    // kind's low byte is at offset 19 and the stroke's code starts at 29.
    line.Add(records::Line::Of(odd, 0, 0, 0, 0));
    line.AddStrokeStart(odd, 0, 0, 0);  // a stroke's code can only be a real kind
    line.EndStroke();
    // The unknown kind 7 is written as 0 in both places.
    EXPECT_EQ(line.Buffer().Memory()[19], 0);
    EXPECT_EQ(line.Buffer().Memory()[29], 0);
    // Puts an out-of-range kind into the record to see how the reader treats it.
    line.Buffer().Memory()[19] = 9;
    Brush played;
    // The brush starts as watercolor, so reading must overwrite its kind rather than keep it.
    played.SetKind(bkWatercolor);
    line.ReadCode();
    line.Read<records::Line>().ApplyTo(played);
    EXPECT_EQ(played.kind, bkPen);
}

TEST(EventStream, StrokeStatesAreSeparateAndGuarded) {
    Brush brush;
    EventStream p;
    // Outside a stroke, points and ends do nothing.
    p.AddStrokePoint(1, 1, 1);
    p.EndStroke();
    EXPECT_EQ(p.Buffer().WritePos(), 0);

    // Clear forgets the open stroke, so a late EndStroke cannot patch anywhere.
    p.Add(records::NewPaper{8, 8});
    p.AddStrokeStart(brush, 0, 0, 1);
    p.AddStrokePoint(1, 1, 1);
    // Clear empties the buffer and forgets both the write stroke and its point count.
    p.Clear();
    EXPECT_FALSE(p.InWriteStroke());
    EXPECT_EQ(p.WrittenPoints(), 0);
    p.Add(records::NewPaper{8, 8});
    // EndStroke after Clear must leave the new paper record untouched.
    p.EndStroke();
    EXPECT_EQ(Data(p), (Bytes{0x00, 0x02, 0x08, 0x00, 0x08, 0x00}));

    // Another record closes the open stroke first, keeping its count right.
    p.AddStrokeStart(brush, 0, 0, 1);
    p.AddStrokePoint(1, 1, 1);
    // Adding any other record first ends the open stroke, with its count at 1.
    p.Add(records::SelectLayer{2});
    // Points after that close are dropped, not appended.
    p.AddStrokePoint(2, 2, 1);  // the stroke is closed: dropped
    p.AddEndMark();
    // The scan finds paper, stroke, SelectLayer and end, 4 records, and stops at the end record's
    // last byte.
    const EventScan scan = ScanEventStream(p.Buffer().Memory(), size_t(p.Buffer().WritePos()));
    EXPECT_EQ(scan.stop, StreamStop::EndRecord);
    EXPECT_EQ(scan.records, 4u);
    EXPECT_EQ(scan.end, size_t(p.Buffer().WritePos()));

    // Playing back a stroke while recording another into the same packet.
    p.Buffer().ResetRead();
    // Rewinds to the stroke, past the 6-byte paper record.
    p.Buffer().SkipRead(6);
    ASSERT_EQ(p.ReadCode(), 0);
    Brush played;
    float x, y, pr;
    p.ReadStrokeStart(played, x, y, pr);
    EXPECT_TRUE(p.InReadStroke());
    // Takes the end record off so that the new stroke is appended where recording continues.
    p.RemoveEndMark();
    // A write stroke opens while the read stroke is still open; the two keep separate state.
    p.AddStrokeStart(brush, 5, 5, 1);
    p.AddStrokePoint(6, 6, 1);
    // The read stroke had one further point, (1, 1), so this read ends it.
    EXPECT_TRUE(p.ReadStrokePoint(x, y, pr));
    EXPECT_EQ(x, 1.0f);
    EXPECT_FALSE(p.InReadStroke());
    EXPECT_TRUE(p.InWriteStroke());
    p.EndStroke();
    // The new stroke's count sits just before its single 6-byte point, and EndStroke set it to 1.
    EXPECT_EQ(p.Buffer().Memory()[p.Buffer().WritePos() - 6 - 2], 1);
    // Outside a read stroke nothing is consumed.
    const int32_t at = p.Buffer().ReadPos();
    // Outside a read stroke ReadStrokePoint returns true, as it does at a stroke's end, and reads
    // nothing.
    EXPECT_TRUE(p.ReadStrokePoint(x, y, pr));
    EXPECT_EQ(p.Buffer().ReadPos(), at);
}

// A canvas applies its own recording while the pen moves: the reader follows the
// stroke record still being written, point by point, and ends it behind its last point.
TEST(EventStream, ReaderFollowsTheStrokeBeingWritten) {
    using Step = EventStream::StrokeStep;
    Brush brush, played;
    EventStream p;
    float x, y, pr;
    // The reader reaches this stroke while it is still being written, so it follows the writer
    // instead of trusting the count of 0.
    p.AddStrokeStart(brush, 1, 2, 1);
    ASSERT_EQ(p.ReadCode(), 0);
    p.ReadStrokeStart(played, x, y, pr);
    EXPECT_TRUE(p.InReadStroke());
    EXPECT_TRUE(p.FollowsWriteStroke());
    const int32_t at = p.Buffer().ReadPos();
    // Wait means the writer has not got ahead of the reader; nothing is consumed.
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::Wait);  // no point written yet
    EXPECT_EQ(p.Buffer().ReadPos(), at);
    p.AddStrokePoint(3, 4, 1);
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::Point);
    EXPECT_EQ(x, 3.0f);
    // A reader behind the writer when the record closes reads the rest as a finished
    // record's points.
    p.AddStrokePoint(5, 6, 1);
    p.AddStrokePoint(7, 8, 0.5f);
    // Reads (5, 6); (7, 8) is still unread when the record closes.
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::Point);
    // Closing the stroke ends the following; the reader goes by the count now in the header, with
    // one point left.
    p.EndStroke();
    EXPECT_FALSE(p.FollowsWriteStroke());
    EXPECT_EQ(p.PointsToRead(), 1);
    // The remaining point comes back as LastPoint, and the read stroke ends with it.
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::LastPoint);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(pr, 0.5f);
    EXPECT_FALSE(p.InReadStroke());

    // Closed just after its last point was read: the next step ends it, reading nothing.
    p.AddStrokeStart(brush, 1, 2, 1);
    p.ReadCode();
    p.ReadStrokeStart(played, x, y, pr);
    p.AddStrokePoint(3, 4, 1);
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::Point);
    p.EndStroke();
    const int32_t end = p.Buffer().ReadPos();
    // With no points left when the record closes, the next step returns End and consumes nothing,
    // leaving the read position at the buffer's end.
    EXPECT_EQ(p.ReadStrokeStep(x, y, pr), Step::End);
    EXPECT_FALSE(p.InReadStroke());
    EXPECT_EQ(p.Buffer().ReadPos(), end);
    EXPECT_EQ(p.Buffer().Remaining(), 0);

    // A closed record read while another is open is not followed.
    p.Buffer().ResetRead();
    p.AddStrokeStart(brush, 9, 9, 1);
    p.ReadCode();
    p.ReadStrokeStart(played, x, y, pr);
    EXPECT_FALSE(p.FollowsWriteStroke());
    // Only the record being written is followed; this closed one is read by its count.
    EXPECT_EQ(p.PointsToRead(), 3);
}

TEST(EventStream, StrokeHoldsAtMost65535FurtherPoints) {
    Brush brush;
    EventStream p;
    p.AddStrokeStart(brush, 0, 0, 1);
    // Ten points past the limit are offered; once WrittenPoints reaches kMaxStrokePoints, they are
    // dropped.
    for (int i = 0; i < kMaxStrokePoints + 10; ++i) p.AddStrokePoint(1, 2, 1);
    EXPECT_EQ(p.WrittenPoints(), kMaxStrokePoints);
    p.EndStroke();
    // A full stroke fills exactly kMaxEventRecordSize bytes, and EventRecordSize must still report
    // it Complete at that size.
    EXPECT_EQ(size_t(p.Buffer().WritePos()), kMaxEventRecordSize);
    size_t size = 0;
    EXPECT_EQ(EventRecordSize(p.Buffer().Memory(), kMaxEventRecordSize, &size),
              RecordState::Complete);
    EXPECT_EQ(size, kMaxEventRecordSize);
}

TEST(EventStream, EndMarkComesOffOnlyIfItIsThere) {
    EventStream p;
    p.Add(records::NewPaper{1, 1});
    const Bytes before = Data(p);
    p.AddEndMark();
    // Removes the FF FF just added, restoring the earlier bytes.
    p.RemoveEndMark();
    EXPECT_EQ(Data(p), before);
    p.RemoveEndMark();  // no end record at the end: nothing goes
    EXPECT_EQ(Data(p), before);
    // Progress is the read position as a percentage of the written bytes: 0 of 6 gives 0, and 3 of
    // 6 gives 50.
    EXPECT_EQ(p.Progress(), 0.0f);
    p.Buffer().SkipRead(3);
    EXPECT_EQ(p.Progress(), 50.0f);
}

TEST_F(EventFileTest, ExportWritesUpToTheFirstEndAndLeavesThePacketAsItWas) {
    const std::string name = Path("drawing.wpe");
    EventStream p;
    Brush brush;
    p.Add(records::NewPaper{320, 200});
    p.AddStrokeStart(brush, 1, 2, 1);
    p.AddStrokePoint(3, 4, 0);
    p.EndStroke();
    p.Add(records::FillRect{0, 1, 2, 3, 4, records::Rgb(5, 6, 7)});
    // Moves the read position past the paper record to show that SaveToFile neither uses nor
    // changes it.
    p.Buffer().SkipRead(6);
    const Bytes before = Data(p);

    p.AddEndMark();
    ASSERT_TRUE(p.SaveToFile(name.c_str()));
    // The end record is added only for the export and taken off afterwards, leaving the packet as
    // before.
    p.RemoveEndMark();
    EXPECT_EQ(Data(p), before);
    EXPECT_EQ(p.Buffer().ReadPos(), 6);  // the exporter walks with its own cursor
    EXPECT_EQ(ReadAll(name), Cat({before, kEnd}));

    // A loaded stream with bytes after its end exports only up to that end.
    const Bytes trailing = Cat({kPaper640, kEnd, {0x42, 0x42, 0x42}});
    EventStream t;
    ASSERT_TRUE(t.LoadFromMemory(trailing.data(), trailing.size()));
    ASSERT_TRUE(t.SaveToFile(name.c_str()));
    // Only bytes up to the first end record are written; the 42 42 42 tail is dropped.
    EXPECT_EQ(ReadAll(name), Cat({kPaper640, kEnd}));

    EventStream back;
    ASSERT_TRUE(back.LoadFromFile(name.c_str()));
    EXPECT_EQ(Data(back), Cat({kPaper640, kEnd}));
    // Exactly one file, so the export left nothing else behind in the folder.
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(EventFileTest, FailedExportLeavesTheOldFileAlone) {
    const std::string name = Path("drawing.wpe");
    const Bytes old = Cat({kPaper640, kEnd});
    WriteAll(name, old);

    // A stream with the unknown code 0x106 after its paper record.
    EventStream unknown;
    unknown.Add(records::NewPaper{10, 10});
    const uint8_t bad[3] = {0x06, 0x01, 0x00};
    unknown.Buffer().WriteBuffer(bad, 3);
    unknown.AddEndMark();
    EXPECT_FALSE(unknown.SaveToFile(name.c_str()));

    EventStream noEnd;
    noEnd.Add(records::NewPaper{10, 10});
    // A stream with no end record is refused.
    EXPECT_FALSE(noEnd.SaveToFile(name.c_str()));

    EventStream open;
    Brush brush;
    open.Add(records::NewPaper{10, 10});
    open.AddStrokeStart(brush, 1, 1, 1);
    // A stroke that is still open makes the export fail.
    EXPECT_FALSE(open.SaveToFile(name.c_str()));

    // None of the failed exports touched the existing file or left another file beside it.
    EXPECT_EQ(ReadAll(name), old);
    EXPECT_EQ(FilesInDir(), 1u);

    EventStream good;
    good.Add(records::NewPaper{10, 10});
    good.AddEndMark();
    // A path in a folder that does not exist fails without creating anything.
    EXPECT_FALSE(good.SaveToFile(Path("missing/folder.wpe").c_str()));
    EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(EventFileTest, LoadFromFileRefusals) {
    EventStream p;
    p.Add(records::NewPaper{1, 2});
    p.AddEndMark();
    const Bytes before = Data(p);

    // bad.wpe has a paper record but no end record.
    WriteAll(Path("bad.wpe"), Cat({kPaper640}));
    WriteAll(Path("huge.wpe"), {});
    // huge.wpe is made one byte over kMaxLoadFileSize by resize_file rather than by writing its
    // bytes.
    fs::resize_file(Path("huge.wpe"), uintmax_t(kMaxLoadFileSize) + 1);
    EXPECT_FALSE(p.LoadFromFile(Path("bad.wpe").c_str()));
    EXPECT_FALSE(p.LoadFromFile(Path("huge.wpe").c_str()));
    EXPECT_FALSE(p.LoadFromFile(Path("missing.wpe").c_str()));
    // All three refusals leave the packet's contents as they were.
    EXPECT_EQ(Data(p), before);

    WriteAll(Path("good.wpe"), Cat({kPaper640, {0x11, 0x01, 0x00}, kEnd}));
    ASSERT_TRUE(p.LoadFromFile(Path("good.wpe").c_str()));
    // Paper record 6, SelectLayer 3 and end 2 give 11 bytes.
    EXPECT_EQ(p.Buffer().WritePos(), 11);
}

// Runs of fixed records are walked on a fast path, several at a time: wherever a
// run ends (another size, a cut record, an unknown code, the end record) and however
// many records it had, the walk stops or goes on exactly as it does record by record.
// Runs of 2-byte records end at the end record too, though it is as long as they are.
TEST(EventStream, ScanOfRecordRunsStopsWhereTheRunEnds) {
    struct Case {
        const char* name;
        Bytes tail;
        StreamStop stop;
        // Expected stop, plus the records and bytes the tail adds to the body's 1 + n records and
        // body.size() bytes.
        size_t records, end;  // added to the body's records and bytes
    } cases[] = {
        {"nothing after", {}, StreamStop::Truncated, 0, 0},
        {"half a record", {0x11, 0x01}, StreamStop::Truncated, 0, 0},
        {"unknown code", {0x34, 0x12, 0x00}, StreamStop::Unknown, 0, 0},
        {"end record", {0xFF, 0xFF, 0x11, 0x01, 0x01}, StreamStop::EndRecord, 1, 2},
        {"end record, then a long run", Cat({kEnd, Repeat({0x02, 0x01}, 400)}),
         StreamStop::EndRecord, 1, 2},
        {"another size, then the end",
         {0x13, 0x01, 0x02, 0x40, 0xFF, 0xFF},
         StreamStop::EndRecord,
         2,
         6},
    };
    // Consecutive run lengths 1000 to 1017 make the run end at many different positions relative
    // to any grouping of records the fast path uses.
    for (const bool twoBytes : {false, true})
        for (const bool mixed : {false, true})
            for (int n = 1000; n <= 1017; ++n) {
                EventStream run;
                run.Add(records::NewPaper{8, 8});
                for (int i = 0; i < n; ++i) {
                    // 2-byte runs use CombineVisible, alternating with RotatePaper180 when mixed;
                    // 3-byte runs use SelectLayer, or cycle through Undo, NegativeLayer and
                    // SelectLayer when mixed.
                    if (twoBytes && (!mixed || i % 2 == 0))
                        run.Add(records::CombineVisible{});
                    else if (twoBytes)
                        run.Add(records::RotatePaper180{});
                    else if (!mixed)
                        run.Add(records::SelectLayer{1});
                    else if (i % 3 == 0)
                        run.Add(records::Undo{2});
                    else if (i % 3 == 1)
                        run.Add(records::NegativeLayer{0});
                    else
                        run.Add(records::SelectLayer{i & 7});
                }
                const Bytes body = Data(run);
                for (const Case& c : cases) {
                    Bytes bytes = body;
                    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
                    const std::string what =
                        std::string(c.name) + (twoBytes ? ", 2-byte" : ", 3-byte") +
                        (mixed ? " records of mixed codes " : " records of one code ") +
                        std::to_string(n);
                    // Both scanners must give the same stop, record count and end offset.
                    for (const auto scanOf : {ScanEventStream, ScanEventStreamPlain}) {
                        const EventScan scan = scanOf(bytes.data(), bytes.size());
                        EXPECT_EQ(scan.stop, c.stop) << what;
                        // The 1 counts the opening paper record.
                        EXPECT_EQ(scan.records, 1 + n + c.records) << what;
                        EXPECT_EQ(scan.end, body.size() + c.end) << what;
                    }
                }
            }
}

// The walk takes runs of fixed records through windows of their sizes; on streams of
// every kind of record in long and short runs, cut anywhere or holding an unknown code,
// it stops where a walk of one record at a time stops, having counted the same records.
TEST(EventStream, ScanMatchesTheWalkOfOneRecordAtATime) {
    std::vector<uint16_t> fixed;
    // Collects every code with a fixed size; these are the codes that form runs.
    for (uint32_t code = 0; code < records::kCodeSpan; ++code)
        if (records::FixedSizeOf(uint16_t(code)) != 0) fixed.push_back(uint16_t(code));
    // A fixed seed, so every run of the test sees the same 400 streams.
    std::mt19937 rng(44);
    const auto pick = [&rng](uint32_t range) { return uint32_t(rng() % range); };
    for (int round = 0; round < 400; ++round) {
        Bytes bytes = kPaper640;
        const uint32_t runs = 1 + pick(12);
        for (uint32_t r = 0; r < runs; ++r) {
            // A run of fixed records of random codes (or one code), then one other record.
            const uint32_t length = pick(4) == 0 ? pick(4) : pick(600);
            const uint16_t only = fixed[pick(uint32_t(fixed.size()))];
            const bool oneCode = pick(3) == 0;
            for (uint32_t k = 0; k < length; ++k) {
                const uint16_t code = oneCode ? only : fixed[pick(uint32_t(fixed.size()))];
                bytes.insert(bytes.end(), {uint8_t(code), uint8_t(code >> 8)});
                // The payload bytes after the code are random, since a fixed record's size does
                // not depend on its contents.
                for (size_t b = 2; b < records::FixedSizeOf(code); ++b)
                    bytes.push_back(uint8_t(pick(256)));
            }
            const uint32_t other = pick(10);
            if (other < 4) {  // a stroke of a few points
                const uint32_t points = pick(5);
                // Stroke code 0 to 4, then kStrokeHeaderSize - 4 filler bytes, the 2-byte count
                // and 6 bytes per point.
                bytes.insert(bytes.end(), {uint8_t(pick(5)), 0});
                bytes.insert(bytes.end(), kStrokeHeaderSize - 4, uint8_t(pick(256)));
                bytes.insert(bytes.end(), {uint8_t(points), 0});
                bytes.insert(bytes.end(), 6 * points, uint8_t(pick(256)));
            } else if (other < 5) {  // a polygon of three vertices
                // ClearPolygon on layer 0 with a count of 3, followed by 12 bytes of vertices.
                bytes.insert(bytes.end(), {0x29, 0x01, 0x00, 0x03, 0x00});
                bytes.insert(bytes.end(), 12, uint8_t(pick(256)));
            } else if (other == 5) {  // the end record, with more records behind it
                bytes.insert(bytes.end(), kEnd.begin(), kEnd.end());
            } else if (other == 6) {  // an unknown code, or one that only looks like a fixed one
                // Codes 0x132 to 0x231 lie just past Line's 0x131 and reach into the paper codes,
                // so some of them are known records; the other half may be any code below 0xFFFF.
                // The reference walk treats whatever is drawn by its actual state.
                const uint16_t code =
                    pick(2) ? uint16_t(0x0132 + pick(0x100)) : uint16_t(pick(65535));
                bytes.insert(bytes.end(), {uint8_t(code), uint8_t(code >> 8), 0, 0, 0});
            }
        }
        // Ending 0 appends an end record, 1 cuts up to 39 bytes off the end, 2 appends an end with
        // more bytes behind it, and 3 leaves the stream as built.
        const uint32_t ending = pick(4);
        if (ending == 0) bytes.insert(bytes.end(), kEnd.begin(), kEnd.end());
        if (ending == 1)
            bytes.resize(bytes.size() - pick(uint32_t(std::min<size_t>(bytes.size(), 40))));
        if (ending == 2) bytes.insert(bytes.end(), {0xFF, 0xFF, 0x01, 0x01});  // the end, then more

        // The reference result is built from EventRecordSize alone; with no complete record,
        // records stays 0 and the other fields keep these initial values.
        EventScan expected{StreamStop::Truncated, 0, 0, -1};
        for (size_t pos = 0;;) {
            size_t size = 0;
            const RecordState state =
                EventRecordSize(bytes.data() + pos, bytes.size() - pos, &size);
            // Incomplete and Unknown both stop the walk at the record's start, mapped to Truncated
            // and Unknown.
            if (state != RecordState::Complete) {
                expected.stop =
                    state == RecordState::Unknown ? StreamStop::Unknown : StreamStop::Truncated;
                expected.end = pos;
                break;
            }
            const uint16_t code = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
            // The first complete record's code is kept as firstCode.
            if (expected.records++ == 0) expected.firstCode = code;
            pos += size;
            // The end record counts as a record, and the walk stops right after it; bytes behind
            // it are never read.
            if (code == evEnd) {
                expected.stop = StreamStop::EndRecord;
                expected.end = pos;
                break;
            }
        }
        // Both scanners must match the reference in all four fields, firstCode included.
        for (const auto scanOf : {ScanEventStream, ScanEventStreamPlain}) {
            const EventScan scan = scanOf(bytes.data(), bytes.size());
            EXPECT_EQ(scan.stop, expected.stop) << "round " << round;
            EXPECT_EQ(scan.end, expected.end) << "round " << round;
            EXPECT_EQ(scan.records, expected.records) << "round " << round;
            EXPECT_EQ(scan.firstCode, expected.firstCode) << "round " << round;
        }
    }
}
