/*
 * Zoom, rotation and point mapping for a view with no window of its own: a zoom index picks a
 * scale, origin and scroll place an unrotated paper, and an angle with a paper centre places a
 * rotated one. ScreenToPaper and PaperToScreen undo each other up to truncation, and
 * FittedClientSize sizes a client area for a paper at the current zoom. Screen metrics come from
 * an installed source, else a registered platform source, else a fixed 1280 x 1024.
 */
#include "view/view.h"

#include "base/numeric.h"

namespace brisolan {

// ---- System metrics ----

namespace {
// CurrentSystemMetrics checks this first, then the registered platform source, then the fixed one.
SystemMetricsSource* installedMetrics = nullptr;
// Set only by SetPlatformSystemMetrics and separate from installedMetrics, so installing or
// removing a source leaves it in place.
SystemMetricsSource* platformMetrics = nullptr;

int32_t Clamp32(int64_t v) {
    return ClampInt(v, INT32_MIN, INT32_MAX);
}
}  // namespace

SystemMetricsSource& PlatformSystemMetrics() {
    static FakeSystemMetrics fixed(1280, 1024);
    // A registered source is used ahead of the fixed one; the fixed object is still built on the
    // first call.
    return platformMetrics ? *platformMetrics : fixed;
}

void SetPlatformSystemMetrics(SystemMetricsSource* source) {
    // Only the pointer is kept, so the source has to stay alive while it is registered.
    platformMetrics = source;
}

SystemMetricsSource* SetSystemMetricsSource(SystemMetricsSource* source) {
    SystemMetricsSource* previous = installedMetrics;
    installedMetrics = source;
    return previous;
}

SystemMetricsSource& CurrentSystemMetrics() {
    return installedMetrics ? *installedMetrics : PlatformSystemMetrics();
}

int32_t ScrollMargin() {
    // Uses the same fallback, so installing a FakeSystemMetrics 1000 wide fixes the margin at 500.
    return CurrentSystemMetrics().FullScreenWidth() / 2;
}

// ---- Zoom ----

float ViewTransform::ScaleOf(int32_t zoomIndex) {
    static constexpr float kScales[9] = {0.25f, 0.5f, 1, 1.5f, 2, 3, 4, 6, 8};
    // Index -2..6 selects 25 % to 800 %; any other index scales by 1.
    if (zoomIndex < -2 || zoomIndex > 6) return 1;
    return kScales[zoomIndex + 2];
}

bool ViewTransform::ZoomIn() {
    if (!CanZoomIn()) return false;
    ++zoomIndex;
    return true;
}

bool ViewTransform::ZoomOut() {
    if (!CanZoomOut()) return false;
    --zoomIndex;
    return true;
}

// ---- Rotation ----

void ViewTransform::PanRotated(float DX, float DY) {
    const float c = static_cast<float>(BrCos(angle));
    const float sn = static_cast<float>(BrSin(angle));
    const float cdx = c * DX, sdy = sn * DY;
    const float sdx = sn * DX, cdy = c * DY;
    // At angle 0 this is a plain subtraction: a drag of (5, -3) moves the centre to (centerX - 5,
    // centerY + 3).
    const float moveX = cdx - sdy;
    const float moveY = sdx + cdy;
    centerX = centerX - moveX;
    centerY = centerY - moveY;
}

// ---- Mapping ----

void ViewTransform::GetViewCenter(int32_t clientW, int32_t clientH, int32_t& X, int32_t& Y) const {
    if (Rotated()) {
        X = TruncToInt(centerX);
        Y = TruncToInt(centerY);
        return;
    }
    const float s = GetScale();
    const float hw = static_cast<float>(clientW / 2) / s;
    const float hh = static_cast<float>(clientH / 2) / s;
    // A positive originX means the paper starts inside the window, so the centre is measured back
    // from it; otherwise scrollX is the paper x at the left edge.
    if (originX > 0)
        X = TruncToInt(hw - static_cast<float>(originX) / s);
    else
        X = TruncToInt(hw + static_cast<float>(scrollX));
    if (originY > 0)
        Y = TruncToInt(hh - static_cast<float>(originY) / s);
    else
        Y = TruncToInt(hh + static_cast<float>(scrollY));
}

void ViewTransform::ScreenToPaper(int32_t clientW, int32_t clientH, IntPoint& P) const {
    const float s = GetScale();
    if (!Rotated()) {
        // Offsets are formed in int64 and the sums clamped. Example at scale 0.5, originX 0,
        // scrollX 10: window x 7 gives 14 + 10 = 24.
        const float dx = static_cast<float>(int64_t{P.x} - originX);
        const float dy = static_cast<float>(int64_t{P.y} - originY);
        P.x = Clamp32(int64_t{TruncToInt(dx / s)} + scrollX);
        P.y = Clamp32(int64_t{TruncToInt(dy / s)} + scrollY);
        return;
    }
    const float u = static_cast<float>(int64_t{P.x} - clientW / 2) / s;
    const float v = static_cast<float>(int64_t{P.y} - clientH / 2) / s;
    const float c = static_cast<float>(BrCos(angle));
    const float sn = static_cast<float>(BrSin(angle));
    const float cu = c * u, sv = sn * v, su = sn * u, cv = c * v;
    const float rx = cu - sv;
    const float ry = su + cv;
    P.x = TruncToInt(rx + centerX);
    P.y = TruncToInt(ry + centerY);
}

void ViewTransform::PaperToScreen(int32_t clientW, int32_t clientH, IntPoint& P) const {
    const float s = GetScale();
    if (!Rotated()) {
        const float px = static_cast<float>(P.x), py = static_cast<float>(P.y);
        P.x = Clamp32(int64_t{GetOriginX()} + TruncToInt(s * px));
        P.y = Clamp32(int64_t{GetOriginY()} + TruncToInt(s * py));
        return;
    }
    const float dx = static_cast<float>(P.x) - centerX;
    const float dy = static_cast<float>(P.y) - centerY;
    const float u = s * dx, v = s * dy;
    // The negated angle turns the scaled paper offset back into window axes before the window
    // centre is added.
    const double back = -static_cast<double>(angle);
    const float c = static_cast<float>(BrCos(back));
    const float sn = static_cast<float>(BrSin(back));
    const float cu = c * u, sv = sn * v, su = sn * u, cv = c * v;
    const float rx = cu - sv;
    const float ry = su + cv;
    P.x = Clamp32(int64_t{clientW / 2} + TruncToInt(rx));
    P.y = Clamp32(int64_t{TruncToInt(ry)} + clientH / 2);
}

int32_t ViewTransform::GetOriginX() const {
    return Clamp32(int64_t{originX} - TruncToInt(GetScale() * static_cast<float>(scrollX)));
}

int32_t ViewTransform::GetOriginY() const {
    return Clamp32(int64_t{originY} - TruncToInt(GetScale() * static_cast<float>(scrollY)));
}

// ---- Window size ----

bool ViewTransform::FittedClientSize(int32_t W, int32_t H, int32_t& clientW,
                                     int32_t& clientH) const {
    auto fit = [this](int64_t n) -> int64_t {
        switch (zoomIndex) {
            case -2:
                // Integer form of the scale table, so 25 % truncates: a 10-pixel paper at index -2
                // fits 2 pixels before the margin.
                return n / 4;
            case -1:
                return n / 2;
            case 0:
                return n;
            case 1:
                return (3 * n) / 2;
            case 2:
                return 2 * n;
            case 3:
                return 3 * n;
            case 4:
                return 4 * n;
            case 5:
                return 6 * n;
            default:
                return 8 * n;
        }
    };
    if (zoomIndex < -2 || zoomIndex > 6) return false;
    // Each side gets WindowMargin, and the int64 result is saturated into int32.
    clientW = Clamp32(fit(W) + WindowMargin);
    clientH = Clamp32(fit(H) + WindowMargin);
    return true;
}

}  // namespace brisolan
