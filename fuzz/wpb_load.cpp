// Layered image files come from disk, often from other people. This target reads any
// input as a .wpb in memory. Invariants: no crash or sanitizer report; a file that
// loads saves and reloads to the same canvas (layer count, modes, opacities,
// visibility, current layer, paper colour, pixels: colour bytes for modes 0..2, all
// four for mode 3, and the usable history); saving that reload gives the same bytes
// again (the coding is canonical).
//
// Headers asking for a side above 256 are skipped to keep each run short (larger
// canvases take the same paths, only more of them).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "block.h"
#include "layer_mng.h"
#include "wpb_file.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "wpb_load: %s\n", what);
        __builtin_trap();
    }
}

int32_t Int32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
}

void CheckSameCanvas(const TWpbContent& a, const TWpbContent& b) {
    const TLayerMng& x = *a.Layers;
    const TLayerMng& y = *b.Layers;
    Check(x.LastIndex() == y.LastIndex(), "layer count");
    Check(x.CurrentIndex() == y.CurrentIndex(), "current layer");
    Check(x.PaperColor() == y.PaperColor(), "paper colour");
    Check((a.Header.ExportDisabled != 0) == (b.Header.ExportDisabled != 0), "export flag");
    Check(a.EventsUsable == b.EventsUsable && a.Events == b.Events, "history");
    for (int32_t i = 0; i <= x.LastIndex(); ++i) {
        Check(x.GetLayerMode(i) == y.GetLayerMode(i), "mode");
        Check(x.GetLayerOpacity(i) == y.GetLayerOpacity(i), "opacity");
        Check(x.GetLayerVisible(i) == y.GetLayerVisible(i), "visibility");
        const uint32_t mask = x.GetLayerMode(i) == lmAlpha ? 0xFFFFFFFF : 0x00FFFFFF;
        const TBlockImage& p = x.GetLayer(i)->Image();
        const TBlockImage& q = y.GetLayer(i)->Image();
        for (int32_t yy = 0; yy < p.Height(); ++yy)
            for (int32_t xx = 0; xx < p.Width(); ++xx)
                Check(((p.GetPixel(xx, yy) ^ q.GetPixel(xx, yy)) & mask) == 0, "pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= WpbHeaderSize && (Int32(data + 8) > 256 || Int32(data + 12) > 256)) return 0;
    TWpbContent first;
    const bool thumbnails = size > 0 && (data[size - 1] & 1);
    if (ReadWpbMemory(data, size, thumbnails, first) != WpbStatus::Loaded) {
        Check(!first.Layers, "refused file left layers");
        return 0;
    }
    Check(first.Layers && first.Layers->Width() == first.Header.Width, "loaded size");

    // The history is written as the recording holds it after a load: up to its end.
    std::vector<uint8_t> saved;
    Check(WriteWpbMemory(saved, *first.Layers, first.Header.ExportDisabled != 0,
                         first.Events.data(), first.Events.size()),
          "save");
    TWpbContent second;
    Check(ReadWpbMemory(saved.data(), saved.size(), false, second) == WpbStatus::Loaded, "reload");
    CheckSameCanvas(first, second);
    std::vector<uint8_t> again;
    Check(WriteWpbMemory(again, *second.Layers, second.Header.ExportDisabled != 0,
                         second.Events.data(), second.Events.size()),
          "save again");
    Check(again == saved, "saving is not canonical");
    return 0;
}
