// Event stream speed: recording pen points, validating an imported stream and
// exporting one. Export should be bound by the disk (one buffered write of the checked
// bytes), not by per-record calls.
//
// Validation is reported on three streams: "drawing" (a drawing session: mostly pen
// points of 6 bytes), "mixed_3byte" (nothing but 3-byte records of a dozen codes in a
// random order: the most records per byte, and the stream the target is set on) and
// "one_code_3byte" (3-byte records of one code: the same sizes, but the easiest stream
// of all for a walker that takes runs of equal records at once). Two figures per
// stream, which differ in what they count:
//  - bytes_per_second, the headline: every byte of the stream the walk validates;
//  - read_B/s: only the bytes the walk reads (each record's code and, for variable
//    records, their count); the points it steps over are not counted.
// BM_LoadFromMemory adds the copy into the stream and counts every byte. Target:
// 1.5 GB/s of stream bytes on mixed_3byte.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "brushes/brush.h"
#include "records/event_codes.h"
#include "records/event_stream.h"

using namespace brisolan;

namespace {

constexpr size_t kStreamBytes = 50u << 20;

// About 50 MB shaped like a long drawing session: strokes of 200 points, each
// followed by a handful of small layer and shape records.
const std::vector<uint8_t>& DrawingStream() {
    static const std::vector<uint8_t> bytes = [] {
        EventStream p;
        Brush brush;
        brush.SetWidth(6);
        p.Add(records::NewPaper{3000, 2000});
        for (int32_t s = 0; p.Buffer().WritePos() < int32_t(kStreamBytes); ++s) {
            brush.SetKind(BrushKind(s % 5));
            p.AddStrokeStart(brush, float(s % 3000), float(s % 2000), 0.5f);
            for (int i = 0; i < 200; ++i)
                p.AddStrokePoint(float((s + i) % 3000), float((s * 7 + i) % 2000), 0.7f);
            p.EndStroke();
            p.Add(records::SelectLayer{s % 24});
            p.Add(records::LayerOpacity{s % 24, 200});
            p.Add(records::FillRect{1, 10, 10, 50, 50, records::Rgb(255, 0, 0)});
            p.Add(records::Undo{1});
            p.Add(records::LayerVisible{2, true});
        }
        p.AddEndMark();
        const ByteBuffer& m = p.Buffer();
        return std::vector<uint8_t>(m.Memory(), m.Memory() + m.WritePos());
    }();
    return bytes;
}

// 3-byte records of one code.
const std::vector<uint8_t>& OneCodeStream() {
    static const std::vector<uint8_t> bytes = [] {
        EventStream p;
        p.Add(records::NewPaper{100, 100});
        while (p.Buffer().WritePos() < int32_t(kStreamBytes)) p.Add(records::SelectLayer{3});
        p.AddEndMark();
        const ByteBuffer& m = p.Buffer();
        return std::vector<uint8_t>(m.Memory(), m.Memory() + m.WritePos());
    }();
    return bytes;
}

// 3-byte records of mixed codes, in an order no walker can guess.
const std::vector<uint8_t>& Mixed3ByteStream() {
    static const std::vector<uint8_t> bytes = [] {
        const uint16_t codes[] = {
            evNewLayer,      evDeleteLayer, evDuplicateLayer,    evMergeDown,   evUndo,
            evSelectLayer,   evLayerSolo,   evFlipLayerVertical, evMirrorLayer, evRotateLayer180,
            evNegativeLayer, evClearLayer,  evClearLayerUndo};
        EventStream p;
        p.Add(records::NewPaper{100, 100});
        std::vector<uint8_t> out(p.Buffer().Memory(), p.Buffer().Memory() + p.Buffer().WritePos());
        uint32_t seed = 12345;
        while (out.size() < kStreamBytes) {
            seed = seed * 1664525u + 1013904223u;
            const uint16_t code = codes[(seed >> 8) % std::size(codes)];
            out.insert(out.end(), {uint8_t(code), uint8_t(code >> 8), uint8_t(seed >> 24)});
        }
        out.insert(out.end(), {0xFF, 0xFF});
        return out;
    }();
    return bytes;
}

void BM_AppendStrokePoints(benchmark::State& state) {
    Brush brush;
    brush.SetWidth(4);
    const int64_t points = 1000000;
    for (auto _ : state) {
        EventStream p;
        // The pen path closes a stroke once it holds 60001 further points.
        for (int64_t i = 0; i < points; ++i) {
            if (i % 60001 == 0) {
                p.EndStroke();
                p.AddStrokeStart(brush, 1, 1, 1);
            }
            p.AddStrokePoint(float(i % 3000), float(i % 2000), 0.5f);
        }
        p.EndStroke();
        benchmark::DoNotOptimize(p.Buffer().Memory());
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.SetBytesProcessed(state.iterations() * points * 6);
}
BENCHMARK(BM_AppendStrokePoints)->Unit(benchmark::kMillisecond);

// The bytes the walk reads: two of every record's code, two more of a variable
// record's count.
int64_t BytesWalked(const std::vector<uint8_t>& bytes) {
    int64_t walked = 0;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t size;
        if (EventRecordSize(bytes.data() + pos, bytes.size() - pos, &size) != RecordState::Complete)
            break;
        const uint16_t code = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
        const bool variable = IsStrokeCode(code) || code == evClearPolygon || code == evFillPolygon;
        walked += variable ? 4 : 2;
        pos += size;
    }
    return walked;
}

void BM_ScanStream(benchmark::State& state, const std::vector<uint8_t>& (*stream)()) {
    const std::vector<uint8_t>& bytes = stream();
    const int64_t walked = BytesWalked(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(ScanEventStream(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
    state.counters["read_B/s"] =
        benchmark::Counter(double(walked), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK_CAPTURE(BM_ScanStream, drawing, DrawingStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanStream, mixed_3byte, Mixed3ByteStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanStream, one_code_3byte, OneCodeStream)->Unit(benchmark::kMillisecond);

// The whole validator: the walk plus the copy into the packet.
void BM_LoadFromMemory(benchmark::State& state, const std::vector<uint8_t>& (*stream)()) {
    const std::vector<uint8_t>& bytes = stream();
    EventStream p;
    for (auto _ : state) {
        if (!p.LoadFromMemory(bytes.data(), bytes.size())) state.SkipWithError("refused");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK_CAPTURE(BM_LoadFromMemory, drawing, DrawingStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFromMemory, mixed_3byte, Mixed3ByteStream)->Unit(benchmark::kMillisecond);

// Export to a real file (temporary file, flush to disk, rename) on the system's
// temporary folder.
void BM_SaveToFile(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = DrawingStream();
    EventStream p;
    p.LoadFromMemory(bytes.data(), bytes.size());
    const std::string name = "/tmp/brisolan_bench_" + std::to_string(getpid()) + ".wpe";
    for (auto _ : state) {
        if (!p.SaveToFile(name.c_str())) state.SkipWithError("export failed");
    }
    std::remove(name.c_str());
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
