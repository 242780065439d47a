/*
 * Shows a paper in a window with two scroll bars whose positions the view keeps itself. Every
 * UpdateView feeds the client size, paper size, scale, margin and both positions to LayoutView,
 * applies the resulting bar layout, fills the desk margins and hands origin and scroll to the
 * paper's view before painting. Zooming changes the scale, fits the window if asked, lays the bars
 * out for the new range, sets the positions and repaints. Panning starts on a left press while
 * space is held. PanStep then moves the positions against the cursor, and pointer input reaches
 * the subclass only while no pan is running.
 */
#include "ui/paper_view.h"

#include <algorithm>
#include <optional>

#include "document/paper.h"
#include "ui/keys.h"
#include "ui/system_metrics.h"
#include "ui/system_services.h"
#include "ui/work_area.h"
#include "view/view.h"

namespace brisolan::ui {

// ---- Scroll bars ---------------------------------------------------------------------

bool ViewScrollBar::Create(HWND parent, bool vertical) {
    // Neither bar is a tab stop: the keys belong to the window.
    return CreateControl(parent, L"SCROLLBAR", L"", vertical ? SBS_VERT : SBS_HORZ, 0, 0, 0,
                         kBarThickness, kBarThickness);
}

// The bar's current rectangle is read in screen coordinates and mapped into the parent's client
// area, so it can be compared with the layout's client-area rectangle.
void ViewScrollBar::Apply(const BarLayout& layout, bool takeSmallChange) {
    if (!Handle()) return;
    // Moving a bar in place still costs a round of window messages and a redraw: the
    // view lays out its bars on every repaint, so only a change moves one.
    RECT now = {};
    GetWindowRect(Handle(), &now);
    MapWindowPoints(HWND_DESKTOP, GetParent(Handle()), reinterpret_cast<POINT*>(&now), 2);
    if (now.left != layout.left || now.top != layout.top || now.right - now.left != layout.width ||
        now.bottom - now.top != layout.height)
        SetBounds(layout.left, layout.top, layout.width, layout.height);
    maximum = layout.maximum;
    largeChange = layout.largeChange;
    if (takeSmallChange) smallChange = layout.smallChange;
    // nPage is unsigned, so a negative page would become a huge page; it is cut to 0.
    page_ = std::max(layout.pageSize, 0);
    Sync(true);
}

void ViewScrollBar::SetPosition(int32_t value) {
    position = value;
    Sync(false);
}

// withRange false sends only the position; Apply sends range and page too.
void ViewScrollBar::Sync(bool withRange) {
    if (!Handle()) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_POS | (withRange ? SIF_RANGE | SIF_PAGE : 0u);
    si.nMin = 0;
    si.nMax = maximum;
    si.nPage = static_cast<UINT>(page_);
    si.nPos = position;
    // Setting what the bar already holds would only redraw it.
    SCROLLINFO held = {};
    held.cbSize = sizeof(held);
    held.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // If GetScrollInfo fails, the values are set anyway.
    if (GetScrollInfo(Handle(), SB_CTL, &held) && held.nPos == si.nPos &&
        (!withRange || (held.nMin == si.nMin && held.nMax == si.nMax && held.nPage == si.nPage)))
        return;
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}

bool ViewScrollBar::Scroll(WORD code) {
    const std::optional<int> pos =
        ScrollTarget(Handle(), code, position, smallChange, largeChange, 0, maximum);
    if (!pos) return true;  // the end of a scroll moves nothing
    // The upper bound is kept at 0 or more because std::clamp needs hi >= lo; a negative maximum
    // pins the position at 0.
    position = std::clamp(*pos, 0, std::max(maximum, 0));
    Sync(false);
    if (onScroll) onScroll();
    return true;
}

// ---- The view ------------------------------------------------------------------------

PaperView::~PaperView() = default;

void PaperView::SetPaper(const Paper* paper) {
    paper_ = paper;
    if (paper_) paper_->View().deskColor = deskColor_;
}

void PaperView::SetDeskColor(uint32_t color) {
    // Only the low 24 bits are kept, so 0xFF808080 is stored as 0x00808080.
    deskColor_ = color & 0x00FFFFFFu;
    if (paper_) paper_->View().deskColor = deskColor_;
}

void PaperView::FormCreate() {
    // The bars are created before onScroll is wired, and the hand cursor is registered under
    // kHandCursor for SetHandCursor to find.
    UseWindowsSystemMetrics();
    horzBar.Create(Handle(), false);
    vertBar.Create(Handle(), true);
    horzBar.onScroll = [this] { UpdateView(); };
    vertBar.onScroll = [this] { UpdateView(); };
    Application::Get().SetCursor(kHandCursor, LoadCursorW(nullptr, IDC_HAND));
}

// Dereferences paper_; every caller checks it for null first.
ViewInput PaperView::CurrentViewInput() const {
    return ViewInput{ClientWidth(),
                     ClientHeight(),
                     paper_->Width(),
                     paper_->Height(),
                     paper_->View().GetScale(),
                     ScrollMargin(),
                     horzBar.position,
                     vertBar.position};
}

void PaperView::ApplyBars(const ViewLayout& layout) {
    horzBar.Apply(layout.hBar, scaledSmallChange);
    vertBar.Apply(layout.vBar, scaledSmallChange);
    // This runs after both Apply calls, because Apply copies the layout's largeChange and would
    // undo it. max(…, 1) keeps a zero-sized client still paging by one pixel.
    if (pageByClientSide) {
        horzBar.largeChange = std::max(ClientWidth(), 1);
        vertBar.largeChange = std::max(ClientHeight(), 1);
    }
}

void PaperView::ShowBars(bool show) {
    for (HWND bar : {horzBar.Handle(), vertBar.Handle()})
        if (bar && (IsWindowVisible(bar) != FALSE) != show)
            ShowWindow(bar, show ? SW_SHOW : SW_HIDE);
}

void PaperView::LayoutScrollBars() {
    if (!paper_) return;
    ApplyBars(LayoutView(CurrentViewInput()));
}

void PaperView::UpdateView() {
    if (!paper_ || !Handle()) return;
    WindowPaintTarget target(Handle());
    // A rotated view skips the layout, so the bar positions are neither read nor clamped here.
    if (paper_->View().Rotated()) {
        // The view rendering covers the whole window, desk included.
        ShowBars(false);
        paper_->PaintWindow(&target);
        return;
    }
    ShowBars(true);
    // posX and posY are the positions as the layout has kept them in range. Writing them back to
    // the bars is how out-of-range positions from zooming, panning or CenterOnPaper get clamped.
    const ViewLayout v = LayoutView(CurrentViewInput());
    ApplyBars(v);
    horzBar.SetPosition(v.posX);
    vertBar.SetPosition(v.posY);
    // The desk margins are filled before the paper is painted beside them.
    for (const MarginRect& r : v.margins) FillDesk(r.X, r.Y, r.W, r.H);
    paper_->View().SetOrigin(v.originX, v.originY);
    paper_->View().SetScroll(v.scrollX, v.scrollY);
    paper_->PaintWindow(&target);
}

// Recomposes and paints without a new layout; RefreshView follows this with UpdateView to place
// bars, margins and origin.
void PaperView::RedrawImage() {
    if (!paper_ || !Handle()) return;
    paper_->ComposeAll();
    WindowPaintTarget target(Handle());
    paper_->PaintWindow(&target);
}

void PaperView::RefreshView(bool fit) {
    if (!paper_ || !Handle()) return;
    if (fit) FitToPaper();
    RedrawImage();
    UpdateView();
}

void PaperView::FitToPaper() {
    // Maximised and minimised windows keep their size.
    if (!paper_ || !Handle() || State() != WindowState::Normal) return;
    int32_t cw = 0, ch = 0;
    if (!paper_->View().FittedClientSize(paper_->Width(), paper_->Height(), cw, ch)) return;
    RECT r{0, 0, cw, ch};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
    const bool hasMenu = !(style & WS_CHILD) && GetMenu(Handle()) != nullptr;
    // AdjustWindowRectEx turns the client size into a window size and leaves left and top negative
    // for the frame, so sizes below are taken as right - left. A child's menu slot holds its
    // control id rather than a menu, so only a top-level window's menu counts.
    AdjustWindowRectEx(&r, style, hasMenu, exStyle);
    if (style & WS_CHILD) {
        // A child window (a drawing window in the frame's client area) stays inside its
        // parent's client area, caption buttons and scroll bars included: a paper too
        // large for it gets the whole area, and the window moves as far as its new size
        // needs. A minimised frame has no client area to keep to: the window keeps its
        // fitted size then.
        RECT area = {};
        GetClientRect(GetParent(Handle()), &area);
        const RECT now = Bounds();
        // The window keeps its top-left corner and takes the new size; KeepInside may then move it
        // or cut it to the area.
        RECT place{now.left, now.top, now.left + (r.right - r.left), now.top + (r.bottom - r.top)};
        if (!IsIconic(GetAncestor(Handle(), GA_ROOT)) && area.right > 0 && area.bottom > 0)
            place = KeepInside(place, area);
        SetWindowPos(Handle(), nullptr, place.left, place.top, place.right - place.left,
                     place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A top-level window stays inside the work area: a paper too large for it gets the
    // whole work area, and the window moves as far as its new size needs.
    RECT now = {};
    // Screen coordinates, matching the work area that KeepOnWorkArea keeps the window within.
    GetWindowRect(Handle(), &now);
    const RECT place = KeepOnWorkArea(
        RECT{now.left, now.top, now.left + (r.right - r.left), now.top + (r.bottom - r.top)});
    SetWindowPos(Handle(), nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Sets positions only; the next UpdateView lays them out and paints.
void PaperView::CenterOnPaper() {
    if (!paper_) return;
    const float s = paper_->View().GetScale();
    const int32_t m = ScrollMargin();
    horzBar.position = CenteredPosition(ScrollMaximum(paper_->Width(), s, m), paper_->Width());
    vertBar.position = CenteredPosition(ScrollMaximum(paper_->Height(), s, m), paper_->Height());
}

void PaperView::FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H) {
    HDC dc = GetDC(Handle());
    if (!dc) return;
    const RECT r = {X, Y, X + W, Y + H};
    // deskColor_ is 0x00RRGGBB while a COLORREF is 0x00BBGGRR, so the channels are taken out one
    // by one. 0x00804020 gives RGB(0x80, 0x40, 0x20).
    HBRUSH brush = CreateSolidBrush(
        RGB((deskColor_ >> 16) & 0xFF, (deskColor_ >> 8) & 0xFF, deskColor_ & 0xFF));
    if (brush) {
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ReleaseDC(Handle(), dc);
}

void PaperView::ZoomIn(bool fit, int32_t X, int32_t Y) {
    if (!paper_) return;
    paper_->View().ZoomIn();
    ZoomAbout(fit, X, Y);
}

void PaperView::ZoomOut(bool fit, int32_t X, int32_t Y) {
    if (!paper_) return;
    paper_->View().ZoomOut();
    ZoomAbout(fit, X, Y);
}

void PaperView::ZoomAbout(bool fit, int32_t X, int32_t Y) {
    if (fit) FitToPaper();
    // The range of the new scale first: positions are kept within the range when the
    // view is laid out, and one cut to the old range would not centre the point.
    LayoutScrollBars();
    const float s = paper_->View().GetScale();
    const int32_t m = ScrollMargin();
    // PositionForCenter takes a position that puts paper point X at the client centre at scale s.
    // UpdateView below then clamps it to the new range.
    horzBar.position = PositionForCenter(m, X, s, ClientWidth());
    vertBar.position = PositionForCenter(m, Y, s, ClientHeight());
    UpdateView();
}

void PaperView::PanStep() {
    // Screen coordinates, the same as FormMouseDown stored in panX and panY. A cursor that moved
    // 10 pixels right lowers the horizontal position by 10, so the paper follows the cursor.
    const POINT p = CursorPos();
    if (p.x == panX && p.y == panY) return;
    horzBar.position -= p.x - panX;
    vertBar.position -= p.y - panY;
    panX = p.x;
    panY = p.y;
    UpdateView();
}

// ---- Messages ------------------------------------------------------------------------

void PaperView::FormPaint(HDC) {
    // The given DC is not used; the view paints through its own window target.
    UpdateView();
}

void PaperView::FormResize() {
    UpdateView();
}

void PaperView::SetHandCursor(bool hand) {
    // cursorNumber 0 maps to no table cursor, and a table with no entry for the number falls back
    // to the system hand or arrow.
    cursorNumber = hand ? kHandCursor : normalCursor;
    HCURSOR shown = cursorNumber ? Application::Get().Cursor(cursorNumber) : nullptr;
    ::SetCursor(shown ? shown : LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
}

void PaperView::FormKeyDown(WORD& key, unsigned) {
    // Space alone shows the hand cursor before any press, signalling that a left drag will pan.
    if (IsKeyDown(VK_SPACE)) SetHandCursor(true);
    // VK_MENU is Alt, which turns the zoom step into one that also fits the window.
    if (!IsKeyDown(VK_CONTROL) || (key != kKeyPadPlus && key != kKeyPadMinus) || !paper_) return;
    const ViewTransform& view = paper_->View();
    const float s = view.GetScale();
    // ZoomCenter gives the paper coordinate at the client centre for the current scale, origin and
    // scroll, so a key zoom keeps the centre in place.
    const int32_t x = ZoomCenter(ClientWidth(), s, view.originX, view.scrollX);
    const int32_t y = ZoomCenter(ClientHeight(), s, view.originY, view.scrollY);
    KeyZoom(key == kKeyPadPlus, IsKeyDown(VK_MENU), x, y);
}

void PaperView::KeyZoom(bool zoomIn, bool fit, int32_t x, int32_t y) {
    if (zoomIn)
        ZoomIn(fit, x, y);
    else
        ZoomOut(fit, x, y);
}

void PaperView::FormKeyUp(WORD&, unsigned) {
    // Any key release ends a pan and restores the normal cursor, not only the release of space.
    panning = 0;
    SetHandCursor(false);
}

PaperPointer PaperView::MakePointer(MouseButton button, unsigned shift, int x, int y,
                                    float pressure) const {
    PaperPointer p{button, shift, x, y, IntPoint{x, y}, pressure};
    // p.paper starts as the window point and is converted in place, so without a paper it equals
    // the client coordinates.
    if (paper_) paper_->View().ScreenToPaper(ClientWidth(), ClientHeight(), p.paper);
    return p;
}

void PaperView::FormMouseDown(MouseButton button, unsigned shift, int x, int y) {
    panning = 0;
    if (button == MouseButton::Left && IsKeyDown(VK_SPACE)) {
        // The pan anchor is the cursor's screen position rather than the client x and y, because
        // PanStep compares screen positions. The press returns here without reaching PointerDown.
        const POINT p = CursorPos();
        panX = p.x;
        panY = p.y;
        panning = 1;
        SetHandCursor(true);
        return;
    }
    PointerDown(MakePointer(button, shift, x, y, 1.0f));
}

void PaperView::FormMouseMove(unsigned shift, int x, int y) {
    if (panning) return;
    // A move reports pressure 1 while any mouse button is held and 0 otherwise, always as the left
    // button.
    const bool pressed = (shift & (ssLeft | ssRight | ssMiddle)) != 0;
    PointerMove(MakePointer(MouseButton::Left, shift, x, y, pressed ? 1.0f : 0.0f));
}

void PaperView::FormMouseUp(MouseButton button, unsigned shift, int x, int y) {
    const bool wasPanning = panning != 0;
    panning = 0;
    SetHandCursor(false);
    // The release that ends a pan is not passed on, just as its press was not.
    if (!wasPanning) PointerUp(MakePointer(button, shift, x, y, 0.0f));
}

}  // namespace brisolan::ui
