// The machine's own memory speed, printed beside our figures so that they can be read
// against the host: memcpy of a block that stays in the cache and of one that does not.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

void BM_Memcpy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) << 10;
    std::vector<char> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->ArgName("KiB")->Arg(64)->Arg(256 << 10);

}  // namespace
