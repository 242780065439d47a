// PenRouter: the pen path of the painting program. Samples of the mouse (from the
// drawing windows) and of the tablet (from the application's message hook while the
// tablet library is loaded) become stroke records of the active drawing window's
// canvas. It keeps the pen's state: which window's stroke is open, so that a stroke
// goes on in the window that opened it until it is closed, and where the pen was
// last; it ends strokes (pen-up, capture or input lost); and it keeps the tablet
// binding with the eraser end's switch of the brush (the brush window follows the
// model's brush). Points are thinned by a spacing that grows at low zoom and
// with wide brushes; a stroke of more than 60000 points is closed and the next sample
// opens a new one. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace brisolan {

class AppModel;
class Brush;
class Documents;
class DrawingWindow;
class Tablet;
class ToolMode;
namespace ui {
class Form;
}

// How far a new pen point must lie from the stroke's newest point, in paper pixels,
// before it is taken: 4 at 25 %, 3 at 50 %, 2 at every other zoom; a quarter of the
// brush size at the newest point's pressure plus 2 for a brush wider than 5 pixels.
float PenSpacing(int32_t zoomIndex, const Brush& brush);

class PenRouter {
public:
    // frame: the main window, which must be the active window for a point to count;
    // tools: whose tool must be the pen.
    PenRouter(ui::Form& frame, Documents& documents, AppModel& model, ToolMode& tools);
    ~PenRouter();
    PenRouter(const PenRouter&) = delete;
    PenRouter& operator=(const PenRouter&) = delete;

    // One sample of the mouse or the tablet: with contact it opens or extends a stroke
    // on the active drawing window, without it closes the stroke. Screen coordinates
    // when screen is set, else the window's client coordinates; either is turned into
    // a paper point by the window (DrawingWindow::RecordPoint).
    void PenDown(int32_t x, int32_t y, float pressure, float altitude, bool screen);
    void PenUp(int32_t x, int32_t y, float altitude, bool screen);
    // A key that starts a temporary tool or changes the brush is held (Shift, Space,
    // Ctrl, Alt, M, X, A, S, D, F, E, R): no point is added meanwhile.
    static bool IsModifierKeyDown();

    // The window whose stroke is open; null when none.
    DrawingWindow* StrokeOwner();
    // The open stroke closed where the pen was last (the application lost the input).
    void CloseOpenStroke();
    // The window lost the input: its button counts as up, and its open stroke is
    // closed where the pen was last.
    void CloseStrokeOf(DrawingWindow& window);
    // A window is going: it owns no stroke from now on.
    void Forget(const DrawingWindow& window);

    // The tablet binding: open while the application is active. While the pen is near
    // the tablet, the tablet drives the pen path and the mouse's samples are left out.
    std::unique_ptr<Tablet> tablet;
    bool TabletDrivesPen() const;
    void StartTablet();
    void SuspendTablet();
    void StopTablet();
    // The application's message hook while the tablet library is loaded: each fetched
    // packet becomes a PenDown or PenUp; the eraser's kind is given back once the pen
    // has left.
    void AppMessage(MSG& msg, bool& handled);
    // The pen's eraser end switched the brush to the eraser; the kind to give back.
    bool eraserSwitched = false;
    int32_t kindBeforeEraser = 0;

private:
    // The stroke's end: a last point at (x, y) with no pressure, the record closed;
    // the window counts a pen-up.
    void EndStroke(DrawingWindow& window, int32_t x, int32_t y);

    ui::Form& frame_;
    Documents& documents_;
    AppModel& model_;
    ToolMode& tools_;
    DrawingWindow* strokeOwner_ = nullptr;
    int32_t lastX_ = 0, lastY_ = 0;  // the paper point the pen was last taken at
};

}  // namespace brisolan
