// The tablet binding on an injected table of entry points: the context it opens, the
// queue-size search, packet and proximity decoding, pressure and altitude with
// maxima of 0; and the eraser end switching the brush and giving it back through the
// main window's message hook.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app_test_support.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "drawing/wintab.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "ui/app.h"
#include "windows/brush_window.h"

namespace brisolan::test {
namespace {

// What the fake library answers and what it was asked.
struct FakeLibrary {
    // FakeInfo answers the query (0, 0) with 1 or 0 from this flag; with it false the last queue
    // case expects Open never to reach the open entry point.
    bool service = true;
    // Copied out for two different indices of category 100; its max is what PressureMax reports,
    // 1023 in the first test.
    TabletAxis pressureAxis{0, 1023, 0, 0};
    // Copied out as one block for index 17; the tests expect AltitudeMax to follow the second
    // axis's max (900 here, varied by the cases below).
    TabletAxis orientation[3] = {{0, 3600, 0, 0}, {-900, 900, 0, 0}, {0, 3600, 0, 0}};
    // Returned for category 4; the open test sets a few fields here to see which ones Tablet keeps
    // (inExtX stays 12345) and which it replaces.
    TabletLogContext defaults = {};
    bool opens = true;
    // FakeQueueSizeSet accepts n when n <= acceptQueue, so 4093 gives the tries 4096, 4095, 4094,
    // 4093.
    int acceptQueue = 4096;  // the largest size accepted; 0 accepts none
    // When false, FakePacket refuses, as for a packet already gone from the queue.
    bool packetFound = true;
    TabletPacket packet = {};

    // Counters the tests read; openCalls is reset by hand where a case needs to count from zero.
    int openCalls = 0, closeCalls = 0, discardCalls = 0;
    TabletLogContext opened = {};
    HWND openedFor = nullptr;
    // Every size passed to queueSizeSet, in call order.
    std::vector<int> queueTries;
};
// The entry points are plain functions with no user pointer, so they reach the test's state
// through this global, which the fixture sets and clears around each test.
FakeLibrary* fake = nullptr;
// Only compared, never used as a real handle: FakePacket answers only for it and tests pass it as
// a packet message's lParam.
TabletContext const kContext = reinterpret_cast<TabletContext>(0x5150);

// Every query returns 1 except (0, 0), which reports service; unrecognised queries leave out
// untouched.
UINT WINAPI FakeInfo(UINT category, UINT index, void* out) {
    if (category == 0 && index == 0) return fake->service ? 1 : 0;
    if (category == 100 && index == 15) std::memcpy(out, &fake->pressureAxis, sizeof(TabletAxis));
    if (category == 100 && index == 12) std::memcpy(out, &fake->pressureAxis, sizeof(TabletAxis));
    if (category == 100 && index == 17)
        std::memcpy(out, fake->orientation, sizeof(fake->orientation));
    if (category == 4) std::memcpy(out, &fake->defaults, sizeof(TabletLogContext));
    return 1;
}
// Records the context and window Tablet asked for, then succeeds or fails according to opens.
TabletContext WINAPI FakeOpen(HWND w, TabletLogContext* lc, BOOL) {
    ++fake->openCalls;
    fake->opened = *lc;
    fake->openedFor = w;
    return fake->opens ? kContext : nullptr;
}
BOOL WINAPI FakeClose(TabletContext) {
    ++fake->closeCalls;
    return TRUE;
}
BOOL WINAPI FakePacket(TabletContext c, UINT, void* out) {
    if (!fake->packetFound || c != kContext) return FALSE;
    std::memcpy(out, &fake->packet, sizeof(TabletPacket));
    return TRUE;
}
// Always returns 0; each call counts as one packet taken off the queue.
int WINAPI FakePacketsGet(TabletContext, int, void*) {
    ++fake->discardCalls;
    return 0;
}
// Records n and accepts it only up to acceptQueue, so acceptQueue 0 rejects every size.
BOOL WINAPI FakeQueueSizeSet(TabletContext, int n) {
    fake->queueTries.push_back(n);
    return n <= fake->acceptQueue;
}

TabletEntryPoints FakeTable() {
    TabletEntryPoints t;
    t.close = FakeClose;
    t.infoA = FakeInfo;
    t.openA = FakeOpen;
    t.packet = FakePacket;
    t.packetsGet = FakePacketsGet;
    t.queueSizeSet = FakeQueueSizeSet;
    return t;
}

class TabletTest : public testing::Test {
protected:
    // Each test points the global at its own lib, so every test starts from FakeLibrary's
    // defaults.
    void SetUp() override { fake = &lib; }
    void TearDown() override { fake = nullptr; }
    FakeLibrary lib;
};

TEST_F(TabletTest, OpensTheSystemContextInScreenPixels) {
    // Distinctive defaults: options 0x0010 is expected back as 0x8015, btnUpMask 0x1 as 0x7 (the
    // btnDnMask value), and inExtX unchanged.
    lib.defaults.options = 0x0010;
    lib.defaults.btnDnMask = 0x7;
    lib.defaults.btnUpMask = 0x1;
    lib.defaults.inExtX = 12345;
    Tablet t(FakeTable());
    // Only compared against openedFor in this test.
    HWND window = reinterpret_cast<HWND>(0x1234);
    t.Open(window);
    ASSERT_TRUE(t.IsOpen());
    const TabletLogContext& c = lib.opened;
    // The output extents are expected from the primary screen size, with y negated (outExtY is
    // -h).
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    struct Field {
        const char* name;
        long long got, expected;
    };
    const Field fields[] = {
        {"message base", c.msgBase, 0x7FF0},  {"packet data", c.pktData, 0x1FFF},
        {"move mask", c.moveMask, 0x1FFF},    {"packet mode", c.pktMode, 0x40},
        {"button up mask", c.btnUpMask, 0x7}, {"options", c.options, 0x8015},
        {"output origin x", c.outOrgX, 0},    {"output origin y", c.outOrgY, 0},
        {"output extent x", c.outExtX, w},    {"output extent y", c.outExtY, -h},
        {"system origin x", c.sysOrgX, 0},    {"system extent x", c.sysExtX, w},
        {"system extent y", c.sysExtY, h},    {"input extent kept", c.inExtX, 12345},
    };
    // Each failure is reported with the field's name.
    for (const Field& f : fields) EXPECT_EQ(f.got, f.expected) << f.name;
    EXPECT_EQ(lib.openedFor, window);
    EXPECT_EQ(t.PressureMax(), 1023);
    EXPECT_EQ(t.AltitudeMax(), 900);
    // The default acceptQueue of 4096 takes the first size, so exactly one try.
    EXPECT_EQ(lib.queueTries, std::vector<int>{4096});
    t.Close();
    EXPECT_FALSE(t.IsOpen());
    EXPECT_EQ(lib.closeCalls, 1);
    // A second Close on a closed tablet must not call close again: closeCalls stays 1.
    t.Close();
    EXPECT_EQ(lib.closeCalls, 1);
}

TEST_F(TabletTest, QueueSearchEndsAndFailedOpensLeaveItClosed) {
    {
        lib.acceptQueue = 4093;
        Tablet t(FakeTable());
        t.Open(nullptr);
        EXPECT_EQ(lib.queueTries, (std::vector<int>{4096, 4095, 4094, 4093}));
    }
    {
        lib.acceptQueue = 0;  // none accepted: the search ends at 1, the context stays
        lib.queueTries.clear();
        Tablet t(FakeTable());
        t.Open(nullptr);
        EXPECT_TRUE(t.IsOpen());
        // Sizes 4096 down to 1, one call each, before the search gives up and keeps the context.
        ASSERT_EQ(lib.queueTries.size(), 4096u);
        EXPECT_EQ(lib.queueTries.back(), 1);
    }
    {
        // When open fails no queue size is tried and IsOpen stays false.
        lib.opens = false;
        lib.queueTries.clear();
        Tablet t(FakeTable());
        t.Open(nullptr);
        EXPECT_FALSE(t.IsOpen());
        EXPECT_TRUE(lib.queueTries.empty());
        // No context: a message takes nothing off any queue.
        t.HandleMessage(WM_MOUSEMOVE, 0, 0);
        EXPECT_EQ(lib.discardCalls, 0);
    }
    {
        // No service: Open returns before the open entry point, so openCalls stays 0.
        lib.service = false;
        lib.opens = true;
        lib.openCalls = 0;
        Tablet t(FakeTable());
        t.Open(nullptr);
        EXPECT_FALSE(t.IsOpen());
        EXPECT_EQ(lib.openCalls, 0);
    }
}

TEST_F(TabletTest, PacketsProximityPressureAndAltitude) {
    Tablet t(FakeTable());
    t.Open(nullptr);
    lib.packet.x = -300;  // a monitor left of the primary one
    lib.packet.y = 40;
    lib.packet.normalPressure = 512;
    lib.packet.altitude = -450;
    EXPECT_TRUE(t.HandleMessage(kTabletPacketMessage, 7, reinterpret_cast<LPARAM>(kContext)));
    EXPECT_EQ(t.X(), -300);
    EXPECT_EQ(t.Y(), 40);
    // 512 over the pressure max of 1023.
    EXPECT_FLOAT_EQ(t.Pressure(), 512.0f / 1023.0f);
    // -450 over the altitude max of 900 gives -0.5; the sign is kept.
    EXPECT_FLOAT_EQ(t.Altitude(), -0.5f);
    EXPECT_EQ(lib.discardCalls, 1);
    // A packet no longer in the queue is skipped and keeps the last values.
    lib.packetFound = false;
    lib.packet.x = 999;
    // A refused packet returns false and leaves X, Y, pressure and altitude as they were.
    EXPECT_FALSE(t.HandleMessage(kTabletPacketMessage, 8, reinterpret_cast<LPARAM>(kContext)));
    EXPECT_EQ(t.X(), -300);
    // Proximity from the low word; any message takes one packet off the queue.
    EXPECT_FALSE(t.HandleMessage(kTabletProximityMessage, 0, MAKELPARAM(1, 0)));
    EXPECT_TRUE(t.InProximity());
    EXPECT_FALSE(t.HandleMessage(kTabletProximityMessage, 0, MAKELPARAM(0, 1)));
    EXPECT_FALSE(t.InProximity());
    EXPECT_FALSE(t.HandleMessage(WM_PAINT, 0, 0));
    // One discard per message whatever it was: the found packet, the refused packet, two proximity
    // messages and WM_PAINT make 5.
    EXPECT_EQ(lib.discardCalls, 5);

    // Pressure is clamped, and maxima of 0 divide nothing.
    struct Case {
        LONG pressureMax, altitudeMax;
        UINT pressure;
        int altitude;
        float expectedPressure, expectedAltitude;
    };
    // Traced: 2000 over max 1023 clamps to 1; with max 0 any nonzero pressure gives 1 and zero
    // gives 0, while altitude gives only its sign (-65535 to -1); max -5 acts like 0 (3 to 1); 512
    // of 1024 is 0.5 and 450 of 900 is 0.5.
    const Case cases[] = {
        {1023, 900, 2000, 900, 1.0f, 1.0f}, {0, 0, 1, 0, 1.0f, 0.0f},
        {0, 0, 0, -65535, 0.0f, -1.0f},     {-5, 900, 3, 450, 1.0f, 0.5f},
        {1024, 900, 512, 0, 0.5f, 0.0f},
    };
    lib.packetFound = true;
    for (const Case& c : cases) {
        lib.pressureAxis.max = c.pressureMax;
        lib.orientation[1].max = c.altitudeMax;
        // A fresh Tablet per case, opened after the maxima are changed, since the maxima reported
        // are the ones read at Open.
        Tablet u(FakeTable());
        u.Open(nullptr);
        lib.packet.normalPressure = c.pressure;
        lib.packet.altitude = c.altitude;
        ASSERT_TRUE(u.HandleMessage(kTabletPacketMessage, 1, reinterpret_cast<LPARAM>(kContext)));
        EXPECT_FLOAT_EQ(u.Pressure(), c.expectedPressure) << c.pressureMax << " " << c.pressure;
        EXPECT_FLOAT_EQ(u.Altitude(), c.expectedAltitude) << c.altitudeMax << " " << c.altitude;
    }
}

// ---- The eraser end through the main window's hook ----

TEST_F(TabletTest, EraserHoverSwitchesToTheEraserAndLeavingGivesTheKindBack) {
    ClearScratchRegistry();
    MessageBoxRecorder boxes(IDYES);
    PennaroSession session;
    ASSERT_TRUE(session.Ok());
    // The main window must have finished its first activation before documents are opened and the
    // pen is rewired.
    ASSERT_TRUE(PumpUntil([] { return TheMainWindow() && !TheMainWindow()->firstActivation; }));
    DrawingWindow* w = TheMainWindow()->documents.Open();
    ASSERT_NE(w, nullptr);
    w->GetCanvas()->NewPaper(100, 100);
    w->PaperSized();
    // The pen's tablet is replaced by one on the fake table and opened for the main window, so
    // packets below come from lib.
    TheMainWindow()->pen.tablet = std::make_unique<Tablet>(FakeTable());
    TheMainWindow()->pen.tablet->Open(TheMainWindow()->Handle());

    // Calls the pen's application hook directly, as a message from the queue would, and returns
    // whether it was handled; wParam is always 0.
    auto send = [](UINT message, LPARAM lp) {
        MSG m = {};
        m.message = message;
        m.lParam = lp;
        bool handled = false;
        TheMainWindow()->pen.AppMessage(m, handled);
        return handled;
    };
    // The brush window follows: its tabs give the kinds back (its blur tab the new
    // blur, which it has chosen).
    struct Case {
        BrushKind kind, back;
    };
    // Starting already on the eraser is a case of its own: the kind stays eraser and no switch is
    // recorded.
    const Case cases[] = {
        {bkPen, bkPen},         {bkWatercolor, bkWatercolor}, {bkBlurFormer, bkBlurNew},
        {bkBlurNew, bkBlurNew}, {bkEraser, bkEraser},
    };
    ASSERT_NE(TheBrushWindow(), nullptr);
    ASSERT_FALSE(TheBrushWindow()->BlurFormer());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TheMainWindow()->Model().CurrentBrush().SetKind(c.kind);
        send(kTabletProximityMessage, MAKELPARAM(1, 0));
        // Hovering with the eraser end: no pressure, negative altitude, twice.
        lib.packet.normalPressure = 0;
        lib.packet.altitude = -600;
        EXPECT_TRUE(send(kTabletPacketMessage, reinterpret_cast<LPARAM>(kContext)));
        EXPECT_TRUE(send(kTabletPacketMessage, reinterpret_cast<LPARAM>(kContext)));
        EXPECT_EQ(TheMainWindow()->Model().CurrentBrush().GetKind(), bkEraser);
        // A switch is recorded only when the kind was not already the eraser.
        EXPECT_EQ(TheMainWindow()->pen.eraserSwitched, c.kind != bkEraser);
        // Leaving proximity clears the switch and gives back the kind, except that the former blur
        // comes back as the new blur.
        send(kTabletProximityMessage, MAKELPARAM(0, 0));
        EXPECT_FALSE(TheMainWindow()->pen.eraserSwitched);
        EXPECT_EQ(TheMainWindow()->Model().CurrentBrush().GetKind(), c.back);
    }
    // Hovering with zero pressure must not start a stroke on the canvas.
    EXPECT_FALSE(w->GetCanvas()->InStroke());

    // With the real brush window the blur tab gives back the variant it had.
    TheMainWindow()->Model().SetLanguage(langEnglish);
    HWND panel = TheBrushWindow()->paintBox.Handle();
    const LPARAM blurTab = MAKELPARAM(16, 80);
    for (bool former : {false, true}) {
        SCOPED_TRACE(former ? "former blur" : "new blur");
        SendMessageW(panel, WM_MOUSEMOVE, 0, blurTab);
        SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, blurTab);
        SendMessageW(panel, WM_LBUTTONUP, 0, blurTab);
        // If one click left the other blur variant chosen, a double click on the tab changes it,
        // so each pass starts from the intended variant.
        if (TheBrushWindow()->BlurFormer() != former) {
            SendMessageW(panel, WM_LBUTTONDBLCLK, MK_LBUTTON, blurTab);
            SendMessageW(panel, WM_LBUTTONUP, 0, blurTab);
        }
        const BrushKind blur = former ? bkBlurFormer : bkBlurNew;
        ASSERT_EQ(TheMainWindow()->Model().CurrentBrush().GetKind(), blur);
        send(kTabletProximityMessage, MAKELPARAM(1, 0));
        lib.packet.normalPressure = 0;
        lib.packet.altitude = -600;
        EXPECT_TRUE(send(kTabletPacketMessage, reinterpret_cast<LPARAM>(kContext)));
        EXPECT_EQ(TheMainWindow()->Model().CurrentBrush().GetKind(), bkEraser);
        // While switched, the brush window's caption names the eraser.
        EXPECT_EQ(TheBrushWindow()->Caption(), L"BrushInfo : \"Eraser\"");
        send(kTabletProximityMessage, MAKELPARAM(0, 0));
        EXPECT_EQ(TheMainWindow()->Model().CurrentBrush().GetKind(), blur);
        // Giving the kind back leaves the brush window on the variant it had before the switch.
        EXPECT_EQ(TheBrushWindow()->BlurFormer(), former);
    }

    // The context lives while the application is active: closed and unhooked at the
    // deactivation, opened and hooked again at the next activation.
    SendMessageW(TheMainWindow()->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    // Counts are taken after an activation so only the deactivation and the next activation are
    // measured.
    const int opens = lib.openCalls, closes = lib.closeCalls;
    SendMessageW(TheMainWindow()->Handle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(TheMainWindow()->pen.tablet->IsOpen());
    EXPECT_EQ(lib.closeCalls, closes + 1);
    // Deactivation also removes the application's message hook, so the pen no longer sees tablet
    // messages.
    EXPECT_FALSE(ui::Application::Get().onMessage);
    SendMessageW(TheMainWindow()->Handle(), WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(TheMainWindow()->pen.tablet->IsOpen());
    EXPECT_EQ(lib.openCalls, opens + 1);
    EXPECT_TRUE(ui::Application::Get().onMessage);
    // The tablet is closed explicitly before the session is closed.
    TheMainWindow()->pen.tablet->Close();
    EXPECT_TRUE(session.Close());
}

}  // namespace
}  // namespace brisolan::test
