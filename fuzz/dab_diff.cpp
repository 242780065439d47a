// Differential fuzzing of the brush and geometry kernels: the input is a short program
// of dabs, spans, blur dabs, mask blurs and polygon fills with arbitrary arguments
// (raw float bits included), run on blocks of random size and content by the fast
// kernels and by the plain reference forms; any difference in a byte or in tile
// presence traps. Arguments whose reference form would take too long (or would
// overflow its plain 64-bit arithmetic) are run through the fast kernel alone, which
// must take anything.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "default_flags.h"
#include "tiled_compare.h"
#include "tiled_reference.h"
#include "tiles/tiled_image.h"

using namespace brisolan;

namespace {

// What one input may ask for, so that a run goes through a thousand inputs a second and
// more: blocks of 1..kMaxSide pixels a side (up to two tiles each way, so that every
// kernel meets tile edges) and up to kMaxOps operations on them.
constexpr int32_t kMaxSide = 72;
constexpr int kMaxOps = 4;
// Polygons of fewer points: the reference fill scans every edge on every row and column.
constexpr int32_t kMaxPolygonPoints = 16;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool More() const { return p_ < end_; }
    uint8_t U8() { return p_ < end_ ? *p_++ : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
    uint32_t U32() { return static_cast<uint32_t>(U16()) | static_cast<uint32_t>(U16()) << 16; }
    float RawFloat() {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // A coordinate around a side of n pixels: on pixel centres, corners, in 1/16 steps,
    // or any float at all.
    float Coord(int32_t n) {
        const uint8_t mode = U8() % 8;
        const int32_t v = static_cast<int32_t>(U16() % static_cast<uint32_t>(n + 140)) - 70;
        switch (mode) {
            case 0:
                return RawFloat();
            case 1:
                return v + 0.5f;
            case 2:
                return static_cast<float>(v);
            default:
                return v + (U8() % 16) / 16.0f;
        }
    }
    float Radius() {
        switch (U8() % 8) {
            case 0:
                return RawFloat();
            case 1:
                return U16() % 5210 / 10.0f;  // 0 .. 520.9
            case 2:
                return static_cast<float>(static_cast<int8_t>(U8())) / 32.0f;
            default:
                return U8() / 4.0f;  // 0 .. 63.75 in quarter steps
        }
    }
    float Alpha() {
        switch (U8() % 4) {
            case 0:
                return RawFloat();
            case 1:
                return 1.0f;
            default:
                return U8() / 255.0f;
        }
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Where the reference's plain arithmetic is safe and quick enough.
bool ReferenceOk(float cx, float cy, float r) {
    return std::fabs(cx) < 1e6f && std::fabs(cy) < 1e6f && std::fabs(r) <= 600.0f;
}

// The reference blur reads (2k+1)² source pixels for each pixel of the dab that lies on
// the block's tile grid (k at least 1); past this many reads it is left out.
constexpr double kMaxBlurReads = 1 << 14;
// The fast blur alone: at most this many columns summed over its rows.
constexpr double kMaxFastBlurColumns = 1 << 12;

double BlurReads(float r, int32_t k, int32_t w, int32_t h) {
    const double side = 2.0 * std::fabs(r) + 2;
    const double cols = std::min(side, double(w / TileSize + 1) * TileSize);
    const double rows = std::min(side, double(h / TileSize + 1) * TileSize);
    const double taps = 2.0 * std::max(k, 1) + 1;
    return cols * rows * taps * taps;
}

void Check(const std::string& diff, const char* what) {
    if (diff.empty()) return;
    std::fprintf(stderr, "%s differs: %s\n", what, diff.c_str());
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    PrependDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    const int32_t w = 1 + in.U8() % kMaxSide, h = 1 + in.U8() % kMaxSide;
    const uint32_t seed = in.U32();
    TiledImage img, imgRef, source;
    TiledMask mask, maskRef;
    testing_blocks::RandomImage(img, w, h, seed);
    imgRef.SetSize(w, h);
    img.CloneTo(imgRef);
    testing_blocks::RandomImage(source, 1 + in.U8() % kMaxSide, 1 + in.U8() % kMaxSide,
                                seed ^ 0x9E3779B9u);
    testing_blocks::RandomMask(mask, w, h, seed + 1);
    maskRef.SetSize(w, h);
    mask.CloneTo(maskRef);

    for (int op = 0; op < kMaxOps && in.More(); ++op) {
        switch (in.U8() % 6) {
            case 0: {
                const uint32_t color = in.U32();
                const bool soft = in.U8() & 1;
                const float cx = in.Coord(w), cy = in.Coord(h), r = in.Radius(), a = in.Alpha();
                img.DrawDab(color, soft, cx, cy, r, a);
                if (ReferenceOk(cx, cy, r))
                    reference::DrawDab(imgRef, color, soft, cx, cy, r, a);
                else
                    img.CloneTo(imgRef);  // resynchronise
                Check(testing_blocks::DiffImages(img, imgRef), "DrawDab");
                break;
            }
            case 1: {
                const uint8_t value = in.U8();
                const bool soft = in.U8() & 1;
                const float cx = in.Coord(w), cy = in.Coord(h), r = in.Radius(), a = in.Alpha();
                mask.DrawChannelDab(value, cx, cy, r, a, soft);
                if (ReferenceOk(cx, cy, r))
                    reference::DrawChannelDab(maskRef, value, cx, cy, r, a, soft);
                else
                    mask.CloneTo(maskRef);
                Check(testing_blocks::DiffMasks(mask, maskRef), "DrawChannelDab");
                break;
            }
            case 2: {
                const bool horizontal = in.U8() & 1;
                const int32_t line = static_cast<int32_t>(in.U16() % 400) - 100;
                const uint8_t value = in.U8();
                const float a = in.Coord(horizontal ? w : h);
                const float b = (in.U8() & 3) ? a + in.U8() / 16.0f : in.Coord(horizontal ? w : h);
                const float alpha = in.Alpha();
                const bool ok = std::fabs(a) < 1e5f && std::fabs(b) < 1e5f;
                if (horizontal) {
                    mask.DrawChannelSpanH(line, value, a, b, alpha);
                    if (ok) reference::DrawChannelSpanH(maskRef, line, value, a, b, alpha);
                } else {
                    mask.DrawChannelSpanV(line, value, a, b, alpha);
                    if (ok) reference::DrawChannelSpanV(maskRef, line, value, a, b, alpha);
                }
                if (!ok) mask.CloneTo(maskRef);
                Check(testing_blocks::DiffMasks(mask, maskRef), "span");
                break;
            }
            case 3: {
                int32_t k = static_cast<int8_t>(in.U8());
                const float cx = in.Coord(w), cy = in.Coord(h);
                float r = in.Radius();
                const bool ok = ReferenceOk(cx, cy, r) && BlurReads(r, k, w, h) <= kMaxBlurReads;
                if (!ok) {
                    // The fast form takes any k: up to MaxBlurHalfSize for small dabs. It
                    // sums 2k + 1 columns on each row, so k is bounded by the rows.
                    if (in.U8() & 1) k = k * 16 + in.U8();
                    const double grid = kMaxSide + TileSize;
                    const double rows =
                        std::isfinite(r) ? std::min(2.0 * std::fabs(r) + 2, grid) : grid;
                    k = std::min(k, std::max(1, int32_t(kMaxFastBlurColumns / rows)));
                }
                img.DrawBlurDab(source, k, cx, cy, r);
                if (ok)
                    reference::DrawBlurDab(imgRef, source, k, cx, cy, r);
                else
                    img.CloneTo(imgRef);
                Check(testing_blocks::DiffImages(img, imgRef), "DrawBlurDab");
                break;
            }
            case 4: {
                const int32_t x = static_cast<int32_t>(in.U16() % 400) - 100;
                const int32_t y = static_cast<int32_t>(in.U16() % 400) - 100;
                const int32_t rw = static_cast<int32_t>(in.U16() % 300) - 20;
                const int32_t rh = static_cast<int32_t>(in.U16() % 300) - 20;
                source.BlurThroughMask(img, mask, x, y, rw, rh);
                reference::BlurThroughMask(source, imgRef, mask, x, y, rw, rh);
                Check(testing_blocks::DiffImages(img, imgRef), "BlurThroughMask");
                break;
            }
            default: {
                const int32_t n = in.U8() % kMaxPolygonPoints;
                std::vector<IntPoint> pts;
                const bool raw = (in.U8() & 7) == 0;
                for (int32_t i = 0; i < n; ++i) {
                    if (raw) {
                        pts.push_back(
                            {static_cast<int32_t>(in.U32()), static_cast<int32_t>(in.U32())});
                    } else {
                        pts.push_back({static_cast<int32_t>(in.U16() % (w + 200)) - 100,
                                       static_cast<int32_t>(in.U16() % (h + 200)) - 100});
                    }
                }
                mask.FillPolygon(pts.data(), n);
                reference::FillPolygon(maskRef, pts.data(), n);
                Check(testing_blocks::DiffMasks(mask, maskRef), "FillPolygon");
                break;
            }
        }
    }
    return 0;
}
