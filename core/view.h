// ViewTransform: the view of one drawing window onto its paper. Zoom step, scroll
// position (a window offset of the paper while it begins inside the window, else the
// paper offset at the window's edge) and an optional rotation about a paper point;
// maps points between window and paper, sizes a window to its paper and lays out the
// window's two scroll bars with wide margins around the paper.
//
// View mathematics is single precision, every float-to-int step truncates toward zero
// (TruncToInt), and sin/cos come from numeric.h, so both builds map points alike.
// The window side (client size, scroll-bar controls, painting the desk) is reached
// through ViewHost; the screen size through a SystemMetricsSource.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "plane.h"
#include "scoped_source.h"

struct HWND__;

namespace brisolan {

// Grey 96, painted where a drawing window shows no paper.
constexpr uint32_t DeskColor = 0x606060;
// Added to the fitted client size in each direction.
constexpr int32_t WindowMargin = 80;

// The screen's full-screen client area (SM_CXFULLSCREEN, SM_CYFULLSCREEN).
class SystemMetricsSource {
public:
    virtual ~SystemMetricsSource() = default;
    virtual int32_t FullScreenWidth() const = 0;
    virtual int32_t FullScreenHeight() const = 0;
};

// The platform's metrics (view_win.cpp: GetSystemMetrics; the native build, which has
// no screen, reports a fixed 1280 x 1024). Never null.
SystemMetricsSource& PlatformSystemMetrics();

// Installs Source (null restores the platform's metrics) and returns the previous one.
SystemMetricsSource* SetSystemMetricsSource(SystemMetricsSource* source);
SystemMetricsSource& CurrentSystemMetrics();

// Half the full-screen client width, added before and after the paper in both
// scroll ranges (the vertical range too takes the width).
int32_t ScrollMargin();

class FakeSystemMetrics : public SystemMetricsSource {
public:
    FakeSystemMetrics(int32_t W, int32_t H) : width_(W), height_(H) {}
    int32_t FullScreenWidth() const override { return width_; }
    int32_t FullScreenHeight() const override { return height_; }

private:
    int32_t width_, height_;
};

// Installs a source for its lifetime and restores the previous one afterwards.
using ScopedSystemMetricsSource = ScopedSource<SystemMetricsSource, SetSystemMetricsSource>;

enum class ScrollAxis { Horizontal, Vertical };

// Placement and range of one scroll bar. Positions run 0..Maximum in window pixels
// at the current zoom; LargeChange is in paper pixels.
struct ScrollBarLayout {
    int32_t left, top, width, height;
    int32_t maximum;
    int32_t pageSize;
    int32_t largeChange;
    int32_t smallChange;
};

// The drawing window as the view sees it.
class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual int32_t ClientWidth() const = 0;
    virtual int32_t ClientHeight() const = 0;
    virtual void SetClientSize(int32_t W, int32_t H) = 0;
    virtual void ShowScrollBars(bool show) = 0;
    virtual int32_t HorzBarHeight() const = 0;
    virtual int32_t VertBarWidth() const = 0;
    // Places and ranges a bar (the range call redraws it).
    virtual void SetScrollBar(ScrollAxis axis, const ScrollBarLayout& layout) = 0;
    virtual int32_t ScrollPosition(ScrollAxis axis) const = 0;
    virtual void SetScrollPosition(ScrollAxis axis, int32_t pos) = 0;
    // Fills (X, Y)..(X + W, Y + H), right and bottom edges excluded, with DeskColor.
    virtual void FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H) = 0;
};

class ViewTransform {
public:
    ViewTransform() = default;
    virtual ~ViewTransform() = default;

    void SetAngle(float value) { angle = value; }
    void SetCenter(float x, float y) {
        centerX = x;
        centerY = y;
    }
    void Rotate(float delta) { angle = angle + delta; }
    // Moves the centre against a drag in a rotated view; DX, DY already divided by the scale.
    void PanRotated(float DX, float DY);

    float GetScale() const { return ScaleOf(zoomIndex); }
    static float ScaleOf(int32_t zoomIndex);
    bool CanZoomIn() const { return zoomIndex <= 5; }
    bool CanZoomOut() const { return zoomIndex >= -1; }
    bool ZoomIn();
    bool ZoomOut();
    void ResetZoom() { zoomIndex = 0; }

    // The paper point at the window centre.
    void GetViewCenter(int32_t clientW, int32_t clientH, int32_t& X, int32_t& Y) const;
    // Window coordinates to paper coordinates and back, in place.
    void ScreenToPaper(int32_t clientW, int32_t clientH, IntPoint& P) const;
    void PaperToScreen(int32_t clientW, int32_t clientH, IntPoint& P) const;
    // The window position of paper 0 (negative when scrolled).
    int32_t GetOriginX() const;
    int32_t GetOriginY() const;

    // The fitted client size of a W x H paper: false (nothing set) for a zoom index
    // outside -2..6.
    bool FittedClientSize(int32_t W, int32_t H, int32_t& clientW, int32_t& clientH) const;
    // Sets the window's client size to the fitted size of the composite.
    void FitWindow(const Plane& composite, ViewHost& form) const;
    void FitWindow(int32_t W, int32_t H, ViewHost& form) const;
    // Lays out and ranges the scroll bars, derives origin and scroll from their
    // positions and paints the desk beside the paper. A rotated view hides the bars.
    void UpdateScrollBars(ViewHost& form, int32_t paperW, int32_t paperH);
    // Fills (X, Y)..(X + W, Y + H) of the window with DeskColor.
    static void FillDesk(ViewHost& wnd, int32_t X, int32_t Y, int32_t W, int32_t H) {
        wnd.FillDesk(X, Y, W, H);
    }

    void SetOrigin(int32_t X, int32_t Y) {
        originX = X;
        originY = Y;
    }
    void SetScroll(int32_t X, int32_t Y) {
        scrollX = X;
        scrollY = Y;
    }
    bool Rotated() const { return angle != 0.0f; }

    int32_t originX = 0;  // window x of the paper's left edge while it begins inside
    int32_t originY = 0;
    int32_t scrollX = 0;  // paper x at the window's left edge while OriginX is 0
    int32_t scrollY = 0;
    float angle = 0;    // radians; exactly 0 means not rotated
    float centerX = 0;  // paper point at the window centre while rotated
    float centerY = 0;
    int32_t zoomIndex = 0;  // -2..6: 25 % .. 800 %

private:
    void UpdateAxis(ViewHost& form, ScrollAxis axis, int32_t paperSide, float s, int32_t M);
};

#ifdef _WIN32
// The scroll-bar controls HBar and VBar (children of Form) and Form's client area.
// Keeps the bars' small and large changes for the window's scroll handler.
class WindowViewHost : public ViewHost {
public:
    WindowViewHost(HWND__* form, HWND__* hBar, HWND__* vBar) : form_(form), hbar_(hBar), vbar_(vBar) {}
    int32_t ClientWidth() const override;
    int32_t ClientHeight() const override;
    void SetClientSize(int32_t W, int32_t H) override;
    void ShowScrollBars(bool show) override;
    int32_t HorzBarHeight() const override;
    int32_t VertBarWidth() const override;
    void SetScrollBar(ScrollAxis axis, const ScrollBarLayout& layout) override;
    int32_t ScrollPosition(ScrollAxis axis) const override;
    void SetScrollPosition(ScrollAxis axis, int32_t pos) override;
    void FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H) override;

    int32_t SmallChange(ScrollAxis axis) const { return small_[axis == ScrollAxis::Vertical]; }
    int32_t LargeChange(ScrollAxis axis) const { return large_[axis == ScrollAxis::Vertical]; }

private:
    HWND__* form_;
    HWND__* hbar_;
    HWND__* vbar_;
    int32_t small_[2] = {1, 1};
    int32_t large_[2] = {1, 1};
};

// Fills the window rectangle with a solid DeskColor brush through the window's DC.
void FillDeskRect(HWND__* wnd, int32_t X, int32_t Y, int32_t W, int32_t H);
#endif

}  // namespace brisolan
