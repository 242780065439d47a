/*
 * Keeps a grid of bytes, either in a zeroed block it owns or in a buffer it adopts, and reaches
 * each row through a table of byte offsets that BuildRows fills bottom-up. Both storage paths
 * check the size first and change nothing on failure. Fills and the plane-to-plane kernels (add,
 * subtract, and, copy) clip their rectangles first, the kernels through ClipBlit inside
 * ForEachRow, so row loops never leave either plane. Swap helpers and a padded polygon bounding
 * box follow.
 */
#include "pixels/plane.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/numeric.h"
#include "pixels/blend.h"

namespace brisolan {

// Frees with std::free because AllocateStorage gets the block from std::calloc.
void Plane::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

Plane::Plane() {
    // A default plane always has 4×4 one-byte storage; the assert only checks this in debug
    // builds.
    const bool ok = AllocateStorage(4, 4, 1);
    assert(ok);
    (void)ok;
}

Plane::~Plane() = default;

bool Plane::SetSize(int32_t W, int32_t H) {
    return AllocateStorage(W, H, 1);
}

bool Plane::IsSizeAllowed(int32_t W, int32_t H, int32_t elemSize) {
    if (W < 1 || H < 1 || W > MaxPlaneSide || H > MaxPlaneSide) return false;
    if (elemSize < 1 || elemSize > 4) return false;
    // The product is taken in 64 bits, so W·H·elemSize cannot overflow before it is compared with
    // MaxPlaneBytes.
    return int64_t{W} * H * elemSize <= MaxPlaneBytes;
}

bool Plane::BuildRows(int32_t W, int32_t H, int32_t elemSize) {
    // nothrow: a failed allocation gives null and a false result rather than an exception.
    std::unique_ptr<int32_t[]> table(new (std::nothrow) int32_t[static_cast<size_t>(H)]);
    if (!table) return false;
    // Bottom-up: the top row is stored last. MaxPlaneBytes keeps offsets within int32.
    const int64_t stride = int64_t{W} * elemSize;
    // Example with H=3 and stride 5: rows 0, 1 and 2 get offsets 10, 5 and 0.
    for (int32_t y = 0; y < H; ++y) table[y] = static_cast<int32_t>((H - 1 - y) * stride);
    rows_ = std::move(table);
    return true;
}

// Allocates the new block before touching any member, so every failure returns false with the old
// storage, rows and sizes intact.
bool Plane::AllocateStorage(int32_t W, int32_t H, int32_t elemSize) {
    if (!IsSizeAllowed(W, H, elemSize)) return false;
    const size_t bytes = static_cast<size_t>(int64_t{W} * H * elemSize);
    // calloc: zeroed, and cheap for large blocks (fresh pages come zeroed).
    std::unique_ptr<uint8_t, FreeDeleter> block(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!block) return false;
    // BuildRows moves its new table into rows_ only on success; keeping the old table here lets a
    // failed call put it back.
    std::unique_ptr<int32_t[]> oldRows = std::move(rows_);
    if (!BuildRows(W, H, elemSize)) {
        rows_ = std::move(oldRows);
        return false;
    }
    owned_ = std::move(block);
    values_ = owned_.get();
    width_ = W;
    height_ = H;
    return true;
}

// The plane does not own buffer, so the caller must keep it alive. Any block the plane owned is
// freed, but only after the checks and the row table have succeeded.
bool Plane::AdoptStorage(uint8_t* buffer, int32_t W, int32_t H, int32_t elemSize) {
    if (buffer == nullptr || !IsSizeAllowed(W, H, elemSize)) return false;
    if (!BuildRows(W, H, elemSize)) return false;
    owned_.reset();
    values_ = buffer;
    width_ = W;
    height_ = H;
    return true;
}

// Leaves an empty plane: GetValue then returns 0 and Fill does nothing.
void Plane::ReleaseStorage() {
    owned_.reset();
    rows_.reset();
    values_ = nullptr;
    width_ = 0;
    height_ = 0;
}

void Plane::BlendValue(int32_t X, int32_t Y, uint8_t value, uint8_t alpha) {
    // Points outside the plane are ignored silently.
    if (X < 0 || Y < 0 || X >= width_ || Y >= height_) return;
    uint8_t& d = Row(Y)[X];
    // Alpha 255 writes value exactly instead of going through LerpStep.
    d = alpha == 255 ? value : LerpStep(d, value, alpha);
}

uint8_t Plane::GetValue(int32_t X, int32_t Y) const {
    if (width_ < 1 || height_ < 1) return 0;
    // Edge pixels repeat outward, e.g. GetValue(-5, 2) reads (0, 2).
    X = std::clamp(X, 0, width_ - 1);
    Y = std::clamp(Y, 0, height_ - 1);
    return Row(Y)[X];
}

void Plane::Fill(uint8_t value) {
    // Writes width·height bytes, which is the whole block for one-byte elements.
    if (values_) std::memset(values_, value, static_cast<size_t>(int64_t{width_} * height_));
}

bool Plane::ClipFillRect(int32_t& X, int32_t& Y, int32_t& W, int32_t& H) const {
    // 64-bit copies keep x + w from overflowing. Example: X=-3, W=5 on a 10-wide plane gives X=0,
    // W=2.
    int64_t x = X, y = Y, w = W, h = H;
    if (x >= width_ || y >= height_ || x + w < 0 || y + h < 0) return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > width_) w = width_ - x;
    if (y + h > height_) h = height_ - y;
    if (w < 1 || h < 1) return false;  // e.g. a rectangle ending at the left edge
    X = static_cast<int32_t>(x);
    Y = static_cast<int32_t>(y);
    W = static_cast<int32_t>(w);
    H = static_cast<int32_t>(h);
    return true;
}

void Plane::FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t value) {
    if (!ClipFillRect(X, Y, W, H)) return;
    for (int32_t r = 0; r < H; ++r) std::memset(Row(Y + r) + X, value, static_cast<size_t>(W));
}

// Example: source and destination 10 wide, srcX=-2, W=5, dstX=0. Step 3 gives dx=2, w=3, sx=0, so
// source columns 0..2 land on destination columns 2..4. rect is rewritten even when step 6 returns
// false.
bool Plane::ClipBlit(const Plane& dest, BlitRect& rect) const {
    int64_t w = rect.W, h = rect.H;
    int64_t sx = rect.srcX, sy = rect.srcY, dx = rect.dstX, dy = rect.dstY;
    const int64_t dw = dest.width_, dh = dest.height_;
    // 1. Nothing overlaps: the rectangle stays as it was.
    if (w + dx <= 0 || h + dy <= 0 || dx >= dw || dy >= dh || sx >= width_ || sy >= height_ ||
        sx + w < 0 || sy + h < 0)
        return false;
    // 2. Cut at the source's right and bottom edges.
    if (sx + w >= width_) w = width_ - sx;
    if (sy + h >= height_) h = height_ - sy;
    // 3. A negative source origin moves the destination.
    if (sx < 0) {
        dx -= sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        h += sy;
        sy = 0;
    }
    // 4. A negative destination origin moves the source.
    if (dx < 0) {
        sx -= dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy -= dy;
        h += dy;
        dy = 0;
    }
    // 5. Cut at the destination's right and bottom edges.
    if (dx + w > dw) w = dw - dx;
    if (dy + h > dh) h = dh - dy;
    // Every value now lies between the int32 arguments and the plane sizes.
    rect.W = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    rect.H = static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    rect.srcX = static_cast<int32_t>(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
    rect.srcY = static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
    rect.dstX = static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
    rect.dstY = static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX));
    // 6.
    return w >= 1 && h >= 1;
}

namespace {

// Runs Op(d, s, n) over every clipped row pair of a plane-to-plane kernel.
template <typename RowOp>
void ForEachRow(const Plane& src, Plane& dst, BlitRect rc, RowOp op) {
    // Source and destination are always different planes; a kernel into itself would
    // read what it has just written.
    assert(&src != &dst);
    if (&src == &dst) return;
    if (!src.ClipBlit(dst, rc)) return;
    // Equal widths force both x origins to 0. Because rows are stored bottom-up and contiguous,
    // the bottom row has the lowest address, and H rows make one run of W·H bytes starting there.
    if (rc.W == src.Width() && rc.W == dst.Width()) {
        // Whole rows of both: back to back in memory (bottom row first), one run.
        const int32_t bottom = rc.H - 1;
        op(dst.Row(rc.dstY + bottom), src.Row(rc.srcY + bottom), rc.W * rc.H);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        op(dst.Row(rc.dstY + r) + rc.dstX, src.Row(rc.srcY + r) + rc.srcX, rc.W);
    }
}

}  // namespace

void Plane::AddRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                      int32_t dstY, uint8_t opacity) const {
    const BlitRect rc{W, H, srcX, srcY, dstX, dstY};
    // At full opacity s is added unscaled. Otherwise the MulTable row for this opacity scales each
    // source byte before the add.
    if (opacity == 255) {
        ForEachRow(*this, dest, rc, [](uint8_t* d, const uint8_t* s, int32_t n) {
            // Sums go up to 510, so min keeps the result within a byte.
            for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
        });
        return;
    }
    const uint8_t* mul = MulTable[opacity];
    ForEachRow(*this, dest, rc, [mul](uint8_t* d, const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(std::min(255, d[i] + mul[s[i]]));
    });
}

void Plane::SubtractRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H,
                           int32_t dstX, int32_t dstY, uint8_t opacity) const {
    const BlitRect rc{W, H, srcX, srcY, dstX, dstY};
    if (opacity == 255) {
        ForEachRow(*this, dest, rc, [](uint8_t* d, const uint8_t* s, int32_t n) {
            // max stops the difference at 0 instead of letting it wrap around.
            for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] - s[i]));
        });
        return;
    }
    const uint8_t* mul = MulTable[opacity];
    ForEachRow(*this, dest, rc, [mul](uint8_t* d, const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] - mul[s[i]]));
    });
}

void Plane::AndRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                      int32_t dstY) const {
    ForEachRow(*this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY},
               [](uint8_t* d, const uint8_t* s, int32_t n) {
                   // Bitwise AND, so each result is never above either input.
                   for (int32_t i = 0; i < n; ++i) d[i] &= s[i];
               });
}

void Plane::CopyRectTo(Plane& dest, int32_t srcX, int32_t srcY, int32_t W, int32_t H, int32_t dstX,
                       int32_t dstY) const {
    ForEachRow(
        *this, dest, BlitRect{W, H, srcX, srcY, dstX, dstY},
        [](uint8_t* d, const uint8_t* s, int32_t n) { std::memcpy(d, s, static_cast<size_t>(n)); });
}

void SwapInt(int32_t& A, int32_t& B) {
    std::swap(A, B);
}
void SwapSingle(float& A, float& B) {
    std::swap(A, B);
}
void SwapByte(uint8_t& A, uint8_t& B) {
    std::swap(A, B);
}

bool PolygonBounds(const IntPoint* points, int32_t N, int32_t& X, int32_t& Y, int32_t& W,
                   int32_t& H) {
    // Empty or null input gives an all-zero rectangle and false.
    if (points == nullptr || N < 1) {
        X = Y = W = H = 0;
        return false;
    }
    int32_t minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int32_t i = 1; i < N; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    // 64-bit, then saturated: record vertices are small, but the type allows any int32.
    X = ClampInt(int64_t{minX} - 2, INT32_MIN, INT32_MAX);
    Y = ClampInt(int64_t{minY} - 2, INT32_MIN, INT32_MAX);
    // Pads 2 on each side: x from 10 to 20 gives X=8 and W=14, covering 8..21.
    W = ClampInt(int64_t{maxX} - minX + 4, INT32_MIN, INT32_MAX);
    H = ClampInt(int64_t{maxY} - minY + 4, INT32_MIN, INT32_MAX);
    return true;
}

}  // namespace brisolan
