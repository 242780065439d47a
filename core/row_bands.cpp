/*
 * Runs a callback over an inclusive row range split into near-equal bands, each band but the first
 * on its own thread, and picks a thread count from the cores this process may use.
 */
#include "row_bands.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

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
    // hardware_concurrency may report 0; the clamp then still yields at least 1.
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, std::max(most, 1));
}

void ForEachRowBand(int64_t first, int64_t last, int bands,
                    const std::function<void(int64_t, int64_t)>& fn) {
    if (last < first) return;
    const int64_t rows = last - first + 1;
    // At most one band per row, so no band is empty; e.g. rows 10, bands 3 start at first+0, +3,
    // +6.
    const int64_t n = std::clamp<int64_t>(bands, 1, rows);
    const auto bandFirst = [&](int64_t i) { return first + rows * i / n; };
    std::vector<std::thread> threads;
    std::vector<int64_t> leftOver;
    for (int64_t i = 1; i < n; ++i) {
        const int64_t a = bandFirst(i), b = bandFirst(i + 1) - 1;
        try {
            threads.emplace_back([&fn, a, b] { fn(a, b); });
        } catch (const std::system_error&) {
            // A band whose thread could not start runs on the calling thread instead.
            leftOver.push_back(i);
        }
    }
    fn(first, bandFirst(1) - 1);
    for (const int64_t i : leftOver) fn(bandFirst(i), bandFirst(i + 1) - 1);
    // Threads capture fn by reference, so all must finish before returning.
    for (std::thread& t : threads) t.join();
}

}  // namespace brisolan
