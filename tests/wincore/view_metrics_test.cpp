// The view on a real window: the screen metrics reach the scroll ranges, the fitted
// client size, the scroll-bar controls and the desk painted beside the paper.
#include <gtest/gtest.h>
#include <windows.h>

#include "view.h"

namespace brisolan {
namespace {

class ViewWindow : public testing::Test {
protected:
    // The scroll bars are created without WS_VISIBLE, so the visibility checks show that
    // UpdateScrollBars itself shows and hides them.
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"BrisolanViewTest";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassW(&wc);
        form_ = CreateWindowExW(0, L"BrisolanViewTest", L"view", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(form_, nullptr);
        hbar_ = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_HORZ, 0, 0, 100, 16, form_,
                               nullptr, wc.hInstance, nullptr);
        vbar_ = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | SBS_VERT, 0, 0, 16, 100, form_,
                               nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(hbar_ && vbar_);
        // IsWindowVisible is false for a child whose parent is hidden, so the form must be shown;
        // SW_SHOWNOACTIVATE leaves focus where it was.
        ShowWindow(form_, SW_SHOWNOACTIVATE);
        window_ = std::make_unique<WindowViewHost>(form_, hbar_, vbar_);
    }
    void TearDown() override {
        // The host holds the three handles, so it is released before the form and its child bars
        // are destroyed.
        window_.reset();
        if (form_) DestroyWindow(form_);
    }
    SCROLLINFO Info(HWND bar) {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        // SB_CTL reads the range from the scroll-bar control itself, not from the form's own
        // built-in bars.
        GetScrollInfo(bar, SB_CTL, &si);
        return si;
    }
    COLORREF PixelAt(int x, int y) {
        HDC dc = GetDC(form_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(form_, dc);
        return c;
    }

    HWND form_ = nullptr, hbar_ = nullptr, vbar_ = nullptr;
    std::unique_ptr<WindowViewHost> window_;
};

TEST_F(ViewWindow, ScrollMarginIsHalfTheFullScreenWidth) {
    const int32_t w = GetSystemMetrics(SM_CXFULLSCREEN);
    ASSERT_GT(w, 0);
    EXPECT_EQ(PlatformSystemMetrics().FullScreenWidth(), w);
    EXPECT_EQ(PlatformSystemMetrics().FullScreenHeight(), GetSystemMetrics(SM_CYFULLSCREEN));
    EXPECT_EQ(ScrollMargin(), w / 2);
}

TEST_F(ViewWindow, FitsAndRangesTheRealBars) {
    ViewTransform d;
    // A 640 by 480 paper gives a 720 by 560 client area, 80 pixels more on each axis.
    d.FitWindow(640, 480, *window_);
    RECT rc{};
    GetClientRect(form_, &rc);
    EXPECT_EQ(rc.right, 720);
    EXPECT_EQ(rc.bottom, 560);

    const int32_t M = GetSystemMetrics(SM_CXFULLSCREEN) / 2;
    // The range is the paper plus M on each side, and the page is the client size; with M = 960,
    // nMax is 640 + 1920 = 2560.
    d.UpdateScrollBars(*window_, 640, 480);
    EXPECT_TRUE(IsWindowVisible(hbar_) && IsWindowVisible(vbar_));
    const SCROLLINFO h = Info(hbar_), v = Info(vbar_);
    EXPECT_EQ(h.nMax, 640 + 2 * M);
    EXPECT_EQ(h.nPage, 720u);
    EXPECT_EQ(v.nMax, 480 + 2 * M);  // the vertical margin too comes from the width
    EXPECT_EQ(v.nPage, 560u);
    RECT hr{};
    GetWindowRect(hbar_, &hr);
    EXPECT_EQ(hr.right - hr.left, 720 - 16);

    // At position 0 the paper starts M pixels in; the desk fills the margin.
    EXPECT_EQ(d.originX, M);
    EXPECT_EQ(d.originY, M);
    // The sampled x, M/2, falls inside the 720-wide client only while M < 720.
    if (M < 720) {
        // Grey rather than the class's white brush shows the desk was painted by the view.
        EXPECT_EQ(PixelAt(M / 2, 10), RGB(96, 96, 96));
    }

    // Scrolled to M on both axes: the paper's corner is at the window's corner.
    window_->SetScrollPosition(ScrollAxis::Horizontal, M);
    window_->SetScrollPosition(ScrollAxis::Vertical, M + 40);
    // The scroll offset is the position minus M, so position M gives origin 0 and scroll 0, and M
    // + 40 gives scrollY 40.
    d.UpdateScrollBars(*window_, 640, 480);
    EXPECT_EQ(d.originX, 0);
    EXPECT_EQ(d.scrollX, 0);
    EXPECT_EQ(d.scrollY, 40);
    IntPoint p{0, 0};
    // With the client size passed in, the result matches the scroll offsets: x is 0 and y is 40.
    d.ScreenToPaper(720, 560, p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 40);

    // Any nonzero angle hides both bars.
    d.SetAngle(0.25f);
    d.UpdateScrollBars(*window_, 640, 480);
    EXPECT_FALSE(IsWindowVisible(hbar_) || IsWindowVisible(vbar_));
}

}  // namespace
}  // namespace brisolan
