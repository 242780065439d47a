// The host's relay through its Winsock glue: a SessionSocket driven by its window
// messages on this thread, three raw clients on threads of their own (bound to
// 127.0.0.2..4 on loopback). Run by hand under Wine:
//   scripts/wine-run build/win/bench/wine/relay_bench.exe
// Prints:
//   - latency from client A's send to client B's and C's receipt of one frame, p50 and
//     p99 over 2000 frames, for 64- and 4096-byte frames (target p99 under 20 ms),
//     split into the leg to the host's session and the leg on to the readers, with the
//     receipts over 20 ms and the stalls (runs of consecutive late frames) they form;
//   - sustained relay with all three clients sending 4096-byte frames to everyone for
//     5 s: MB/s received by the clients together (target at least 20 MB/s), and the
//     host's send queue and private bytes at each second (target: flat).
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "frame_engine.h"
#include "loopback_peer.h"
#include "session_socket_win.h"

namespace {

using namespace brisolan::net;
using brisolan::test::LoopbackPeer;

constexpr UINT kSocketMessage = WM_APP + 9;
SessionSocket* routed = nullptr;
double NowMs();
// While a latency run lasts: the slot whose frames are timed, their payload size and,
// by frame number, when the host's session read each one (after its relay was sent).
struct HostReceipts {
    int32_t slot = 0;
    int32_t payload = 0;
    std::vector<double> at;
} timed;
// The session's reading of what members sent (the tick's part), after every message.
void DrainReceived() {
    static std::vector<uint8_t> sink;
    for (int32_t slot = 1; slot < kTransportSlots; ++slot) {
        if (slot == timed.slot && timed.payload >= 4) {
            sink.resize(size_t(timed.payload));
            while (routed->ReadFrom(slot, sink.data(), timed.payload)) {
                int32_t index = 0;
                std::memcpy(&index, sink.data(), 4);
                if (index >= 0 && size_t(index) < timed.at.size())
                    timed.at[size_t(index)] = NowMs();
            }
            continue;
        }
        sink.resize(size_t(routed->ReceivedSize(slot)));
        routed->ReadFrom(slot, sink.data(), int32_t(sink.size()));
    }
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketMessage && routed != nullptr) {
        routed->HandleSocketMessage(wParam, lParam);
        DrainReceived();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// A client on a thread of its own (its reads and writes wait), joined to the host as slot.
struct Client {
    std::unique_ptr<LoopbackPeer> peer;
    int32_t slot = 0;
};

struct Bench {
    HWND window = nullptr;
    std::unique_ptr<SessionSocket> host;
    uint16_t port = 0;
    Client clients[3];

    void Pump(double forMs) {
        const double end = NowMs() + forMs;
        while (NowMs() < end) {
            MSG message;
            while (NowMs() < end && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
        }
    }

    bool Start() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BrisolanRelayBench";
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, windowClass.hInstance, nullptr);
        host = std::make_unique<SessionSocket>(window, kSocketMessage,
                                               [] { return uint32_t(GetTickCount()); });
        routed = host.get();
        host->SetOnError([](const std::string& line) { std::printf("host: %s\n", line.c_str()); });
        for (port = 47000; port < 47100; ++port)
            if (host->Listen(port, "HOST", "pw", "127.0.0.1")) break;
        const char* from[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
        for (int i = 0; i < 3; ++i) {
            // Connect on a thread: the accept needs this thread's messages.
            std::thread connector(
                [&] { clients[i].peer = std::make_unique<LoopbackPeer>(from[i], port, true); });
            while (host->PendingJoins() == 0) Pump(1);
            connector.join();
            if (!clients[i].peer->Connected()) return false;
            const int32_t slot = host->LastJoinedSlot();
            clients[i].slot = slot;
            uint8_t hello[kHelloSize];
            WriteTextField("M", hello);
            WriteTextField("pw", hello + kTextFieldSize);
            clients[i].peer->Send(EncodeFrame(
                2, slot, 0, std::string_view(reinterpret_cast<char*>(hello), kHelloSize)));
            while (!host->HelloReceived(slot)) Pump(1);
            host->Admit(slot);
            host->JoinHandled();
            host->SetJoinBusy(false);
        }
        Pump(50);
        // Start every reader from a frame boundary: drain what the joins sent.
        for (Client& client : clients) {
            std::vector<uint8_t> skip;
            FrameHeader header;
            while (client.peer->Pending() > 0) client.peer->ReadFrame(header, skip);
        }
        return true;
    }
};

void Latency(Bench& bench, int32_t payloadSize) {
    constexpr int kFrames = 2000;
    std::vector<double> sentAt(kFrames), latencies;
    std::atomic<int> receivedCount{0};
    std::vector<std::thread> readers;
    // Per reader, in the order received: frame number and receipt time.
    std::vector<std::vector<std::pair<int32_t, double>>> perReader(2);
    timed.slot = bench.clients[0].slot;
    timed.payload = payloadSize;
    timed.at.assign(kFrames, 0.0);
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            Client& client = bench.clients[1 + r];
            FrameHeader header;
            std::vector<uint8_t> payload;
            int got = 0;
            while (got < kFrames && client.peer->ReadFrame(header, payload)) {
                if (header.kind != 0 || header.sender != bench.clients[0].slot) continue;
                int32_t index = 0;
                std::memcpy(&index, payload.data(), 4);
                perReader[r].emplace_back(index, NowMs());
                ++got;
            }
            receivedCount += got;
        });
    }
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        std::string payload(size_t(payloadSize), 'x');
        for (int i = 0; i < kFrames; ++i) {
            std::memcpy(payload.data(), &i, 4);
            sentAt[size_t(i)] = NowMs();
            bench.clients[0].peer->Send(EncodeFrame(0, bench.clients[0].slot, -1, payload));
            Sleep(1);
        }
        sending = false;
    });
    while (sending || receivedCount < 2 * kFrames) {
        bench.Pump(5);
        // The session reads what members send, as the tick does.
        DrainReceived();
        if (!sending && receivedCount < 2 * kFrames) {
            static int idle = 0;
            if (++idle > 2000) break;
        }
    }
    sender.join();
    for (auto& reader : readers) reader.join();
    DrainReceived();
    timed.slot = 0;
    // The two legs of each receipt: the sender to the host's session (the relay already
    // sent), and the host to the reader. A late receipt is counted in the leg that
    // took most of it; late receipts of consecutive frames form one stall.
    std::vector<double> toHost, fromHost;
    int lateToHost = 0, lateFromHost = 0, stalls = 0;
    double worst = 0;
    for (auto& list : perReader) {
        int32_t previousLate = -2;
        for (const auto& [index, at] : list) {
            const double total = at - sentAt[size_t(index)];
            latencies.push_back(total);
            worst = std::max(worst, total);
            const double host = timed.at[size_t(index)];
            if (host > 0) {
                toHost.push_back(host - sentAt[size_t(index)]);
                fromHost.push_back(at - host);
            }
            if (total < 20) continue;
            if (index != previousLate + 1) ++stalls;
            previousLate = index;
            if (host > 0 && host - sentAt[size_t(index)] > at - host)
                ++lateToHost;
            else
                ++lateFromHost;
        }
    }
    if (latencies.empty()) {
        std::printf("latency %5d-byte frames: nothing arrived\n", payloadSize + kFrameHeaderSize);
        return;
    }
    auto percentile = [](std::vector<double>& v, int p) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() * size_t(p) / 100];
    };
    const size_t receipts = latencies.size();
    std::printf("latency %5d-byte frames: p50 %.2f ms, p99 %.2f ms (%zu receipts)\n",
                payloadSize + kFrameHeaderSize, percentile(latencies, 50),
                percentile(latencies, 99), receipts);
    std::printf(
        "  to the host p50 %.2f p99 %.2f ms, on to the readers p50 %.2f p99 %.2f ms; "
        "%d receipts over 20 ms (%d mostly before the host, %d after) in %d stalls, "
        "worst %.1f ms\n",
        percentile(toHost, 50), percentile(toHost, 99), percentile(fromHost, 50),
        percentile(fromHost, 99), lateToHost + lateFromHost, lateToHost, lateFromHost, stalls,
        worst);
}

void Sustained(Bench& bench) {
    constexpr double kSeconds = 5;
    std::atomic<bool> running{true};
    std::atomic<int64_t> received{0};
    std::vector<std::thread> threads;
    for (Client& client : bench.clients) {
        threads.emplace_back([&] {
            const auto frame =
                EncodeFrame(0, client.slot, -1, std::string(size_t(kMaxFramePayload), 'y'));
            while (running && client.peer->Send(frame)) {
            }
        });
        // Read in bulk, as the program's own sockets do: a frame at a time (two receive
        // calls per frame, each through the wineserver) a client falls behind the two
        // others' senders, and the host then closes it for not reading what is sent.
        threads.emplace_back([&] {
            std::vector<char> buffer(65536);
            int n;
            while (running && (n = client.peer->Receive(buffer.data(), int(buffer.size()))) > 0)
                received += n;
        });
    }
    const double start = NowMs();
    int64_t lastReceived = 0;
    for (int second = 1; second <= int(kSeconds); ++second) {
        while (NowMs() - start < second * 1000.0) {
            bench.Pump(2);
            for (Client& client : bench.clients) {
                std::vector<uint8_t> sink(size_t(bench.host->ReceivedSize(client.slot)));
                bench.host->ReadFrom(client.slot, sink.data(), int32_t(sink.size()));
            }
        }
        PROCESS_MEMORY_COUNTERS_EX memory{};
        GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory);
        const int64_t now = received;
        std::printf("second %d: %.1f MB/s relayed, send queue %lld bytes, committed %.1f MB\n",
                    second, double(now - lastReceived) / 1e6,
                    static_cast<long long>(bench.host->QueuedBytes()),
                    double(memory.PagefileUsage) / 1e6);
        lastReceived = now;
    }
    std::printf("sustained: %.1f MB/s over %.0f s among three clients\n",
                double(received) / 1e6 / kSeconds, kSeconds);
    running = false;
    bench.host->Close();  // the clients' connections end: their threads stop
    for (auto& thread : threads) thread.join();
}

}  // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    Bench bench;
    if (!bench.Start()) {
        std::printf("the clients could not join\n");
        return 1;
    }
    Latency(bench, 64 - kFrameHeaderSize);
    Latency(bench, kMaxFramePayload);
    Sustained(bench);
    return 0;
}
