// Event streams that ask for papers with a side above kSmallPaperSide, up to
// MaxPaperSide: see event_apply.h. An input may take seconds; the work budget covers
// one or two full repaints of the largest paper.
#include "event_apply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brisolan::event_apply::Play(data, size,
                                       {.large = true,
                                        .stepBudget = 3000,
                                        .workBudget = int64_t{1} << 26,
                                        .strokeBudget = 1 << 24});
}
