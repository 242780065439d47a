// A member's join: the host's byte stream (cut into chunks by the input) into the
// member's transport, with the hand-shake stepped between chunks, the clock moving
// and the connection closing at the input's choice. Invariants: no crash; the member
// either ends (with a log line) or builds a canvas whose values are in range, as a
// slot of that canvas, once; memory stays bounded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "session_handshake.h"

using namespace brisolan::net;

namespace {

struct NullIo : ConnectionIo {
    int32_t Send(ConnectionId, const uint8_t*, int32_t count) override { return count; }
    void Close(ConnectionId) override {}
};

struct Windows : SessionHost {
    int lines = 0, builds = 0, ends = 0;
    void Log(const std::wstring&) override { ++lines; }
    std::wstring Decode(std::string_view text) override { return {text.begin(), text.end()}; }
    void PostToLobby(uint32_t) override { std::abort(); }  // a member posts nothing
    std::vector<uint8_t> LayerStates(int32_t) override { std::abort(); }
    bool BuildCanvas(const CanvasSettings& settings, int32_t slot) override {
        if (!ValidCanvasSettings(settings) || slot < 1 || slot >= settings.maxMembers) std::abort();
        ++builds;
        return true;
    }
    void EndSession() override { ++ends; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NullIo io;
    uint32_t now = 0;
    FrameEngine transport(io, [&] { return now; });
    Windows windows;
    SessionHandshake session(windows, [&] { return now; });
    transport.StartClient(1, "GUEST", "pw");
    session.StartMember();
    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        if (op < 0x10) {
            now += uint32_t(op) * 1000;
            session.TimerStep(transport);
        } else if (op == 0x10) {
            transport.ConnectionClosed(1);
        } else if (op == 0x11) {
            transport.Connected();
        } else {
            const size_t length = std::min(size_t(op), size - pos);
            transport.Receive(1, data + pos, int32_t(length));
            pos += length;
            session.TimerStep(transport);
        }
        if (windows.builds > 1 || windows.ends > 1) std::abort();
        if (windows.ends == 1 && session.Phase() != SessionPhase::Idle) std::abort();
        if (windows.ends == 1 && windows.lines == 0) std::abort();
        if (transport.ReceivedSize(0) > kMaxRelayedBacklog) std::abort();
        if (session.Phase() == SessionPhase::Idle) break;
    }
    return 0;
}
