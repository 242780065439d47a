// Writes a layered image file for the end-to-end scripts through the core, as the
// painting program would save it: a W x H canvas with a few lines in its history.
//
//   wpb_fixture OUT W H
#include <cstdio>
#include <cstdlib>

#include "brush.h"
#include "canvas.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: wpb_fixture OUT W H\n", stderr);
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    brisolan::Canvas canvas;
    if (!canvas.NewPaper(w, h).applied) return 1;
    brisolan::Brush brush;
    for (int i = 0; i < 4; ++i)
        if (!canvas.Line(brush, w / 8, h / 8 + i * h / 5, w - w / 8, h / 3 + i * h / 6).applied)
            return 1;
    return canvas.SaveToFile(argv[1]) == brisolan::WpbResult::Ok ? 0 : 1;
}
