// Replay and the layered image file at full size.
//
// BM_ReplayStrokes: a 50 MB stream of pen strokes applied unpaced with no window, as
// the viewer plays it (previews off; one ApplyEvent per point, ComposeAll when a step
// asks to repaint everything).
// Target: at Width 16, at least 300,000 points a second. The 50 MB stream runs on a
// plain 2000 x 1500 paper of one layer, a 10 MB one on a realistic paper (2500 x 2500,
// 8 layers, strokes spread over them: "real"). Other kinds and widths run on a 5 MB stream for
// comparison, and one run keeps a 200 x 150 preview image up to date as the painting
// program does while it plays an import.
//
// BM_WpbSave / BM_WpbLoad: 24 (or 12, to see that the cost follows the layers)
// half-painted 5000 x 5000 layers (the painted half of
// each layer differs from pixel to pixel, the worst case for the run-length coding,
// or is painted in short runs like brushwork), saved and loaded on 1, 2 or 4 worker
// threads (the layers are coded or decoded side by side: pin the run to as many cores;
// CPU time is the whole process's). Loads run from the page cache and from the disk
// (cold: the file dropped from the cache first). Targets: brushwork saved in under
// 1.0 s and loaded from the disk in under 0.8 s, with the process's peak memory under
// twice the layers' own size. The counters report the file size, the layers' size, the
// peak resident memory of the process during the operation (Linux: the peak is reset
// through /proc/self/clear_refs before it) and how far it rose above what the process
// held when the operation began (growth/layers; memory that earlier benchmarks freed
// and the allocator kept can be used again without a rise), and per layer the page
// faults, waits and preemptions of the process's threads (see Usage). The file lies in the
// temporary folder: TMPDIR=/dev/shm (memory, fsync a no-op) times the coding and copying alone.
//
// Their anchors, run beside them on a brushwork file of their own: BM_WpbDiskWrite
// writes as many bytes as it holds, in 12 MB pieces, with one fsync before the rename
// (what any save of that file costs); BM_WpbColdRead reads it from the disk in 12 MB
// pieces, the cache dropped first (what any load of it costs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "brushes/brush.h"
#include "document/paper.h"
#include "layers/layer_stack.h"
#include "records/event_stream.h"
#include "tiles/tiled_image.h"

using namespace brisolan;
namespace fs = std::filesystem;

namespace {

// ---- Replay --------------------------------------------------------------------------------

struct ReplayPaper {
    int32_t width, height, layers;
};
constexpr ReplayPaper kPlainPaper = {2000, 1500, 1};
// As a real picture: 2500 x 2500, eight layers, the strokes moving between them.
constexpr ReplayPaper kRealisticPaper = {2500, 2500, 8};

// Strokes of 200 points about 3 pixels apart (a pen moved at a moderate speed), with
// varying pressure, wandering over the paper; on a paper of several layers every stroke
// goes to another layer (select-layer records between them).
std::vector<uint8_t> StrokeStream(BrushKind kind, float width, size_t bytes, int64_t& points,
                                  const ReplayPaper& shape = kPlainPaper) {
    const int32_t paperW = shape.width, paperH = shape.height;
    EventStream p;
    Brush brush;
    brush.SetKind(kind);
    brush.SetWidth(width);
    brush.SetMinSize(30);
    brush.SetGamma(1.0f);
    brush.SetEffect(50);
    brush.SetEnvMix(30);
    brush.SetSpeed(40);
    brush.SetPressureSize(true);
    brush.QuantizeParameters();
    p.Add(records::NewPaper{paperW, paperH});
    for (int32_t l = 1; l < shape.layers; ++l) p.Add(records::NewLayer{l % 3});
    uint32_t r = 12345;
    auto next = [&r] {
        r ^= r << 13;
        r ^= r >> 17;
        r ^= r << 5;
        return r;
    };
    points = 0;
    while (size_t(p.Buffer().WritePos()) < bytes) {
        brush.SetColor(next() & 0xFFFFFF);
        if (shape.layers > 1) {
            const int32_t layer = int32_t(next() % uint32_t(shape.layers));
            p.Add(records::SelectLayer{layer});
            brush.SetLayerIndex(layer);
        }
        float x = float(next() % paperW), y = float(next() % paperH);
        float dx = 2.0f, dy = 1.0f;
        p.AddStrokeStart(brush, x, y, 0.5f);
        for (int i = 0; i < 200; ++i) {
            dx += float(int32_t(next() % 9) - 4) / 8.0f;
            dy += float(int32_t(next() % 9) - 4) / 8.0f;
            if (dx * dx + dy * dy > 9.0f) dx *= 0.7f, dy *= 0.7f;
            x = x + dx < 0 || x + dx >= paperW ? x - dx : x + dx;
            y = y + dy < 0 || y + dy >= paperH ? y - dy : y + dy;
            p.AddStrokePoint(x, y, i == 199 ? 0.0f : float(300 + next() % 700) / 1024.0f);
        }
        p.EndStroke();
        points += 201;
    }
    p.AddEndMark();
    const ByteBuffer& m = p.Buffer();
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.WritePos());
}

// One timed replay of a stream, unpaced, on a new paper (made and freed untimed): one
// ApplyEvent per step, ComposeAll when a step asks to repaint everything. The steps
// applied, or -1 when the stream was refused (the run then ends with an error).
int64_t ReplayOnce(benchmark::State& state, const std::vector<uint8_t>& stream, bool preview) {
    state.PauseTiming();
    auto paper = std::make_unique<Paper>();
    paper->SetPreviewOff(preview ? 0 : 1);
    paper->PreviewImage().SetSize(200, 150);
    EventStream packet;
    Brush brush;
    if (!packet.LoadFromMemory(stream.data(), stream.size())) {
        state.SkipWithError("stream refused");
        return -1;
    }
    int64_t steps = 0;
    state.ResumeTiming();
    for (;;) {
        const ApplyResult step = paper->ApplyEvent(packet, brush);
        ++steps;
        if (!step.goOn) break;
        if (step.repaint.area == RepaintArea::All) paper->ComposeAll();
    }
    state.PauseTiming();
    paper.reset();
    state.ResumeTiming();
    return steps;
}

void BM_ReplayStrokes(benchmark::State& state) {
    const auto kind = BrushKind(state.range(0));
    const float width = float(state.range(1)) / 10.0f;
    const size_t bytes = size_t(state.range(2)) << 20;
    const bool preview = state.range(3) != 0;
    const bool realistic = state.range(4) != 0;
    int64_t points = 0;
    const std::vector<uint8_t> stream =
        StrokeStream(kind, width, bytes, points, realistic ? kRealisticPaper : kPlainPaper);
    for (auto _ : state)
        if (ReplayOnce(state, stream, preview) < 0) return;
    state.counters["points/s"] = benchmark::Counter(double(points) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.counters["points"] = double(points);
    state.counters["MB"] = double(stream.size()) / 1e6;
}

// kind, Width x 10, stream MB, preview image kept up to date, realistic paper. The rate
// is taken on the wall clock (what a user waits for), not on the CPU time.
BENCHMARK(BM_ReplayStrokes)
    ->ArgNames({"kind", "width10", "MB", "preview", "real"})
    ->UseRealTime()
    ->Args({bkPen, 160, 50, 0, 0})
    ->Args({bkPen, 160, 10, 0, 1})
    ->Args({bkPen, 160, 5, 1, 0})
    ->Args({bkPen, 15, 5, 0, 0})
    ->Args({bkPen, 500, 5, 0, 0})
    ->Args({bkWatercolor, 160, 5, 0, 0})
    ->Args({bkBlurFormer, 160, 5, 0, 0})
    ->Args({bkEraser, 160, 5, 0, 0})
    ->Args({bkBlurNew, 160, 5, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// BM_ReplayFile: the event file that BRISOLAN_REPLAY_FILE names (skipped without it),
// applied step by step unpaced with the preview image kept up to date, as the painting
// program plays an import: the core's rate beside which bench/pennaro_playback.sh puts
// the program's own (steps a second, one step per record or stroke point).
void BM_ReplayFile(benchmark::State& state) {
    const char* path = std::getenv("BRISOLAN_REPLAY_FILE");
    if (!path) {
        state.SkipWithError("BRISOLAN_REPLAY_FILE names no file");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    int64_t steps = 0;
    for (auto _ : state)
        if ((steps = ReplayOnce(state, bytes, true)) < 0) return;
    state.counters["steps"] = double(steps);
    state.counters["steps/s"] =
        benchmark::Counter(double(steps) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Layered image file ----------------------------------------------------------------

constexpr int32_t kFileSide = 5000;
// The layers of the anchors' file, and of the figures unless their argument says otherwise.
constexpr int32_t kFileLayers = 24;

// Peak resident memory of the process in bytes since the last ResetPeakMemory (Linux).
void ResetPeakMemory() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}
int64_t StatusBytes(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    }
    return -1;
}
int64_t PeakMemory() {
    return StatusBytes("VmHWM:");
}
// The resident memory now: what the process held before an operation (its peak counts
// that too; the benchmarks before it leave freed memory with the allocator).
int64_t ResidentMemory() {
    return StatusBytes("VmRSS:");
}

// The top half of every layer painted: every pixel different (noise) or in short
// runs of 1..8 equal pixels (brushwork). Written straight into the tiles.
void HalfPaint(Paper& paper, bool noise, int32_t layers = kFileLayers) {
    LayerStack& s = *paper.Layers();
    for (int32_t l = 0; l < layers; ++l) {
        if (l > 0) s.AddLayer(uint8_t(l % 3));
        TiledImage& image = s.GetLayer(l)->Image();
        uint32_t r = 0x9E3779B9u * uint32_t(l + 1);
        for (int32_t y = 0; y < kFileSide / 2; ++y) {
            const int32_t ty = TileGrid::TileOf(y), oy = TileGrid::OffsetInTile(y);
            uint32_t c = 0;
            int32_t left = 0;
            for (int32_t x = 0; x < kFileSide; ++x) {
                if (noise || left-- <= 0) {
                    r ^= r << 13;
                    r ^= r >> 17;
                    r ^= r << 5;
                    c = 0xFF000000u | (r & 0xFFFFFF);
                    left = int32_t(r >> 29);
                }
                image.WritableTile(TileGrid::TileOf(x), ty)
                    ->PixelRow(oy)[TileGrid::OffsetInTile(x)] = c;
            }
        }
    }
}

int64_t LayersSize(const Paper& paper) {
    int64_t bytes = 0;
    const LayerStack& s = *paper.Layers();
    for (int32_t l = 0; l <= s.LastIndex(); ++l) bytes += s.GetLayer(l)->Image().GetMemory();
    return bytes;
}

std::string BenchFile() {
    return (fs::temp_directory_path() / "brisolan_bench.wpb").string();
}

void MakeHistory(EventStream& packet, int32_t layers = kFileLayers) {
    packet.Add(records::NewPaper{kFileSide, kFileSide});
    for (int i = 1; i < layers; ++i) packet.Add(records::NewLayer{i % 3});
}

// The file's pages leave the page cache (written back first), so the next read comes
// from the disk as it does for a file opened after it was written in an earlier session.
bool DropFromPageCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    const bool ok = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return ok;
}

// What the process's threads did besides computing while a file was saved or loaded, from
// getrusage: page faults (memory made resident), waits (a thread blocked: a lock, its turn,
// the disk) and preemptions (a thread put off its core by another runnable one).
struct Usage {
    double faults = 0, waits = 0, preempted = 0;
    static rusage Now() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u;
    }
    void Add(const rusage& from, const rusage& to) {
        faults += double(to.ru_minflt - from.ru_minflt + to.ru_majflt - from.ru_majflt);
        waits += double(to.ru_nvcsw - from.ru_nvcsw);
        preempted += double(to.ru_nivcsw - from.ru_nivcsw);
    }
    // Per layer and pass, as counters.
    void Report(benchmark::State& state, int32_t layers) const {
        const double per = double(layers) * double(std::max<int64_t>(1, state.iterations()));
        state.counters["faults/layer"] = faults / per;
        state.counters["waits/layer"] = waits / per;
        state.counters["preempted/layer"] = preempted / per;
    }
};

// Sets the worker threads for one benchmark and puts the setting back after it.
class ThreadsFor {
public:
    explicit ThreadsFor(int64_t n) : before_(WorkerThreads()) { SetWorkerThreads(int32_t(n)); }
    ~ThreadsFor() { SetWorkerThreads(before_); }

private:
    int32_t before_;
};

// Writes a buffer larger than the last-level cache (outside the timing), so that the next
// save finds none of its layers' bytes there, as a save after other work does. The
// buffer goes back to the system at once (it is mapped for itself), so that no later
// benchmark's peak counts it; the benchmarks that use it report no peak memory.
void EvictCaches(benchmark::State& state) {
    state.PauseTiming();
    {
        std::vector<uint8_t> junk(size_t{1} << 30, 1);
        benchmark::DoNotOptimize(junk.data());
        benchmark::ClobberMemory();
    }
    state.ResumeTiming();
}

void WpbSave(benchmark::State& state, bool coldCache) {
    const ThreadsFor threads(state.range(1));
    const int32_t layerCount = int32_t(state.range(2));
    auto paper = std::make_unique<Paper>();
    paper->NewPaper("NONAME", kFileSide, kFileSide);
    HalfPaint(*paper, state.range(0) != 0, layerCount);
    EventStream packet;
    MakeHistory(packet, layerCount);
    const int64_t layers = LayersSize(*paper);
    int64_t peak = 0, growth = 0;
    Usage usage;
    for (auto _ : state) {
        if (coldCache) EvictCaches(state);
        ResetPeakMemory();
        const int64_t start = ResidentMemory();
        const rusage before = Usage::Now();
        if (paper->SaveToFile(BenchFile(), packet) != WpbResult::Ok)
            state.SkipWithError("save failed");
        usage.Add(before, Usage::Now());
        peak = std::max(peak, PeakMemory());
        growth = std::max(growth, PeakMemory() - start);
    }
    usage.Report(state, layerCount);
    state.counters["file_MB"] = double(fs::file_size(BenchFile())) / 1e6;
    state.counters["layers_MB"] = double(layers) / 1e6;
    state.counters["threads"] = WorkerThreads();
    if (coldCache) return;
    state.counters["growth/layers"] = double(growth) / double(layers);
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak/layers"] = double(peak) / double(layers);
}

void BM_WpbSave(benchmark::State& state) {
    WpbSave(state, false);
}

// The same save with none of the layers in the cache at its start. Saved again and again,
// 12 layers (620 MB) partly stay in a large last-level cache from one save to the next,
// 24 do not: this one compares them alike.
void BM_WpbSaveColdCache(benchmark::State& state) {
    WpbSave(state, true);
}

// The anchors' own copy of the brushwork file of 24 (or 12) layers, saved once and
// removed when the program ends (the figures save and remove theirs meanwhile).
struct AnchorFile {
    std::string path;
    int64_t size = -1;
    explicit AnchorFile(int32_t layers)
        : path((fs::temp_directory_path() /
                ("brisolan_bench_anchor" + std::to_string(layers) + ".wpb"))
                   .string()) {
        Paper paper;
        paper.NewPaper("NONAME", kFileSide, kFileSide);
        HalfPaint(paper, false, layers);
        EventStream packet;
        MakeHistory(packet, layers);
        if (paper.SaveToFile(path, packet) == WpbResult::Ok) size = int64_t(fs::file_size(path));
    }
    ~AnchorFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

const AnchorFile& Anchor(int64_t layers = kFileLayers) {
    if (layers == 12) {
        static const AnchorFile file(12);
        return file;
    }
    static const AnchorFile file(kFileLayers);
    return file;
}

constexpr size_t kPiece = size_t{12} << 20;

void BM_WpbDiskWrite(benchmark::State& state) {
    const AnchorFile& anchor = Anchor(state.range(0));
    const int64_t size = anchor.size;
    if (size < 0) state.SkipWithError("save failed");
    std::vector<uint8_t> piece(kPiece, 0x5A);
    const std::string path = anchor.path + ".written";
    for (auto _ : state) {
        const std::string temp = path + "~tmp";
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) {
            state.SkipWithError("cannot write");
            break;
        }
        for (int64_t left = size; left > 0; left -= int64_t(kPiece))
            std::fwrite(piece.data(), 1, size_t(std::min<int64_t>(left, int64_t(kPiece))), f);
        if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) state.SkipWithError("not written");
        std::fclose(f);
        fs::rename(temp, path);
    }
    fs::remove(path);
    state.counters["file_MB"] = double(size) / 1e6;
}

void BM_WpbLoad(benchmark::State& state) {
    const bool cold = state.range(1) != 0;
    const ThreadsFor threads(state.range(2));
    const int32_t layerCount = int32_t(state.range(3));
    int64_t layers = 0, peak = 0, growth = 0;
    Usage usage;
    {
        Paper paper;
        paper.NewPaper("NONAME", kFileSide, kFileSide);
        HalfPaint(paper, state.range(0) != 0, layerCount);
        EventStream packet;
        MakeHistory(packet, layerCount);
        if (paper.SaveToFile(BenchFile(), packet) != WpbResult::Ok)
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto paper = std::make_unique<Paper>();
        EventStream packet;
        const bool dropped = !cold || DropFromPageCache(BenchFile());
        ResetPeakMemory();
        const int64_t start = ResidentMemory();
        const rusage before = Usage::Now();
        state.ResumeTiming();
        if (!dropped) {
            state.SkipWithError("page cache not dropped");
            break;
        }
        if (paper->LoadFromFile(BenchFile(), packet) != WpbResult::Ok) {
            state.SkipWithError("load failed");
            break;
        }
        state.PauseTiming();
        usage.Add(before, Usage::Now());
        peak = std::max(peak, PeakMemory());
        growth = std::max(growth, PeakMemory() - start);
        layers = LayersSize(*paper);
        paper.reset();
        state.ResumeTiming();
    }
    fs::remove(BenchFile());
    usage.Report(state, layerCount);
    state.counters["growth/layers"] = double(growth) / double(layers);
    state.counters["layers_MB"] = double(layers) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak/layers"] = double(peak) / double(layers);
    state.counters["threads"] = WorkerThreads();
}

void BM_WpbColdRead(benchmark::State& state) {
    const AnchorFile& anchor = Anchor(state.range(0));
    if (anchor.size < 0) state.SkipWithError("save failed");
    std::vector<uint8_t> piece(kPiece);
    for (auto _ : state) {
        state.PauseTiming();
        const bool dropped = DropFromPageCache(anchor.path);
        state.ResumeTiming();
        if (!dropped) {
            state.SkipWithError("page cache not dropped");
            break;
        }
        std::FILE* f = std::fopen(anchor.path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("cannot read");
            break;
        }
        while (std::fread(piece.data(), 1, piece.size(), f) == piece.size()) {
        }
        std::fclose(f);
    }
}

// 1: every painted pixel differs from its neighbour; 0: runs of 1..8 pixels. The
// anchors run right after the figures they anchor.
BENCHMARK(BM_WpbSave)
    ->ArgNames({"noise", "threads", "layers"})
    ->ArgsProduct({{1, 0}, {1, 2, 4}, {12, 24}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WpbSaveColdCache)
    ->ArgNames({"noise", "threads", "layers"})
    ->ArgsProduct({{0}, {1, 2, 4}, {12, 24}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WpbDiskWrite)
    ->ArgName("layers")
    ->Arg(12)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
// Second argument: 1 = the file read from the disk (dropped from the page cache before
// each load), 0 = read from the page cache.
BENCHMARK(BM_WpbLoad)
    ->ArgNames({"noise", "cold", "threads", "layers"})
    ->ArgsProduct({{1, 0}, {1, 0}, {1, 2, 4}, {12, 24}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_WpbColdRead)
    ->ArgName("layers")
    ->Arg(12)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace
