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

#include "files/wpb_file.h"
#include "layers/layer_stack.h"
#include "tiles/tiled_image.h"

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

void CheckSameCanvas(const WpbContent& a, const WpbContent& b) {
    const LayerStack& x = *a.layers;
    const LayerStack& y = *b.layers;
    Check(x.LastIndex() == y.LastIndex(), "layer count");
    Check(x.CurrentIndex() == y.CurrentIndex(), "current layer");
    Check(x.PaperColor() == y.PaperColor(), "paper colour");
    Check((a.header.exportDisabled != 0) == (b.header.exportDisabled != 0), "export flag");
    Check(a.eventsUsable == b.eventsUsable && a.events == b.events, "history");
    for (int32_t i = 0; i <= x.LastIndex(); ++i) {
        Check(x.GetLayerMode(i) == y.GetLayerMode(i), "mode");
        Check(x.GetLayerOpacity(i) == y.GetLayerOpacity(i), "opacity");
        Check(x.GetLayerVisible(i) == y.GetLayerVisible(i), "visibility");
        const uint32_t mask = x.GetLayerMode(i) == lmAlpha ? 0xFFFFFFFF : 0x00FFFFFF;
        const TiledImage& p = x.GetLayer(i)->Image();
        const TiledImage& q = y.GetLayer(i)->Image();
        for (int32_t yy = 0; yy < p.Height(); ++yy)
            for (int32_t xx = 0; xx < p.Width(); ++xx)
                Check(((p.GetPixel(xx, yy) ^ q.GetPixel(xx, yy)) & mask) == 0, "pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= WpbHeaderSize && (Int32(data + 8) > 256 || Int32(data + 12) > 256)) return 0;
    WpbContent first;
    const bool thumbnails = size > 0 && (data[size - 1] & 1);
    if (ReadWpbMemory(data, size, thumbnails, first) != WpbStatus::Loaded) {
        Check(!first.layers, "refused file left layers");
        return 0;
    }
    Check(first.layers && first.layers->Width() == first.header.width, "loaded size");

    // The history is written as the recording holds it after a load: up to its end.
    std::vector<uint8_t> saved;
    Check(WriteWpbMemory(saved, *first.layers, first.header.exportDisabled != 0,
                         first.events.data(), first.events.size()),
          "save");
    WpbContent second;
    Check(ReadWpbMemory(saved.data(), saved.size(), false, second) == WpbStatus::Loaded, "reload");
    CheckSameCanvas(first, second);
    std::vector<uint8_t> again;
    Check(WriteWpbMemory(again, *second.layers, second.header.exportDisabled != 0,
                         second.events.data(), second.events.size()),
          "save again");
    Check(again == saved, "saving is not canonical");
    return 0;
}
