// A stand-in tablet library for the end-to-end scripts, built as "WinTab32.dll" and
// never shipped: one device with x, y, normal pressure and orientation axes, whose
// packets come from a script. Put beside a copy of the program, it is the library the
// program loads by name.
//
// Environment:
//   BRISOLAN_TABLET_SCRIPT   a file the library polls while a context is open; when it
//                            appears it is read, deleted and played line by line:
//                              prox 1|0             the pen enters or leaves
//                              packet X Y P [A]     one packet at screen pixel X, Y with
//                                                   normal pressure P and altitude A
//                                                   (default 900; negative: eraser end)
//                              line X0 Y0 X1 Y1 N P [A]  N packets from X0,Y0 to X1,Y1
//                              sleep MS
//                              gap MS               the time between packets (15)
//                            then, once the program has fetched every packet (or
//                            after 5 s), "done <backlog> <latency>" goes to the log:
//                            the packets still queued, and the longest time in ms
//                            from a packet's posting to the program's fetching it.
//   BRISOLAN_TABLET_LOG      a file each event is appended to, one line each: "open
//                            <msgBase> <outExtX> <outExtY>", "close", "queue <n>",
//                            "dropped" (a packet with no context open), "done ...".
//   BRISOLAN_TABLET_PRESSURE_MAX  the pressure axis's maximum (default 1023).
//   BRISOLAN_TABLET_QUEUE_MAX     the largest queue size accepted (default 4096).
//
// Packets are posted as the context's packet message (serial, context), by default
// 15 ms apart.
// WTPacket finds a packet by its serial among the last 1024 sent, whatever was taken
// off the queue since, so that a script's packets all arrive.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "drawing/wintab.h"

using brisolan::TabletAxis;
using brisolan::TabletContext;
using brisolan::TabletLogContext;
using brisolan::TabletPacket;

namespace {

constexpr int kHistory = 1024;
constexpr UINT kPacketOffset = 0, kProximityOffset = 5;

CRITICAL_SECTION lock;
struct ContextSlot {
    int id;
};
ContextSlot slots[64];
int openCount = 0;
TabletContext current = nullptr;
HWND window = nullptr;
TabletLogContext given = {};
TabletPacket history[kHistory];
UINT nextSerial = 1;
std::deque<UINT> queue;
int queueSize = 8;
HANDLE player = nullptr;
DWORD gap = 15;
DWORD latency = 0;  // the longest from posting to fetching, this script

struct Locked {
    Locked() { EnterCriticalSection(&lock); }
    ~Locked() { LeaveCriticalSection(&lock); }
};

std::string Env(const char* name) {
    char buffer[1024];
    const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

long EnvNumber(const char* name, long fallback) {
    const std::string v = Env(name);
    return v.empty() ? fallback : std::strtol(v.c_str(), nullptr, 10);
}

void Log(const char* text) {
    const std::string path = Env("BRISOLAN_TABLET_LOG");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", text);
        std::fclose(f);
    }
}

void SendPacket(LONG x, LONG y, UINT pressure, int altitude) {
    HWND target;
    TabletContext context;
    UINT serial;
    UINT message;
    {
        Locked l;
        if (!current) {
            Log("dropped");
            return;
        }
        serial = nextSerial++;
        TabletPacket& p = history[serial % kHistory];
        p = {};
        p.context = current;
        p.serial = serial;
        p.time = GetTickCount();
        p.changed = 0x1FFF;
        p.x = x;
        p.y = y;
        p.normalPressure = pressure;
        p.altitude = altitude;
        p.azimuth = 0;
        queue.push_back(serial);
        while (static_cast<int>(queue.size()) > queueSize) queue.pop_front();
        target = window;
        context = current;
        message = given.msgBase + kPacketOffset;
    }
    PostMessageA(target, message, serial, reinterpret_cast<LPARAM>(context));
    Sleep(gap);
}

void SendProximity(bool entering) {
    HWND target;
    TabletContext context;
    UINT message;
    {
        Locked l;
        if (!current) {
            Log("dropped");
            return;
        }
        target = window;
        context = current;
        message = given.msgBase + kProximityOffset;
    }
    PostMessageA(target, message, reinterpret_cast<WPARAM>(context),
                 MAKELPARAM(entering ? 1 : 0, 1));
    Sleep(15);
}

void PlayLine(const char* line) {
    char word[32] = {};
    long a[7] = {0, 0, 0, 0, 0, 0, 900};
    const int n = std::sscanf(line, "%31s %ld %ld %ld %ld %ld %ld %ld", word, &a[0], &a[1], &a[2],
                              &a[3], &a[4], &a[5], &a[6]);
    if (n < 1) return;
    if (!std::strcmp(word, "prox") && n >= 2) {
        SendProximity(a[0] != 0);
    } else if (!std::strcmp(word, "packet") && n >= 4) {
        SendPacket(a[0], a[1], static_cast<UINT>(a[2]), n >= 5 ? static_cast<int>(a[3]) : 900);
    } else if (!std::strcmp(word, "line") && n >= 7) {
        const long count = a[4] < 1 ? 1 : a[4];
        const int altitude = n >= 8 ? static_cast<int>(a[6]) : 900;
        for (long i = 0; i < count; ++i) {
            const long x = count == 1 ? a[0] : a[0] + (a[2] - a[0]) * i / (count - 1);
            const long y = count == 1 ? a[1] : a[1] + (a[3] - a[1]) * i / (count - 1);
            SendPacket(x, y, static_cast<UINT>(a[5]), altitude);
        }
    } else if (!std::strcmp(word, "gap") && n >= 2) {
        gap = static_cast<DWORD>(a[0]);
    } else if (!std::strcmp(word, "sleep") && n >= 2) {
        Sleep(static_cast<DWORD>(a[0]));
    }
}

DWORD WINAPI Player(void*) {
    const std::string script = Env("BRISOLAN_TABLET_SCRIPT");
    if (script.empty()) return 0;
    for (;;) {
        Sleep(20);
        FILE* f = std::fopen(script.c_str(), "r");
        if (!f) continue;
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
        std::fclose(f);
        DeleteFileA(script.c_str());
        {
            Locked l;
            latency = 0;
        }
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            PlayLine(text.substr(start, end - start).c_str());
            start = end + 1;
        }
        // Done once the program has fetched every packet (or after five seconds).
        for (int waited = 0; waited < 5000; waited += 5) {
            {
                Locked l;
                if (queue.empty()) break;
            }
            Sleep(5);
        }
        char line[64];
        {
            Locked l;
            std::snprintf(line, sizeof line, "done %u %lu", static_cast<unsigned>(queue.size()),
                          static_cast<unsigned long>(latency));
        }
        Log(line);
    }
}

template <typename T>
UINT Put(void* output, const T& value) {
    if (output) std::memcpy(output, &value, sizeof value);
    return sizeof value;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&lock);
    return TRUE;
}

__declspec(dllexport) UINT WINAPI WTInfoA(UINT category, UINT index, void* output) {
    if (category == 0) return 1;  // the service is there
    if (category == 100) {        // the device
        const LONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        switch (index) {
            case 12:
                return Put(output, TabletAxis{0, width - 1, 0, 0x10000});
            case 13:
                return Put(output, TabletAxis{0, height - 1, 0, 0x10000});
            case 15:
                return Put(output,
                           TabletAxis{0, EnvNumber("BRISOLAN_TABLET_PRESSURE_MAX", 1023), 0, 0});
            case 17: {
                struct {
                    TabletAxis azimuth, altitude, twist;
                } o = {{0, 3599, 0, 0}, {-900, 900, 0, 0}, {0, 3599, 0, 0}};
                return Put(output, o);
            }
            default:
                return 0;
        }
    }
    if (category == 4) {  // the default system context
        TabletLogContext lc = {};
        std::strcpy(lc.name, "Stub tablet");
        lc.pktRate = 100;
        lc.inExtX = GetSystemMetrics(SM_CXSCREEN);
        lc.inExtY = GetSystemMetrics(SM_CYSCREEN);
        lc.btnDnMask = 0xFFFFFFFF;
        lc.sysMode = FALSE;
        return Put(output, lc);
    }
    return 0;
}

__declspec(dllexport) TabletContext WINAPI WTOpenA(HWND owner, TabletLogContext* lc, BOOL) {
    if (!owner || !lc) return nullptr;
    char line[128];
    {
        Locked l;
        if (current) return nullptr;  // one context at a time
        given = *lc;
        window = owner;
        current = reinterpret_cast<TabletContext>(&slots[openCount++ % 64]);
        queue.clear();
        queueSize = 8;
        std::snprintf(line, sizeof line, "open %u %ld %ld", lc->msgBase,
                      static_cast<long>(lc->outExtX), static_cast<long>(lc->outExtY));
        if (!player) {
            // The player runs until the process ends: the library is pinned, so that a
            // FreeLibrary by the program does not take the code from under the thread.
            HMODULE self = nullptr;
            GetModuleHandleExA(
                GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                reinterpret_cast<LPCSTR>(&Player), &self);
            player = CreateThread(nullptr, 0, Player, nullptr, 0, nullptr);
        }
    }
    Log(line);
    return current;
}

__declspec(dllexport) BOOL WINAPI WTClose(TabletContext context) {
    {
        Locked l;
        if (!context || context != current) return FALSE;
        current = nullptr;
        window = nullptr;
        queue.clear();
    }
    Log("close");
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI WTPacket(TabletContext context, UINT serial, void* packet) {
    Locked l;
    if (!context || context != current || serial == 0 || serial >= nextSerial ||
        nextSerial - serial > kHistory)
        return FALSE;
    const TabletPacket& p = history[serial % kHistory];
    if (p.serial != serial || p.context != context) return FALSE;
    if (packet) std::memcpy(packet, &p, sizeof p);
    if (GetTickCount() - p.time > latency) latency = GetTickCount() - p.time;
    while (!queue.empty() && queue.front() <= serial) queue.pop_front();
    return TRUE;
}

__declspec(dllexport) int WINAPI
    WTPacketsGet(TabletContext context, int maxPackets, void* packets) {
    Locked l;
    if (!context || context != current) return 0;
    int n = 0;
    auto* out = static_cast<TabletPacket*>(packets);
    while (n < maxPackets && !queue.empty()) {
        if (out) out[n] = history[queue.front() % kHistory];
        queue.pop_front();
        ++n;
    }
    return n;
}

__declspec(dllexport) BOOL WINAPI
    WTQueuePacketsEx(TabletContext context, UINT* oldest, UINT* newest) {
    Locked l;
    if (!context || context != current || queue.empty()) return FALSE;
    if (oldest) *oldest = queue.front();
    if (newest) *newest = queue.back();
    return TRUE;
}

__declspec(dllexport) int WINAPI WTQueueSizeGet(TabletContext context) {
    Locked l;
    return context && context == current ? queueSize : 0;
}

__declspec(dllexport) BOOL WINAPI WTQueueSizeSet(TabletContext context, int packets) {
    char line[64];
    {
        Locked l;
        if (!context || context != current || packets < 1 ||
            packets > EnvNumber("BRISOLAN_TABLET_QUEUE_MAX", 4096))
            return FALSE;
        queueSize = packets;
        std::snprintf(line, sizeof line, "queue %d", packets);
    }
    Log(line);
    return TRUE;
}

}  // extern "C"
