// The session transport's frame engine on the host: whole 4096-byte data frames from
// one member, read in 64 KB chunks, parsed, queued for two others, flushed and the
// payload read by the session. Target: at least 1 GB/s of incoming frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame_engine.h"

namespace {

using namespace brisolan::net;

struct CountingIo : ConnectionIo {
    int64_t bytes = 0;
    int32_t Send(ConnectionId, const uint8_t*, int32_t count) override {
        bytes += count;
        return count;
    }
    void Close(ConnectionId) override {}
};

void BM_HostRelaysFullFrames(benchmark::State& state) {
    CountingIo io;
    FrameEngine host(io, [] { return 0u; });
    host.StartHost("HOST", "pw");
    for (ConnectionId connection = 1; connection <= 3; ++connection) {
        host.Accept(connection, "127.0.0.2");
        host.Admit(host.LastJoinedSlot());
        host.SetJoinBusy(false);
    }
    host.Flush();
    std::vector<uint8_t> chunk;
    const auto frame = EncodeFrame(0, 1, -1, std::string(kMaxFramePayload, 'x'));
    while (chunk.size() < 65536) chunk.insert(chunk.end(), frame.begin(), frame.end());
    const int32_t offset = int32_t(state.range(0));  // frames cut across reads when not 0
    std::vector<uint8_t> payload(chunk.size());
    for (auto _ : state) {
        host.Receive(1, chunk.data(), int32_t(chunk.size()) - offset);
        host.Receive(1, chunk.data() + chunk.size() - offset, offset);
        host.ReadFrom(1, payload.data(), host.ReceivedSize(1));
        host.Flush();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(chunk.size()));
    benchmark::DoNotOptimize(io.bytes);
}
BENCHMARK(BM_HostRelaysFullFrames)->Arg(0)->Arg(1000);

}  // namespace
