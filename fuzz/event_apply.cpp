// Event streams played on small papers (sides up to kSmallPaperSide): see event_apply.h.
// The work budget is two full repaints of the largest small paper; the seeds' strokes
// fit inside the stroke budget. records_scale_half and records_scale_half_tail
// together play every record of records_scale1 inside the budgets, at half its scale.
#include "event_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brisolan::event_apply::Play(
        data, size,
        {.large = false, .stepBudget = 3000, .workBudget = 1 << 17, .strokeBudget = 1 << 16});
}
