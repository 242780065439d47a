// The pen path's spacing: how far a new pen point must lie from the stroke's newest
// point, in paper pixels, before it is taken (MainWindow::PenDown).
#pragma once

#include <cstdint>

namespace brisolan {

class Brush;

// 4 at 25 %, 3 at 50 %, 2 at every other zoom; a quarter of the brush size at the
// newest point's pressure plus 2 for a brush wider than 5 pixels.
float PenSpacing(int32_t zoomIndex, const Brush& brush);

}  // namespace brisolan
