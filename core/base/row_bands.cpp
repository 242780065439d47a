#include "base/row_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace brisolan {

int UsableCores(int most) {
    int cores = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, std::max(most, 1));
}

namespace {

// The work of one call, shared with its helper threads. Rows go out in small chunks
// to whoever asks next, the calling thread included, so that a helper the system
// starts late finds the work done and leaves: the call waits only for chunks that were
// taken, never for a thread to be scheduled.
struct Chunks {
    int64_t first = 0, rows = 0, count = 0;
    std::atomic<int64_t> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    int64_t done = 0;                                           // under mutex
    const std::function<void(int64_t, int64_t)>* fn = nullptr;  // valid while chunks remain

    // Takes and runs chunks until none is left.
    void Work() {
        for (;;) {
            const int64_t i = next.fetch_add(1);
            if (i >= count) return;
            (*fn)(first + rows * i / count, first + rows * (i + 1) / count - 1);
            std::lock_guard<std::mutex> lock(mutex);
            if (++done == count) allDone.notify_all();
        }
    }
};

}  // namespace

void ForEachRowBand(int64_t first, int64_t last, int bands,
                    const std::function<void(int64_t, int64_t)>& fn) {
    if (last < first) return;
    const int64_t rows = last - first + 1;
    const int64_t helpers = std::clamp<int64_t>(bands, 1, rows) - 1;
    if (helpers == 0) {
        fn(first, last);
        return;
    }
    auto work = std::make_shared<Chunks>();
    work->first = first;
    work->rows = rows;
    work->count = std::min<int64_t>(rows, 8 * (helpers + 1));
    work->fn = &fn;
    for (int64_t i = 0; i < helpers; ++i) {
        try {
            std::thread([work] { work->Work(); }).detach();
        } catch (const std::system_error&) {
            break;  // the calling thread does the rest
        }
    }
    work->Work();
    std::unique_lock<std::mutex> lock(work->mutex);
    work->allDone.wait(lock, [&] { return work->done == work->count; });
}

}  // namespace brisolan
