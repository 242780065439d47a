// Plane: a width x height plane of 8-bit values (selection masks, stroke coverage),
// and the base of the 32-bit surface Surface (surface.h). Also the one clipping rule of
// every rectangle copy between planes and surfaces (BlitRect, Plane::ClipBlit) and a
// few small helpers used across the core.
//
// Storage: the values are one block, rows stored bottom-up: row y starts at byte
// offset (height - 1 - y) * width * element size. The layered image file and the
// display surface's bitmap use the block in this memory order, so it is part of the
// contract. Each class sets up its own storage in its own constructor (no virtual
// call while constructing): a Plane is 4 x 4 bytes, a Surface 4 x 4 pixels.
//
// Sizes are checked in 64 bits; a size with a side above MaxPlaneSide or a block above
// MaxPlaneBytes is refused (SetSize returns false and the plane keeps its old size and
// contents). Code that sizes a plane from outside data still checks its own, smaller
// limits first (1..6399 for a paper). New values are zero.
//
// Only the GUI thread uses planes; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>

namespace brisolan {

// The rectangle argument of a copy between two planes or surfaces.
struct BlitRect {
    int32_t W;
    int32_t H;
    int32_t srcX;
    int32_t srcY;
    int32_t dstX;
    int32_t dstY;
};

// A point of a polygon in pixels.
struct IntPoint {
    int32_t x;
    int32_t y;
};

class Plane {
public:
    static constexpr int32_t MaxPlaneSide = 16384;
    static constexpr int64_t MaxPlaneBytes = int64_t{1} << 30;

    Plane();  // 4 x 4, all values 0
    virtual ~Plane();
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;

    // Reallocates W x H zeroed values (always, also for the current size). A side
    // below 1 or an absurd size is refused: false, plane unchanged.
    virtual bool SetSize(int32_t W, int32_t H);

    // True when a W x H block of ElemSize-byte elements may be allocated.
    static bool IsSizeAllowed(int32_t W, int32_t H, int32_t elemSize);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The value block in memory order (bottom row first); null only for a display
    // surface whose bitmap could not be created (then Width() and Height() are 0).
    uint8_t* Pixels() { return values_; }
    const uint8_t* Pixels() const { return values_; }
    // The row table: Rows()[y] is the byte offset of row y (y = 0 at the top).
    const int32_t* Rows() const { return rows_.get(); }
    // Address of the first byte of row y (0 <= y < Height()).
    uint8_t* Row(int32_t y) { return values_ + rows_[y]; }
    const uint8_t* Row(int32_t y) const { return values_ + rows_[y]; }

    // Nothing outside the plane; alpha 255 stores value, else the lerp step toward
    // value with weight alpha.
    void BlendValue(int32_t X, int32_t Y, uint8_t value, uint8_t alpha);
    // The value at (X, Y) clamped into the plane (0 for an empty plane).
    uint8_t GetValue(int32_t X, int32_t Y) const;
    void Fill(uint8_t value);
    void FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t value);
    // The clip of FillRect (also Surface's fills): nothing when X >= width, Y >= height,
    // X + W < 0 or Y + H < 0; a negative X or Y shortens W or H and starts at 0; W and
    // H are cut at the right and bottom edges. False when nothing is left.
    bool ClipFillRect(int32_t& X, int32_t& Y, int32_t& W, int32_t& H) const;

    // Clips rect with this plane as the source and dest as the destination; false when
    // nothing remains. Every rectangle kernel of planes and surfaces goes through it.
    bool ClipBlit(const Plane& dest, BlitRect& rect) const;

    // Rectangle kernels from this plane into dest (a different plane):
    //   AddRectTo       d := min(255, d + s), below opacity 255 with MulTable[opacity][s]
    //   SubtractRectTo  d := max(0, d - s),   below opacity 255 with MulTable[opacity][s]
    //   AndRectTo       d := d AND s
    //   CopyRectTo      d := s
    void AddRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                   int32_t dstY, uint8_t opacity) const;
    void SubtractRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                        int32_t dstY, uint8_t opacity) const;
    void AndRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                   int32_t dstY) const;
    void CopyRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                    int32_t dstY) const;

    // Drawing, resampling and view rendering (surface_draw.cpp)

protected:
    struct NoStorageTag {};
    // For derived classes that set up their own storage: width and height 0, no values.
    explicit Plane(NoStorageTag) {}

    // Storage hooks for derived classes. AllocateStorage replaces the block with a new,
    // zeroed, owned one of W x H elements of elemSize bytes and rebuilds the row table
    // (false for a refused size or failed allocation: nothing changed). AdoptStorage
    // makes the plane use Buffer, which the caller owns and keeps alive (the display
    // surface's bitmap memory), freeing any owned block. ReleaseStorage frees or forgets
    // the block and leaves an empty 0 x 0 plane.
    bool AllocateStorage(int32_t W, int32_t H, int32_t elemSize);
    bool AdoptStorage(uint8_t* buffer, int32_t W, int32_t H, int32_t elemSize);
    void ReleaseStorage();

    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t* values_ = nullptr;  // owned block (owned) or the adopted buffer

private:
    bool BuildRows(int32_t W, int32_t H, int32_t elemSize);

    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, FreeDeleter> owned_;
    std::unique_ptr<int32_t[]> rows_;
};

void SwapInt(int32_t& A, int32_t& B);
void SwapSingle(float& A, float& B);
void SwapByte(uint8_t& A, uint8_t& B);

// The bounds of N points grown by 2 pixels on every side: X = least x - 2,
// Y = least y - 2, W = greatest x - least x + 4, H = greatest y - least y + 4.
// N < 1 gives (0, 0, 0, 0) and false: callers then skip the undo rectangle and the fill.
bool PolygonBounds(const IntPoint* points, int32_t N, int32_t& X, int32_t& Y, int32_t& W,
                   int32_t& H);

}  // namespace brisolan
