// The picture of a paper's selection slots: one 50-pixel row per slot, its thumbnail
// centred, an empty slot darkened and the current one framed in red, on a light blue
// ground. Rows that do not fit the surface are left out. Portable; the selection
// window shows it (app/windows/select_window.h).
#pragma once

#include <cstdint>

namespace brisolan {

class SelectionSlots;
class Surface;

inline constexpr int32_t kSlotRowHeight = 50;
inline constexpr int32_t kSlotListWidth = 50;
inline constexpr int32_t kSlotListHeight = 300;  // six rows
inline constexpr uint32_t kSlotListGround = 0xC0C0FF;

void DrawSlotList(const SelectionSlots& slots, Surface& list);

// The slot of row y of the list, or -1 above the list.
int32_t SlotAtRow(int32_t y);

}  // namespace brisolan
