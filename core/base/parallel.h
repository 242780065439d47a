// Independent pieces of one job (the layers of a paper, the tiles of an image) shared
// out over a few threads. Each piece must write only its own results: the threads
// decide how fast the job ends, never what it gives, so every result is the one a
// single thread gives.
//
// WorkerThreads(1) runs everything on the calling thread, as the tests do when they
// compare a job with its single-threaded reference.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace brisolan {

// The most threads a job uses, the calling thread included; at start the cores the
// process may run on (UsableCores), at most MaxWorkerThreads.
inline constexpr int32_t MaxWorkerThreads = 8;
int32_t WorkerThreads();
// n below 1 counts as 1, above MaxWorkerThreads as MaxWorkerThreads.
void SetWorkerThreads(int32_t n);

// Calls piece(k) once for every k in 0..count - 1, on up to WorkerThreads() threads
// (through ForEachRowBand); returns when every call has returned. Pieces are handed out
// in order. An exception thrown by a piece stops the handing out; the first one is
// thrown again here once every piece that began has ended. When a thread cannot be
// started, or starts late, its share runs on the others. Called from a piece of another
// ParallelFor, it runs on the calling thread alone.
void ParallelFor(int32_t count, const std::function<void(int32_t)>& piece);
// The same on at most maxThreads threads (and at most WorkerThreads()).
void ParallelFor(int32_t count, int32_t maxThreads, const std::function<void(int32_t)>& piece);

// Lets the pieces of a ParallelFor pass one section in the order of their numbers (the
// layers of a file written or read one after another while others are coded): piece k
// enters once piece k - 1 has left. A piece that fails ends the turns of all: every
// later Enter returns false at once.
class InTurn {
public:
    // Waits for piece k's turn; false when the job has failed. Every piece calls Leave
    // afterwards, whatever Enter returned.
    bool Enter(int32_t k);
    // Ends piece k's turn; ok false makes the job fail.
    void Leave(int32_t k, bool ok);
    bool Failed();

private:
    std::mutex lock_;
    std::condition_variable turned_;
    int32_t next_ = 0;
    bool failed_ = false;
};

}  // namespace brisolan
