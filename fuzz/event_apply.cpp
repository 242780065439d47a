// Event streams played on small papers (sides up to kSmallPaperSide): see event_apply.h.
// The work budget is two full repaints of the largest small paper; the seeds' strokes
// fit inside the stroke budget. records_scale_half and records_scale_half_tail
// together play every record of records_scale1 inside the budgets, at half its scale.
// New records ask for papers of up to 64 pixels a side and four layers: most inputs
// then run in a millisecond or two.
#include "event_apply.h"

#include "default_flags.h"
#include "record_mutator.h"

namespace {

const brisolan::record_mutator::Shape kShape = {
    .prefix = 1, .minPaperSide = 1, .maxPaperSide = 64, .layers = 4};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return brisolan::event_apply::Play(
        data, size,
        {.large = false, .stepBudget = 3000, .workBudget = 1 << 17, .strokeBudget = 1 << 16});
}

BRISOLAN_RECORD_MUTATOR(kShape)
