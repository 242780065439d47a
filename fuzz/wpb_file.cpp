// The layered image file as the program opens it: from a file, streamed layer by layer
// (ReadWpbFile), and into a canvas whose recording goes on from the file's history
// (Canvas::LoadFromFile). The input is written to a file in memory-backed storage where
// there is one. Invariants: the file reader and the in-memory reader agree on the result
// and on the canvas; the canvas loads exactly the files the reader takes, at their size;
// its recording is the usable history without its end record, then one evClearAllUndo
// (nothing when the history is missing or damaged), all of it already applied; and the
// loaded canvas takes a further edit onto that recording.
//
// Bit 0 of the last byte asks the readers for thumbnails and opens the file in a canvas
// with previews on; clear, neither reader nor canvas draws them.
//
// Headers asking for a side above 256 are skipped to keep each run short.
#include "files/wpb_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "document/canvas.h"
#include "layers/layer_stack.h"
#include "records/event_stream.h"
#include "tiles/tiled_image.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "wpb_file: %s\n", what);
        __builtin_trap();
    }
}

int32_t Int32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

void CheckSameStack(const LayerStack& x, const LayerStack& y) {
    Check(x.Width() == y.Width() && x.Height() == y.Height(), "size");
    Check(x.LastIndex() == y.LastIndex(), "layer count");
    Check(x.CurrentIndex() == y.CurrentIndex(), "current layer");
    Check(x.PaperColor() == y.PaperColor(), "paper colour");
    for (int32_t i = 0; i <= x.LastIndex(); ++i) {
        Check(x.GetLayerMode(i) == y.GetLayerMode(i), "mode");
        Check(x.GetLayerOpacity(i) == y.GetLayerOpacity(i), "opacity");
        Check(x.GetLayerVisible(i) == y.GetLayerVisible(i), "visibility");
        const TiledImage& p = x.GetLayer(i)->Image();
        const TiledImage& q = y.GetLayer(i)->Image();
        for (int32_t yy = 0; yy < p.Height(); ++yy)
            for (int32_t xx = 0; xx < p.Width(); ++xx)
                Check(p.GetPixel(xx, yy) == q.GetPixel(xx, yy), "pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string fileName =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
        "/brisolan_fuzz_wpb_file_" + std::to_string(getpid()) + ".wpb";
    if (size >= WpbHeaderSize && (Int32(data + 8) > 256 || Int32(data + 12) > 256)) return 0;
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    Check(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0, "writing the input");
    const FilePath path(fileName);

    const bool thumbnails = size > 0 && (data[size - 1] & 1);
    WpbContent fromFile, fromMemory;
    const WpbStatus status = ReadWpbFile(path, thumbnails, fromFile);
    Check(status == ReadWpbMemory(data, size, thumbnails, fromMemory),
          "file and memory readers disagree");
    Check((status == WpbStatus::Loaded) == bool(fromFile.layers), "layers against the result");
    if (status == WpbStatus::Loaded) {
        CheckSameStack(*fromFile.layers, *fromMemory.layers);
        Check(fromFile.eventsUsable == fromMemory.eventsUsable &&
                  fromFile.events == fromMemory.events,
              "file and memory histories differ");
    }

    // A canvas opens file after file, as the program's window does: a load replaces
    // everything the checks below look at, and the canvas's buffers are not set up again.
    // Files read with thumbnails go to a canvas with previews, the others to one without.
    static Canvas canvases[2];
    Canvas& canvas = canvases[thumbnails];
    canvas.SetPreviewOff(thumbnails ? 0 : 1);  // changes something only the first time
    const WpbResult result = canvas.LoadFromFile(path);
    Check(WpbLoaded(result) == (status == WpbStatus::Loaded), "canvas against the reader");
    if (!WpbLoaded(result)) return 0;
    const Paper& paper = canvas.GetPaper();
    Check(paper.Width() == fromFile.header.width && paper.Height() == fromFile.header.height,
          "canvas size");
    CheckSameStack(*paper.Layers(), *fromFile.layers);

    // The recording: the history without its end record, then evClearAllUndo.
    const ByteBuffer& recording = canvas.Recording().Buffer();
    std::vector<uint8_t> expected;
    if (result == WpbResult::Ok && fromFile.header.eventLength != 0) {
        Check(fromFile.eventsUsable && fromFile.events.size() >= 2, "history taken");
        expected.assign(fromFile.events.begin(), fromFile.events.end() - 2);
        EventStream tail;
        tail.Add(records::ClearAllUndo{});
        expected.insert(expected.end(), tail.Buffer().Memory(),
                        tail.Buffer().Memory() + tail.Buffer().WritePos());
    }
    Check(result == WpbResult::Ok || !fromFile.eventsUsable || fromFile.header.eventLength == 0,
          "a usable history reported broken");
    Check(recording.WritePos() == int32_t(expected.size()) &&
              std::equal(expected.begin(), expected.end(), recording.Memory()),
          "recording differs from the history");
    Check(recording.ReadPos() == recording.WritePos(), "history not marked as applied");

    // The canvas goes on recording behind the history.
    const int32_t before = recording.WritePos();
    const EditResult edit = canvas.SetLayerVisible(paper.Layers()->CurrentIndex(), true);
    Check(!edit.applied || recording.WritePos() > before, "an applied edit left no record");
    Check(recording.ReadPos() == recording.WritePos(), "an edit left its record unapplied");
    return 0;
}
