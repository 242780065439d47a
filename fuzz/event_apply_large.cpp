// Event streams that ask for papers with a side above kSmallPaperSide, up to
// MaxPaperSide: see event_apply.h. An input may take seconds; the work budget covers
// one or two full repaints of the largest paper. New records ask for papers just above
// the small target's and four layers, the sizes where an input still takes little.
#include "default_flags.h"
#include "event_apply.h"
#include "record_mutator.h"

namespace {

const brisolan::record_mutator::Shape kShape = {
    .prefix = 1,
    .minPaperSide = brisolan::event_apply::kSmallPaperSide + 1,
    .maxPaperSide = 2 * brisolan::event_apply::kSmallPaperSide,
    .layers = 4};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brisolan::event_apply::Play(data, size,
                                       {.large = true,
                                        .stepBudget = 3000,
                                        .workBudget = int64_t{1} << 26,
                                        .strokeBudget = 1 << 24});
}

BRISOLAN_RECORD_MUTATOR(kShape)
