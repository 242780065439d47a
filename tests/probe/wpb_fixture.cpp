// Writes a layered image file for the end-to-end scripts through the core, as the
// painting program would save it: a W x H canvas with a few lines in its history;
// with LAYERS, that many layers, each with a line of its own.
//
//   wpb_fixture OUT W H [LAYERS]
#include <cstdio>
#include <cstdlib>

#include "brush.h"
#include "canvas.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: wpb_fixture OUT W H [LAYERS]\n", stderr);
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    brisolan::Canvas canvas;
    if (!canvas.NewPaper(w, h).applied) return 1;
    brisolan::Brush brush;
    for (int i = 0; i < 4; ++i)
        if (!canvas.Line(brush, w / 8, h / 8 + i * h / 5, w - w / 8, h / 3 + i * h / 6).applied)
            return 1;
    const int layers = argc == 5 ? std::atoi(argv[4]) : 1;
    for (int i = 1; i < layers; ++i) {
        if (!canvas.NewLayer(static_cast<uint8_t>(i % 3)).applied) return 1;
        brush.SetColor(static_cast<uint32_t>(0x3060C0 + i * 0x0A0400));
        brush.SetLayerIndex(i);
        if (!canvas.Line(brush, i * w / layers, 0, w - i * w / layers, h - 1).applied) return 1;
    }
    return canvas.SaveToFile(argv[1]) == brisolan::WpbResult::Ok ? 0 : 1;
}
