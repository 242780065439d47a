// The session transport's frame engine on the host: whole 4096-byte data frames from
// one member, read in 64 KB chunks, parsed, queued for two others (the host following
// the member's records as they pass), flushed and the payload read by the session.
// The frames carry bytes that are no records, 4-byte records (all alike, or three
// kinds in turn) or records of four frames each. Target: at least 1 GB/s of incoming frames.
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
    // Sixteen frames' payload: 65,280 bytes, whole records of the kind asked for.
    std::string stream;
    const int32_t kind = int32_t(state.range(1));
    while (stream.size() < 16 * size_t(kMaxFramePayload)) {
        if (kind == 0) {
            stream += 'x';
        } else if (kind == 1) {
            stream += std::string("\x13\x01\x00\x80", 4);  // a layer's opacity
        } else if (kind == 2) {
            // A layer's visibility, opacity and mode: no two records alike in a row.
            stream += std::string("\x12\x01\x00\x01\x13\x01\x00\x80\x14\x01\x00\x00", 12);
        } else {
            const uint16_t n = (16320 - 8) / 4;  // a polygon fill of 16,320 bytes
            stream += std::string("\x30\x01\x00\x10\x20\x30", 6) + char(n & 0xFF) + char(n >> 8);
            stream += std::string(4 * size_t(n), '\x05');
        }
    }
    std::vector<uint8_t> chunk;
    for (size_t at = 0; at < stream.size(); at += kMaxFramePayload) {
        const auto frame = EncodeFrame(0, 1, -1, stream.substr(at, kMaxFramePayload));
        chunk.insert(chunk.end(), frame.begin(), frame.end());
    }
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
BENCHMARK(BM_HostRelaysFullFrames)->ArgsProduct({{0, 1000}, {0, 1, 2, 3}});

}  // namespace
