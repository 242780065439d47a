// Tablet: the binding to the tablet library "WinTab32.dll", loaded by name at run
// time. It opens one system context for a window (packets in screen pixels, y down),
// decodes the context's packet and proximity messages and reports the last packet's
// position, pressure and altitude. The declarations below are the few parts of the
// library's interface the binding uses. Without the library, or without a tablet
// service, nothing is opened and no packet ever comes. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

namespace brisolan {

// ---- The library's interface (the parts used here) ---------------------------------------

using TabletContext = struct TabletContextTag*;

// One axis of a device: its range, units and resolution.
struct TabletAxis {
    LONG min;
    LONG max;
    UINT units;
    DWORD resolution;  // 16.16 fixed point
};

// The context description (the library's ANSI form; no pointers, one layout on 32 and
// 64 bits).
struct TabletLogContext {
    char name[40];
    UINT options, status, locks, msgBase, device, pktRate;
    DWORD pktData, pktMode, moveMask, btnDnMask, btnUpMask;
    LONG inOrgX, inOrgY, inOrgZ, inExtX, inExtY, inExtZ;
    LONG outOrgX, outOrgY, outOrgZ, outExtX, outExtY, outExtZ;
    DWORD sensX, sensY, sensZ;
    BOOL sysMode;
    int sysOrgX, sysOrgY, sysExtX, sysExtY;
    DWORD sysSensX, sysSensY;
};
static_assert(sizeof(TabletLogContext) == 172);

// The packet of a context whose packet data holds every standard field (mask 0x1FFF),
// in the library's order.
struct TabletPacket {
    TabletContext context;
    UINT status;
    DWORD time;
    DWORD changed;
    UINT serial;
    UINT cursor;
    DWORD buttons;
    LONG x, y, z;
    UINT normalPressure;
    UINT tangentPressure;
    int azimuth, altitude, twist;
};
static_assert(sizeof(void*) != 8 || sizeof(TabletPacket) == 64);

inline constexpr UINT kTabletPacketMessage = 0x7FF0;
inline constexpr UINT kTabletProximityMessage = 0x7FF5;
inline constexpr int kTabletQueueSize = 4096;

// The eight entry points, bound by name; tests hand in their own.
struct TabletEntryPoints {
    BOOL(WINAPI* close)(TabletContext) = nullptr;
    UINT(WINAPI* infoA)(UINT category, UINT index, void* output) = nullptr;
    TabletContext(WINAPI* openA)(HWND, TabletLogContext*, BOOL enable) = nullptr;
    BOOL(WINAPI* packet)(TabletContext, UINT serial, void* packet) = nullptr;
    int(WINAPI* packetsGet)(TabletContext, int maxPackets, void* packets) = nullptr;
    BOOL(WINAPI* queuePacketsEx)(TabletContext, UINT* oldest, UINT* newest) = nullptr;
    int(WINAPI* queueSizeGet)(TabletContext) = nullptr;
    BOOL(WINAPI* queueSizeSet)(TabletContext, int packets) = nullptr;
};

class Tablet {
public:
    // Loads "WinTab32.dll" and binds the entry points; never fails.
    Tablet();
    // A binding on the given entry points (Loaded).
    explicit Tablet(const TabletEntryPoints& entryPoints);
    ~Tablet();
    Tablet(const Tablet&) = delete;
    Tablet& operator=(const Tablet&) = delete;

    bool Loaded() const { return loaded_; }
    // Opens the system context for the window (closed first when open). A library
    // without a tablet service, or a context that does not open, leaves it closed.
    void Open(HWND window);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    TabletContext Context() const { return context_; }

    // True only for a packet message whose packet was fetched. Proximity messages set
    // InProximity. Every message with a context open then takes one packet off the
    // context's queue unread.
    bool HandleMessage(UINT message, WPARAM wp, LPARAM lp);

    bool InProximity() const { return inProximity_; }
    // The last packet's position in screen pixels.
    int32_t X() const;
    int32_t Y() const;
    // Normal pressure over the device's maximum, 0..1 (a maximum of 0 or less gives 1
    // with contact, else 0).
    float Pressure() const;
    // Altitude over the device's maximum; negative for the pen's eraser end.
    float Altitude() const;
    int32_t PressureMax() const { return pressureMax_; }
    int32_t AltitudeMax() const { return altitudeMax_; }

private:
    bool loaded_ = false;
    HMODULE library_ = nullptr;
    HWND window_ = nullptr;
    TabletContext context_ = nullptr;
    float x_ = 0, y_ = 0;
    int32_t normalPressure_ = 0;
    int32_t altitude_ = 0;
    bool inProximity_ = false;
    int32_t pressureMax_ = 0;
    int32_t altitudeMax_ = 65535;
    TabletEntryPoints api_;
};

}  // namespace brisolan
