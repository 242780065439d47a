/*
 * Implements a 32-bit pixel surface whose top byte is alpha, kept in storage from its base channel
 * class, and the per-pixel over-compositing that the keyed draw uses. Point calls clamp or drop
 * coordinates that lie off the surface, and rectangle fills clip through ClipFillRect. Every
 * surface-to-surface kernel goes through ForEachPixelRow, which clips with ClipBlit and then makes
 * either one call over a single long run or one call per row. DrawKeyedTo skips key pixels and
 * picks BlendPixelOver or BlendPixelOverOpaque depending on whether the destination pixel is
 * opaque.
 */
#include "surface.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "blend.h"
#include "composite_rows.h"

namespace brisolan {

namespace {

constexpr int32_t kPixelBytes = 4;
// Alpha byte mask: it is ORed in to make pixels opaque and compared against to test whether a
// pixel is opaque.
constexpr uint32_t kAlpha = 0xFF000000u;

}  // namespace

TTC::TTC() : TChannel(NoStorageTag{}) {
    // Our own storage, set up here: a virtual SetSize from the base constructor would
    // not reach this class.
    const bool ok = SetSize(4, 4);
    assert(ok);
    (void)ok;
}

TTC::~TTC() = default;

// Sizes below 1 become 2, not 1, so SetSize(0, 5) gives a 2 x 5 surface. The same size with
// storage present returns early and keeps the pixels. Otherwise the new storage ends up opaque
// black, and the call returns false when allocation fails.
bool TTC::SetSize(int32_t W, int32_t H) {
    if (W == width && H == height && values != nullptr) return true;
    if (W < 1) W = 2;
    if (H < 1) H = 2;
    if (!AllocateStorage(W, H, kPixelBytes)) return false;
    OrPixels(kAlpha);  // zeroed block: every pixel 0xFF000000
    return true;
}

// Deletes a surface made with new; as with delete, null is allowed.
void TTC::DestroyBuffer(TTC* Surface) {
    delete Surface;
}

// Coordinates are clamped to the nearest edge pixel, so on a 4 x 4 surface (-3, 10) reads (0, 3);
// a surface with no pixels reads 0.
uint32_t TTC::GetPixel(int32_t X, int32_t Y) const {
    if (width < 1 || height < 1) return 0;
    return PixelRow(std::clamp(Y, 0, height - 1))[std::clamp(X, 0, width - 1)];
}

// With Accumulate the channels are added to A, R, G, B, so repeated calls sum several pixels.
void TTC::GetPixelChannels(int32_t X, int32_t Y, int32_t& A, int32_t& R, int32_t& G, int32_t& B,
                           bool Accumulate) const {
    const uint32_t p = GetPixel(X, Y);
    const int32_t a = static_cast<int32_t>(p >> 24), r = static_cast<int32_t>((p >> 16) & 0xFF);
    const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF), b = static_cast<int32_t>(p & 0xFF);
    if (Accumulate) {
        A += a;
        R += r;
        G += g;
        B += b;
    } else {
        A = a;
        R = r;
        G = g;
        B = b;
    }
}

// Writes that fall off the surface are dropped, whereas GetPixel clamps.
void TTC::SetPixel(int32_t X, int32_t Y, uint32_t Value) {
    if (X < 0 || Y < 0 || X >= width || Y >= height) return;
    PixelRow(Y)[X] = Value;
}

// Alpha 255 stores Colour as it is, alpha byte included; any other value goes through the
// one-pixel fill blend.
void TTC::BlendPixel(int32_t X, int32_t Y, uint32_t Colour, uint8_t Alpha) {
    if (X < 0 || Y < 0 || X >= width || Y >= height) return;
    uint32_t& p = PixelRow(Y)[X];
    if (Alpha == 255) {
        p = Colour;
        return;
    }
    composite::FillBlendRowRef(&p, 1, Colour, Alpha);
}

void TTC::Fill(uint32_t Colour) {
    if (values == nullptr) return;
    uint32_t* p = reinterpret_cast<uint32_t*>(values);
    std::fill(p, p + int64_t{width} * height, Colour);
}

// ClipFillRect trims X, Y, W, H to the surface and returns false when nothing is left.
void TTC::FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Colour) {
    if (!ClipFillRect(X, Y, W, H)) return;
    for (int32_t r = 0; r < H; ++r) {
        uint32_t* row = PixelRow(Y + r) + X;
        std::fill(row, row + W, Colour);
    }
}

// Opacity 255 becomes a plain store through FillRect.
void TTC::FillRectBlend(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Colour,
                        uint8_t Opacity) {
    if (Opacity == 0) return;
    if (Opacity == 255) {
        FillRect(X, Y, W, H, Colour);
        return;
    }
    if (!ClipFillRect(X, Y, W, H)) return;
    for (int32_t r = 0; r < H; ++r)
        composite::FillBlendRow(PixelRow(Y + r) + X, W, Colour, Opacity);
}

void TTC::OrPixels(uint32_t Mask) {
    if (values == nullptr) return;
    uint32_t* p = reinterpret_cast<uint32_t*>(values);
    const int64_t n = int64_t{width} * height;
    for (int64_t i = 0; i < n; ++i) p[i] |= Mask;
}

// Only the colour bits are compared, so pixels with the same RGB but any alpha count as uniform; a
// surface without storage counts as uniform.
bool TTC::IsUniform(uint32_t Colour) const {
    if (values == nullptr) return true;
    const uint32_t* p = reinterpret_cast<const uint32_t*>(values);
    const uint32_t want = Colour & 0x00FFFFFFu;
    const int64_t n = int64_t{width} * height;
    uint32_t diff = 0;
    // Or the differences over a run before testing: no early branch per pixel.
    for (int64_t i = 0; i < n; i += 64) {
        const int64_t end = std::min(n, i + 64);
        for (int64_t j = i; j < end; ++j) diff |= (p[j] & 0x00FFFFFFu) ^ want;
        if (diff != 0) return false;
    }
    return true;
}

namespace {

// Runs op(d, s, n) over every clipped row pair of a surface-to-surface kernel.
template <typename RowOp>
void ForEachPixelRow(const TTC& src, TTC& dst, BlitRect rc, RowOp op) {
    // Source and destination are always different surfaces; a kernel into itself would
    // read what it has just written.
    assert(&src != &dst);
    if (&src == &dst) return;
    if (!src.ClipBlit(dst, rc)) return;
    if (rc.W == src.Width() && rc.W == dst.Width()) {
        // Whole rows of both (every tile-to-tile call): the rows lie back to back in
        // memory, bottom row first, so the rectangle is one run of pixels.
        const int32_t bottom = rc.H - 1;
        // Equal widths mean clipping left SrcX and DstX at 0, so the run starts at column 0 of the
        // bottom row and covers W x H pixels.
        op(dst.PixelRow(rc.DstY + bottom), src.PixelRow(rc.SrcY + bottom), rc.W * rc.H);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        op(dst.PixelRow(rc.DstY + r) + rc.DstX, src.PixelRow(rc.SrcY + r) + rc.SrcX, rc.W);
    }
}

// The surfaces always differ, so the two runs never overlap, which memcpy requires.
void CopyPixels(uint32_t* d, const uint32_t* s, int32_t n) {
    std::memcpy(d, s, static_cast<size_t>(n) * kPixelBytes);
}

}  // namespace

void TTC::CopyRectTo(TTC& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                     int32_t DstY) const {
    ForEachPixelRow(*this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY}, CopyPixels);
}

// At opacity 255 the source pixels are copied, alpha included, without being weighed by their own
// alpha.
void TTC::BlendRectTo(TTC& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                      int32_t DstY, uint8_t Opacity) const {
    if (Opacity == 0) return;
    const BlitRect rc{W, H, SrcX, SrcY, DstX, DstY};
    if (Opacity == 255) {
        ForEachPixelRow(*this, Dest, rc, CopyPixels);
        return;
    }
    ForEachPixelRow(*this, Dest, rc, [Opacity](uint32_t* d, const uint32_t* s, int32_t n) {
        composite::BlendRow(d, s, n, Opacity);
    });
}

// Add, subtract and multiply have no shortcut for 255: every nonzero opacity goes through their
// row kernels.
void TTC::AddRectTo(TTC& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                    int32_t DstY, uint8_t Opacity) const {
    if (Opacity == 0) return;
    ForEachPixelRow(*this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY},
                    [Opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                        composite::AddRow(d, s, n, Opacity);
                    });
}

void TTC::SubtractRectTo(TTC& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                         int32_t DstY, uint8_t Opacity) const {
    if (Opacity == 0) return;
    ForEachPixelRow(*this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY},
                    [Opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                        composite::SubtractRow(d, s, n, Opacity);
                    });
}

void TTC::MultiplyRectTo(TTC& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H, int32_t DstX,
                         int32_t DstY, uint8_t Opacity) const {
    if (Opacity == 0) return;
    ForEachPixelRow(*this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY},
                    [Opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                        composite::MultiplyRow(d, s, n, Opacity);
                    });
}

// Places the whole surface with its corner at X, Y; ClipBlit cuts away any part that lies off
// Dest.
void TTC::CopyTo(TTC& Dest, int32_t X, int32_t Y) const {
    CopyRectTo(Dest, 0, 0, width, height, X, Y);
}

void TTC::BlendTo(TTC& Dest, int32_t X, int32_t Y, uint8_t Opacity) const {
    BlendRectTo(Dest, 0, 0, width, height, X, Y, Opacity);
}

// The mask must not be this surface. MaskBlendRow receives each destination run with the matching
// mask run, using the same one-run shortcut when both span their full width.
void TTC::FillRectThroughMask(const TChannel& Mask, int32_t MaskX, int32_t MaskY, int32_t W,
                              int32_t H, int32_t DstX, int32_t DstY, uint32_t Colour) {
    assert(static_cast<const TChannel*>(this) != &Mask);
    if (static_cast<const TChannel*>(this) == &Mask) return;
    BlitRect rc{W, H, MaskX, MaskY, DstX, DstY};
    if (!Mask.ClipBlit(*this, rc)) return;
    if (rc.W == width && rc.W == Mask.Width()) {  // one run, as in ForEachPixelRow
        const int32_t bottom = rc.H - 1;
        composite::MaskBlendRow(PixelRow(rc.DstY + bottom), Mask.Row(rc.SrcY + bottom), rc.W * rc.H,
                                Colour);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        composite::MaskBlendRow(PixelRow(rc.DstY + r) + rc.DstX, Mask.Row(rc.SrcY + r) + rc.SrcX,
                                rc.W, Colour);
    }
}

// A source pixel is skipped only when it equals KeyColour with alpha 255, so a translucent pixel
// of the key colour is still drawn. At full opacity an opaque destination takes the source pixel
// as it is. A translucent destination always goes through BlendPixelOver, and an opaque one at
// partial opacity goes through BlendPixelOverOpaque, which keeps it opaque.
void TTC::DrawKeyedTo(TTC& Dest, int32_t X, int32_t Y, uint32_t KeyColour, uint8_t Opacity) const {
    if (Opacity == 0) return;  // both compositors leave the destination alone
    const uint32_t key = KeyColour | kAlpha;
    ForEachPixelRow(*this, Dest, BlitRect{width, height, 0, 0, X, Y},
                    [key, Opacity](uint32_t* d, const uint32_t* s, int32_t n) {
                        for (int32_t i = 0; i < n; ++i) {
                            const uint32_t p = s[i];
                            if (p == key) continue;
                            const bool opaque = (d[i] & kAlpha) == kAlpha;
                            if (Opacity == 255) {
                                if (opaque)
                                    d[i] = p;
                                else
                                    BlendPixelOver(p, d[i], 255);
                            } else if (opaque) {
                                BlendPixelOverOpaque(p, d[i], Opacity);
                            } else {
                                BlendPixelOver(p, d[i], Opacity);
                            }
                        }
                    });
}

// Source-over with the combined weight f = Opacity x sa on a 0..65025 scale; t weighs the old
// colour and u is the result alpha times 256. Example: sa 128 at Opacity 255 over opaque black
// gives f = 32640, t = 32766 and u = 65408, so the alpha is 255 and a source channel of 255
// becomes 255 x 32640 / 65408 = 127.
void BlendPixelOver(uint32_t Source, uint32_t& Dest, uint8_t Opacity) {
    const uint32_t sa = Source >> 24;
    if (sa == 0 || Opacity == 0) return;
    if (sa == 255 && Opacity == 255) {
        Dest = Source;
        return;
    }
    const uint32_t da = Dest >> 24;
    const uint32_t f = uint32_t{Opacity} * sa;  // 0..65025
    // A fully transparent destination takes the source colour outright, with alpha f >> 8; sa 128
    // at Opacity 255 gives alpha 127.
    if (da == 0) {
        Dest = ((f >> 8) << 24) | (Source & 0x00FFFFFFu);
        return;
    }
    const uint32_t t = ((65535u - f) * da) >> 8;
    const uint32_t u = (da << 8) + f - ((f * da) >> 8);  // >= 256 * da, so never 0
    uint32_t out = (u >> 8) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t s = (Source >> shift) & 0xFF, d = (Dest >> shift) & 0xFF;
        out |= ((d * t + s * f) / u) << shift;  // at most 255
    }
    Dest = out;
}

// The destination is taken as opaque, so the result alpha is always 255. Each channel moves from d
// toward s by c / 65536, floored, so v stays between s and d. With c = 32640, s 255 over d 0 gives
// 127, and s 0 over d 255 gives 255 - 128 = 127.
void BlendPixelOverOpaque(uint32_t Source, uint32_t& Dest, uint8_t Opacity) {
    const int32_t sa = static_cast<int32_t>(Source >> 24);
    if (sa == 0 || Opacity == 0) return;
    const int32_t c = Opacity * sa;
    // This happens only when sa and Opacity are both 255.
    if (c == 65025) {
        Dest = kAlpha | (Source & 0x00FFFFFFu);
        return;
    }
    uint32_t out = kAlpha;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t s = static_cast<int32_t>((Source >> shift) & 0xFF);
        const int32_t d = static_cast<int32_t>((Dest >> shift) & 0xFF);
        // Arithmetic shift of the signed product (C++20): the floor of the quotient.
        const int32_t v = d + (((s - d) * c) >> 16);
        out |= static_cast<uint32_t>(v) << shift;
    }
    Dest = out;
}

}  // namespace brisolan
