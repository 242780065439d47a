/*
 * Runs numbered pieces of work on short-lived threads, and orders steps that must follow one
 * another. A process-wide count, clamped to 1..MaxWorkerThreads, caps each ParallelFor; the caller
 * works beside its helpers, each taking the next index from a shared atomic counter. A ParallelFor
 * nested inside another runs serially on its own thread. The first exception stops new pieces and
 * is rethrown after every helper joins.
 */
#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace brisolan {

namespace {

int32_t DefaultThreads() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may report 0; the clamp turns that into 1.
    return std::clamp<int32_t>(static_cast<int32_t>(n), 1, MaxWorkerThreads);
}

std::atomic<int32_t>& ThreadSetting() {
    static std::atomic<int32_t> threads{DefaultThreads()};
    return threads;
}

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

namespace {

// Set on the threads of a ParallelFor while it runs: one inside another runs on the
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

void ParallelFor(int32_t count, int32_t maxThreads, const std::function<void(int32_t)>& piece) {
    if (count < 1) return;
    // Never more threads than pieces: 3 pieces with 8 workers use 3 threads.
    const int32_t threads =
        insideParallel ? 1 : std::clamp(std::min(WorkerThreads(), maxThreads), 1, count);
    if (threads == 1) {
        for (int32_t k = 0; k < count; ++k) piece(k);
        return;
    }
    const InsideParallel inside;
    std::atomic<int32_t> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        // Helper threads start with the flag false; setting it makes pieces that call ParallelFor
        // run serially.
        insideParallel = true;
        for (;;) {
            if (stop.load(std::memory_order_relaxed)) return;
            const int32_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) return;
            try {
                piece(k);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                // Only stops new pieces; those already running finish.
                stop.store(true, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    for (int32_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the threads already started and this one share the pieces
        }
    }
    work();
    for (std::thread& h : helpers) h.join();
    // Rethrown only after the join, so no helper still uses this frame's locals.
    if (failure) std::rethrow_exception(failure);
}

bool InTurn::Enter(int32_t k) {
    std::unique_lock<std::mutex> hold(lock_);
    // Enter(k) passes once Leave has been called with k - 1 or a later index, or any Leave
    // reported failure.
    turned_.wait(hold, [&] { return next_ >= k || failed_; });
    return !failed_;
}

void InTurn::Leave(int32_t k, bool ok) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!ok) failed_ = true;
        // The max keeps an out-of-order Leave from lowering next_.
        next_ = std::max(next_, k + 1);
    }
    turned_.notify_all();
}

bool InTurn::Failed() {
    const std::lock_guard<std::mutex> hold(lock_);
    return failed_;
}

}  // namespace brisolan
