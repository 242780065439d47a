// Paper: the document, its composition, strokes and canvas changes.
#include "document/paper.h"

#include <algorithm>
#include <atomic>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/numeric.h"
#include "base/parallel.h"
#include "brushes/brush.h"
#include "layers/layer_stack.h"
#include "layers/selection.h"
#include "pixels/composite_rows.h"
#include "records/event_stream.h"
#include "tiles/tiled_image.h"

namespace brisolan {

namespace {

constexpr uint32_t OpaqueWhite = 0xFFFFFFFFu;

bool IsPaperSize(int32_t W, int32_t H) {
    return W >= 1 && H >= 1 && W <= MaxPaperSide && H <= MaxPaperSide;
}

void ComposeLayerPart(const TiledImage& image, uint8_t mode, uint8_t opacity, Surface& dest,
                      int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx, int32_t dy) {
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

Repaint Repaint::Area(const PixelRect& r) {
    if (r.W <= 0 || r.H <= 0) return {};
    return {RepaintArea::Rect, r};
}

void Repaint::Add(const Repaint& other) {
    if (area == RepaintArea::All || other.area == RepaintArea::None) return;
    if (other.area == RepaintArea::All || area == RepaintArea::None) {
        *this = other;
        return;
    }
    const int64_t left = std::min(rect.X, other.rect.X), top = std::min(rect.Y, other.rect.Y);
    const int64_t right = std::max(int64_t{rect.X} + rect.W, int64_t{other.rect.X} + other.rect.W);
    const int64_t bottom = std::max(int64_t{rect.Y} + rect.H, int64_t{other.rect.Y} + other.rect.H);
    rect = {static_cast<int32_t>(left), static_cast<int32_t>(top),
            static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

void ResizeAnchorOffset(int32_t W, int32_t H, int32_t w, int32_t h, int32_t anchor, int32_t& ox,
                        int32_t& oy) {
    if (anchor < 0 || anchor > 8) anchor = raTopLeft;
    const int32_t column = anchor % 3, row = anchor / 3;
    ox = column == 0 ? 0 : (column == 1 ? W / 2 - w / 2 : W - w);
    oy = row == 0 ? 0 : (row == 1 ? H / 2 - h / 2 : H - h);
}

Paper::Paper()
    : composite_(std::make_unique<Surface>()),
      viewBuffer_(std::make_unique<Surface>()),
      previewWindowBuffer_(std::make_unique<Surface>()),
      previewImage_(std::make_unique<Surface>()) {
    composite_->Fill(OpaqueWhite);
}

Paper::~Paper() = default;

std::unique_ptr<Surface> Paper::MakeSurface(int32_t W, int32_t H) {
    auto surface = std::make_unique<Surface>();
    if (!surface->SetSize(W, H) || surface->Width() != W || surface->Height() != H) return nullptr;
    return surface;
}

void Paper::SetPreviewOff(uint8_t flag) {
    previewOff_ = flag;
    if (layers_) layers_->SetThumbnailsOff(flag != 0);
}

bool Paper::NewPaper(const std::string& name, int32_t W, int32_t H) {
    if (!IsPaperSize(W, H)) return false;
    std::unique_ptr<Surface> newComposite = MakeSurface(W, H);
    if (!newComposite) return false;
    std::unique_ptr<LayerStack> newLayers;
    std::unique_ptr<SelectionSlots> newSelections;
    try {
        newLayers = std::make_unique<LayerStack>(W, H);
        newSelections = std::make_unique<SelectionSlots>(W, H);
    } catch (const std::bad_alloc&) {
        return false;
    }
    name_ = name;
    newComposite->Fill(OpaqueWhite);
    composite_ = std::move(newComposite);
    layers_ = std::move(newLayers);
    layers_->SetThumbnailsOff(previewOff_ != 0);
    selections_ = std::move(newSelections);
    width_ = W;
    height_ = H;
    return true;
}

bool Paper::ResizeComposite(int32_t W, int32_t H) {
    if (!IsPaperSize(W, H)) return false;
    std::unique_ptr<Surface> newComposite = MakeSurface(W, H);
    if (!newComposite) return false;
    newComposite->Fill(OpaqueWhite);
    composite_ = std::move(newComposite);
    if (selections_) selections_->SetSize(W, H);
    return true;
}

int64_t Paper::GetMemory() const {
    int64_t bytes = int64_t{composite_->Width()} * composite_->Height() * 4 +
                    int64_t{viewBuffer_->Width()} * viewBuffer_->Height() * 4;
    if (layers_) bytes += layers_->GetImageMemory() + layers_->GetUndoMemory();
    if (selections_) bytes += selections_->GetMemory();
    return bytes;
}

std::string Paper::GetCaption(bool networking) const {
    static const char* const zoomTexts[] = {" 25%", " 50%", "100%", "150%", "200%",
                                            "300%", "400%", "600%", "800%"};
    const int32_t zoom = display_.zoomIndex;
    const char* zoomText = zoom >= -2 && zoom <= 6 ? zoomTexts[zoom + 2] : "100%";
    std::string caption = networking ? "<NETWORKING> " : "<OFFLINE> ";
    caption += " \"" + name_ + "\" " + std::to_string(width_) + "*" + std::to_string(height_) +
               " : " + zoomText;
    return caption;
}

// --- Composition --------------------------------------------------------------------

void Paper::ComposeArea(int32_t X, int32_t Y, int32_t W, int32_t H, int32_t swap,
                        const TiledImage* swapImage, int32_t shift, int32_t shiftX,
                        int32_t shiftY) const {
    const uint32_t paper = 0xFF000000u | layers_->PaperColor();
    const int32_t last = layers_->LastIndex();
    const int32_t firstRow = TileGrid::TileOf(Y);
    const int32_t rows = TileGrid::TileOf(Y + H - 1) - firstRow + 1;
    // Each tile row writes only its own rows of the composite: large areas are composed
    // a tile row per thread.
    const auto composeRow = [&](int32_t k) {
        const int32_t ty = firstRow + k;
        const int32_t y0 = std::max(Y, ty * TileSize);
        const int32_t y1 = std::min(Y + H, (ty + 1) * TileSize);
        for (int32_t tx = TileGrid::TileOf(X); tx <= TileGrid::TileOf(X + W - 1); ++tx) {
            const int32_t x0 = std::max(X, tx * TileSize);
            const int32_t x1 = std::min(X + W, (tx + 1) * TileSize);
            composite_->FillRect(x0, y0, x1 - x0, y1 - y0, paper);
            for (int32_t i = 0; i <= last; ++i) {
                const Layer& layer = *layers_->GetLayer(i);
                if (!layer.Visible() || layer.Opacity() == 0) continue;
                const TiledImage& image = i == swap && swapImage ? *swapImage : layer.Image();
                if (i != shift) {
                    ComposeLayerPart(image, layer.Mode(), layer.Opacity(), *composite_, x0, y0,
                                     x1 - x0, y1 - y0, x0, y0);
                    continue;
                }
                // Only the image itself moves: its tiles beyond the edge stay hidden.
                int32_t sx, sy, sw, sh;
                if (!ClipRectToArea(int64_t{x0} - shiftX, int64_t{y0} - shiftY, x1 - x0, y1 - y0,
                                    image.Width(), image.Height(), sx, sy, sw, sh))
                    continue;
                ComposeLayerPart(image, layer.Mode(), layer.Opacity(), *composite_, sx, sy, sw, sh,
                                 static_cast<int32_t>(int64_t{sx} + shiftX),
                                 static_cast<int32_t>(int64_t{sy} + shiftY));
            }
        }
    };
    constexpr int64_t kParallelArea = int64_t{1} << 20;
    if (int64_t{W} * H >= kParallelArea) {
        ParallelFor(rows, composeRow);
    } else {
        for (int32_t k = 0; k < rows; ++k) composeRow(k);
    }
}

void Paper::ComposeAll() const {
    if (!layers_) return;
    ComposeArea(0, 0, width_, height_, -1, nullptr, -1, 0, 0);
}

void Paper::ComposeRect(int32_t X, int32_t Y, int32_t W, int32_t H) const {
    int32_t x, y, w, h;
    if (!layers_ || !ClipRectToArea(X, Y, W, H, width_, height_, x, y, w, h)) return;
    ComposeArea(x, y, w, h, -1, nullptr, -1, 0, 0);
}

void Paper::ComposeAllShifted(int32_t index, int32_t DX, int32_t DY) const {
    if (!layers_) return;
    ComposeArea(0, 0, width_, height_, -1, nullptr, index, DX, DY);
}

PixelRect Paper::ComposeStrokeRect(const Brush& brush, int32_t left, int32_t top, int32_t right,
                                   int32_t bottom) {
    if (!layers_) return {};
    const int32_t index = brush.layerIndex;
    Layer* layer = layers_->GetLayer(index);
    if (!layer) return {};
    if (right < 0 || bottom < 0 || left > width_ || top > height_) return {};
    int32_t x, y, w, h;
    if (!ClipRectToArea(left, top, int64_t{right} - left, int64_t{bottom} - top, width_, height_, x,
                        y, w, h))
        return {};

    // Pen and new blur paint coverage; their working copy is made from it here. The
    // rectangle's tiles of the working copy are copied from the layer first (if they
    // are still pending), as everything below reads or writes them. Out of memory the
    // working copy is dropped, and the layer shows as it is.
    layers_->PrepareWork(index, x, y, w, h);
    const WorkingCopy copy = layers_->GetStrokeCopy(index);
    TiledImage* work = copy.image;
    const TiledMask* mask = copy.mask;
    if (work && mask) {
        try {
            RebuildWorkRect(brush, layer->Image(), *work, *mask, x, y, w, h);
        } catch (const std::bad_alloc&) {
            // The tiles that fit were rebuilt; the rest show the layer as it was.
        }
    }
    ComposeArea(x, y, w, h, index, work, -1, 0, 0);
    UpdatePreview(x, y, w, h);
    return {x, y, w, h};
}

void Paper::RebuildWorkRect(const Brush& brush, const TiledImage& layer, TiledImage& work,
                            const TiledMask& mask, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (brush.kind == bkPen) {
        layer.CopyRectTo(work, x, y, w, h, x, y);
        work.FillThroughMask(mask, x, y, w, h, brush.color & 0x00FFFFFFu);
    } else if (brush.kind == bkBlurNew) {
        layer.BlurThroughMask(work, mask, x, y, w, h);
    }
}

bool Paper::ComposeStrokeRises(const Brush& brush, const EdgeRect& r, PixelRect& done) {
    const int32_t index = brush.layerIndex;
    Layer* layer = layers_ ? layers_->GetLayer(index) : nullptr;
    if (!layer) return false;
    done = {};
    if (r.right < 0 || r.bottom < 0 || r.left > width_ || r.top > height_) return true;
    int32_t x, y, w, h;
    if (!ClipRectToArea(r.left, r.top, int64_t{r.right} - r.left, int64_t{r.bottom} - r.top, width_,
                        height_, x, y, w, h))
        return true;
    if (!layers_->PrepareWork(index, x, y, w, h)) return false;
    const WorkingCopy copy = layers_->GetStrokeCopy(index);
    if (!copy.image || !copy.mask) return false;
    TiledImage& work = *copy.image;
    const TiledMask& mask = *copy.mask;
    const TiledImage& source = layer->Image();
    const bool pen = brush.kind == bkPen;
    const int64_t failures = work.AllocationFailures();
    try {
        // A tile of the rectangle that the working copy lacks is made by the whole
        // rectangle's way where that would make it (the pen: under a present layer or
        // mask tile; the new blur: everywhere), and rebuilt and recomposed that way.
        const int32_t tx0 = TileGrid::TileOf(x), tx1 = TileGrid::TileOf(x + w - 1);
        const int32_t ty0 = TileGrid::TileOf(y), ty1 = TileGrid::TileOf(y + h - 1);
        for (int32_t ty = ty0; ty <= ty1; ++ty) {
            for (int32_t tx = tx0; tx <= tx1; ++tx) {
                if (work.HasTile(tx, ty)) continue;
                if (pen && !source.HasTile(tx, ty) && !mask.HasTile(tx, ty)) continue;
                const int32_t px = std::max(x, tx * TileSize), py = std::max(y, ty * TileSize);
                const int32_t pw = std::min(x + w, (tx + 1) * TileSize) - px;
                const int32_t ph = std::min(y + h, (ty + 1) * TileSize) - py;
                RebuildWorkRect(brush, source, work, mask, px, py, pw, ph);
                ComposeArea(px, py, pw, ph, index, &work, -1, 0, 0);
            }
        }

        composed_.clear();
        for (int32_t i = 0; i <= layers_->LastIndex(); ++i) {
            const Layer& l = *layers_->GetLayer(i);
            if (!l.Visible() || l.Opacity() == 0 || l.Mode() == lmAlpha) continue;
            composed_.push_back({i == index ? &work : &l.Image(), l.Mode(), l.Opacity()});
        }
        const uint32_t paper = 0xFF000000u | layers_->PaperColor();
        const uint32_t color = brush.color & 0x00FFFFFFu;
        for (int32_t k = 0; k < rises_.RowCount(); ++k) {
            const int32_t ry = rises_.Top() + k;
            if (ry < y || ry >= y + h || rises_.Lo(k) > rises_.Hi(k)) continue;
            // Whole groups of four where the rectangle allows: the pixels added are
            // rebuilt to what they hold already.
            const int32_t a = std::max(rises_.Lo(k) & ~3, x);
            const int32_t b = std::min(rises_.Hi(k) | 3, x + w - 1);
            if (a > b) continue;
            if (!pen) source.BlurThroughMask(work, mask, a, ry, b - a + 1, 1);
            const int32_t ty = TileGrid::TileOf(ry), oy = TileGrid::OffsetInTile(ry);
            uint32_t* out = composite_->PixelRow(ry);
            for (int32_t sx = a; sx <= b;) {
                const int32_t tx = TileGrid::TileOf(sx), ox = TileGrid::OffsetInTile(sx);
                const int32_t n = std::min(b + 1, (tx + 1) * TileSize) - sx;
                // The working copy's pixels: the layer's, painted through the mask.
                Surface* wt = pen ? work.GetTile(tx, ty) : nullptr;
                if (wt) {
                    uint32_t* d = wt->PixelRow(oy) + ox;
                    if (const Surface* lt = source.GetTile(tx, ty))
                        composite::CopyShortRun(d, lt->PixelRow(oy) + ox, n);
                    else
                        std::fill_n(d, n, source.FillColor());
                    if (const Plane* mt = mask.GetTile(tx, ty))
                        composite::MaskBlendRow(d, mt->Row(oy) + ox, n, color);
                }
                // The composite's: the paper colour overlaid by the layers.
                uint32_t* c = out + sx;
                std::fill_n(c, n, paper);
                for (const ComposedLayer& cl : composed_) {
                    const Surface* t = cl.image->GetTile(tx, ty);
                    if (!t) continue;
                    const uint32_t* s = t->PixelRow(oy) + ox;
                    if (cl.mode == lmMultiply)
                        composite::MultiplyRow(c, s, n, cl.opacity);
                    else if (cl.mode == lmAdd)
                        composite::AddRow(c, s, n, cl.opacity);
                    else
                        composite::SubtractRow(c, s, n, cl.opacity);
                }
                sx += n;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (work.AllocationFailures() != failures) return false;
    UpdatePreview(x, y, w, h);
    done = {x, y, w, h};
    return true;
}

// --- Strokes --------------------------------------------------------------------------

bool Paper::StrokeTarget(const Brush& brush, Layer*& layer, TiledImage*& work, TiledMask*& mask) {
    if (!layers_) return false;
    layer = layers_->GetLayer(brush.layerIndex);
    if (!layer) return false;
    const WorkingCopies& flow = layers_->Flow();
    const int32_t slot = flow.FindSlot(brush.layerIndex);
    if (slot < 0 || !flow.Pinned(slot)) return false;  // no stroke open on this layer
    // The pen and the new blur only paint coverage: their working copy is made in
    // ComposeStrokeRect, one rectangle at a time. Every other kind reads and writes the
    // working copy around its dabs, so it gets the whole copy.
    if (brush.kind != bkPen && brush.kind != bkBlurNew &&
        !layers_->PrepareAllWork(brush.layerIndex))
        return false;
    const WorkingCopy copy = layers_->GetStrokeCopy(brush.layerIndex);
    work = copy.image;
    mask = copy.mask;
    return work && mask;
}

void Paper::BeginStroke(Brush& brush, float X, float Y, float pressure) {
    if (!layers_) return;
    Layer* layer = layers_->GetLayer(brush.layerIndex);
    if (!layer) return;
    Brush::QuantizePoint(X, Y, pressure);
    WorkingCopies& flow = layers_->Flow();
    try {
        if (!flow.Acquire(brush.layerIndex, layer->Image())) return;  // every slot pinned
    } catch (const std::bad_alloc&) {
        flow.Forget(brush.layerIndex);
        return;
    }
    // Only a stroke that has the paper to itself may rebuild by rises: another open
    // stroke's pixels would show differently in the composite.
    const bool alone = !layers_->IsStrokeOpen();
    flow.SetPinned(brush.layerIndex, true);
    risingLayer_ = alone && !sharing_.shared ? brush.layerIndex : -1;
    brush.BeginStroke(layer->Image(), layer->Mode(), X, Y, pressure);
}

PixelRect Paper::ContinueStroke(Brush& brush, float X, float Y, float pressure) {
    Layer* layer;
    TiledImage* work;
    TiledMask* mask;
    if (!StrokeTarget(brush, layer, work, mask)) return {};
    Brush::QuantizePoint(X, Y, pressure);
    brush.AddPoint(X, Y, pressure);
    bool byRises = risingLayer_ == brush.layerIndex && !sharing_.shared && !wholeSegmentRebuild_ &&
                   (brush.kind == bkPen || brush.kind == bkBlurNew);
    rises_.Clear();
    mask->SetRiseLog(byRises ? &rises_ : nullptr);
    try {
        brush.DrawLatestSegment(*work, *mask, layer->Image());
    } catch (const std::bad_alloc&) {
        // Out of tiles: what was drawn stays, the rest of the segment is lost (and the
        // log may lack a rise).
        byRises = false;
        risingLayer_ = -1;
    }
    mask->SetRiseLog(nullptr);
    const EdgeRect r = brush.GetSegmentRect();
    if (byRises) {
        PixelRect done;
        if (ComposeStrokeRises(brush, r, done)) return done;
        risingLayer_ = -1;  // the rest of the stroke goes the whole rectangle's way
    }
    return ComposeStrokeRect(brush, r.left, r.top, r.right, r.bottom);
}

PixelRect Paper::EndStroke(Brush& brush) {
    PixelRect committed;
    Layer* layer;
    TiledImage* work;
    TiledMask* mask;
    if (!StrokeTarget(brush, layer, work, mask)) {
        // A stroke whose working copy memory did not allow: nothing to commit, but
        // what its course owes the layer is settled all the same.
        if (layers_) layers_->SettleModeChanges(brush.layerIndex);
        return committed;
    }
    const int32_t index = brush.layerIndex;
    const EdgeRect r = brush.GetStrokeRect();
    const int32_t w = ClampInt(int64_t{r.right} - r.left, 0, INT32_MAX);
    const int32_t h = ClampInt(int64_t{r.bottom} - r.top, 0, INT32_MAX);
    // The snapshot keeps the part on the paper; it is pushed even when that part is
    // empty, so that every peer's undo ring steps alike.
    layers_->PushUndoRect(index, r.left, r.top, w, h);
    int32_t x, y, cw, ch;
    const bool onPaper = ClipRectToArea(r.left, r.top, w, h, width_, height_, x, y, cw, ch);
    try {
        // Tiles still pending hold the layer's own pixels: copied first, they commit
        // nothing new (a failure drops the working copy and commits nothing).
        if (onPaper && layers_->PrepareWork(index, x, y, cw, ch))
            work->CopyRectTo(layer->Image(), x, y, cw, ch, x, y);
    } catch (const std::bad_alloc&) {
        layers_->Flow().Forget(index);  // never leave a copy unequal to its layer
    }
    // Clear the coverage everywhere the stroke may have reached (also beyond the paper
    // edge, inside the last tiles), without creating tiles: an empty block copied over
    // the area clears present tiles and leaves absent ones absent.
    if (layers_->GetWorkMask(index) == mask) {
        TiledMask empty;
        empty.SetSize(mask->Width(), mask->Height());
        empty.CombineChannelRect(*mask, r.left, r.top, w, h, r.left, r.top, cmCopy);
    }
    layers_->FinishStroke(index);
    if (risingLayer_ == index) risingLayer_ = -1;
    if (onPaper) {
        if (!previewOff_) layer->UpdateThumbnailRect(x, y, cw, ch);
        committed = {x, y, cw, ch};
    }
    if (sharing_.shared) ComposeStrokeRect(brush, r.left, r.top, r.right, r.bottom);
    return committed;
}

PixelRect Paper::DrawLine(Brush& brush, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    BeginStroke(brush, static_cast<float>(X0), static_cast<float>(Y0), 1.0f);
    Layer* layer;
    TiledImage* work;
    TiledMask* mask;
    if (!StrokeTarget(brush, layer, work, mask)) return {};
    try {
        brush.DrawSegment(*work, *mask, static_cast<float>(X0), static_cast<float>(Y0), 1.0f,
                          static_cast<float>(X1), static_cast<float>(Y1), 1.0f, layer->Image());
    } catch (const std::bad_alloc&) {
    }
    const EdgeRect r = brush.GetStrokeRect();
    const PixelRect drawn = ComposeStrokeRect(brush, r.left, r.top, r.right, r.bottom);
    EndStroke(brush);
    return drawn;
}

// --- Canvas changes -------------------------------------------------------------------

template <typename Builder>
bool Paper::ReshapeLayers(int32_t W, int32_t H, Builder build) {
    if (!layers_ || !IsPaperSize(W, H)) return false;
    // A composite of the new size already (a square paper turned by a quarter, a size
    // asked again) is kept: only its pixels are reset below.
    const bool keepComposite = composite_->Width() == W && composite_->Height() == H;
    std::unique_ptr<Surface> newComposite = keepComposite ? nullptr : MakeSurface(W, H);
    if (!keepComposite && !newComposite) return false;
    // Every new layer image is built before anything changes, so that running out of
    // memory half-way leaves the paper as it was. The layers are independent: they are
    // built side by side on the worker threads.
    const int32_t count = layers_->LastIndex() + 1;
    std::vector<std::unique_ptr<TiledImage>> images;
    // The builders sum the new tiles for the thumbnails as they make them.
    int32_t thumbWidth = 0, thumbHeight = 0;
    LayerThumbnailSize(W, H, thumbWidth, thumbHeight);
    std::vector<ThumbnailSums> sums;
    try {
        images.reserve(count);
        sums.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            auto image = std::make_unique<TiledImage>();
            image->SetFillColor(layers_->GetLayer(i)->Image().FillColor());
            image->SetSize(W, H);
            if (!previewOff_) sums[i].Start(W, H, image->FillColor(), thumbWidth, thumbHeight);
            images.push_back(std::move(image));
        }
        std::atomic<bool> built{true};
        ParallelFor(count, [&](int32_t i) {
            ThumbnailSums* s = sums[i].Started() ? &sums[i] : nullptr;
            if (!build(layers_->GetLayer(i)->Image(), *images[i], s)) built = false;
        });
        if (!built) return false;
        if (newComposite) composite_ = std::move(newComposite);
        composite_->Fill(OpaqueWhite);
        if (selections_) selections_->SetSize(W, H);
        layers_->SetSize(W, H);
        width_ = W;
        height_ = H;
        for (int32_t i = 0; i < count; ++i) {
            Layer& layer = *layers_->GetLayer(i);
            layer.Image().Swap(*images[i]);
            layer.ResizeThumbnail();
        }
        if (!previewOff_) {
            ParallelFor(count, [&](int32_t i) {
                Layer& layer = *layers_->GetLayer(i);
                if (sums[i].Started())
                    sums[i].WriteTo(layer.Thumbnail());
                else
                    layer.Image().RenderThumbnail(layer.Thumbnail());
            });
        }
        layers_->ResetWorkCopies();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Paper::ResizePaper(int32_t W, int32_t H, int32_t anchor) {
    if (!layers_ || !IsPaperSize(W, H)) return false;
    const int32_t w = width_, h = height_;
    int32_t ox, oy;
    ResizeAnchorOffset(W, H, w, h, anchor, ox, oy);
    // The old image placed at the anchor on a block of the new size that reads as its
    // fill colour everywhere: the block copy carries absent tiles along as absent.
    return ReshapeLayers(W, H, [&](const TiledImage& from, TiledImage& to, ThumbnailSums* sums) {
        const int64_t failures = to.AllocationFailures();
        from.CopyRectTo(to, 0, 0, w, h, ox, oy);
        to.EditTilesCompacted([](Surface&, int32_t, int32_t) {}, sums);
        return to.AllocationFailures() == failures;
    });
}

bool Paper::ResamplePaper(int32_t W, int32_t H) {
    return ReshapeLayers(W, H, [](const TiledImage& from, TiledImage& to, ThumbnailSums* sums) {
        return from.ResampleInto(to, sums);
    });
}

bool Paper::Rotate90(bool clockwise) {
    if (!layers_) return false;
    return ReshapeLayers(height_, width_,
                         [clockwise](const TiledImage& from, TiledImage& to, ThumbnailSums* sums) {
                             return from.QuarterTurnInto(to, clockwise, sums);
                         });
}

bool Paper::TakeSurfaceFailure() const {
    if (!surfaceFailed_ || surfaceFailureReported_) return false;
    surfaceFailureReported_ = true;
    return true;
}

// ---- Layered image files ------------------------------------------------------------------

WpbResult Paper::SaveToFile(const FilePath& path, EventStream& packet) {
    // An open stroke's point count is patched when it closes: its bytes are not final.
    if (!layers_ || packet.InWriteStroke()) return WpbResult::WriteFailed;
    ByteBuffer& data = packet.Buffer();
    const int32_t length = data.WritePos();
    packet.AddEndMark();
    if (data.WritePos() != length + 2) return WpbResult::WriteFailed;  // no room for the end record
    const bool ok = WriteWpbFile(path, *layers_, eventExportDisabled_ != 0, data.Memory(),
                                 static_cast<size_t>(data.WritePos()));
    packet.RemoveEndMark();
    return ok ? WpbResult::Ok : WpbResult::WriteFailed;
}

WpbResult Paper::LoadFromFile(const FilePath& path, EventStream& packet) {
    WpbContent content;
    const std::u8string name = path.u8string();
    if (ReadWpbFile(path, previewOff_ == 0, content) != WpbStatus::Loaded ||
        !NewPaper(std::string(name.begin(), name.end()), content.header.width,
                  content.header.height))
        return WpbResult::UnknownFormat;
    // The stack was built and checked apart from the paper; it replaces the empty one.
    layers_ = std::move(content.layers);
    layers_->SetThumbnailsOff(previewOff_ != 0);
    eventExportDisabled_ = content.header.exportDisabled != 0 ? 1 : 0;
    if (content.header.eventLength == 0) {
        // No history: an export could not begin with the paper's size.
        packet.Clear();
        eventExportDisabled_ = 1;
    } else if (content.eventsUsable &&
               packet.LoadFromMemory(content.events.data(), content.events.size())) {
        // The history goes on as the recording, behind one evClearAllUndo: the loaded
        // layers have no undo, so neither may a replay of the history.
        packet.RemoveEndMark();
        packet.Add(records::ClearAllUndo{});
        layers_->ClearAllUndo();
    } else {
        packet.Clear();
        eventExportDisabled_ = 1;
        return WpbResult::BrokenEventPart;
    }
    return WpbResult::Ok;
}

}  // namespace brisolan
