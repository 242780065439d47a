// ToolMode: the one tool state of the painting program, shared by every drawing
// window. It holds the current tool and fill mode, the temporary modes that held keys
// and palette choices arm (eyedropper, layer move, brush width, hand scroll, view rotation,
// the zoom clicks), the state of the drags those modes run, the vertex list of the
// line, rectangle and polygon tools and the palette picture the tools window shows.
//
// Drag positions are screen pixels (the cursor, ui::CursorPos); vertices are paper
// pixels. Keys are read through IsKeyDown as the current input message sees them.
// The main window keeps the one instance and hands it to the parts that use it (the
// tool palette, the drawing windows, the keys, the pen path, the update tick); GUI
// thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "layers/layer.h"
#include "pixels/plane.h"
#include "ui/display_surface.h"

namespace brisolan {

class DrawingWindow;
class LayerStack;
class Paper;

// The tools of the tool palette, by their tool number.
enum ToolKind : uint8_t {
    tkPen = 2,  // the brush; the tool at the start
    tkRotate = 3,
    tkHand = 4,
    tkRectangle = 5,
    tkLine = 7,
    tkPolygon = 8,
    tkMove = 11,
    tkEyedropper = 12,
};

// Off, armed (its tool is current or its keys are held), dragging.
enum DragState : uint8_t { dsOff = 0, dsArmed = 1, dsDragging = 2 };

// The palette picture's size in pixels.
inline constexpr int32_t kPaletteWidth = 63;
inline constexpr int32_t kPaletteHeight = 151;
// A polygon holds at most this many vertices.
inline constexpr int32_t kMaxPolygonVertices = 10001;
// The vertex list's room.
inline constexpr int32_t kVertexCapacity = 65536;

// The cursor numbers of the application's cursor table the tools use.
enum ToolCursor : int {
    tcZoomIn = 5,
    tcZoomOut = 6,
    tcEyedropper = 7,
    tcPen = 8,
    tcHand = 12,
    tcSizeAll = 13,
    tcCross = 14,
};

// What a palette press at (x, y) lands on.
enum class PaletteButton : uint8_t {
    None,
    Pen,
    Move,
    Eyedropper,
    Line,
    RectangleFill,
    RectangleErase,
    PolygonFill,
    PolygonErase,
    Hand,
    Rotate,
    ZoomIn,
    ZoomOut,
};
PaletteButton PaletteButtonAt(int32_t x, int32_t y);

// The layer offset of a move: the cursor delta (dx, dy) in screen pixels turned back
// through the view's angle and scale into paper pixels, truncated.
void MoveOffset(int32_t dx, int32_t dy, float angle, float scale, int32_t& offsetX,
                int32_t& offsetY);

// The paper rectangle the rubber band's erase repaints: the box around the points
// grown by max(4, ceil(2 / scale) + 1) paper pixels, so that the white line beside the
// black one goes too at every zoom. Rectangles are (x, y, width, height).
PixelRect BandEraseBox(IntPoint a, IntPoint b, IntPoint c, float scale);

class ToolMode {
public:
    ToolMode();
    ~ToolMode();
    ToolMode(const ToolMode&) = delete;
    ToolMode& operator=(const ToolMode&) = delete;

    // --- Tool choice -----------------------------------------------------------------
    ToolKind Tool() const { return tool_; }
    // Makes t current: the vertex list emptied, every temporary mode off.
    void SetTool(ToolKind t);
    bool FillMode() const { return fillMode_; }
    void SetFillMode(bool fill) { fillMode_ = fill; }
    // A press on the palette: every temporary mode off, then the button's tool (its
    // mode armed for move, eyedropper, hand and rotate). Row 6 and the gaps change no tool.
    // The vertex list stays.
    void SelectToolAt(int32_t x, int32_t y);
    bool IsLineTool() const { return tool_ == tkLine; }
    bool IsRectangleTool() const { return tool_ == tkRectangle; }

    // --- Palette ---------------------------------------------------------------------
    // The picture with every button but the current one dimmed and the current one
    // framed in red; then shown in the window (when given) at (0, 0).
    void PaintPalette(HWND window);
    const Surface& PaletteSurface() const { return palette_; }
    static bool IsOnLineButton(int32_t x, int32_t y);
    static bool IsOnZoomInButton(int32_t x, int32_t y);
    static bool IsOnZoomOutButton(int32_t x, int32_t y);

    // --- Keys --------------------------------------------------------------------------
    // After every key press and release in a drawing window and every release there:
    // Space arms the hand scroll, Alt the rotation, Ctrl+Alt the width drag, Ctrl+Space
    // the zoom-in clicks, Ctrl+Alt+Space the zoom-out clicks; armed modes last until all
    // six keys (Space, Alt, Ctrl, Shift, X, M) are up.
    void UpdateKeyModes();
    // The cursor number for the tool and the modes.
    int CursorNumber() const;
    // Sets the window's cursor to CursorNumber.
    void ApplyCursor(DrawingWindow& window) const;
    static bool NoKeysHeld();
    static bool NoKeysHeldButShift();

    // --- Drags (screen pixels) -----------------------------------------------------------
    void BeginScroll(int32_t x, int32_t y);
    void BeginRotate(int32_t x, int32_t y);
    void BeginWidthDrag(int32_t x, int32_t y, float width);
    bool BeginMove(int32_t x, int32_t y);
    bool EndScroll();
    bool EndRotate();
    bool EndWidthDrag();
    // Ends a layer move: true with the offset when the layer is to move. A move that
    // ends where it began ends the drag and gives false (nothing to snapshot or record).
    bool EndMove(float angle, float scale, int32_t& dx, int32_t& dy);
    // One step of each drag from the cursor now. TrackScroll: with an unrotated view
    // the scroll positions move against the cursor, with a rotated one the view pans;
    // true while the drag runs. TrackRotate: turns the view; TrackMove: the live
    // offset in MoveOffsetX/Y; TrackWidthDrag: the new width (false when outside 0..200
    // or nothing to do).
    bool TrackScroll(const Paper& paper, int32_t& horizontal, int32_t& vertical);
    bool TrackRotate(const Paper& paper, int32_t clientWidth, int32_t clientHeight);
    bool TrackMove(const Paper& paper);
    bool TrackWidthDrag(const Paper& paper, float& width);
    int32_t MoveOffsetX() const { return moveOffsetX_; }
    int32_t MoveOffsetY() const { return moveOffsetY_; }

    // --- Vertices (paper pixels) -----------------------------------------------------------
    bool AddPolygonVertex(IntPoint p);
    bool BeginLine(IntPoint p);
    bool BeginRectangle(IntPoint p);
    void RemoveLastVertex();
    void ClearPoints();
    bool ClosePolygon();
    const IntPoint* Points() const { return vertices_.data(); }
    int32_t PointCount() const { return count_; }
    bool ShapeReady() const { return shapeReady_; }

    // Draws the rubber band of the line, rectangle or polygon tool onto the window
    // after repainting the old one's box from the composite; (x, y) in client pixels.
    // True when something was drawn.
    bool DrawRubberBand(DrawingWindow& window, const Paper& paper, int32_t x, int32_t y);
    // The paper box the last DrawRubberBand repainted (empty when none).
    PixelRect LastBandErase() const { return lastErase_; }
    // Repaints, desk included, the box of the whole band last drawn (every vertex and
    // the band's loose end), so that a finished shape's outline goes wherever it lay.
    void EraseRubberBand(DrawingWindow& window, const Paper& paper) const;

    // The five temporary modes and the zoom flags (read by the drawing window and the tick).
    DragState eyedropperState = dsOff;
    DragState moveState = dsOff;
    DragState widthState = dsOff;
    DragState scrollState = dsOff;
    DragState rotateState = dsOff;
    bool zoomInHeld = false;
    bool zoomOutHeld = false;

private:
    void ClearModes();

    ui::DisplaySurface palette_;
    ui::DisplaySurface picture_;
    ToolKind tool_ = tkPen;
    IntPoint bandEnd_{0, 0};
    bool fillMode_ = false;
    POINT scrollLast_{};
    POINT rotateLast_{};
    POINT moveStart_{};
    int32_t moveOffsetX_ = 0, moveOffsetY_ = 0;
    float widthStart_ = 0;
    POINT widthOrigin_{};
    std::vector<IntPoint> vertices_;
    int32_t count_ = 0;
    bool shapeReady_ = false;
    PixelRect lastErase_{0, 0, 0, 0};
};

// Draws the palette artwork (twelve buttons on a grey ground) into a 63 x 151 surface.
void DrawPaletteArt(Surface& picture);

}  // namespace brisolan
