// Writes a layered image file for the end-to-end scripts through the core, as the
// painting program would save it: a W x H canvas with a few lines in its history;
// with LAYERS, that many layers, each with a line of its own.
//
//   wpb_fixture OUT W H [LAYERS]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

#include "brushes/brush.h"
#include "document/canvas.h"

static int Refused(const char* what) {
    std::fprintf(stderr, "wpb_fixture: the canvas refused %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fputs("usage: wpb_fixture OUT W H [LAYERS]\n", stderr);
        return 2;
    }
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
    brisolan::Canvas canvas;
    if (!canvas.NewPaper(w, h).applied) return Refused("the paper");
    brisolan::Brush brush;
    for (int i = 0; i < 4; ++i)
        if (!canvas.Line(brush, w / 8, h / 8 + i * h / 5, w - w / 8, h / 3 + i * h / 6).applied)
            return Refused("a line");
    const int layers = argc == 5 ? std::atoi(argv[4]) : 1;
    for (int i = 1; i < layers; ++i) {
        if (!canvas.NewLayer(static_cast<uint8_t>(i % 3)).applied) return Refused("a layer");
        brush.SetColor(static_cast<uint32_t>(0x3060C0 + i * 0x0A0400));
        brush.SetLayerIndex(i);
        if (!canvas.Line(brush, i * w / layers, 0, w - i * w / layers, h - 1).applied)
            return Refused("a line");
    }
    errno = 0;
#ifdef _WIN32
    SetLastError(0);
#endif
    if (canvas.SaveToFile(argv[1]) == brisolan::WpbResult::Ok) return 0;
    // Says why, for a script that failed on it.
    std::fprintf(stderr, "wpb_fixture: could not save %s (errno %d: %s", argv[1], errno,
                 std::strerror(errno));
#ifdef _WIN32
    std::fprintf(stderr, "; last error %lu", GetLastError());
#endif
    std::fputs(")\n", stderr);
    return 1;
}
