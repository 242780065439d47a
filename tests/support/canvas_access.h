// The paper behind a canvas's edit path, for tests that set up or look at states no
// record makes (a current layer chosen without its record, a layer's image read
// directly). The program sees the paper read-only (Canvas::GetPaper).
#pragma once

#include "document/canvas.h"

namespace brisolan {

struct CanvasAccess {
    static Paper& PaperOf(Canvas& canvas) { return canvas.paper_; }
};

inline Paper& MutablePaper(Canvas& canvas) {
    return CanvasAccess::PaperOf(canvas);
}

}  // namespace brisolan
