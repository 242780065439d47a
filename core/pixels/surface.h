// Surface: the in-memory 32-bit picture (layer tiles, undo snapshots, thumbnails, brush
// buffers, and the paper's composite and view buffer that windows show).
//
// A pixel is 0xAARRGGBB, stored in memory as the bytes B, G, R, A; rows are bottom-up
// as in Plane. After SetSize every pixel is 0xFF000000 (opaque; the colour bytes are
// zeroed so that results never depend on leftover memory). Most kernels blend only
// B, G and R and keep A; Fill, FillRect, SetPixel, CopyRectTo and the full-opacity
// paths of BlendPixel, FillRectBlend and BlendRectTo store whole 32-bit values.
//
// Every kernel is integer only and exact: peers replay strokes and files store pixels.
// Opacity 0 changes nothing; opacity 255 is a plain store wherever the kernel has a
// separate full-opacity path. Rectangle kernels clip once through Plane::ClipBlit
// with this surface as the source; source and destination must be different surfaces.
#pragma once

#include <cstdint>

#include "pixels/plane.h"

namespace brisolan {

// Grey 96: the desk of a drawing window, painted wherever it shows no paper and written
// by the view rendering (DrawTransformedTo) outside the paper. A window may choose
// another desk for its view (ViewTransform::deskColor): the viewer's is ViewerDeskColor.
constexpr uint32_t DeskColor = 0x606060;
constexpr uint32_t ViewerDeskColor = 0x808080;

class Surface : public Plane {
public:
    Surface();  // 4 x 4, every pixel 0xFF000000
    ~Surface() override;

    // The same W and H as now: nothing happens, the pixels stay. Otherwise a side below
    // 1 becomes 2, the block is reallocated and every pixel becomes 0xFF000000. An
    // absurd size is refused: false, surface unchanged.
    bool SetSize(int32_t W, int32_t H) override;

    // Deletes surface through its virtual destructor (the display surface releases its
    // bitmap there, so there is one path for every kind of surface).
    static void DestroyBuffer(Surface* surface);

    // Address of the first pixel of row y (0 <= y < Height()).
    uint32_t* PixelRow(int32_t y) { return reinterpret_cast<uint32_t*>(Row(y)); }
    const uint32_t* PixelRow(int32_t y) const { return reinterpret_cast<const uint32_t*>(Row(y)); }

    // Pixel access; Y = 0 at the top. Reads clamp (X, Y) into the surface, writes
    // outside it do nothing.
    uint32_t GetPixel(int32_t X, int32_t Y) const;
    // Stores (accumulate false) or adds (accumulate true) the clamped pixel's bytes.
    void GetPixelChannels(int32_t X, int32_t Y, int32_t& A, int32_t& R, int32_t& G, int32_t& B,
                          bool accumulate) const;
    void SetPixel(int32_t X, int32_t Y, uint32_t value);
    // alpha 255 stores color as the whole pixel; any other alpha moves B, G, R by the
    // lerp step toward color's with weight alpha and keeps A.
    void BlendPixel(int32_t X, int32_t Y, uint32_t color, uint8_t alpha);

    // Fills and tests (rectangles clipped as Plane::FillRect).
    void Fill(uint32_t color);
    void FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color);
    // opacity 0 nothing, 255 stores color, else the lerp step toward color, A kept.
    void FillRectBlend(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color, uint8_t opacity);
    void OrPixels(uint32_t mask);
    // True when every pixel's low 24 bits equal color's (A ignored).
    bool IsUniform(uint32_t color) const;

    // Rectangle kernels from this surface into dest; s a source byte, d the
    // destination byte at the same place, B, G and R alike:
    //   CopyRectTo      whole pixels copied
    //   BlendRectTo     255: whole pixels copied; else d := lerp step toward s; A kept
    //   AddRectTo       255: d := min(255, d + s); else with MulTable[Opacity][s]; A kept
    //   SubtractRectTo  255: d := max(0, d - s);   else with MulTable[Opacity][s]; A kept
    //   MultiplyRectTo  255: d := MulDivTable[d][s];
    //                   else d := MulTable[d][FadeTable[Opacity][s]]; A kept
    void CopyRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                    int32_t dstY) const;
    void BlendRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                     int32_t dstY, uint8_t opacity) const;
    void AddRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                   int32_t dstY, uint8_t opacity) const;
    void SubtractRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                        int32_t dstX, int32_t dstY, uint8_t opacity) const;
    void MultiplyRectTo(Surface& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                        int32_t dstX, int32_t dstY, uint8_t opacity) const;
    // The whole surface placed at (X, Y) in dest.
    void CopyTo(Surface& dest, int32_t X, int32_t Y) const;
    void BlendTo(Surface& dest, int32_t X, int32_t Y, uint8_t opacity) const;

    // Moves B, G, R of this surface toward color by the mask value m at
    // (maskX + c, maskY + r) as weight (m = 0 leaves the pixel; no separate path for
    // 255); A kept. The mask is the source of the clip, this surface the destination.
    void FillRectThroughMask(const Plane& mask, int32_t maskX, int32_t maskY, int32_t W, int32_t H,
                             int32_t dstX, int32_t dstY, uint32_t color);

    // The whole surface composited at (X, Y) into dest, skipping pixels equal to
    // keyColor with A = 255 (tool-window bitmaps with a transparent colour).
    void DrawKeyedTo(Surface& dest, int32_t X, int32_t Y, uint32_t keyColor, uint8_t opacity) const;

    // Drawing, resampling and view rendering (surface_draw.cpp)
    //
    // Lines walk their major axis in 16.16 fixed point; the minor step divides by the
    // major extent plus one, so a slanted line falls short of its end on the minor axis
    // ((0, 0) to (10, 5) ends at (10, 4)). antiAlias splits each step between two pixels
    // of the minor axis. Pixels go through BlendPixel; points outside are dropped.
    void DrawLine(uint32_t color, bool antiAlias, float X0, float Y0, float X1, float Y1);
    // The same with an opacity (0..1) going from A0 at the first point to A1 at the second.
    void DrawFadingLine(uint32_t color, bool antiAlias, float X0, float Y0, float A0, float X1,
                        float Y1, float A1);
    // The outline of a W x H rectangle as four lines without anti-aliasing.
    void DrawRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t color);
    // Box filter of the whole surface into dest (A included); ShrinkRectTo does only the
    // dest columns X..X + W and rows Y..Y + H, both ends included.
    void ShrinkTo(Surface& dest) const;
    void ShrinkRectTo(Surface& dest, int32_t X, int32_t Y, int32_t W, int32_t H) const;
    // 4 x 4 samples per dest pixel, any size in either direction (A included).
    void ResampleTo(Surface& dest) const;
    // The surface turned by 90 degrees clockwise or counter-clockwise into dest, which
    // must be Height() x Width(); any other dest size does nothing and gives false.
    bool RotateRightTo(Surface& dest) const;
    bool RotateLeftTo(Surface& dest) const;
    // Fills dest (or its columns X0..X0 + W - 1 and rows Y0..Y0 + H - 1) with this
    // surface turned by angle (radians) and scaled so that one dest pixel steps scale
    // source pixels, source point (centerX, centerY) at dest's centre; nearest pixel,
    // desk (the desk colour, A = 0) where no source pixel lies.
    void DrawTransformedTo(Surface& dest, float centerX, float centerY, float angle, float scale,
                           uint32_t desk = DeskColor) const;
    void DrawTransformedRectTo(Surface& dest, float centerX, float centerY, int32_t X0, int32_t Y0,
                               int32_t W, int32_t H, float angle, float scale,
                               uint32_t desk = DeskColor) const;
    // A filled circle with an anti-aliased edge (and a radial falloff when soft and
    // radius >= 3); opacity 0..1. Interior pixels at full opacity become color | 0xFF000000.
    void DrawDab(uint32_t color, bool soft, float X, float Y, float radius, float opacity);

protected:
    // For the display surface, which sets up its own storage: a 0 x 0 surface.
    explicit Surface(NoStorageTag tag) : Plane(tag) {}
};

// The samples of Surface::ResampleTo from a sw x sh source into a dw x dh destination:
// destination pixel (c, r) averages the 16 source pixels at columns Column(c, 0..3) and
// rows Row(r, 0..3) (clamped to the source).
class ResampleMap {
public:
    ResampleMap(int32_t sw, int32_t sh, int32_t dw, int32_t dh);
    int32_t Column(int64_t c, int32_t i) const;
    int32_t Row(int64_t r, int32_t j) const;
    // Whether the samples of (c, r) are columns 2c, 2c, 2c + 1, 2c + 1 and rows likewise
    // (a source at least twice and less than 2 + 1/1024 times the destination): each
    // result is then the plain mean of a 2 x 2 box, (a + b + c + d) div 4 per byte.
    bool Halves() const { return xr_ == 2048 && xs_ == 512 && yr_ == 2048 && ys_ == 512; }
    // Destination columns c0..c1 and rows r0..r1 (within the destination), read from
    // part, which holds the source pixels from (ox, oy) on (at least every pixel those
    // samples read), and stored in out with (c0, r0) at (dx, dy).
    void Render(const Surface& part, int32_t ox, int32_t oy, int32_t c0, int32_t c1, int32_t r0,
                int32_t r1, Surface& out, int32_t dx, int32_t dy) const;

private:
    int32_t sw_, sh_;
    int64_t xr_, yr_, xs_, ys_;
};

// source over dest, both with their own alpha, weighted by opacity.
void BlendPixelOver(uint32_t source, uint32_t& dest, uint8_t opacity);
// source over a dest known to be opaque; the result is opaque.
void BlendPixelOverOpaque(uint32_t source, uint32_t& dest, uint8_t opacity);

}  // namespace brisolan
