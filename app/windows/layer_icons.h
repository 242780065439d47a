// The layer window's icons, 25 x 50 pixels each, drawn by the program: the visibility
// eye (a face in profile, eye open, or greyed with the eye closed) and one icon per
// layer mode (a coloured disc with a white sign over a faint two-letter label: blue
// with a multiplication sign for multiply, pink with a plus for add, dark grey with a
// minus for subtract, green with an equals sign for the alpha mode). Every pixel is
// opaque.
#pragma once

#include <cstdint>

#include "ui/display_surface.h"

namespace brisolan {

inline constexpr int32_t kLayerIconWidth = 25;
inline constexpr int32_t kLayerIconHeight = 50;

void DrawEyeIcon(ui::DisplaySurface& icon, bool visible);
void DrawModeIcon(ui::DisplaySurface& icon, uint8_t mode);

}  // namespace brisolan
