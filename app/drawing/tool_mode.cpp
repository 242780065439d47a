/*
 * Implements the shared tool state. Palette presses and painting both go through one fixed 6 × 2
 * grid of button cells. Held keys arm temporary modes, and each drag runs Begin at the press,
 * Track on each step (reading the cursor now), then End, which drops back to armed or off
 * depending on the current tool. The vertex list feeds the line, rectangle and polygon tools.
 * DrawRubberBand and EraseRubberBand share bandEnd_, so each band drawn is later repainted away
 * from the box it covered.
 */
#include "drawing/tool_mode.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "document/paper.h"
#include "drawing/drawing_window.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "view/view.h"

namespace brisolan {

namespace {

// Palette geometry: the left column's buttons span x 1..31, the right column's 32..62.
struct RowSpan {
    int32_t top, bottom;  // y range, both ends included
};
// Rows leave one-pixel gaps at y 50, 75, 100 and 125, and y 150 lies past the last row;
// PaletteButtonAt gives None there.
constexpr RowSpan kRows[6] = {{0, 25}, {26, 49}, {51, 74}, {76, 99}, {101, 124}, {126, 149}};
// The first row's right button starts one pixel lower and ends one higher.
constexpr RowSpan kFirstRowRight = {1, 24};
// Dimming: 30 x 25 at x 1 or 32 and these tops; the frame: 30 x 24 at these tops.
constexpr int32_t kDimTops[6] = {1, 25, 50, 75, 100, 125};
// Only five tops: row 5 holds just the zoom buttons, which no tool maps to, and PaintPalette
// checks row < 5 before indexing this.
constexpr int32_t kFrameTops[5] = {1, 26, 51, 76, 101};
constexpr uint8_t kDimOpacity = 96;
constexpr uint32_t kFrameColor = 0xFFFF0000;

bool Held(int32_t key) {
    return IsKeyDown(key);
}

POINT Cursor() {
    return ui::CursorPos();
}

// The button's row (0..5) and column (0 left, 1 right) on the palette.
bool ButtonCell(PaletteButton b, int32_t& row, int32_t& column) {
    // The inverse of kGrid; the two must list the same cells. None gives false, so PaintPalette
    // then draws no frame.
    switch (b) {
        case PaletteButton::Pen:
            row = 0, column = 0;
            return true;
        case PaletteButton::Move:
            row = 0, column = 1;
            return true;
        case PaletteButton::Eyedropper:
            row = 1, column = 0;
            return true;
        case PaletteButton::Line:
            row = 1, column = 1;
            return true;
        case PaletteButton::RectangleFill:
            row = 2, column = 0;
            return true;
        case PaletteButton::RectangleErase:
            row = 2, column = 1;
            return true;
        case PaletteButton::PolygonFill:
            row = 3, column = 0;
            return true;
        case PaletteButton::PolygonErase:
            row = 3, column = 1;
            return true;
        case PaletteButton::Hand:
            row = 4, column = 0;
            return true;
        case PaletteButton::Rotate:
            row = 4, column = 1;
            return true;
        case PaletteButton::ZoomIn:
            row = 5, column = 0;
            return true;
        case PaletteButton::ZoomOut:
            row = 5, column = 1;
            return true;
        case PaletteButton::None:
            break;
    }
    return false;
}

constexpr PaletteButton kGrid[6][2] = {
    {PaletteButton::Pen, PaletteButton::Move},
    {PaletteButton::Eyedropper, PaletteButton::Line},
    {PaletteButton::RectangleFill, PaletteButton::RectangleErase},
    {PaletteButton::PolygonFill, PaletteButton::PolygonErase},
    {PaletteButton::Hand, PaletteButton::Rotate},
    {PaletteButton::ZoomIn, PaletteButton::ZoomOut},
};

}  // namespace

// The column is chosen from x first, then the row from y. For example, (10, 0) falls in column 0,
// row 0 and gives Pen, while (40, 0) gives None because the right button of the first row starts
// at y 1. x 0 or x ≥ 63 is always None.
PaletteButton PaletteButtonAt(int32_t x, int32_t y) {
    int32_t column;
    if (x >= 1 && x <= 31)
        column = 0;
    else if (x >= 32 && x <= 62)
        column = 1;
    else
        return PaletteButton::None;
    for (int32_t row = 0; row < 6; ++row) {
        RowSpan span = (row == 0 && column == 1) ? kFirstRowRight : kRows[row];
        if (y >= span.top && y <= span.bottom) return kGrid[row][column];
    }
    return PaletteButton::None;
}

void MoveOffset(int32_t dx, int32_t dy, float angle, float scale, int32_t& offsetX,
                int32_t& offsetY) {
    // Undoes the view's rotation and scale on the screen delta. With angle 0 and scale 2, (10, -5)
    // becomes (5, -2.5) before truncation.
    const double c = BrCos(angle), s = BrSin(angle);
    offsetX = TruncToInt((c * dx - s * dy) / scale);
    offsetY = TruncToInt((s * dx + c * dy) / scale);
}

PixelRect BandEraseBox(IntPoint a, IntPoint b, IntPoint c, float scale) {
    // The margin grows as the zoom shrinks. At scale 0.25 it is ceil(8) + 1 = 9; at scale 1 it is
    // ceil(2) + 1 = 3, raised to 4. It exceeds 4 only below scale 2/3.
    const int32_t grow = std::max<int32_t>(4, static_cast<int32_t>(std::ceil(2.0 / scale)) + 1);
    const int32_t left = std::min({a.x, b.x, c.x}) - grow;
    const int32_t top = std::min({a.y, b.y, c.y}) - grow;
    const int32_t right = std::max({a.x, b.x, c.x}) + grow;
    const int32_t bottom = std::max({a.y, b.y, c.y}) + grow;
    return PixelRect{left, top, right - left, bottom - top};
}

// ---- ToolMode ----------------------------------------------------------------------------

ToolMode::ToolMode() : vertices_(kVertexCapacity) {
    picture_.SetSize(kPaletteWidth, kPaletteHeight);
    DrawPaletteArt(picture_);
    palette_.SetSize(kPaletteWidth, kPaletteHeight);
    picture_.CopyTo(palette_, 0, 0);
}

ToolMode::~ToolMode() = default;

void ToolMode::ClearModes() {
    // Only the temporary modes and zoom flags reset; tool, fill mode and vertices stay.
    eyedropperState = moveState = widthState = scrollState = rotateState = dsOff;
    zoomInHeld = zoomOutHeld = false;
}

void ToolMode::SetTool(ToolKind t) {
    tool_ = t;
    shapeReady_ = false;
    count_ = 0;
    ClearModes();
}

// Modes are cleared even when the press lands on a zoom button or a gap. fillMode_ changes only
// for the rectangle and polygon buttons, so it keeps its value across other tools.
void ToolMode::SelectToolAt(int32_t x, int32_t y) {
    ClearModes();
    switch (PaletteButtonAt(x, y)) {
        case PaletteButton::Pen:
            tool_ = tkPen;
            break;
        case PaletteButton::Move:
            tool_ = tkMove, moveState = dsArmed;
            break;
        case PaletteButton::Eyedropper:
            tool_ = tkEyedropper, eyedropperState = dsArmed;
            break;
        case PaletteButton::Line:
            tool_ = tkLine;
            break;
        case PaletteButton::RectangleFill:
            tool_ = tkRectangle, fillMode_ = true;
            break;
        case PaletteButton::RectangleErase:
            tool_ = tkRectangle, fillMode_ = false;
            break;
        case PaletteButton::PolygonFill:
            tool_ = tkPolygon, fillMode_ = true;
            break;
        case PaletteButton::PolygonErase:
            tool_ = tkPolygon, fillMode_ = false;
            break;
        case PaletteButton::Hand:
            tool_ = tkHand, scrollState = dsArmed;
            break;
        case PaletteButton::Rotate:
            tool_ = tkRotate, rotateState = dsArmed;
            break;
        case PaletteButton::ZoomIn:
        case PaletteButton::ZoomOut:
        case PaletteButton::None:
            break;
    }
}

bool ToolMode::IsOnLineButton(int32_t x, int32_t y) {
    return PaletteButtonAt(x, y) == PaletteButton::Line;
}
bool ToolMode::IsOnZoomInButton(int32_t x, int32_t y) {
    return PaletteButtonAt(x, y) == PaletteButton::ZoomIn;
}
bool ToolMode::IsOnZoomOutButton(int32_t x, int32_t y) {
    return PaletteButtonAt(x, y) == PaletteButton::ZoomOut;
}

void ToolMode::PaintPalette(HWND window) {
    // Starts from the clean art each time, so dimming from earlier calls does not pile up.
    picture_.CopyTo(palette_, 0, 0);
    PaletteButton current = PaletteButton::None;
    switch (tool_) {
        case tkPen:
            current = PaletteButton::Pen;
            break;
        case tkMove:
            current = PaletteButton::Move;
            break;
        case tkEyedropper:
            current = PaletteButton::Eyedropper;
            break;
        case tkLine:
            current = PaletteButton::Line;
            break;
        case tkRectangle:
            current = fillMode_ ? PaletteButton::RectangleFill : PaletteButton::RectangleErase;
            break;
        case tkPolygon:
            current = fillMode_ ? PaletteButton::PolygonFill : PaletteButton::PolygonErase;
            break;
        case tkHand:
            current = PaletteButton::Hand;
            break;
        case tkRotate:
            current = PaletteButton::Rotate;
            break;
    }
    // Every cell but the current tool's is dimmed; the two zoom cells always are.
    for (int32_t row = 0; row < 6; ++row)
        for (int32_t column = 0; column < 2; ++column) {
            if (kGrid[row][column] == current) continue;
            palette_.FillRectBlend(column ? 32 : 1, kDimTops[row], 30, 25, 0xFF000000, kDimOpacity);
        }
    int32_t row, column;
    if (ButtonCell(current, row, column) && row < 5) {
        const float x = column ? 32.0f : 1.0f;
        const float y = static_cast<float>(kFrameTops[row]);
        // The four edges of a 30 × 24 frame at (x, y): top, left, bottom, right.
        palette_.DrawFadingLine(kFrameColor, false, x, y, 0.5f, x + 29, y, 0.5f);
        palette_.DrawFadingLine(kFrameColor, false, x, y + 1, 0.5f, x, y + 23, 0.5f);
        palette_.DrawFadingLine(kFrameColor, false, x, y + 23, 0.5f, x + 29, y + 23, 0.5f);
        palette_.DrawFadingLine(kFrameColor, false, x + 29, y, 0.5f, x + 29, y + 23, 0.5f);
    }
    // With a null window only the surface is updated; PaletteSurface can still be read.
    if (window) palette_.DrawToWindow(window, 0, 0, false);
}

// ---- Keys --------------------------------------------------------------------------------

bool ToolMode::NoKeysHeld() {
    // Only these six keys count; the other brush keys (A, S, D, F, E, R) do not keep modes armed.
    return !Held(VK_SPACE) && !Held(VK_MENU) && !Held(VK_CONTROL) && !Held(VK_SHIFT) &&
           !Held('X') && !Held('M');
}

// Shift is left out so the move and shape tools still work with Shift held.
bool ToolMode::NoKeysHeldButShift() {
    return !Held(VK_SPACE) && !Held(VK_MENU) && !Held(VK_CONTROL) && !Held('X') && !Held('M');
}

void ToolMode::UpdateKeyModes() {
    // With all six keys up, each key-armed mode goes off unless its own tool is current.
    // widthState goes off unconditionally, which also ends a width drag in progress.
    if (NoKeysHeld()) {
        widthState = dsOff;
        if (tool_ != tkHand) scrollState = dsOff;
        if (tool_ != tkRotate) rotateState = dsOff;
        if (tool_ != tkEyedropper) eyedropperState = dsOff;
        if (tool_ != tkMove) moveState = dsOff;
        zoomInHeld = zoomOutHeld = false;
    }
    // The else-if chain tries Ctrl+Space, then Ctrl, then Alt, then Space. For example, Ctrl+Alt
    // with width off arms the width drag; pressed again with width already armed, it reaches the
    // Alt branch, where !ctrl fails, so rotation stays off. The zoom flags are only set here and
    // clear only when all six keys are up.
    const bool ctrl = Held(VK_CONTROL), alt = Held(VK_MENU), space = Held(VK_SPACE);
    if (ctrl && space) {
        zoomInHeld = true;
        if (alt) zoomOutHeld = true;
    } else if (ctrl && widthState == dsOff) {
        if (alt) widthState = dsArmed;
    } else if (alt && rotateState == dsOff) {
        if (!ctrl) rotateState = dsArmed;
    } else if (space && scrollState == dsOff) {
        scrollState = dsArmed;
    }
}

int ToolMode::CursorNumber() const {
    int n = tcPen;
    // The tool's own cursor comes first. Each active mode below overrides it, later lines winning,
    // so the hand tool with Ctrl+Space held shows tcZoomIn.
    switch (tool_) {
        case tkPen:
            n = tcPen;
            break;
        case tkRotate:
        case tkHand:
            n = tcHand;
            break;
        case tkRectangle:
        case tkLine:
        case tkPolygon:
            n = tcCross;
            break;
        case tkMove:
            n = tcSizeAll;
            break;
        case tkEyedropper:
            n = tcEyedropper;
            break;
    }
    if (eyedropperState != dsOff) n = tcEyedropper;
    if (moveState != dsOff) n = tcSizeAll;
    if (scrollState != dsOff) n = tcHand;
    if (rotateState != dsOff) n = tcHand;
    if (widthState != dsOff) n = tcCross;
    if (zoomInHeld) n = tcZoomIn;
    if (zoomOutHeld) n = tcZoomOut;
    return n;
}

void ToolMode::ApplyCursor(DrawingWindow& window) const {
    const int n = CursorNumber();
    // normalCursor is set on every call; cursorNumber, and the forced WM_SETCURSOR, only when the
    // number changes.
    window.normalCursor = n;
    if (window.cursorNumber != n) {
        window.cursorNumber = n;
        // The cursor changes now when it is over the window, not at the next move.
        POINT p = Cursor();
        // WindowFromPoint gives the topmost window, so a covered drawing window keeps its old
        // cursor until the next WM_SETCURSOR.
        if (window.Handle() && WindowFromPoint(p) == window.Handle())
            SendMessageW(window.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window.Handle()),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    }
}

// ---- Drags -------------------------------------------------------------------------------

void ToolMode::BeginScroll(int32_t x, int32_t y) {
    // Alt blocks the scroll; Alt is the rotation key.
    if ((tool_ == tkHand || scrollState == dsArmed) && !Held(VK_MENU)) {
        scrollLast_ = POINT{x, y};
        scrollState = dsDragging;
    }
}

void ToolMode::BeginRotate(int32_t x, int32_t y) {
    // Ctrl or Space blocks the rotation, since with Alt those start the width drag or the zoom
    // clicks.
    if ((tool_ == tkRotate || rotateState == dsArmed) && !Held(VK_CONTROL) && !Held(VK_SPACE)) {
        rotateLast_ = POINT{x, y};
        rotateState = dsDragging;
    }
}

void ToolMode::BeginWidthDrag(int32_t x, int32_t y, float width) {
    if (widthState == dsArmed) {
        widthOrigin_ = POINT{x, y};
        widthStart_ = width;
        widthState = dsDragging;
    }
}

// Gives false without touching any state when Ctrl, Alt, Space, X or M is held, when neither the
// move tool nor an armed move applies, or when the scroll or rotation is armed or dragging.
bool ToolMode::BeginMove(int32_t x, int32_t y) {
    if (!NoKeysHeldButShift() || !(tool_ == tkMove || moveState == dsArmed) ||
        scrollState != dsOff || rotateState != dsOff)
        return false;
    moveStart_ = POINT{x, y};
    moveOffsetX_ = moveOffsetY_ = 0;
    moveState = dsDragging;
    return true;
}

bool ToolMode::EndScroll() {
    if (scrollState != dsDragging) return false;
    // Back to armed under the hand tool, so the next press scrolls again; off when only the keys
    // had armed it.
    scrollState = tool_ == tkHand ? dsArmed : dsOff;
    return true;
}

bool ToolMode::EndRotate() {
    if (rotateState != dsDragging) return false;
    rotateState = tool_ == tkRotate ? dsArmed : dsOff;
    return true;
}

bool ToolMode::EndWidthDrag() {
    if (widthState != dsDragging) return false;
    widthState = dsOff;
    return true;
}

bool ToolMode::EndMove(float angle, float scale, int32_t& dx, int32_t& dy) {
    if (moveState != dsDragging) return false;
    moveState = tool_ == tkMove ? dsArmed : dsOff;
    // The final offset comes from the cursor now, not from the last TrackMove.
    const POINT c = Cursor();
    MoveOffset(c.x - moveStart_.x, c.y - moveStart_.y, angle, scale, dx, dy);
    moveOffsetX_ = moveOffsetY_ = 0;
    return dx != 0 || dy != 0;
}

// horizontal and vertical are scroll positions, adjusted in place. A cursor move 10 to the right
// lowers horizontal by 10. True is returned even when the cursor has not moved.
bool ToolMode::TrackScroll(const Paper& paper, int32_t& horizontal, int32_t& vertical) {
    if (scrollState != dsDragging || Held(VK_MENU) || Held(VK_CONTROL)) return false;
    const POINT c = Cursor();
    if (c.x != scrollLast_.x || c.y != scrollLast_.y) {
        ViewTransform& view = paper.View();
        if (!view.Rotated()) {
            horizontal -= c.x - scrollLast_.x;
            vertical -= c.y - scrollLast_.y;
        } else {
            const float s = view.GetScale();
            // A rotated view pans in paper units: the screen delta divided by the scale.
            view.PanRotated(static_cast<float>(c.x - scrollLast_.x) / s,
                            static_cast<float>(c.y - scrollLast_.y) / s);
        }
        scrollLast_ = c;
    }
    return true;
}

bool ToolMode::TrackRotate(const Paper& paper, int32_t clientWidth, int32_t clientHeight) {
    if (rotateState != dsDragging) return false;
    const POINT c = Cursor();
    if (c.x == rotateLast_.x && c.y == rotateLast_.y) return false;
    ViewTransform& view = paper.View();
    // Before turning an unrotated view, its centre is pinned to the middle of the client area, so
    // the turn pivots there.
    if (!view.Rotated()) {
        int32_t cx = 0, cy = 0;
        view.GetViewCenter(clientWidth, clientHeight, cx, cy);
        view.SetCenter(static_cast<float>(cx), static_cast<float>(cy));
    }
    const int32_t ddx = c.x - rotateLast_.x, ddy = c.y - rotateLast_.y;
    // The turn is the cursor's travel, made negative for a rightward move, then divided by 150. A
    // move of (3, 4) gives d = 5, then -5, so Rotate(-0.0333); 30 pixels leftward gives
    // Rotate(0.2).
    int32_t d =
        TruncToInt(std::sqrt(static_cast<double>(ddx) * ddx + static_cast<double>(ddy) * ddy));
    if (ddx > 0) d = -d;
    rotateLast_ = c;
    view.Rotate(static_cast<float>(d / 150.0));
    return true;
}

bool ToolMode::TrackMove(const Paper& paper) {
    if (moveState != dsDragging) return false;
    const POINT c = Cursor();
    if (c.x == moveStart_.x && c.y == moveStart_.y) return false;
    const ViewTransform& view = paper.View();
    // The offset is the total since the press, not one step's worth.
    MoveOffset(c.x - moveStart_.x, c.y - moveStart_.y, view.angle, view.GetScale(), moveOffsetX_,
               moveOffsetY_);
    return true;
}

bool ToolMode::TrackWidthDrag(const Paper& paper, float& width) {
    if (widthState != dsDragging || Held(VK_SPACE)) return false;
    const POINT c = Cursor();
    if (c.x == widthOrigin_.x && c.y == widthOrigin_.y) return false;
    const float s = paper.View().GetScale();
    // Half a paper pixel per screen pixel of horizontal travel. At scale 2, 40 pixels right adds
    // 40 / 2 / 2 = 10 to the starting width.
    const float v = static_cast<float>(c.x - widthOrigin_.x) / s / 2 + widthStart_;
    // Outside 0..200, width is left at 0.1 and false is returned.
    width = 0.1f;
    if (v >= 0 && v <= 200) {
        width = v;
        return true;
    }
    return false;
}

// ---- Vertices ----------------------------------------------------------------------------

bool ToolMode::AddPolygonVertex(IntPoint p) {
    // Shift is the only modifier that still allows a vertex. The list caps at kMaxPolygonVertices,
    // well inside its room. The shape is not ready until ClosePolygon.
    if (!NoKeysHeldButShift() || tool_ != tkPolygon) return false;
    if (count_ >= kMaxPolygonVertices) return false;
    shapeReady_ = false;
    // The first vertex seeds bandEnd_, so the first band's erase box has no stale end.
    if (count_ == 0) bandEnd_ = p;
    vertices_[count_++] = p;
    return true;
}

// Restarts the list with one vertex and is ready at once. bandEnd_ is kept unless the list was
// empty.
bool ToolMode::BeginLine(IntPoint p) {
    if (!NoKeysHeldButShift() || tool_ != tkLine) return false;
    shapeReady_ = true;
    if (count_ == 0) bandEnd_ = p;
    vertices_[0] = p;
    count_ = 1;
    return true;
}

bool ToolMode::BeginRectangle(IntPoint p) {
    if (!NoKeysHeldButShift() || tool_ != tkRectangle) return false;
    shapeReady_ = true;
    if (count_ == 0) bandEnd_ = p;
    vertices_[0] = p;
    count_ = 1;
    return true;
}

void ToolMode::RemoveLastVertex() {
    // Clamps at zero, so calling this on an empty list leaves it empty.
    --count_;
    if (count_ <= 0) {
        count_ = 0;
        shapeReady_ = false;
    }
}

void ToolMode::ClearPoints() {
    count_ = 0;
    shapeReady_ = false;
}

bool ToolMode::ClosePolygon() {
    if (!NoKeysHeldButShift() || tool_ != tkPolygon) return false;
    // Fewer than three vertices drops the whole polygon. The call still returns true, since it was
    // taken.
    if (count_ < 3) {
        count_ = 0;
        shapeReady_ = false;
    } else {
        shapeReady_ = true;
    }
    return true;
}

// ---- Rubber band ------------------------------------------------------------------------

namespace {

// One contrast segment: black, then white one pixel lower (wide) or to the right (tall).
void ContrastLine(HDC dc, HPEN black, HPEN white, POINT a, POINT b) {
    // A segment with equal width and height counts as tall. For example, (0, 0)–(10, 3) is wide,
    // so its white twin runs (0, 1)–(10, 4).
    const bool wide = std::abs(b.x - a.x) > std::abs(b.y - a.y);
    const int ox = wide ? 0 : 1, oy = wide ? 1 : 0;
    SelectObject(dc, black);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SelectObject(dc, white);
    MoveToEx(dc, a.x + ox, a.y + oy, nullptr);
    LineTo(dc, b.x + ox, b.y + oy);
}

}  // namespace

bool ToolMode::DrawRubberBand(DrawingWindow& window, const Paper& paper, int32_t x, int32_t y) {
    // Reset first, so every early false leaves LastBandErase empty.
    lastErase_ = PixelRect{0, 0, 0, 0};
    const bool shapeTool = tool_ == tkRectangle || tool_ == tkLine || tool_ == tkPolygon;
    if (!shapeTool || count_ == 0 || !window.PaperReady()) return false;
    const int32_t cw = window.ClientWidth(), ch = window.ClientHeight();
    const ViewTransform& view = paper.View();
    const IntPoint current = window.PaperPoint(x, y);
    // The box spans the new point, the last vertex and the previous band end. That covers the old
    // band's changed part: the last segment of a polygon or line, or the whole rectangle spanned
    // by its first corner and the old end.
    lastErase_ = BandEraseBox(current, vertices_[count_ - 1], bandEnd_, view.GetScale());
    window.RefreshBox(lastErase_.X, lastErase_.Y, lastErase_.W, lastErase_.H);
    // Stored so the next call repaints this band's box.
    bandEnd_ = current;

    auto toWindow = [&](IntPoint p) {
        view.PaperToScreen(cw, ch, p);
        return POINT{p.x, p.y};
    };
    std::vector<POINT> path;
    if (tool_ == tkRectangle) {
        const IntPoint f = vertices_[0];
        // Five points trace four edges, closing back at the cursor's corner.
        path = {toWindow(current), toWindow(IntPoint{current.x, f.y}), toWindow(f),
                toWindow(IntPoint{f.x, current.y}), toWindow(current)};
    } else if (tool_ == tkLine) {
        // The loose end is the client point as given, not the paper point converted back.
        path = {toWindow(vertices_[0]), POINT{x, y}};
    } else {
        for (int32_t i = 0; i < count_; ++i) path.push_back(toWindow(vertices_[i]));
        path.push_back(POINT{x, y});
    }
    HDC dc = GetDC(window.Handle());
    // On failure the old band has already been repainted and bandEnd_ moved, so only the new band
    // is missing.
    if (!dc) return false;
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, black);
    for (size_t i = 1; i < path.size(); ++i) ContrastLine(dc, black, white, path[i - 1], path[i]);
    // The original pen is selected back before the two created pens are deleted.
    SelectObject(dc, old);
    DeleteObject(black);
    DeleteObject(white);
    ReleaseDC(window.Handle(), dc);
    return true;
}

void ToolMode::EraseRubberBand(DrawingWindow& window, const Paper& paper) const {
    if (count_ == 0 || !window.PaperReady()) return;
    // The box covers every vertex and the band's loose end. high is passed twice because
    // BandEraseBox takes the min and max of three points.
    IntPoint low = bandEnd_, high = bandEnd_;
    for (int32_t i = 0; i < count_; ++i) {
        low = IntPoint{std::min(low.x, vertices_[i].x), std::min(low.y, vertices_[i].y)};
        high = IntPoint{std::max(high.x, vertices_[i].x), std::max(high.y, vertices_[i].y)};
    }
    const PixelRect box = BandEraseBox(low, high, high, paper.View().GetScale());
    window.RefreshBox(box.X, box.Y, box.W, box.H);
}

}  // namespace brisolan
