// The paper view on a real window: the screen metrics reach the scroll ranges, the
// window fits its paper, the real scroll-bar controls are ranged and placed, the desk
// is painted beside the paper, a rotated view hides the bars, and presses that do not
// pan reach the subclass with their paper point and pressure.
#include "ui/paper_view.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <vector>

#include "document/paper.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "view/view.h"

namespace brisolan {
namespace {

class RecordingView : public ui::PaperView {
public:
    bool Create() {
        ui::FormOptions o;
        o.className = L"BrisolanPaperViewTest";
        o.caption = L"paper view";
        o.left = 0;
        o.top = 0;
        o.clientWidth = 300;
        o.clientHeight = 200;
        o.background = -1;
        return Form::Create(o);
    }

    struct Event {
        char kind;  // 'd'own, 'm'ove, 'u'p
        ui::PaperPointer pointer;
    };
    std::vector<Event> events;

protected:
    void PointerDown(const ui::PaperPointer& p) override { events.push_back({'d', p}); }
    void PointerMove(const ui::PaperPointer& p) override { events.push_back({'m', p}); }
    void PointerUp(const ui::PaperPointer& p) override { events.push_back({'u', p}); }
};

class PaperViewTest : public testing::Test {
protected:
    void SetUp() override {
        ui::Application::Get().Initialize(GetModuleHandleW(nullptr));
        ASSERT_TRUE(paper_.NewPaper("NONAME", 640, 480));
        paper_.ComposeAll();
        ASSERT_TRUE(view_.Create());
        view_.SetPaper(&paper_);
        view_.Show();
        Pump();
    }
    void TearDown() override { view_.Destroy(); }
    static void Pump() {
        MSG msg;
        for (int i = 0; i < 10; ++i) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            Sleep(5);
        }
    }
    SCROLLINFO Info(HWND bar) {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        GetScrollInfo(bar, SB_CTL, &si);
        return si;
    }
    COLORREF PixelAt(int x, int y) {
        HDC dc = GetDC(view_.Handle());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(view_.Handle(), dc);
        return c;
    }

    Paper paper_;
    RecordingView view_;
};

TEST_F(PaperViewTest, ScrollMarginIsHalfTheFullScreenWidth) {
    const int32_t w = GetSystemMetrics(SM_CXFULLSCREEN);
    ASSERT_GT(w, 0);
    EXPECT_EQ(PlatformSystemMetrics().FullScreenWidth(), w);
    EXPECT_EQ(PlatformSystemMetrics().FullScreenHeight(), GetSystemMetrics(SM_CYFULLSCREEN));
    EXPECT_EQ(ScrollMargin(), w / 2);
}

TEST_F(PaperViewTest, FitsRangesTheRealBarsAndPaintsTheDesk) {
    view_.FitToPaper();
    EXPECT_EQ(view_.ClientWidth(), 720);
    EXPECT_EQ(view_.ClientHeight(), 560);

    const int32_t M = GetSystemMetrics(SM_CXFULLSCREEN) / 2;
    view_.horzBar.position = view_.vertBar.position = 0;
    view_.UpdateView();
    const HWND hbar = view_.horzBar.Handle(), vbar = view_.vertBar.Handle();
    EXPECT_TRUE(IsWindowVisible(hbar) && IsWindowVisible(vbar));
    const SCROLLINFO h = Info(hbar), v = Info(vbar);
    EXPECT_EQ(h.nMax, 640 + 2 * M);
    EXPECT_EQ(h.nPage, 720u);
    EXPECT_EQ(v.nMax, 480 + 2 * M);  // the vertical margin too comes from the width
    EXPECT_EQ(v.nPage, 560u);
    RECT hr{};
    GetWindowRect(hbar, &hr);
    EXPECT_EQ(hr.right - hr.left, 720 - 16);

    // At position 0 the paper starts M pixels in; the desk fills the margin.
    EXPECT_EQ(paper_.View().originX, M);
    EXPECT_EQ(paper_.View().originY, M);
    if (M < 700) {
        EXPECT_EQ(PixelAt(M / 2, 10), RGB(96, 96, 96));
    }

    // Scrolled to M on both axes: the paper's corner is at the window's corner.
    view_.horzBar.position = M;
    view_.vertBar.position = M + 40;
    view_.UpdateView();
    EXPECT_EQ(paper_.View().originX, 0);
    EXPECT_EQ(paper_.View().scrollX, 0);
    EXPECT_EQ(paper_.View().scrollY, 40);
    EXPECT_EQ(Info(vbar).nPos, M + 40);
    EXPECT_EQ(PixelAt(10, 10), RGB(255, 255, 255));  // white paper

    // Rotated: no bars, and the view's offsets stay as they were.
    paper_.View().SetAngle(0.25f);
    paper_.View().SetOrigin(5, 5);
    view_.UpdateView();
    EXPECT_FALSE(IsWindowVisible(hbar) || IsWindowVisible(vbar));
    EXPECT_EQ(paper_.View().originX, 5);
    paper_.View().SetAngle(0);
    view_.UpdateView();
    EXPECT_TRUE(IsWindowVisible(hbar) && IsWindowVisible(vbar));
}

TEST_F(PaperViewTest, PressesThatDoNotPanReachTheSubclassOnThePaper) {
    const int32_t M = ScrollMargin();
    view_.horzBar.position = M;
    view_.vertBar.position = M + 40;
    view_.UpdateView();
    const HWND wnd = view_.Handle();
    // A move of the real pointer over the new window may have come in while it was shown.
    view_.events.clear();
    SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    SendMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(9, 8));
    SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(9, 8));
    ASSERT_EQ(view_.events.size(), 3u);
    const char kinds[] = {'d', 'm', 'u'};
    const float pressures[] = {1.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view_.events[i].kind, kinds[i]);
        EXPECT_EQ(view_.events[i].pointer.pressure, pressures[i]);
        EXPECT_EQ(view_.events[i].pointer.button, ui::MouseButton::Left);
    }
    EXPECT_EQ(view_.events[0].pointer.paper.x, 5);
    EXPECT_EQ(view_.events[0].pointer.paper.y, 47);
    EXPECT_EQ(view_.events[2].pointer.windowX, 9);

    // With the space key down the press pans instead; its release ends the pan.
    FakeKeyState keys;
    ScopedKeyStateSource useKeys(keys);
    keys.SetDown(VK_SPACE, true);
    view_.events.clear();
    SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    EXPECT_EQ(view_.panning, 1);
    SendMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(9, 8));
    SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(9, 8));
    EXPECT_EQ(view_.panning, 0);
    EXPECT_TRUE(view_.events.empty());
}

}  // namespace
}  // namespace brisolan
