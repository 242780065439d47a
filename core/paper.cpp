// TPaper: the document, its composition, strokes and canvas changes.
#include "paper.h"

#include <algorithm>
#include <new>

#include "block.h"
#ifdef _WIN32
#include "dib_surface.h"
#endif
#include "layer_mng.h"
#include "numeric.h"
#include "selection.h"
#include "stroke.h"

namespace brisolan {

namespace {

constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;

// Both sides must lie in 1..MaxPaperSide inclusive. Every method here that sets the paper's size
// checks this first.
bool IsPaperSize(int32_t W, int32_t H) {
    return W >= 1 && H >= 1 && W <= MaxPaperSide && H <= MaxPaperSide;
}

void ComposeLayerPart(const TBlockImage& image, uint8_t mode, uint8_t opacity, TTC& dest,
                      int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
    // Picks the block image's compose operation for the layer's mode. Any other mode composes
    // nothing.
    switch (mode) {
        case lmMultiply:
            image.MultiplyRectTo(dest, sx, sy, w, h, dx, dy, opacity);
            break;
        case lmAdd:
            image.AddRectTo(dest, sx, sy, w, h, dx, dy, opacity);
            break;
        case lmSubtract:
            image.SubtractRectTo(dest, sx, sy, w, h, dx, dy, opacity);
            break;
        default:
            break;  // lmAlpha layers are never composed
    }
}

}  // namespace

void ResizeAnchorOffset(int32_t W, int32_t H, int32_t w, int32_t h, int32_t anchor, int32_t& ox,
                        int32_t& oy) {
    // The anchor is a 3 x 3 grid read row by row, and out-of-range values mean top-left. ox and oy
    // place the old w x h image on the new W x H canvas. Example: W 300, w 100 and anchor 4 give
    // ox = 150 - 50 = 100. W 100, w 300 and anchor 8 give ox = -200.
    if (anchor < 0 || anchor > 8) anchor = raTopLeft;
    const int32_t column = anchor % 3, row = anchor / 3;
    ox = column == 0 ? 0 : (column == 1 ? W / 2 - w / 2 : W - w);
    oy = row == 0 ? 0 : (row == 1 ? H / 2 - h / 2 : H - h);
}

// Only the four surfaces exist after construction. Layers and selections stay null until NewPaper,
// which is why the composing and stroke methods test layers first.
TPaper::TPaper()
    : composite(std::make_unique<TPaperSurface>()),
      viewBuffer(std::make_unique<TPaperSurface>()),
      previewWindowBuffer(std::make_unique<TPaperSurface>()),
      previewImage(std::make_unique<TPaperSurface>()) {
    composite->Fill(OpaqueWhite);
}

TPaper::~TPaper() = default;

std::unique_ptr<TPaperSurface> TPaper::MakeSurface(int32_t W, int32_t H) {
    auto surface = std::make_unique<TPaperSurface>();
    // A surface that fails to size, or ends up at another size, is dropped, so callers only need
    // to test for null.
    if (!surface->SetSize(W, H) || surface->Width() != W || surface->Height() != H) return nullptr;
    return surface;
}

bool TPaper::NewPaper(const std::string& Name, int32_t W, int32_t H) {
    // The composite, layers and selections are all built before any member changes, so a refused
    // size or a failed allocation leaves the paper as it was.
    if (!IsPaperSize(W, H)) return false;
    std::unique_ptr<TPaperSurface> newComposite = MakeSurface(W, H);
    if (!newComposite) return false;
    std::unique_ptr<TLayerMng> newLayers;
    std::unique_ptr<TSelectMng> newSelections;
    try {
        newLayers = std::make_unique<TLayerMng>(W, H);
        newSelections = std::make_unique<TSelectMng>(W, H);
    } catch (const std::bad_alloc&) {
        return false;
    }
    name = Name;
    newComposite->Fill(OpaqueWhite);
    composite = std::move(newComposite);
    layers = std::move(newLayers);
    selections = std::move(newSelections);
    width = W;
    height = H;
    return true;
}

bool TPaper::ResizeComposite(int32_t W, int32_t H) {
    if (!IsPaperSize(W, H)) return false;
    std::unique_ptr<TPaperSurface> newComposite = MakeSurface(W, H);
    if (!newComposite) return false;
    newComposite->Fill(OpaqueWhite);
    // Only the composite and the selections take the new size here. The layer manager and the
    // width and height fields are left untouched.
    composite = std::move(newComposite);
    if (selections) selections->SetSize(W, H);
    return true;
}

int64_t TPaper::GetMemory() const {
    // Counts four bytes per pixel of the composite and the view buffer, in 64 bits so that large
    // papers do not overflow.
    int64_t bytes = int64_t{composite->Width()} * composite->Height() * 4 +
                    int64_t{viewBuffer->Width()} * viewBuffer->Height() * 4;
    if (layers) bytes += layers->GetImageMemory() + layers->GetUndoMemory();
    if (selections) bytes += selections->GetMemory();
    return bytes;
}

std::string TPaper::GetCaption() const {
    static const char* const zoomTexts[] = {" 25%", " 50%", "100%", "150%", "200%",
                                            "300%", "400%", "600%", "800%"};
    const int32_t zoom = display.ZoomIndex;
    // ZoomIndex -2..6 selects the texts in order; any other value shows 100%. Example: netState 2,
    // name a, a 640 x 480 paper and zoom 0 give " \"a\" 640*480 : 100%", with a leading space.
    const char* zoomText = zoom >= -2 && zoom <= 6 ? zoomTexts[zoom + 2] : "100%";
    std::string caption = netState == 0 ? "<OFFLINE> " : (netState == 1 ? "<NETWORKING> " : "");
    caption += " \"" + name + "\" " + std::to_string(width) + "*" + std::to_string(height) + " : " +
               zoomText;
    return caption;
}

// --- Composition --------------------------------------------------------------------

void TPaper::ComposeArea(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t Swap,
                         const TBlockImage* SwapImage, int32_t Shift, int32_t ShiftX,
                         int32_t ShiftY) {
    // Composes tile by tile. Each piece of the area is reset to the opaque paper colour, then
    // every visible layer with nonzero opacity is drawn over it, from index 0 up. Swap puts
    // SwapImage in place of one layer's image, and Shift offsets one layer by ShiftX, ShiftY; -1
    // matches no layer. The area must already lie on the paper with positive sides, which the
    // callers' clipping ensures.
    const uint32_t paper = 0xFF000000u | layers->PaperColor();
    const int32_t last = layers->LastIndex();
    for (int32_t ty = TBlock::TileOf(Y); ty <= TBlock::TileOf(Y + H - 1); ++ty) {
        const int32_t y0 = std::max(Y, ty * TileSize);
        const int32_t y1 = std::min(Y + H, (ty + 1) * TileSize);
        for (int32_t tx = TBlock::TileOf(X); tx <= TBlock::TileOf(X + W - 1); ++tx) {
            const int32_t x0 = std::max(X, tx * TileSize);
            const int32_t x1 = std::min(X + W, (tx + 1) * TileSize);
            composite->FillRect(x0, y0, x1 - x0, y1 - y0, paper);
            for (int32_t i = 0; i <= last; ++i) {
                const TLayer& layer = *layers->GetLayer(i);
                if (!layer.Visible() || layer.Opacity() == 0) continue;
                const TBlockImage& image = i == Swap && SwapImage ? *SwapImage : layer.Image();
                if (i != Shift) {
                    ComposeLayerPart(image, layer.Mode(), layer.Opacity(), *composite, x0, y0,
                                     x1 - x0, y1 - y0, x0, y0);
                    continue;
                }
                // Only the image itself moves: its tiles beyond the edge stay hidden.
                int32_t sx, sy, sw, sh;
                // The destination piece is mapped back into the image by subtracting the shift,
                // clipped to the image, and drawn at the clipped source plus the shift. The 64-bit
                // sums keep large shifts from overflowing.
                if (!ClipRectToArea(int64_t{x0} - ShiftX, int64_t{y0} - ShiftY, x1 - x0, y1 - y0,
                                image.Width(), image.Height(), sx, sy, sw, sh))
                    continue;
                ComposeLayerPart(image, layer.Mode(), layer.Opacity(), *composite, sx, sy, sw, sh,
                                 static_cast<int32_t>(int64_t{sx} + ShiftX),
                                 static_cast<int32_t>(int64_t{sy} + ShiftY));
            }
        }
    }
}

void TPaper::ComposeAll() {
    if (!layers) return;
    ComposeArea(0, 0, width, height, -1, nullptr, -1, 0, 0);
}

void TPaper::ComposeRect(int32_t X, int32_t Y, int32_t W, int32_t H) {
    int32_t x, y, w, h;
    // Clips to the paper first and does nothing when no part of the rectangle lies on it.
    if (!layers || !ClipRectToArea(X, Y, W, H, width, height, x, y, w, h)) return;
    ComposeArea(x, y, w, h, -1, nullptr, -1, 0, 0);
}

void TPaper::ComposeAllShifted(int32_t Index, int32_t DX, int32_t DY) {
    if (!layers) return;
    ComposeArea(0, 0, width, height, -1, nullptr, Index, DX, DY);
}

void TPaper::ComposeStrokeRect(TPaintWindow* Window, const TStroke& Brush, int32_t Left,
                               int32_t Top, int32_t Right, int32_t Bottom) {
    if (!layers) return;
    const int32_t index = Brush.LayerIndex;
    TLayer* layer = layers->GetLayer(index);
    if (!layer) return;
    // Rejects a rectangle that lies wholly off the paper before clipping. Its width and height
    // come from 64-bit differences of the edges.
    if (Right < 0 || Bottom < 0 || Left > width || Top > height) return;
    int32_t x, y, w, h;
    if (!ClipRectToArea(Left, Top, int64_t{Right} - Left, int64_t{Bottom} - Top, width, height, x, y, w,
                    h))
        return;

    // Pen and new blur paint coverage; their working copy is made from it here.
    TBlockImage* work = layers->GetWorkImage(index);
    const TBlockChannel* mask = layers->GetWorkMask(index);
    // The working copy is refreshed only when both the work image and the mask exist. Kinds other
    // than pen and new blur leave it as the stroke drew it.
    if (work && mask) {
        try {
            if (Brush.Kind == bkPen) {
                layer->Image().CopyRectTo(*work, x, y, w, h, x, y);
                work->FillThroughMask(*mask, x, y, w, h, Brush.Color & 0x00FFFFFFu);
            } else if (Brush.Kind == bkBlurNew) {
                layer->Image().BlurThroughMask(*work, *mask, x, y, w, h);
            }
        } catch (const std::bad_alloc&) {
            // The tiles that fit were rebuilt; the rest show the layer as it was.
        }
    }
    // The working copy stands in for the layer's image while composing, so the stroke shows before
    // it is committed. With no work image, the layer's own image is used. The composite is rebuilt
    // before the preview and the window are refreshed.
    ComposeArea(x, y, w, h, index, work, -1, 0, 0);
    UpdatePreview(x, y, w, h);
    PaintRect(Window, x, y, w, h);
}

// --- Strokes --------------------------------------------------------------------------

bool TPaper::StrokeTarget(const TStroke& Brush, TLayer*& Layer, TBlockImage*& Work,
                          TBlockChannel*& Mask) {
    // Returns true only when the layer exists, its flow slot is pinned and both working surfaces
    // exist. BeginStroke sets the pin and EndStroke clears it, so ContinueStroke and EndStroke do
    // nothing outside a begun stroke.
    if (!layers) return false;
    Layer = layers->GetLayer(Brush.LayerIndex);
    if (!Layer) return false;
    const TFlowImage& flow = layers->Flow();
    const int32_t slot = flow.FindSlot(Brush.LayerIndex);
    if (slot < 0 || !flow.Pinned(slot)) return false;  // no stroke open on this layer
    Work = layers->GetWorkImage(Brush.LayerIndex);
    Mask = layers->GetWorkMask(Brush.LayerIndex);
    return Work && Mask;
}

void TPaper::BeginStroke(TStroke& Brush, float X, float Y, float Pressure) {
    if (!layers) return;
    TLayer* layer = layers->GetLayer(Brush.LayerIndex);
    if (!layer) return;
    // The point is quantized in place before the stroke sees it, as in ContinueStroke.
    TStroke::QuantizePoint(X, Y, Pressure);
    TFlowImage& flow = layers->Flow();
    try {
        // When no slot can be acquired, the layer is left unpinned, so the later calls of the
        // stroke are ignored. After an allocation failure, the partly made slot is forgotten.
        if (!flow.Acquire(Brush.LayerIndex, layer->Image())) return;  // every slot pinned
    } catch (const std::bad_alloc&) {
        flow.Forget(Brush.LayerIndex);
        return;
    }
    flow.SetPinned(Brush.LayerIndex, true);
    Brush.BeginStroke(layer->Image(), layer->Mode(), X, Y, Pressure);
}

void TPaper::ContinueStroke(TStroke& Brush, TPaintWindow* Window, float X, float Y,
                            float Pressure) {
    TLayer* layer;
    TBlockImage* work;
    TBlockChannel* mask;
    if (!StrokeTarget(Brush, layer, work, mask)) return;
    TStroke::QuantizePoint(X, Y, Pressure);
    // Only the latest segment is drawn, and only its rectangle is recomposed.
    Brush.AddPoint(X, Y, Pressure);
    try {
        Brush.DrawLatestSegment(*work, *mask, layer->Image());
    } catch (const std::bad_alloc&) {
        // Out of tiles: what was drawn stays, the rest of the segment is lost.
    }
    const TIntRect r = Brush.GetSegmentRect();
    ComposeStrokeRect(Window, Brush, r.Left, r.Top, r.Right, r.Bottom);
}

TLayerRect TPaper::EndStroke(TStroke& Brush, TPaintWindow* Window) {
    TLayerRect committed;
    TLayer* layer;
    TBlockImage* work;
    TBlockChannel* mask;
    if (!StrokeTarget(Brush, layer, work, mask)) return committed;
    const int32_t index = Brush.LayerIndex;
    const TIntRect r = Brush.GetStrokeRect();
    // The sizes come from 64-bit differences clamped to 0..INT32_MAX, so an inverted rectangle
    // gives 0.
    const int32_t w = ClampInt(int64_t{r.Right} - r.Left, 0, INT32_MAX);
    const int32_t h = ClampInt(int64_t{r.Bottom} - r.Top, 0, INT32_MAX);
    // The snapshot keeps the part on the paper; it is pushed even when that part is
    // empty, so that every peer's undo ring steps alike.
    layers->PushUndoRect(index, r.Left, r.Top, w, h);
    int32_t x, y, cw, ch;
    const bool onPaper = ClipRectToArea(r.Left, r.Top, w, h, width, height, x, y, cw, ch);
    try {
        // Only the on-paper part of the working copy is written back to the layer.
        if (onPaper) work->CopyRectTo(layer->Image(), x, y, cw, ch, x, y);
    } catch (const std::bad_alloc&) {
        layers->Flow().Forget(index);  // never leave a copy unequal to its layer
    }
    // Clear the coverage everywhere the stroke may have reached (also beyond the paper
    // edge, inside the last tiles), without creating tiles: an empty block copied over
    // the area clears present tiles and leaves absent ones absent.
    if (layers->GetWorkMask(index) == mask) {
        TBlockChannel empty;
        empty.SetSize(mask->Width(), mask->Height());
        empty.CombineChannelRect(*mask, r.Left, r.Top, w, h, r.Left, r.Top, cmCopy);
    }
    // The slot is unpinned after the copy and the clearing, which ends the stroke. The returned
    // rectangle stays empty when the stroke missed the paper or was never open.
    layers->Flow().SetPinned(index, false);
    if (onPaper) {
        if (!previewOff) layer->UpdateThumbnailRect(x, y, cw, ch);
        committed = {x, y, cw, ch};
    }
    // With netState 1, the stroke's rectangle is composed once more after the commit.
    if (netState == 1) ComposeStrokeRect(Window, Brush, r.Left, r.Top, r.Right, r.Bottom);
    return committed;
}

void TPaper::DrawLine(TStroke& Brush, TPaintWindow* Window, int32_t X0, int32_t Y0, int32_t X1,
                      int32_t Y1) {
    // Draws one full-pressure segment as a whole stroke: begin, draw the segment, compose the
    // stroke rectangle, end. If BeginStroke could not pin the layer, StrokeTarget fails and
    // nothing is drawn.
    BeginStroke(Brush, static_cast<float>(X0), static_cast<float>(Y0), 1.0f);
    TLayer* layer;
    TBlockImage* work;
    TBlockChannel* mask;
    if (!StrokeTarget(Brush, layer, work, mask)) return;
    try {
        Brush.DrawSegment(*work, *mask, static_cast<float>(X0), static_cast<float>(Y0), 1.0f,
                          static_cast<float>(X1), static_cast<float>(Y1), 1.0f, layer->Image());
    } catch (const std::bad_alloc&) {
    }
    const TIntRect r = Brush.GetStrokeRect();
    ComposeStrokeRect(Window, Brush, r.Left, r.Top, r.Right, r.Bottom);
    EndStroke(Brush, Window);
}

// --- Canvas changes -------------------------------------------------------------------

template <typename Builder>
bool TPaper::ReshapeLayers(int32_t W, int32_t H, Builder build) {
    // build receives each old layer image and its new image, which already has the old fill colour
    // and the new size. build returns false to abort, and the paper is then left unchanged. The
    // work copies are reset after all images have been swapped in.
    if (!layers || !IsPaperSize(W, H)) return false;
    std::unique_ptr<TPaperSurface> newComposite = MakeSurface(W, H);
    if (!newComposite) return false;
    // Every new layer image is built before anything changes, so that running out of
    // memory half-way leaves the paper as it was.
    const int32_t count = layers->LastIndex() + 1;
    std::vector<std::unique_ptr<TBlockImage>> images;
    try {
        images.reserve(count);
        for (int32_t i = 0; i < count; ++i) {
            auto image = std::make_unique<TBlockImage>();
            image->SetFillColor(layers->GetLayer(i)->Image().FillColor());
            image->SetSize(W, H);
            if (!build(layers->GetLayer(i)->Image(), *image)) return false;
            image->Compact();
            images.push_back(std::move(image));
        }
        newComposite->Fill(OpaqueWhite);
        composite = std::move(newComposite);
        if (selections) selections->SetSize(W, H);
        layers->SetSize(W, H);
        width = W;
        height = H;
        for (int32_t i = 0; i < count; ++i) {
            TLayer& layer = *layers->GetLayer(i);
            layer.Image().Swap(*images[i]);
            layer.ResizeThumbnail();
            if (!previewOff) layer.Image().RenderThumbnail(layer.Thumbnail());
        }
        layers->ResetWorkCopies();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TPaper::ResizePaper(int32_t W, int32_t H, int32_t Anchor) {
    if (!layers || !IsPaperSize(W, H)) return false;
    // One TTC of the current size is reused for every layer. It is filled with the layer's fill
    // colour, the layer is drawn onto it, and the w x h result is put at the anchor offset in the
    // new image.
    const int32_t w = width, h = height;
    TTC old;
    if (!old.SetSize(w, h)) return false;
    int32_t ox, oy;
    ResizeAnchorOffset(W, H, w, h, Anchor, ox, oy);
    return ReshapeLayers(W, H, [&](const TBlockImage& from, TBlockImage& to) {
        old.Fill(from.FillColor());
        from.DrawTo(old, 0, 0);
        to.PutTTCRect(old, 0, 0, w, h, ox, oy);
        return true;
    });
}

bool TPaper::ResamplePaper(int32_t W, int32_t H) {
    if (!layers || !IsPaperSize(W, H)) return false;
    // Each layer is flattened at the current size into small, resampled into large at the new
    // size, and loaded back as blocks.
    TTC small, large;
    if (!small.SetSize(width, height) || !large.SetSize(W, H)) return false;
    return ReshapeLayers(W, H, [&](const TBlockImage& from, TBlockImage& to) {
        small.Fill(from.FillColor());
        from.DrawTo(small, 0, 0);
        small.ResampleTo(large);
        to.LoadFromTTC(large);
        return true;
    });
}

bool TPaper::Rotate90(bool Clockwise) {
    if (!layers) return false;
    // Width and height trade places. A failed turn aborts before anything changes.
    const int32_t W = height, H = width;
    TTC upright, turned;
    if (!upright.SetSize(width, height) || !turned.SetSize(W, H)) return false;
    return ReshapeLayers(W, H, [&](const TBlockImage& from, TBlockImage& to) {
        upright.Fill(from.FillColor());
        from.DrawTo(upright, 0, 0);
        if (!(Clockwise ? upright.RotateRightTo(turned) : upright.RotateLeftTo(turned)))
            return false;
        to.LoadFromTTC(turned);
        return true;
    });
}

bool TPaper::TakeSurfaceFailure() {
    // Returns true once per failure: the first call after surfaceFailed is set marks the failure
    // reported, and later calls return false.
    if (!surfaceFailed || surfaceFailureReported) return false;
    surfaceFailureReported = true;
    return true;
}

}  // namespace brisolan
