// Event streams played on small papers (sides up to kSmallPaperSide): see event_apply.h.
#include "event_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brisolan::event_apply::Play(
        data, size,
        {.large = false, .stepBudget = 3000, .workBudget = 1 << 19, .strokeBudget = 1 << 18});
}
