/*
 * Maps points between a drawing window and its paper for a display that holds a zoom index, an
 * origin and scroll pair per axis, and a rotation angle with a paper centre. An unrotated view
 * uses origin and scroll: ScreenToPaper subtracts the origin, divides by the scale and adds the
 * scroll, and PaperToScreen undoes this through GetOriginX/Y. A rotated view instead rotates
 * offsets from the window centre about CenterX/CenterY. UpdateScrollBars places both bars, then
 * UpdateAxis clamps each bar's position and sets origin and scroll from it, so mapping reflects
 * the bars only after that call.
 */
#include "view.h"

#include "numeric.h"

namespace brisolan {

// ---- System metrics ----

namespace {
// Null until SetSystemMetricsSource installs a source; CurrentSystemMetrics falls back to the
// platform's metrics while it is null.
SystemMetricsSource* installedMetrics = nullptr;

// Saturates instead of wrapping; callers add in int64 first so a sum past the int32 range reaches
// this clamp intact.
int32_t Clamp32(int64_t v) {
    return ClampInt(v, INT32_MIN, INT32_MAX);
}
}  // namespace

#ifndef _WIN32
// Function-local static, so the fixed source is built on first use and the returned reference
// stays valid for the program's life.
SystemMetricsSource& PlatformSystemMetrics() {
    static FakeSystemMetrics fixed(1280, 1024);
    return fixed;
}
#endif

// Returning the previous source lets a caller put it back later; null makes CurrentSystemMetrics
// use the platform's metrics.
SystemMetricsSource* SetSystemMetricsSource(SystemMetricsSource* Source) {
    SystemMetricsSource* previous = installedMetrics;
    installedMetrics = Source;
    return previous;
}

SystemMetricsSource& CurrentSystemMetrics() {
    return installedMetrics ? *installedMetrics : PlatformSystemMetrics();
}

// The fixed 1280-wide metrics give 640; integer division truncates, so a width of 1281 also gives
// 640.
int32_t ScrollMargin() {
    return CurrentSystemMetrics().FullScreenWidth() / 2;
}

// ---- Zoom ----

float TDisplay::ScaleOf(int32_t zoomIndex) {
    // Index i reads kScales[i + 2]: -2 is 0.25, 0 is 1, 6 is 8. An index outside the table gives 1
    // instead of reading past it.
    static constexpr float kScales[9] = {0.25f, 0.5f, 1, 1.5f, 2, 3, 4, 6, 8};
    if (zoomIndex < -2 || zoomIndex > 6) return 1;
    return kScales[zoomIndex + 2];
}

bool TDisplay::ZoomIn() {
    if (!CanZoomIn()) return false;
    ++ZoomIndex;
    return true;
}

bool TDisplay::ZoomOut() {
    if (!CanZoomOut()) return false;
    --ZoomIndex;
    return true;
}

// ---- Rotation ----

void TDisplay::PanRotated(float DX, float DY) {
    // Rotates the drag into paper axes by Angle and moves the centre against it. For a quarter
    // turn (cos 0, sin 1), a drag of (10, 0) gives moveY 10, so the centre moves by (0, -10).
    const float c = static_cast<float>(BrCos(Angle));
    const float sn = static_cast<float>(BrSin(Angle));
    const float cdx = c * DX, sdy = sn * DY;
    const float sdx = sn * DX, cdy = c * DY;
    const float moveX = cdx - sdy;
    const float moveY = sdx + cdy;
    CenterX = CenterX - moveX;
    CenterY = CenterY - moveY;
}

// ---- Mapping ----

void TDisplay::GetViewCenter(int32_t ClientW, int32_t ClientH, int32_t& X, int32_t& Y) const {
    // A rotated view stores its centre directly, so the client size plays no part.
    if (Rotated()) {
        X = TruncToInt(CenterX);
        Y = TruncToInt(CenterY);
        return;
    }
    const float s = GetScale();
    // Half the client size in paper pixels, shifted by where the paper begins. Example: client 800
    // wide at scale 2 with ScrollX 100 and OriginX 0 gives 400 / 2 + 100 = 300.
    const float hw = static_cast<float>(ClientW / 2) / s;
    const float hh = static_cast<float>(ClientH / 2) / s;
    if (OriginX > 0)
        X = TruncToInt(hw - static_cast<float>(OriginX) / s);
    else
        X = TruncToInt(hw + static_cast<float>(ScrollX));
    if (OriginY > 0)
        Y = TruncToInt(hh - static_cast<float>(OriginY) / s);
    else
        Y = TruncToInt(hh + static_cast<float>(ScrollY));
}

void TDisplay::ScreenToPaper(int32_t ClientW, int32_t ClientH, TIntPoint& P) const {
    const float s = GetScale();
    if (!Rotated()) {
        // Example at scale 2, OriginX 0, ScrollX 50: window x 101 gives trunc(50.5) + 50 = 100.
        // Truncation toward zero maps window x -1 and 1 to the same paper column.
        const float dx = static_cast<float>(int64_t{P.x} - OriginX);
        const float dy = static_cast<float>(int64_t{P.y} - OriginY);
        P.x = Clamp32(int64_t{TruncToInt(dx / s)} + ScrollX);
        P.y = Clamp32(int64_t{TruncToInt(dy / s)} + ScrollY);
        return;
    }
    // Offset from the window centre in paper units, rotated by Angle and added to the paper
    // centre.
    const float u = static_cast<float>(int64_t{P.x} - ClientW / 2) / s;
    const float v = static_cast<float>(int64_t{P.y} - ClientH / 2) / s;
    const float c = static_cast<float>(BrCos(Angle));
    const float sn = static_cast<float>(BrSin(Angle));
    const float cu = c * u, sv = sn * v, su = sn * u, cv = c * v;
    const float rx = cu - sv;
    const float ry = su + cv;
    P.x = TruncToInt(rx + CenterX);
    P.y = TruncToInt(ry + CenterY);
}

void TDisplay::PaperToScreen(int32_t ClientW, int32_t ClientH, TIntPoint& P) const {
    const float s = GetScale();
    if (!Rotated()) {
        const float px = static_cast<float>(P.x), py = static_cast<float>(P.y);
        // GetOriginX already folds the scroll into the window position of paper 0, so the point
        // only needs scaling and shifting.
        P.x = Clamp32(int64_t{GetOriginX()} + TruncToInt(s * px));
        P.y = Clamp32(int64_t{GetOriginY()} + TruncToInt(s * py));
        return;
    }
    const float dx = static_cast<float>(P.x) - CenterX;
    const float dy = static_cast<float>(P.y) - CenterY;
    const float u = s * dx, v = s * dy;
    // Rotating by -Angle takes the paper offset back to window axes before the window centre is
    // added.
    const double back = -static_cast<double>(Angle);
    const float c = static_cast<float>(BrCos(back));
    const float sn = static_cast<float>(BrSin(back));
    const float cu = c * u, sv = sn * v, su = sn * u, cv = c * v;
    const float rx = cu - sv;
    const float ry = su + cv;
    P.x = Clamp32(int64_t{ClientW / 2} + TruncToInt(rx));
    P.y = Clamp32(int64_t{TruncToInt(ry)} + ClientH / 2);
}

int32_t TDisplay::GetOriginX() const {
    // Example at scale 2, OriginX 0, ScrollX 100: paper 0 lies at window x -200.
    return Clamp32(int64_t{OriginX} - TruncToInt(GetScale() * static_cast<float>(ScrollX)));
}

int32_t TDisplay::GetOriginY() const {
    return Clamp32(int64_t{OriginY} - TruncToInt(GetScale() * static_cast<float>(ScrollY)));
}

// ---- Window size and scroll bars ----

bool TDisplay::FittedClientSize(int32_t W, int32_t H, int32_t& ClientW, int32_t& ClientH) const {
    // Integer form of the scale table, so 150 % truncates: a 101-pixel paper fits 151 pixels.
    // Index 6 takes the default 8x; the check below keeps every other index out of the lambda.
    auto fit = [this](int64_t n) -> int64_t {
        switch (ZoomIndex) {
            case -2:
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
    if (ZoomIndex < -2 || ZoomIndex > 6) return false;
    // Example at zoom 0 with a 640 x 480 paper: client size 720 x 560.
    ClientW = Clamp32(fit(W) + WindowMargin);
    ClientH = Clamp32(fit(H) + WindowMargin);
    return true;
}

void TDisplay::FitWindow(const TChannel& Composite, TViewWindow& Form) const {
    FitWindow(Composite.Width(), Composite.Height(), Form);
}

void TDisplay::FitWindow(int32_t W, int32_t H, TViewWindow& Form) const {
    int32_t cw = 0, ch = 0;
    // An out-of-range zoom index leaves the window at its current size.
    if (FittedClientSize(W, H, cw, ch)) Form.SetClientSize(cw, ch);
}

void TDisplay::UpdateScrollBars(TViewWindow& Form, int32_t PaperW, int32_t PaperH) {
    // A rotated view maps through CenterX/CenterY, so it has no scroll range.
    if (Rotated()) {
        Form.ShowScrollBars(false);
        return;
    }
    Form.ShowScrollBars(true);
    const float s = GetScale();
    const int32_t M = ScrollMargin();
    // Ten paper pixels in window pixels, truncated: 20 at scale 2 and 2 at scale 0.25.
    const int32_t smallChange = TruncToInt(10.0f * s);

    // The client size is read at each use: laying out a bar may change it.
    ScrollBarLayout h{};
    h.Left = 0;
    h.Top = Form.ClientHeight() - Form.HorzBarHeight();
    h.Width = Form.ClientWidth() - 16;
    h.Height = Form.HorzBarHeight();
    // LargeChange is in paper pixels, while Maximum and PageSize are in window pixels. Example: a
    // client 816 wide at scale 2 gives (816 - 16) / 2 = 400.
    h.LargeChange = TruncToInt(static_cast<float>(Form.ClientWidth() - 16) / s);
    // The scaled paper plus a margin on each side: a 1000-pixel paper at scale 1 with margin 640
    // gives 2280.
    h.Maximum = Clamp32(int64_t{TruncToInt(static_cast<float>(PaperW) * s)} + 2 * int64_t{M});
    h.PageSize = Form.ClientWidth();
    h.SmallChange = smallChange;
    Form.SetScrollBar(ScrollAxis::Horizontal, h);

    ScrollBarLayout v{};
    v.Left = Form.ClientWidth() - Form.VertBarWidth();
    v.Top = 0;
    v.Width = Form.VertBarWidth();
    v.Height = Form.ClientHeight() - 16;
    v.LargeChange = TruncToInt(static_cast<float>(Form.ClientHeight() - 16) / s);
    v.Maximum = Clamp32(int64_t{TruncToInt(static_cast<float>(PaperH) * s)} + 2 * int64_t{M});
    v.PageSize = Form.ClientHeight();
    v.SmallChange = smallChange;
    Form.SetScrollBar(ScrollAxis::Vertical, v);

    // Runs after both bars are set, so it reads the client size as their layout left it.
    UpdateAxis(Form, ScrollAxis::Horizontal, PaperW, s, M);
    UpdateAxis(Form, ScrollAxis::Vertical, PaperH, s, M);
}

// Positions are window pixels at the current zoom, with M of empty range before the
// paper and M after it.
void TDisplay::UpdateAxis(TViewWindow& Form, ScrollAxis Axis, int32_t PaperSide, float s,
                          int32_t M) {
    const bool horz = Axis == ScrollAxis::Horizontal;
    // Computed the same way as the bar's Maximum, but kept in int64 so adding the margins cannot
    // overflow before the comparison.
    const int64_t maximum = int64_t{TruncToInt(static_cast<float>(PaperSide) * s)} + 2 * int64_t{M};
    const int64_t client = horz ? Form.ClientWidth() : Form.ClientHeight();
    // A window wider than the paper plus both margins would give a negative limit:
    // keep the position at 0 then.
    int64_t limit = maximum - client;
    if (limit < 0) limit = 0;
    int64_t p = Form.ScrollPosition(Axis);
    // A position past either end is pulled back and written to the bar, so the bar and the view
    // agree. Example: maximum 2280 and client 800 give limit 1480, so position 1600 becomes 1480.
    if (p > limit || p < 0) {
        p = p < 0 ? 0 : limit;
        Form.SetScrollPosition(Axis, static_cast<int32_t>(p));
    }

    int32_t origin = 0;
    // Beyond the leading margin this is the paper x at the window's edge: position 840 with margin
    // 640 at scale 2 gives 100.
    int32_t scroll = TruncToInt(static_cast<float>(p - M) / s);
    // Inside the leading margin the paper starts at window offset M - p, so the scroll stays 0 and
    // the strip before the paper is desk. Example: p 200 and M 640 give origin 440.
    if (p < M) {
        origin = static_cast<int32_t>(M - p);
        scroll = 0;
        if (horz)
            Form.FillDesk(0, 0, origin, Form.ClientHeight());
        else
            Form.FillDesk(0, 0, Form.ClientWidth(), origin);
    }
    if (horz) {
        OriginX = origin;
        ScrollX = scroll;
    } else {
        OriginY = origin;
        ScrollY = scroll;
    }
    // The paper's far edge, at window position maximum - p - M, lies inside the window.
    const int64_t clientNow = horz ? Form.ClientWidth() : Form.ClientHeight();
    // Example: maximum 2280, p 1480, M 640 put the edge at 160. Any client at least 160 wide
    // paints from there to the far side.
    if (clientNow + p + M >= maximum) {
        const int32_t edge = Clamp32(maximum - p - M);
        if (horz)
            Form.FillDesk(edge, 0, Form.ClientWidth(), Form.ClientHeight());
        else
            Form.FillDesk(0, edge, Form.ClientWidth(), Form.ClientHeight());
    }
}

}  // namespace brisolan
