// PaperView: a window that shows a paper (the viewer's playback window, the painting
// program's drawing windows). It shows the paper at any zoom step and rotation with
// the desk around it (in the window's desk colour: DeskColor, the viewer's grey 128),
// keeps two scroll bars that range over the paper plus a wide margin (view_layout.h), zooms with
// Ctrl + keypad plus and minus (with Alt also fitting a normal window to the paper), pans while the
// space key is held and the left button dragged, and passes every other press, move and release of
// the pointer, with the paper point and a pressure, to its subclass.
//
// The paper belongs to the subclass; SetPaper tells the view which one to show. The
// pan is driven from the subclass's idle handler (PanStep), which follows the cursor
// between input messages. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "ui/controls.h"
#include "ui/form.h"
#include "ui/window_paint_target.h"
#include "view/view_layout.h"

namespace brisolan {
class Paper;
}

namespace brisolan::ui {

// The number of the hand cursor (space held, panning) in the application's cursor table.
inline constexpr int kHandCursor = 1;
// The numeric keypad's plus and minus keys: zoom in and out with Ctrl.
inline constexpr WORD kKeyPadPlus = 107;
inline constexpr WORD kKeyPadMinus = 109;

// A scroll-bar control of a paper view. Its position is kept here, not in the
// control: the control holds its thumb at most at maximum - page + 1, while the view
// keeps positions up to maximum - client side and clamps them itself.
class ViewScrollBar : public Control {
public:
    bool Create(HWND parent, bool vertical);
    // Places the bar, sets its range, page and large change (and the small change when
    // takeSmallChange) and redraws it.
    void Apply(const BarLayout& layout, bool takeSmallChange);
    // The position the bar shows (the view's own value; not clamped here).
    void SetPosition(int32_t position);

    int32_t position = 0;
    int32_t maximum = 0;
    int32_t smallChange = 1;
    int32_t largeChange = 1;
    // After a scroll by the user has moved Position.
    std::function<void()> onScroll;

    bool Scroll(WORD code) override;

private:
    void Sync(bool withRange);
    int32_t page_ = 0;
};

// A press, move or release of the pointer over the view (never one that pans).
struct PaperPointer {
    MouseButton button;        // the button pressed or released (Left for a move)
    unsigned shift;            // the framework's shift state
    int32_t windowX, windowY;  // client coordinates
    IntPoint paper;            // the paper point under it (ViewTransform::ScreenToPaper)
    float pressure;            // 0..1; the mouse gives 1 while a button is down, else 0
};

class PaperView : public Form {
public:
    PaperView() = default;
    ~PaperView() override;

    // The paper shown (not owned; null shows nothing until the next one). Its view
    // takes the window's desk colour.
    void SetPaper(const Paper* paper);
    const Paper* ShownPaper() const { return paper_; }

    // Places and ranges the scroll bars for the current client size and zoom.
    void LayoutScrollBars();
    // Lays out, keeps the positions in range, paints the desk beside the paper, sets
    // the view's origin and scroll and paints the paper. A rotated view hides the bars
    // and paints the whole window from the view rendering.
    void UpdateView();
    // Recomposes the paper and paints it.
    void RedrawImage();
    // Fit (in the normal window state only), RedrawImage, UpdateView.
    void RefreshView(bool fit);
    // Sets the client size to the paper's fitted size (ViewTransform::FittedClientSize)
    // when the window is in its normal state; the window stays inside the work area (a
    // top-level one) or its parent's client area (a child), moved and if need be cut.
    void FitToPaper();
    // Positions that show a new paper near the window's corner with a 32-pixel border.
    void CenterOnPaper();
    // Fills (X, Y)..(X + W, Y + H) of the window, right and bottom excluded, with the
    // desk colour.
    void FillDesk(int32_t X, int32_t Y, int32_t W, int32_t H);
    // The colour (0x00RRGGBB) of the desk beside the paper, in the margins and in the
    // view rendering alike; set before the first paper is shown.
    void SetDeskColor(uint32_t color);
    uint32_t DeskColorShown() const { return deskColor_; }
    // One zoom step (none past the ends), then paper point (X, Y) at the window centre.
    void ZoomIn(bool fit, int32_t X, int32_t Y);
    void ZoomOut(bool fit, int32_t X, int32_t Y);
    // While panning: moves the positions against the cursor's movement since the last step.
    void PanStep();
    // The window as the paper paints into it.
    WindowPaintTarget WindowTarget() const { return WindowPaintTarget(Handle()); }

    ViewScrollBar horzBar;  // horizontal, at the bottom
    ViewScrollBar vertBar;  // vertical, at the right
    uint8_t panning = 0;
    int32_t panX = 0;  // the cursor's screen position at the last pan step
    int32_t panY = 0;
    // The bars' arrows scroll by ten paper pixels at the scale; false keeps the bars'
    // own smallChange.
    bool scaledSmallChange = true;
    // A page click scrolls by the client side along the bar instead of the paper pixels
    // that fit beside the bars.
    bool pageByClientSide = false;
    // The cursor (a number of the application's cursor table) while not panning; 0 is
    // the arrow.
    int normalCursor = 0;

protected:
    // Subclasses that override these call the view's first.
    void FormCreate() override;
    void FormPaint(HDC dc) override;
    void FormResize() override;
    void FormKeyDown(WORD& key, unsigned shift) override;
    void FormKeyUp(WORD& key, unsigned shift) override;
    void FormMouseDown(MouseButton button, unsigned shift, int x, int y) override;
    void FormMouseMove(unsigned shift, int x, int y) override;
    void FormMouseUp(MouseButton button, unsigned shift, int x, int y) override;
    bool PaintsItself() const override { return true; }
    // Shows or hides both bars (touching a bar only when its visibility changes).
    void ShowBars(bool show);

    // Ctrl + keypad plus or minus (fit with Alt) at the paper point at the window
    // centre: one zoom step. A subclass that shows the zoom elsewhere takes it over.
    virtual void KeyZoom(bool zoomIn, bool fit, int32_t x, int32_t y);
    // Pointer input over the paper for the subclass (the drawing window's tools).
    virtual void PointerDown(const PaperPointer& pointer) {}
    virtual void PointerMove(const PaperPointer& pointer) {}
    virtual void PointerUp(const PaperPointer& pointer) {}

private:
    void ZoomAbout(bool fit, int32_t X, int32_t Y);
    ViewInput CurrentViewInput() const;
    void ApplyBars(const ViewLayout& layout);
    void SetHandCursor(bool hand);
    PaperPointer MakePointer(MouseButton button, unsigned shift, int x, int y,
                             float pressure) const;

    const Paper* paper_ = nullptr;
    uint32_t deskColor_ = DeskColor;
};

}  // namespace brisolan::ui
