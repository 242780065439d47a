#include "base/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

#include "base/row_bands.h"

namespace brisolan {

namespace {

std::atomic<int32_t>& ThreadSetting() {
    static std::atomic<int32_t> threads{UsableCores(MaxWorkerThreads)};
    return threads;
}

// Set on a thread while it runs pieces of a ParallelFor: one inside another runs on the
// thread that calls it, so that threads never multiply.
thread_local bool insideParallel = false;

class InsideParallel {
public:
    InsideParallel() : before_(insideParallel) { insideParallel = true; }
    ~InsideParallel() { insideParallel = before_; }

private:
    bool before_;
};

}  // namespace

int32_t WorkerThreads() {
    return ThreadSetting().load(std::memory_order_relaxed);
}

void SetWorkerThreads(int32_t n) {
    ThreadSetting().store(std::clamp<int32_t>(n, 1, MaxWorkerThreads), std::memory_order_relaxed);
}

void ParallelFor(int32_t count, const std::function<void(int32_t)>& piece) {
    ParallelFor(count, MaxWorkerThreads, piece);
}

void ParallelFor(int32_t count, int32_t maxThreads, const std::function<void(int32_t)>& piece) {
    if (count < 1) return;
    const int32_t threads =
        insideParallel ? 1 : std::clamp(std::min(WorkerThreads(), maxThreads), 1, count);
    if (threads == 1) {
        for (int32_t k = 0; k < count; ++k) piece(k);
        return;
    }
    // The pieces go out in order, in runs of consecutive ones, to the calling thread and
    // the helpers of ForEachRowBand. An exception stays on the thread of its piece (a
    // helper must not end with one): the first is kept and thrown again here.
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    ForEachRowBand(0, count - 1, threads, [&](int64_t first, int64_t last) {
        const InsideParallel inside;
        for (int64_t k = first; k <= last; ++k) {
            if (stop.load(std::memory_order_relaxed)) return;
            try {
                piece(static_cast<int32_t>(k));
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                stop.store(true, std::memory_order_relaxed);
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

bool InTurn::Enter(int32_t k) {
    std::unique_lock<std::mutex> hold(lock_);
    turned_.wait(hold, [&] { return next_ >= k || failed_; });
    return !failed_;
}

void InTurn::Leave(int32_t k, bool ok) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!ok) failed_ = true;
        next_ = std::max(next_, k + 1);
    }
    turned_.notify_all();
}

bool InTurn::Failed() {
    const std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

}  // namespace brisolan
