/*
 * Implements a byte plane whose rows are stored bottom-up and reached through a per-row offset
 * table, along with kernels that clip rectangles and combine them between two planes. Storage is
 * either a zeroed calloc block the channel owns or a caller's buffer it adopts without owning.
 * Both paths check the size and build the new row table before any field changes, so a failure
 * leaves the old plane usable. Single-pixel access ignores or clamps out-of-range coordinates, and
 * fills clip their rectangle first. Every plane-to-plane kernel goes through ClipBlit and then
 * ForEachRow, which hands contiguous byte runs to a per-byte operation.
 */
#include "channel.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "blend.h"
#include "numeric.h"

namespace brisolan {

// The owned block comes from std::calloc, so it has to be released with std::free rather than
// delete.
void TChannel::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

// A fresh channel is a zeroed 4x4 plane of one-byte elements, so rows, values, width and height
// are set from the start.
TChannel::TChannel() {
    const bool ok = AllocateStorage(4, 4, 1);
    assert(ok);
    (void)ok;
}

// The owned block and the row table free themselves; an adopted buffer is left to its caller.
TChannel::~TChannel() = default;

bool TChannel::SetSize(int32_t W, int32_t H) {
    return AllocateStorage(W, H, 1);
}

// The byte count is formed in 64 bits so that two large sides cannot overflow before the
// comparison with MaxPlaneBytes.
bool TChannel::IsSizeAllowed(int32_t W, int32_t H, int32_t ElemSize) {
    if (W < 1 || H < 1 || W > MaxPlaneSide || H > MaxPlaneSide) return false;
    if (ElemSize < 1 || ElemSize > 4) return false;
    return int64_t{W} * H * ElemSize <= MaxPlaneBytes;
}

bool TChannel::BuildRows(int32_t W, int32_t H, int32_t ElemSize) {
    // On failure the previous table stays in rows, because rows is only assigned once the new
    // table is complete.
    std::unique_ptr<int32_t[]> table(new (std::nothrow) int32_t[static_cast<size_t>(H)]);
    if (!table) return false;
    // Bottom-up: the top row is stored last. MaxPlaneBytes keeps offsets within int32.
    const int64_t stride = int64_t{W} * ElemSize;
    // Example: W=4, H=3, ElemSize=1 gives stride 4 and offsets {8, 4, 0}, so row 0 (the top) lies
    // at the end of the block.
    for (int32_t y = 0; y < H; ++y) table[y] = static_cast<int32_t>((H - 1 - y) * stride);
    rows = std::move(table);
    return true;
}

// The block is allocated before the old storage is touched; if the row table then fails, the old
// table is put back and the old block, sizes and values pointer are still in place.
bool TChannel::AllocateStorage(int32_t W, int32_t H, int32_t ElemSize) {
    if (!IsSizeAllowed(W, H, ElemSize)) return false;
    const size_t bytes = static_cast<size_t>(int64_t{W} * H * ElemSize);
    // calloc: zeroed, and cheap for large blocks (fresh pages come zeroed).
    std::unique_ptr<uint8_t, FreeDeleter> block(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!block) return false;
    // BuildRows needs rows free to receive the new table, so the old one is held here for a
    // possible restore.
    std::unique_ptr<int32_t[]> oldRows = std::move(rows);
    if (!BuildRows(W, H, ElemSize)) {
        rows = std::move(oldRows);
        return false;
    }
    owned = std::move(block);
    values = owned.get();
    width = W;
    height = H;
    return true;
}

// The channel does not own Buffer: resetting owned frees any previous calloc block, and Buffer
// itself is never freed here.
bool TChannel::AdoptStorage(uint8_t* Buffer, int32_t W, int32_t H, int32_t ElemSize) {
    if (Buffer == nullptr || !IsSizeAllowed(W, H, ElemSize)) return false;
    if (!BuildRows(W, H, ElemSize)) return false;
    owned.reset();
    values = Buffer;
    width = W;
    height = H;
    return true;
}

// With width and height at 0, GetValue returns 0, BlendValue ignores every point and Fill does
// nothing until storage is set again.
void TChannel::ReleaseStorage() {
    owned.reset();
    rows.reset();
    values = nullptr;
    width = 0;
    height = 0;
}

void TChannel::BlendValue(int32_t X, int32_t Y, uint8_t Value, uint8_t Alpha) {
    if (X < 0 || Y < 0 || X >= width || Y >= height) return;
    uint8_t& d = Row(Y)[X];
    // Full alpha writes Value directly; any other alpha goes through LerpStep from the current
    // byte toward Value.
    d = Alpha == 255 ? Value : LerpStep(d, Value, Alpha);
}

uint8_t TChannel::GetValue(int32_t X, int32_t Y) const {
    if (width < 1 || height < 1) return 0;
    // Coordinates are clamped to the edge rather than refused: on a width of 4, X=-5 reads column
    // 0 and X=9 reads column 3.
    X = std::clamp(X, 0, width - 1);
    Y = std::clamp(Y, 0, height - 1);
    return Row(Y)[X];
}

void TChannel::Fill(uint8_t Value) {
    // The rows lie back to back in one block, so one memset covers the whole plane whatever the
    // row order.
    if (values) std::memset(values, Value, static_cast<size_t>(int64_t{width} * height));
}

bool TChannel::ClipFillRect(int32_t& X, int32_t& Y, int32_t& W, int32_t& H) const {
    // The arithmetic is done in 64 bits so that x + w cannot overflow. Example: on a width of 10,
    // X=-3 and W=5 become X=0 and W=2, while X=-3 and W=3 reach the check below with W=0 and are
    // refused.
    int64_t x = X, y = Y, w = W, h = H;
    if (x >= width || y >= height || x + w < 0 || y + h < 0) return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > width) w = width - x;
    if (y + h > height) h = height - y;
    if (w < 1 || h < 1) return false;  // e.g. a rectangle ending at the left edge
    X = static_cast<int32_t>(x);
    Y = static_cast<int32_t>(y);
    W = static_cast<int32_t>(w);
    H = static_cast<int32_t>(h);
    return true;
}

void TChannel::FillRect(int32_t X, int32_t Y, int32_t W, int32_t H, uint8_t Value) {
    if (!ClipFillRect(X, Y, W, H)) return;
    // Each clipped row is set separately, because a rectangle narrower than the plane is not
    // contiguous.
    for (int32_t r = 0; r < H; ++r) std::memset(Row(Y + r) + X, Value, static_cast<size_t>(W));
}

// Clips Rect to both this plane (the source) and Dest, moving the two origins together. Example on
// two 10x10 planes: SrcX=-2, DstX=3, W=6 becomes SrcX=0, DstX=5, W=4, so source column 0 still
// lands on destination column 5.
bool TChannel::ClipBlit(const TChannel& Dest, BlitRect& Rect) const {
    int64_t w = Rect.W, h = Rect.H;
    int64_t sx = Rect.SrcX, sy = Rect.SrcY, dx = Rect.DstX, dy = Rect.DstY;
    const int64_t dw = Dest.width, dh = Dest.height;
    // 1. Nothing overlaps: the rectangle stays as it was.
    if (w + dx <= 0 || h + dy <= 0 || dx >= dw || dy >= dh || sx >= width || sy >= height ||
        sx + w < 0 || sy + h < 0)
        return false;
    // 2. Cut at the source's right and bottom edges.
    if (sx + w >= width) w = width - sx;
    if (sy + h >= height) h = height - sy;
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
    Rect.W = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    Rect.H = static_cast<int32_t>(std::clamp<int64_t>(h, INT32_MIN, INT32_MAX));
    Rect.SrcX = static_cast<int32_t>(std::clamp<int64_t>(sx, INT32_MIN, INT32_MAX));
    Rect.SrcY = static_cast<int32_t>(std::clamp<int64_t>(sy, INT32_MIN, INT32_MAX));
    Rect.DstX = static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
    Rect.DstY = static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX));
    // 6.
    return w >= 1 && h >= 1;
}

namespace {

// Runs Op(d, s, n) over every clipped row pair of a plane-to-plane kernel.
template <typename RowOp>
void ForEachRow(const TChannel& src, TChannel& dst, BlitRect rc, RowOp op) {
    // Source and destination are always different planes; a kernel into itself would
    // read what it has just written.
    assert(&src != &dst);
    if (&src == &dst) return;
    if (!src.ClipBlit(dst, rc)) return;
    // A clipped width equal to a plane's width forces that plane's X origin to 0, so the
    // rectangle's rows form one contiguous run in both planes.
    if (rc.W == src.Width() && rc.W == dst.Width()) {
        // Whole rows of both: back to back in memory (bottom row first), one run.
        const int32_t bottom = rc.H - 1;
        // Under bottom-up storage the last rectangle row has the lowest address, so the run starts
        // there and spans W*H bytes.
        op(dst.Row(rc.DstY + bottom), src.Row(rc.SrcY + bottom), rc.W * rc.H);
        return;
    }
    for (int32_t r = 0; r < rc.H; ++r) {
        op(dst.Row(rc.DstY + r) + rc.DstX, src.Row(rc.SrcY + r) + rc.SrcX, rc.W);
    }
}

}  // namespace

void TChannel::AddRectTo(TChannel& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                         int32_t DstX, int32_t DstY, uint8_t Opacity) const {
    // rc is passed to ForEachRow by value, and its clipping never reaches the caller's arguments.
    const BlitRect rc{W, H, SrcX, SrcY, DstX, DstY};
    if (Opacity == 255) {
        ForEachRow(*this, Dest, rc, [](uint8_t* d, const uint8_t* s, int32_t n) {
            // The sum saturates: d=200 plus s=100 stores 255.
            for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::min(255, d[i] + s[i]));
        });
        return;
    }
    // Below full opacity, each source byte is looked up in the MulTable row for Opacity before the
    // saturating add.
    const uint8_t* mul = MulTable[Opacity];
    ForEachRow(*this, Dest, rc, [mul](uint8_t* d, const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(std::min(255, d[i] + mul[s[i]]));
    });
}

void TChannel::SubtractRectTo(TChannel& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                              int32_t DstX, int32_t DstY, uint8_t Opacity) const {
    const BlitRect rc{W, H, SrcX, SrcY, DstX, DstY};
    if (Opacity == 255) {
        ForEachRow(*this, Dest, rc, [](uint8_t* d, const uint8_t* s, int32_t n) {
            // The difference stops at 0: d=50 minus s=80 stores 0.
            for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] - s[i]));
        });
        return;
    }
    const uint8_t* mul = MulTable[Opacity];
    ForEachRow(*this, Dest, rc, [mul](uint8_t* d, const uint8_t* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(std::max(0, d[i] - mul[s[i]]));
    });
}

void TChannel::AndRectTo(TChannel& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                         int32_t DstX, int32_t DstY) const {
    ForEachRow(*this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY},
               [](uint8_t* d, const uint8_t* s, int32_t n) {
                   // Takes the bitwise AND with the source byte, which has no opacity form.
                   for (int32_t i = 0; i < n; ++i) d[i] &= s[i];
               });
}

void TChannel::CopyRectTo(TChannel& Dest, int32_t SrcX, int32_t SrcY, int32_t W, int32_t H,
                          int32_t DstX, int32_t DstY) const {
    // ForEachRow refuses a plane copied into itself, so memcpy never sees overlapping ranges.
    ForEachRow(
        *this, Dest, BlitRect{W, H, SrcX, SrcY, DstX, DstY},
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

bool PolygonBounds(const TIntPoint* Points, int32_t N, int32_t& X, int32_t& Y, int32_t& W,
                   int32_t& H) {
    if (Points == nullptr || N < 1) {
        X = Y = W = H = 0;
        return false;
    }
    // The box starts from the first vertex, so a single point gives a box of width and height 4
    // around it.
    int32_t minX = Points[0].x, maxX = minX, minY = Points[0].y, maxY = minY;
    for (int32_t i = 1; i < N; ++i) {
        minX = std::min(minX, Points[i].x);
        maxX = std::max(maxX, Points[i].x);
        minY = std::min(minY, Points[i].y);
        maxY = std::max(maxY, Points[i].y);
    }
    // 64-bit, then saturated: record vertices are small, but the type allows any int32.
    X = ClampInt(int64_t{minX} - 2, INT32_MIN, INT32_MAX);
    Y = ClampInt(int64_t{minY} - 2, INT32_MIN, INT32_MAX);
    W = ClampInt(int64_t{maxX} - minX + 4, INT32_MIN, INT32_MAX);
    H = ClampInt(int64_t{maxY} - minY + 4, INT32_MIN, INT32_MAX);
    return true;
}

}  // namespace brisolan
