/*
 * Paints the selection-slot list into a surface with one row per slot, sizes every thumbnail by
 * slot 0's thumbnail, and maps a list y back to a slot.
 */
#include "panels/slot_list.h"

#include <algorithm>

#include "layers/selection.h"
#include "pixels/surface.h"

namespace brisolan {

void DrawSlotList(const SelectionSlots& slots, Surface& list) {
    list.Fill(0xFF000000u | kSlotListGround);
    const Surface* first = slots.GetThumbnail(0);
    // Without a thumbnail for slot 0, only the ground is drawn.
    if (!first) return;
    const int32_t w = first->Width(), h = first->Height();
    // Example: a 300-pixel list holds 6 rows, so slots past 5 are skipped even when higher slots
    // are in use.
    const int32_t rows = std::max(list.Height(), 0) / kSlotRowHeight;
    const int32_t last = std::min(slots.HighestSlot(), rows - 1);
    const uint32_t red = 0xFFFF0000u;
    for (int32_t i = 0; i <= last; ++i) {
        const int32_t y = kSlotRowHeight * i;
        if (const Surface* thumbnail = slots.GetThumbnail(i))
            thumbnail->CopyTo(list, 25 - w / 2, y + 25 - h / 2);
        if (slots.IsEmpty(i)) list.FillRectBlend(0, y, kSlotRowHeight, kSlotRowHeight, 0, 64);
        if (i == slots.CurrentSlot()) {
            list.DrawLine(red, false, 0, y, 49, y);
            list.DrawLine(red, false, 0, y + 49, 49, y + 49);
            list.DrawLine(red, false, 0, y, 0, y + 49);
            list.DrawLine(red, false, 49, y, 49, y + 49);
        }
    }
}

int32_t SlotAtRow(int32_t y) {
    // Example: y 120 gives slot 2.
    return y < 0 ? -1 : y / kSlotRowHeight;
}

}  // namespace brisolan
