// A client's frame engine fed one hostile stream from its host, in chunks the input
// chooses, with connect events, flushes and reads between them. Checked: no crash, at
// most one unfinished frame buffered, the member number in range and set once, memory
// under the cap, and what the client sends is well formed and carries its own number.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame_engine.h"

using namespace brisolan::net;

namespace {

struct Io : ConnectionIo {
    std::vector<uint8_t> sent;
    bool open = true;
    int32_t Send(ConnectionId, const uint8_t* bytes, int32_t count) override {
        if (!open) std::abort();
        sent.insert(sent.end(), bytes, bytes + count);
        return count;
    }
    void Close(ConnectionId) override {
        if (!open) std::abort();
        open = false;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Io io;
    FrameEngine client(io, [] { return 0u; });
    client.StartClient(1, "GUEST", "pw");
    int32_t memberId = 0;
    size_t pos = 0;
    std::vector<uint8_t> scratch(4096);
    while (pos < size) {
        const uint8_t op = data[pos++];
        if (op < 0x08) {
            client.Connected();
        } else if (op < 0x10) {
            client.Flush();
        } else if (op < 0x18) {
            const int32_t slot = op % kTransportSlots;
            const int32_t n = std::min(client.ReceivedSize(slot), int32_t(scratch.size()));
            client.ReadFrom(slot, scratch.data(), n);
            client.TakeChatText(slot);
            client.SendData(-1, scratch.data(), n);
        } else {
            const size_t length = std::min(size_t(op) * 8, size - pos);
            client.Receive(1, data + pos, int32_t(length));
            pos += length;
        }
        if (client.MemberId() < 0 || client.MemberId() >= kTransportSlots) std::abort();
        if (memberId != 0 && client.MemberId() != memberId) std::abort();
        memberId = client.MemberId();
        if (client.BufferedBytes(1) >= kFrameHeaderSize + kMaxFramePayload) std::abort();
        if (client.HasConnection(1) != io.open) std::abort();
        for (int32_t slot = 0; slot < kTransportSlots; ++slot)
            if (client.ReceivedSize(slot) > kMaxRelayedBacklog) std::abort();
    }
    client.Flush();
    for (size_t at = 0; io.sent.size() - at >= kFrameHeaderSize;) {
        const FrameHeader h = ReadFrameHeader(io.sent.data() + at);
        if (h.length < 0 || h.length > kMaxFramePayload || h.sender != memberId || memberId == 0)
            std::abort();
        at += kFrameHeaderSize + size_t(h.length);
        if (at > io.sent.size()) std::abort();
    }
    return 0;
}
