// Splitting independent rows of work over the processor's cores. Each row's result must
// depend on nothing another row writes: the split changes only how long the work takes.
#pragma once

#include <cstdint>
#include <functional>

namespace brisolan {

// The cores this process may run on (on Linux its affinity, so that a pinned benchmark
// runs on the cores it was given), at most `most`, at least 1.
int UsableCores(int most);

// Runs fn(first, last) over the rows first..last split into at most `bands` runs of
// consecutive rows: one on the calling thread, the others each on a thread of its own.
// Returns when every band is done. A thread that cannot be started leaves its band to
// the calling thread.
void ForEachRowBand(int64_t first, int64_t last, int bands,
                    const std::function<void(int64_t, int64_t)>& fn);

}  // namespace brisolan
