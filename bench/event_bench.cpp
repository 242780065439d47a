// Event stream speed: recording pen points, validating an imported stream and
// exporting one. Export should be bound by the disk (one buffered write of the checked
// bytes), not by per-record calls.
//
// Validation is reported on streams named for what they hold:
//  - "recorded_drawing": what the canvas recorded while a drawing was made through it
//    (pen strokes, straight lines, rectangles, polygons, layer edits and undos), its
//    records repeated to about 50 MB;
//  - "random_fixed_codes": records of every fixed-size code (2 to 29 bytes), each code
//    drawn at random: no walker can guess the next record's length, and the records are
//    short (the target is set on this one);
//  - "one_code_3byte": 3-byte records of one code, the easiest stream of all for a walker
//    that takes runs of equal records at once (for scale).
// Two figures per stream, which differ in what they count:
//  - bytes_per_second, the headline: every byte of the stream the walk validates;
//  - read_B/s: only the bytes the walk reads (each record's code and, for variable
//    records, their count); the points it steps over are not counted.
// BM_LoadFromMemory adds the copy into the stream and counts every byte. Target:
// 1.5 GB/s of stream bytes on random_fixed_codes, on one thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "brushes/brush.h"
#include "document/canvas.h"
#include "layers/layer_stack.h"
#include "records/event_codes.h"
#include "records/event_records.h"
#include "records/event_stream.h"

using namespace brisolan;

namespace {

constexpr size_t kStreamBytes = 50u << 20;

std::vector<uint8_t> Bytes(const EventStream& p) {
    const ByteBuffer& m = p.Buffer();
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.WritePos());
}

// A drawing made through the canvas on a small paper: strokes of a wandering pen with
// its pressure changing, a straight line now and then, rectangles and polygons filled
// and cleared, layers added, selected, shown and hidden, undos. Its records (all but
// the first, the new paper) are then repeated to about 50 MB.
const std::vector<uint8_t>& RecordedDrawingStream() {
    static const std::vector<uint8_t> bytes = [] {
        Canvas c;
        c.NewPaper(320, 240);
        Brush brush;
        uint32_t seed = 2024;
        const auto next = [&seed](uint32_t range) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % range;
        };
        float x = 160, y = 120;
        for (int s = 0; s < 600; ++s) {
            const uint32_t what = next(40);
            if (what == 0 && c.GetPaper().Layers()->LastIndex() < 6) {
                c.NewLayer(uint8_t(next(3)));
            } else if (what == 1) {
                c.SelectLayer(int32_t(next(uint32_t(c.GetPaper().Layers()->LastIndex() + 1))));
            } else if (what == 2) {
                c.Undo(c.GetPaper().Layers()->CurrentIndex());
            } else if (what == 3) {
                c.FillRect(c.GetPaper().Layers()->CurrentIndex(), int32_t(next(300)),
                           int32_t(next(200)), 20, 30, records::Rgb(int32_t(next(256)), 40, 90));
            } else if (what == 4) {
                const IntPoint star[] = {{10, 10}, {60, 20}, {40, 70}, {90, 90}, {5, 60}};
                c.FillPolygon(c.GetPaper().Layers()->CurrentIndex(), 0x204080, star);
            } else if (what == 5) {
                c.SetLayerVisible(int32_t(next(2)), next(2) != 0);
            } else if (what == 6) {
                c.SetLayerOpacity(c.GetPaper().Layers()->CurrentIndex(), uint8_t(next(256)));
            } else if (what < 10) {
                brush.SetWidth(float(1 + next(12)));
                c.Line(brush, int32_t(next(320)), int32_t(next(240)), int32_t(next(320)),
                       int32_t(next(240)));
            } else {
                brush.SetKind(BrushKind(next(5)));
                brush.SetWidth(float(1 + next(8)));
                brush.SetLayerIndex(c.GetPaper().Layers()->CurrentIndex());
                c.BeginStroke(brush, x, y, 0.3f);
                const int points = 20 + int(next(300));
                float dx = 0, dy = 0;
                for (int i = 0; i < points; ++i) {
                    dx = 0.9f * dx + float(int(next(9)) - 4) * 0.3f;
                    dy = 0.9f * dy + float(int(next(9)) - 4) * 0.3f;
                    x = std::min(319.0f, std::max(0.0f, x + dx));
                    y = std::min(239.0f, std::max(0.0f, y + dy));
                    c.StrokePoint(x, y, 0.2f + 0.8f * float(next(1000)) / 1000.0f);
                }
                c.EndStroke();
            }
        }
        const std::vector<uint8_t> recorded = Bytes(c.Recording());
        size_t first = 0;  // the new paper's record
        EventRecordSize(recorded.data(), recorded.size(), &first);
        std::vector<uint8_t> out(recorded.begin(), recorded.begin() + ptrdiff_t(first));
        while (out.size() < kStreamBytes)
            out.insert(out.end(), recorded.begin() + ptrdiff_t(first), recorded.end());
        out.insert(out.end(), {0xFF, 0xFF});
        return out;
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
        return Bytes(p);
    }();
    return bytes;
}

// Records of every code of a fixed size, each code drawn at random, their fields random.
const std::vector<uint8_t>& RandomFixedCodesStream() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint16_t> codes;
        for (uint32_t code = 0; code < records::kCodeSpan; ++code)
            if (records::FixedSizeOf(uint16_t(code)) != 0) codes.push_back(uint16_t(code));
        EventStream p;
        p.Add(records::NewPaper{100, 100});
        std::vector<uint8_t> out = Bytes(p);
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        while (out.size() < kStreamBytes) {
            const uint16_t code = codes[next() % codes.size()];
            out.insert(out.end(), {uint8_t(code), uint8_t(code >> 8)});
            for (size_t k = 2; k < records::FixedSizeOf(code); ++k) out.push_back(uint8_t(next()));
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
BENCHMARK_CAPTURE(BM_ScanStream, recorded_drawing, RecordedDrawingStream)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanStream, random_fixed_codes, RandomFixedCodesStream)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanStream, one_code_3byte, OneCodeStream)->Unit(benchmark::kMillisecond);

// The walk a processor without AVX2 takes, on the stream of the target.
void BM_ScanStreamPlain(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = RandomFixedCodesStream();
    for (auto _ : state) benchmark::DoNotOptimize(ScanEventStreamPlain(bytes.data(), bytes.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ScanStreamPlain)
    ->Name("BM_ScanStreamPlain/random_fixed_codes")
    ->Unit(benchmark::kMillisecond);

// The whole validator: the walk plus the copy into the packet.
void BM_LoadFromMemory(benchmark::State& state, const std::vector<uint8_t>& (*stream)()) {
    const std::vector<uint8_t>& bytes = stream();
    EventStream p;
    for (auto _ : state) {
        if (!p.LoadFromMemory(bytes.data(), bytes.size())) state.SkipWithError("refused");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK_CAPTURE(BM_LoadFromMemory, recorded_drawing, RecordedDrawingStream)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFromMemory, random_fixed_codes, RandomFixedCodesStream)
    ->Unit(benchmark::kMillisecond);

// Export to a real file (temporary file, flush to disk, rename) on the system's
// temporary folder.
void BM_SaveToFile(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = RecordedDrawingStream();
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
