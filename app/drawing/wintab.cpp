/*
 * Loads the tablet library at run time, opens one tablet context per window and turns its messages
 * into the last pen position, pressure and altitude. Every entry point may be null and is checked
 * before each call, so a missing library or function only disables that step. Open must come
 * before packets arrive. HandleMessage stores the raw values, and the getters scale them by the
 * maxima Open read.
 */
#include "drawing/wintab.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"

namespace brisolan {

namespace {

constexpr UINT kCategoryDevices = 100;
constexpr UINT kCategoryDefaultSystemContext = 4;
constexpr UINT kDeviceX = 12, kDeviceY = 13, kDeviceNormalPressure = 15, kDeviceOrientation = 17;
constexpr DWORD kAllPacketFields = 0x1FFF;
constexpr DWORD kButtonsRelative = 0x40;
constexpr UINT kSystemMessagesMargin = 0x8005;  // system cursor, messages, margin
constexpr UINT kContextMessageBase = 0x7FF0;

// GetProcAddress gives null for a name the library lacks, so that entry stays null.
template <typename F>
void Bind(HMODULE library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

Tablet::Tablet() {
    library_ = LoadLibraryA("WinTab32.dll");
    if (!library_) return;
    loaded_ = true;
    Bind(library_, "WTClose", api_.close);
    Bind(library_, "WTInfoA", api_.infoA);
    Bind(library_, "WTOpenA", api_.openA);
    Bind(library_, "WTPacket", api_.packet);
    Bind(library_, "WTPacketsGet", api_.packetsGet);
    Bind(library_, "WTQueuePacketsEx", api_.queuePacketsEx);
    Bind(library_, "WTQueueSizeGet", api_.queueSizeGet);
    Bind(library_, "WTQueueSizeSet", api_.queueSizeSet);
}

// library_ stays null here, so the destructor frees nothing.
Tablet::Tablet(const TabletEntryPoints& entryPoints) : loaded_(true), api_(entryPoints) {}

Tablet::~Tablet() {
    // Closing first matters because the close function lives in the library that FreeLibrary
    // unloads.
    Close();
    if (library_) FreeLibrary(library_);
}

void Tablet::Open(HWND window) {
    Close();
    if (!loaded_ || !api_.infoA || !api_.openA) return;
    if (api_.infoA(0, 0, nullptr) == 0) return;  // no tablet service
    window_ = window;

    TabletAxis axis = {};
    api_.infoA(kCategoryDevices, kDeviceX, &axis);
    api_.infoA(kCategoryDevices, kDeviceY, &axis);
    // Reset so that a refused pressure query leaves max at 0, which Pressure then treats as on/off
    // contact.
    axis = {};
    api_.infoA(kCategoryDevices, kDeviceNormalPressure, &axis);
    pressureMax_ = axis.max;
    // Azimuth, altitude and twist; zeroed, so that a refused query gives the default.
    TabletAxis orientation[3] = {};
    api_.infoA(kCategoryDevices, kDeviceOrientation, orientation);
    altitudeMax_ = orientation[1].max != 0 ? orientation[1].max : 65535;

    TabletLogContext lc = {};
    // Starts from the library's default system context and overrides only the fields below.
    api_.infoA(kCategoryDefaultSystemContext, 0, &lc);
    lc.msgBase = kContextMessageBase;
    lc.pktData = kAllPacketFields;
    lc.moveMask = kAllPacketFields;
    lc.pktMode = kButtonsRelative;
    // Button releases are reported for the same buttons as presses.
    lc.btnUpMask = lc.btnDnMask;
    lc.options |= kSystemMessagesMargin;
    // Output and system extents both span the primary screen, so packet coordinates come out in
    // screen pixels.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    lc.outOrgX = lc.outOrgY = 0;
    lc.outExtX = w;
    lc.outExtY = -h;  // y grows downward, as on the screen
    lc.sysOrgX = lc.sysOrgY = 0;
    lc.sysExtX = w;
    lc.sysExtY = h;
    // TRUE opens the context enabled.
    context_ = api_.openA(window, &lc, TRUE);
    if (!context_) return;
    // The largest queue the library accepts; none at all keeps its default queue.
    if (api_.queueSizeSet)
        for (int n = kTabletQueueSize; n >= 1; --n)
            if (api_.queueSizeSet(context_, n)) break;
}

void Tablet::Close() {
    if (context_ && api_.close) api_.close(context_);
    context_ = nullptr;
}

bool Tablet::HandleMessage(UINT message, WPARAM wp, LPARAM lp) {
    bool fetched = false;
    if (message == kTabletPacketMessage) {
        TabletPacket p = {};
        // For a packet message, wp carries the packet's serial and lp its context, and the packet
        // is fetched by that serial.
        if (api_.packet &&
            api_.packet(reinterpret_cast<TabletContext>(lp), static_cast<UINT>(wp), &p)) {
            x_ = static_cast<float>(p.x);
            y_ = static_cast<float>(p.y);
            // The pressure is unsigned; clamping keeps a huge value from turning negative in
            // int32_t.
            normalPressure_ = static_cast<int32_t>(std::min<UINT>(p.normalPressure, INT32_MAX));
            altitude_ = p.altitude;
            fetched = true;
        }
    } else if (message == kTabletProximityMessage) {
        // A nonzero low word of lp means the pen came into range.
        inProximity_ = LOWORD(lp) != 0;
    }
    if (context_ && api_.packetsGet) api_.packetsGet(context_, 1, nullptr);
    return fetched;
}

int32_t Tablet::X() const {
    return TruncToInt(x_);
}

int32_t Tablet::Y() const {
    return TruncToInt(y_);
}

float Tablet::Pressure() const {
    // Example: normalPressure 512 with a maximum of 1023 gives about 0.5; a value above the
    // maximum clamps to 1.
    if (pressureMax_ <= 0) return normalPressure_ > 0 ? 1.0f : 0.0f;
    const float p = static_cast<float>(normalPressure_) / static_cast<float>(pressureMax_);
    return std::clamp(p, 0.0f, 1.0f);
}

float Tablet::Altitude() const {
    // Guards the division; altitudeMax_ starts at 65535 and Open replaces a 0 with 65535.
    const int32_t m = altitudeMax_ != 0 ? altitudeMax_ : 65535;
    return static_cast<float>(altitude_) / static_cast<float>(m);
}

}  // namespace brisolan
