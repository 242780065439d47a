// Compares a saved layered image file with what the core makes of another: SOURCE is
// loaded, the paper commands are applied to it in order and the result is saved and
// read again (as the file keeps it: without the alpha byte of the plain modes); every
// layer's pixels, mode, opacity and visibility must equal those of ACTUAL. Prints the
// first difference.
//
//   wpb_compare SOURCE ACTUAL
//   [flip-vertical|mirror|rotate-180|negative|rotate-right|rotate-left]...
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "document/canvas.h"
#include "document/paper.h"
#include "layers/layer.h"
#include "layers/layer_stack.h"

namespace {

bool Apply(brisolan::Canvas& canvas, const char* command) {
    using brisolan::Canvas;
    struct Entry {
        const char* name;
        brisolan::EditResult (Canvas::*apply)();
    };
    static const Entry entries[] = {
        {"flip-vertical", &Canvas::FlipPaperVertical}, {"mirror", &Canvas::MirrorPaper},
        {"rotate-180", &Canvas::RotatePaper180},       {"negative", &Canvas::NegativePaper},
        {"rotate-right", &Canvas::RotatePaperRight},   {"rotate-left", &Canvas::RotatePaperLeft},
    };
    for (const Entry& e : entries)
        if (std::strcmp(e.name, command) == 0) return (canvas.*e.apply)().applied;
    std::fprintf(stderr, "unknown command %s\n", command);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: wpb_compare SOURCE ACTUAL [COMMAND]...\n", stderr);
        return 2;
    }
    brisolan::Canvas source, expected, actual;
    if (!brisolan::WpbLoaded(source.LoadFromFile(argv[1])) ||
        !brisolan::WpbLoaded(actual.LoadFromFile(argv[2]))) {
        std::fputs("a file did not load\n", stderr);
        return 1;
    }
    for (int i = 3; i < argc; ++i)
        if (!Apply(source, argv[i])) return 1;
    const std::filesystem::path saved = std::string(argv[2]) + ".core.wpb";
    const bool reread = source.SaveToFile(saved) == brisolan::WpbResult::Ok &&
                        brisolan::WpbLoaded(expected.LoadFromFile(saved));
    std::error_code ignored;
    std::filesystem::remove(saved, ignored);
    if (!reread) {
        std::fputs("the core's result could not be saved and read\n", stderr);
        return 1;
    }
    const brisolan::Paper& a = expected.GetPaper();
    const brisolan::Paper& b = actual.GetPaper();
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        std::printf("size %dx%d, expected %dx%d\n", b.Width(), b.Height(), a.Width(), a.Height());
        return 1;
    }
    const brisolan::LayerStack& la = *a.Layers();
    const brisolan::LayerStack& lb = *b.Layers();
    if (la.LastIndex() != lb.LastIndex()) {
        std::printf("%d layers, expected %d\n", lb.LastIndex() + 1, la.LastIndex() + 1);
        return 1;
    }
    for (int32_t l = 0; l <= la.LastIndex(); ++l) {
        const brisolan::Layer& x = *la.GetLayer(l);
        const brisolan::Layer& y = *lb.GetLayer(l);
        if (x.Mode() != y.Mode() || x.Opacity() != y.Opacity() || x.Visible() != y.Visible()) {
            std::printf("layer %d: other properties\n", l);
            return 1;
        }
        for (int32_t py = 0; py < a.Height(); ++py)
            for (int32_t px = 0; px < a.Width(); ++px)
                if (x.Image().GetPixel(px, py) != y.Image().GetPixel(px, py)) {
                    std::printf("layer %d at %d,%d: %08x, expected %08x\n", l, px, py,
                                y.Image().GetPixel(px, py), x.Image().GetPixel(px, py));
                    return 1;
                }
    }
    std::printf("same %dx%d, %d layers\n", a.Width(), a.Height(), la.LastIndex() + 1);
    return 0;
}
