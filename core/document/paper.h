// Paper: one document, the canvas of a drawing window or of the viewer. It owns the
// layer stack, the selection slots, the view and the surfaces that show the canvas
// (the composite, the view buffer and the two preview surfaces), and provides the
// document-level operations that the interactive commands and the event application
// share: a new canvas, composition of the visible layers, strokes drawn through a
// layer's working copy with one undo snapshot per stroke, straight lines, canvas
// resize with nine anchors, resampling, quarter turns, the caption and the memory
// figure; and, in paper_paint.cpp, painting into a window at any zoom and rotation and
// the preview image.
//
// Sizes are 1..MaxPaperSide on each side (the tiled image's grid). The operations that
// size the paper refuse anything else, and allocate everything the new size needs
// before they change anything: a refusal or an allocation failure returns false and
// leaves the paper as it was.
//
// Strokes: while a stroke is drawn the layer image stays as it was; the brush paints
// into the layer's working copy (pinned, so no other layer's copy takes its slot) or
// its coverage mask, from which each segment's rectangle of the working copy is
// rebuilt; the layer receives the stroke, with one undo snapshot, when it ends. The
// live pen passes its points through Brush::QuantizePoint here, so the author's
// canvas is drawn from exactly the values the stroke record stores and every replay
// and peer gets the same pixels (replayed points are already quantised: it changes
// nothing for them).
//
// The view state (the view transform, the composite, the view buffer and the preview
// surfaces, and composing and painting them) follows from the document and is no part
// of it: a paper seen read-only (const, as the program around a Canvas sees it) can be
// zoomed, recomposed and painted, but its layers, selections, size and name change
// only through the Canvas that owns it.
//
// The stroke, line and event operations paint no window: they recompose what they
// change and say what the caller repaints. Windows are reached through PaintTarget (a
// null window paints nothing): the Win32 window (ui/window_paint_target.h), a memory
// window for tests.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/wpb_file.h"
#include "layers/layer.h"
#include "pixels/surface.h"
#include "view/view.h"

namespace brisolan {

class TiledImage;
class EventStream;  // event application and layered image file (see below)
class LayerStack;
class SelectionSlots;
class LayerFacts;
class Brush;
struct EdgeRect;
class Surface;

inline constexpr int32_t MaxPaperSide = 6399;

// Where ResizePaper puts the old picture: 0 top left, 1 top centre, 2 top right,
// 3..5 the middle row, 6..8 the bottom row; every other value counts as 0.
enum ResizeAnchor : uint8_t {
    raTopLeft = 0,
    raTop = 1,
    raTopRight = 2,
    raLeft = 3,
    raCenter = 4,
    raRight = 5,
    raBottomLeft = 6,
    raBottom = 7,
    raBottomRight = 8,
};

// The offset of the old w x h picture in the new W x H canvas for an anchor.
void ResizeAnchorOffset(int32_t W, int32_t H, int32_t w, int32_t h, int32_t anchor, int32_t& ox,
                        int32_t& oy);

// What a caller repaints after a change: nothing, a rectangle of paper pixels that
// the paper has already recomposed, or the whole canvas (recompose it with ComposeAll
// first).
enum class RepaintArea : uint8_t { None, Rect, All };

struct Repaint {
    RepaintArea area = RepaintArea::None;
    PixelRect rect;  // RepaintArea::Rect: inside the paper, not empty

    static Repaint Nothing() { return {}; }
    static Repaint Everything() { return {RepaintArea::All, {}}; }
    // A rectangle (already clipped to the paper); an empty one repaints nothing.
    static Repaint Area(const PixelRect& r);
    // Grows this repaint to cover another one as well (two rectangles become their
    // bounding rectangle: the composite is current everywhere, so the pixels between
    // them repaint as they are).
    void Add(const Repaint& other);
    bool operator==(const Repaint&) const = default;
};

// One step of the event application.
struct ApplyResult {
    bool goOn = true;              // false: the record read ends the playback
    std::optional<uint16_t> code;  // the code of the record this step read, if any
    Repaint repaint;
};

// What applying records needs to know of a shared canvas: that it is shared (the
// records that reshape the layer stack or the paper are then skipped, a member's layer
// selection only readies that layer's working copy, and a stroke's end recomposes its
// rectangle) and the local member's slot. The session itself is kept by the network
// code.
struct CanvasSharing {
    bool shared = false;
    int32_t memberSlot = 0;
    bool operator==(const CanvasSharing&) const = default;
};

// A window as the painting code sees it: its client size and two copies from a
// paper's surface (composite or view buffer, plain memory in every build). Destination
// rectangles are window pixels; the window clips them.
class PaintTarget {
public:
    virtual ~PaintTarget() = default;
    virtual int32_t ClientWidth() const = 0;
    virtual int32_t ClientHeight() const = 0;
    // Copies the W x H area at (srcX, srcY) of source to (dstX, dstY).
    virtual void Blit(const Surface& source, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                      int32_t dstX, int32_t dstY) = 0;
    // Stretches the srcW x srcH area at (srcX, srcY) of source onto the dstW x dstH area
    // at (dstX, dstY), nearest pixel.
    virtual void StretchBlit(const Surface& source, int32_t srcX, int32_t srcY, int32_t srcW,
                             int32_t srcH, int32_t dstX, int32_t dstY, int32_t dstW,
                             int32_t dstH) = 0;
};

// A window in memory: its client area is a surface, and every copy is recorded. The
// stretch repeats source pixels as the platform does for whole factors.
class MemoryPaintTarget : public PaintTarget {
public:
    struct Copy {
        int32_t srcX, srcY, srcW, srcH;
        int32_t dstX, dstY, dstW, dstH;
        bool stretched;
    };

    MemoryPaintTarget(int32_t W, int32_t H);
    ~MemoryPaintTarget() override;
    int32_t ClientWidth() const override;
    int32_t ClientHeight() const override;
    void Blit(const Surface& source, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
              int32_t dstY) override;
    void StretchBlit(const Surface& source, int32_t srcX, int32_t srcY, int32_t srcW, int32_t srcH,
                     int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH) override;

    Surface& Screen() { return *screen_; }
    std::vector<Copy> copies;

private:
    std::unique_ptr<Surface> screen_;
};

class Paper {
public:
    // No layer stack and no selection slots until NewPaper; the surfaces are created
    // small (the composite white).
    Paper();
    ~Paper();
    Paper(const Paper&) = delete;
    Paper& operator=(const Paper&) = delete;

    // --- Document ---------------------------------------------------------------------
    // Sizes the paper W x H with a new layer stack (white paper, one cleared multiply
    // layer) and new selection slots, the composite white. False for a size outside
    // 1..MaxPaperSide or when memory runs out (nothing changed then).
    bool NewPaper(const std::string& name, int32_t W, int32_t H);
    // The composite to W x H, white, and the selection slots to the new size.
    bool ResizeComposite(int32_t W, int32_t H);
    // Layer images, thumbnails and working copies, undo snapshots, the composite and
    // the view buffer, in bytes.
    int64_t GetMemory() const;
    void SetSharing(const CanvasSharing& sharing) { sharing_ = sharing; }
    const CanvasSharing& Sharing() const { return sharing_; }
    void SetEventExportDisabled(uint8_t flag) { eventExportDisabled_ = flag; }
    void SetName(const std::string& name) { name_ = name; }
    // The session state (<OFFLINE> or <NETWORKING>), the name in double quotes, the
    // size and the zoom:
    //   <OFFLINE>  "NONAME" 640*480 : 100%
    // The viewer's canvas is never shared.
    std::string GetCaption(bool networking = false) const;

    const std::string& Name() const { return name_; }
    uint8_t EventExportDisabled() const { return eventExportDisabled_; }
    uint8_t PreviewOff() const { return previewOff_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasLayers() const { return layers_ != nullptr; }
    LayerStack* Layers() { return layers_.get(); }
    const LayerStack* Layers() const { return layers_.get(); }
    // What the program around the paper reads of the layer stack (the paper must have
    // layers).
    LayerFacts ReadLayers() const;
    SelectionSlots* Selections() { return selections_.get(); }
    const SelectionSlots* Selections() const { return selections_.get(); }
    const Surface& Composite() const { return *composite_; }
    Surface& Composite() { return *composite_; }

    // --- View state -------------------------------------------------------------------
    ViewTransform& View() const { return display_; }
    Surface& ViewBuffer() const { return *viewBuffer_; }
    // Sized by the preview window (its client area with the paper's proportions); holds
    // every update asked for so far, deferred ones included.
    Surface& PreviewImage() const {
        FlushPreview();
        return *previewImage_;
    }
    Surface& PreviewWindowBuffer() const { return *previewWindowBuffer_; }

    // --- Composition: the paper colour overlaid by the visible layers in stack order
    //     (multiply, add, subtract; mode 3 is not composed) -------------------------------
    void ComposeAll() const;
    // The same inside the rectangle, clipped to the paper; nothing for an empty one.
    void ComposeRect(int32_t X, int32_t Y, int32_t W, int32_t H) const;
    // ComposeAll with layer index's image moved by (DX, DY) (the layer-move tool's
    // live preview).
    void ComposeAllShifted(int32_t index, int32_t DX, int32_t DY) const;
    // Rebuilds the brush layer's working copy inside the rectangle (right and bottom
    // exclusive, clipped to the paper) from its coverage mask (pen, new blur),
    // recomposes the rectangle with the working copy in place of the layer and
    // refreshes the preview; returns the recomposed rectangle (empty when none).
    PixelRect ComposeStrokeRect(const Brush& brush, int32_t left, int32_t top, int32_t right,
                                int32_t bottom);
    // ContinueStroke normally rebuilds and recomposes only the pixels whose coverage
    // rose (see ComposeStrokeRises); on, every segment goes through ComposeStrokeRect
    // over its whole rectangle instead, the plain form the tests compare it with.
    void SetWholeSegmentRebuild(bool on) { wholeSegmentRebuild_ = on; }

    // --- Strokes on the brush's layer (Brush.LayerIndex; any other index does
    //     nothing) --------------------------------------------------------------------
    // Makes the layer's working copy ready and pinned and starts the brush there.
    // Nothing is drawn.
    void BeginStroke(Brush& brush, float X, float Y, float pressure);
    // Adds a point, draws the newest segment and recomposes its rectangle, which it
    // returns.
    PixelRect ContinueStroke(Brush& brush, float X, float Y, float pressure);
    // Takes the undo snapshot of the stroke's rectangle, commits the working copy into
    // the layer there and clears the mask; returns the committed rectangle, clipped to
    // the paper ((0, 0, 0, 0) when no stroke was open on a valid layer). Offline the
    // composite already shows the stroke; on a shared canvas the rectangle is
    // recomposed as well.
    PixelRect EndStroke(Brush& brush);
    // One straight stroke at full pressure, without the pressure curve; one undo step.
    // Returns the recomposed rectangle.
    PixelRect DrawLine(Brush& brush, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1);

    // --- Canvas changes (no undo snapshots; nothing recomposed: the caller recomposes
    //     and repaints) -----------------------------------------------------------------
    // New size; every layer's old picture placed at the anchor, the rest the layer's
    // background.
    bool ResizePaper(int32_t W, int32_t H, int32_t anchor);
    // Every layer scaled to the new size (4 x 4 samples per pixel).
    bool ResamplePaper(int32_t W, int32_t H);
    // Every layer turned by 90 degrees; width and height swap.
    bool Rotate90(bool clockwise);

    // --- Window painting and the preview image (paper_paint.cpp) ----------------------
    // Repaints the whole client area from the composite (rotated or zoomed-out views
    // through the view buffer). The desk around an unrotated paper is the view's.
    void PaintWindow(PaintTarget* window) const;
    // Repaints the part of the window that shows the paper rectangle.
    void PaintRect(PaintTarget* window, int32_t X, int32_t Y, int32_t W, int32_t H) const;
    // Refreshes the part of the preview image that shows the paper rectangle (nothing
    // while previews are off).
    void UpdatePreview(int32_t X, int32_t Y, int32_t W, int32_t H) const;
    void UpdatePreviewAll() const;
    // While on, UpdatePreview only gathers its rectangles, and the preview image takes
    // them all at once when it is next asked for or when the deferral ends: a playback
    // pays for the image at the rate it is shown, not at every step.
    void DeferPreview(bool on) const;
    // Only the viewer sets it: layer thumbnails and the preview image are then left alone.
    void SetPreviewOff(uint8_t flag);
    // True once after a surface the painting needs could not be sized (the painting
    // then leaves the window as it is): the caller reports it once, not per repaint.
    bool TakeSurfaceFailure() const;

    // --- Event application (paper_events.cpp) -------------------------------------------
    // The one path by which records change the paper, whether a file's, a peer's or the
    // canvas's own as it records them (Canvas): one step per call, from packet's read
    // position (at its scale). A step applies one whole record, or one point of the
    // stroke record being played, or waits: while the next record is not complete
    // nothing is consumed. The result holds the code of the record read by this step
    // (none when it waited or played a point) and what the caller repaints: rectangles,
    // strokes and lines are recomposed here and repaint their rectangle; the records
    // that change the layers' composition repaint everything. goOn false ends the
    // playback: the record read was evEnd, an unknown code or evNewPaperAlt (only its
    // code consumed), a paper size that cannot be made, or any record but evNewPaper
    // while the paper has no layers yet (the whole record consumed).
    //
    // A stroke record still being written into packet is followed (EventStream): its
    // start, each point as it is written and its end are the same steps as for the
    // finished record; while the next point is missing the step waits.
    ApplyResult ApplyEvent(EventStream& packet, Brush& brush);

    // --- Layered image file (files/wpb_file.h) --------------------------------------------
    // Writes the paper and packet's events (with an end record; the packet is left as it
    // was) through a temporary file that replaces path only when complete. WriteFailed
    // when the paper has no layers, a stroke is being recorded, or any write failed; an
    // existing file is then untouched.
    WpbResult SaveToFile(const FilePath& path, EventStream& packet);
    // Reads a file into a paper without layers and its recording packet; the paper's
    // name becomes the path (UTF-8). A file that is not a layered image or is damaged is
    // refused (UnknownFormat) and changes nothing. When its event part is empty or
    // damaged the layers load, packet is emptied and event export is disabled (damaged:
    // BrokenEventPart); otherwise packet holds the history followed by evClearAllUndo.
    WpbResult LoadFromFile(const FilePath& path, EventStream& packet);

private:
    // Applies one record of each kind (paper_events.cpp).
    class EventApplier;
    // Ends the stroke an event application began, adding to result what it repaints.
    void EndEventStroke(Brush& brush, ApplyResult& result);

    // Composes the visible layers into the rectangle (already clipped to the paper) tile
    // by tile, so that each composite tile stays in the cache while every layer is laid
    // over it. Layer swap is taken from swapImage instead of its own image; layer shift
    // is moved by (shiftX, shiftY).
    void ComposeArea(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t swap,
                     const TiledImage* swapImage, int32_t shift, int32_t shiftX,
                     int32_t shiftY) const;
    // A new surface of W x H, or null when it cannot be made.
    static std::unique_ptr<Surface> MakeSurface(int32_t W, int32_t H);
    // Replaces every layer image by the one built for the new size, then sizes the
    // composite, the stack and the selections. build(old image, new image, sums) fills
    // the new image (already sized W x H with the layer's fill colour, without tiles),
    // compacted, and sums it for its thumbnail into sums when they are given; false when
    // memory ran out.
    template <typename Builder>
    bool ReshapeLayers(int32_t W, int32_t H, Builder build);
    // The stroke layer's working copy, or null when no stroke is open on it.
    bool StrokeTarget(const Brush& brush, Layer*& layer, TiledImage*& work, TiledMask*& mask);
    // The working copy of a pen or new blur rebuilt inside the rectangle (on the paper)
    // from the layer and the coverage mask.
    static void RebuildWorkRect(const Brush& brush, const TiledImage& layer, TiledImage& work,
                                const TiledMask& mask, int32_t x, int32_t y, int32_t w, int32_t h);
    // ComposeStrokeRect for a segment of the stroke on risingLayer_, whose rises are in
    // rises_: the same pixels, reached by another way. While the working copy holds the
    // layer painted through the mask and the composite shows it, a segment changes only
    // the pixels whose coverage rose, so only those are rebuilt and recomposed, row by
    // row in one pass. False when it could not finish (memory): the caller then goes
    // the whole rectangle's way, which gives the same pixels from any partial state.
    bool ComposeStrokeRises(const Brush& brush, const EdgeRect& r, PixelRect& done);
    void NoteSurfaceFailure() const { surfaceFailed_ = true; }

    std::string name_ = "NONAME";
    uint8_t eventExportDisabled_ = 0;
    uint8_t previewOff_ = 0;
    CanvasSharing sharing_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::unique_ptr<Surface> composite_;
    std::unique_ptr<Surface> viewBuffer_;
    std::unique_ptr<Surface> previewWindowBuffer_;
    std::unique_ptr<Surface> previewImage_;
    void FlushPreview() const;
    void RefreshPreview(int32_t X, int32_t Y, int32_t W, int32_t H) const;
    mutable bool previewDeferred_ = false;
    mutable bool previewPending_ = false;
    mutable int32_t pendingX0_ = 0, pendingY0_ = 0, pendingX1_ = 0, pendingY1_ = 0;  // their union
    std::unique_ptr<LayerStack> layers_;
    std::unique_ptr<SelectionSlots> selections_;
    mutable ViewTransform display_;
    mutable bool surfaceFailed_ = false;
    mutable bool surfaceFailureReported_ = false;
    bool wholeSegmentRebuild_ = false;
    // The layer whose open stroke may take ComposeStrokeRises: no other stroke has been
    // open and no other record applied since it began (-1: none).
    int32_t risingLayer_ = -1;
    RiseLog rises_;
    struct ComposedLayer {
        const TiledImage* image;
        uint8_t mode, opacity;
    };
    std::vector<ComposedLayer> composed_;  // scratch of ComposeStrokeRises
};

}  // namespace brisolan
