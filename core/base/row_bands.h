// Splitting independent rows of work over the processor's cores. Each row's result must
// depend on nothing another row writes: the split changes only how long the work takes.
#pragma once

#include <cstdint>
#include <functional>

namespace brisolan {

// The cores this process may run on (on Linux its affinity, so that a pinned benchmark
// runs on the cores it was given), at most `most`, at least 1.
int UsableCores(int most);

// Runs fn(a, b) over the rows first..last, split into runs of consecutive rows that
// the calling thread and up to bands - 1 helper threads take in turn; returns when every
// row is done. A helper that cannot be started, or starts late, leaves its share to the
// others: the call never waits for a thread to be scheduled.
void ForEachRowBand(int64_t first, int64_t last, int bands,
                    const std::function<void(int64_t, int64_t)>& fn);

}  // namespace brisolan
