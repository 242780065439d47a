// ViewTransform: the view of one window onto its paper. Zoom step, scroll position (a
// window offset of the paper while it begins inside the window, else the paper offset
// at the window's edge) and an optional rotation about a paper point; maps points
// between window and paper and gives the client size that fits a paper. The scroll
// bars and the desk beside the paper are laid out by view_layout.h and applied by the
// paper-view window (ui/paper_view.h); the screen size comes from a SystemMetricsSource.
//
// View mathematics is single precision, every float-to-int step truncates toward zero
// (TruncToInt), and sin/cos come from numeric.h, so both builds map points alike.
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/scoped_source.h"
#include "pixels/plane.h"
#include "pixels/surface.h"  // DeskColor

namespace brisolan {

// Added to the fitted client size in each direction.
constexpr int32_t WindowMargin = 80;

// The screen's full-screen client area (SM_CXFULLSCREEN, SM_CYFULLSCREEN).
class SystemMetricsSource {
public:
    virtual ~SystemMetricsSource() = default;
    virtual int32_t FullScreenWidth() const = 0;
    virtual int32_t FullScreenHeight() const = 0;
};

// The platform's metrics: those the window layer registers (ui/system_metrics.cpp:
// GetSystemMetrics), else a fixed 1280 x 1024 (the native build has no screen).
// Never null.
SystemMetricsSource& PlatformSystemMetrics();
// Registers the platform's metrics (null: the fixed ones again); the window layer
// does this before it lays out a view.
void SetPlatformSystemMetrics(SystemMetricsSource* source);

// Installs source (null restores the platform's metrics) and returns the previous one.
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
    int32_t scrollX = 0;  // paper x at the window's left edge while originX is 0
    int32_t scrollY = 0;
    float angle = 0;    // radians; exactly 0 means not rotated
    float centerX = 0;  // paper point at the window centre while rotated
    float centerY = 0;
    int32_t zoomIndex = 0;           // -2..6: 25 % .. 800 %
    uint32_t deskColor = DeskColor;  // 0x00RRGGBB beside the paper
};

}  // namespace brisolan
