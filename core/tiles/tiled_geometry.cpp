// Mask geometry: the anti-aliased polygon fill, grow, shrink and stair-step smoothing
// of 8-bit masks.
//
// The polygon fill decides selection and fill masks that peers and files replay, so
// its arithmetic is fixed: single-precision coordinates, the 0.01 shift of an edge's
// far end, four sub-lines per scan line, the half-slope inset of nearly parallel
// edges, spans in maximum mode. Polygons come from event records with up to 65535
// points, so the fill does its own bookkeeping in bounded time and memory: it copies
// the points (the caller's array is never written), collapses runs of equal points in
// one pass (the same list as deleting duplicate pairs one by one), grows its crossing
// table with the input, visits on each line only the edges whose range reaches it,
// and sorts each line in n log n (by position, ties in edge order, which is the order
// the neighbour-exchange sort gives).
#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tiles/tiled_image.h"
#include "tiles/tiled_rows.h"

namespace brisolan {

using namespace blockrows;

namespace {

// An edge with its ends ordered along w (the axis across the scan lines, u the one along
// them): crosses the line w = L exactly when w1 <= L <= w2 and w1 != w2, at
// u = u1 + (L - w1) * du / dw, evaluated as written (double, then single).
struct OrderedEdge {
    float u1, w1, u2, w2;
    double du, dw;
    bool flat;  // |dx| >= |dy| in paper axes
    float slope;

    // False for an edge parallel to the lines.
    bool Set(float x1, float y1, float x2, float y2, bool rows) {
        float a1 = rows ? x1 : y1, b1 = rows ? y1 : x1, a2 = rows ? x2 : y2, b2 = rows ? y2 : x2;
        if (b1 == b2) return false;
        flat = std::fabs(double(x1) - x2) >= std::fabs(double(y1) - y2);
        if (b1 > b2) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        u1 = a1, w1 = b1, u2 = a2, w2 = b2;
        du = double(u2) - u1;
        dw = double(w2) - w1;
        slope = static_cast<float>(std::fabs(du / dw));
        return true;
    }
    bool Cross(float line, float& u) const {
        if (line < w1 || line > w2) return false;
        u = static_cast<float>(u1 + (double(line) - w1) * du / dw);
        return true;
    }
    // The mean of the crossings with the sub-lines L, L + 0.25, L + 0.5, L + 0.75 that the
    // edge crosses (summed in single precision in that order); false when none.
    bool MeanCross(int64_t L, float& mean) const {
        const float line0 = float(L);
        float u[4];
#if defined(__SSE2__)
        // The same operations as Cross, two sub-lines per instruction (IEEE results are
        // the same in either form).
        const __m128d base = _mm_set1_pd(double(w1)), dun = _mm_set1_pd(du), dwn = _mm_set1_pd(dw);
        const __m128d start = _mm_set1_pd(double(u1));
        const __m128d lines01 = _mm_set_pd(double(line0 + 0.25f), double(line0));
        const __m128d lines23 = _mm_set_pd(double(line0 + 0.75f), double(line0 + 0.5f));
        const __m128d c01 =
            _mm_add_pd(start, _mm_div_pd(_mm_mul_pd(_mm_sub_pd(lines01, base), dun), dwn));
        const __m128d c23 =
            _mm_add_pd(start, _mm_div_pd(_mm_mul_pd(_mm_sub_pd(lines23, base), dun), dwn));
        _mm_storeu_ps(u, _mm_movelh_ps(_mm_cvtpd_ps(c01), _mm_cvtpd_ps(c23)));
#else
        for (int q = 0; q < 4; ++q)
            u[q] = static_cast<float>(u1 + (double(line0 + 0.25f * q) - w1) * du / dw);
#endif
        float sum = 0;
        int count = 0;
        for (int q = 0; q < 4; ++q) {
            const float line = line0 + 0.25f * q;
            if (line < w1 || line > w2) continue;
            sum += u[q];
            ++count;
        }
        if (count == 0) return false;
        // x / 4 and x * 0.25 are the same correctly rounded value.
        mean = count == 4 ? sum * 0.25f : sum / float(count);
        return true;
    }
};

bool EdgeCrossing(bool rows, float x1, float y1, float x2, float y2, float line, float& pos,
                  bool& flat, float& slope) {
    OrderedEdge e;
    if (!e.Set(x1, y1, x2, y2, rows) || !e.Cross(line, pos)) return false;
    flat = e.flat;
    slope = e.slope;
    return true;
}

}  // namespace

bool TiledMask::EdgeCrossingAtY(float x1, float y1, float x2, float y2, float Y, float& x,
                                bool& flat, float& slope) {
    return EdgeCrossing(true, x1, y1, x2, y2, Y, x, flat, slope);
}

bool TiledMask::EdgeCrossingAtX(float x1, float y1, float x2, float y2, float X, float& y,
                                bool& flat, float& slope) {
    return EdgeCrossing(false, x1, y1, x2, y2, X, y, flat, slope);
}

namespace {

// An edge seen from one pass, its far end already shifted by 0.01, and the lines it may
// cross.
struct PassEdge {
    OrderedEdge e;
    int64_t first, last;
    int32_t index;
};

struct Crossing {
    float pos;
    int32_t edge;
    const PassEdge* pe;
};

inline bool Before(const Crossing& a, const Crossing& b) {
    return a.pos < b.pos || (a.pos == b.pos && a.edge < b.edge);
}

// Sorts t[0..n) by Before. The crossings arrive in the previous line's order, so they
// are nearly sorted: insertion sort, abandoned for std::sort once it has moved more than
// a few entries per entry (self-intersecting polygons can reorder a whole line).
void SortNearlySorted(Crossing* t, size_t n) {
    size_t moves = 0;
    const size_t budget = 8 * n + 64;
    for (size_t i = 1; i < n; ++i) {
        if (!Before(t[i], t[i - 1])) continue;
        const Crossing c = t[i];
        size_t j = i;
        for (; j > 0 && Before(c, t[j - 1]); --j) t[j] = t[j - 1];
        t[j] = c;
        moves += i - j;
        if (moves > budget) {
            std::sort(t, t + n, Before);
            return;
        }
    }
}

template <bool Rows>
void PolygonPass(TiledMask& mask, const std::vector<IntPoint>& v, int64_t from, int64_t to,
                 float limit) {
    std::vector<PassEdge> edges;
    edges.reserve(v.size());
    for (size_t e = 0; e + 1 < v.size(); ++e) {
        float x1 = float(v[e].x), y1 = float(v[e].y), x2 = float(v[e + 1].x),
              y2 = float(v[e + 1].y);
        // The far end (larger w) moves back by 0.01, so a vertex shared by an edge ending
        // there and one starting there counts once on a line through it.
        float& w1 = Rows ? y1 : x1;
        float& w2 = Rows ? y2 : x2;
        if (w1 == w2) continue;  // parallel to the lines: never crosses one
        if (w1 > w2)
            w1 = float(double(w1) - 0.01);
        else
            w2 = float(double(w2) - 0.01);
        PassEdge pe;
        if (!pe.e.Set(x1, y1, x2, y2, Rows)) continue;
        // Sub-lines L .. L + 0.75 meet [w1, w2] only for L in this range (with margin).
        pe.first = std::max<int64_t>(static_cast<int64_t>(std::floor(pe.e.w1)) - 1, from);
        pe.last = std::min<int64_t>(static_cast<int64_t>(std::floor(pe.e.w2)) + 1, to);
        if (pe.first > pe.last) continue;
        pe.index = static_cast<int32_t>(e);
        edges.push_back(pe);
    }
    std::sort(edges.begin(), edges.end(),
              [](const PassEdge& a, const PassEdge& b) { return a.first < b.first; });

    // The active edges, those that crossed the last line first and in its order.
    std::vector<const PassEdge*> active, idle;
    std::vector<Crossing> table;
    size_t next = 0;
    auto visit = [&](const PassEdge* pe, int64_t L) {
        float mean;
        if (pe->e.MeanCross(L, mean))
            table.push_back({mean, pe->index, pe});
        else
            idle.push_back(pe);
    };
    for (int64_t L = from; L <= to; ++L) {
        table.clear();
        idle.clear();
        for (const PassEdge* pe : active)
            if (pe->last >= L) visit(pe, L);
        const size_t old = table.size();
        for (; next < edges.size() && edges[next].first <= L; ++next) visit(&edges[next], L);
        SortNearlySorted(table.data(), old);
        std::sort(table.begin() + static_cast<std::ptrdiff_t>(old), table.end(), Before);
        std::inplace_merge(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(old),
                           table.end(), Before);
        active.clear();
        for (const Crossing& c : table) active.push_back(c.pe);
        active.insert(active.end(), idle.begin(), idle.end());

        for (size_t i = 0; i + 1 < table.size(); i += 2) {
            const OrderedEdge& p = table[i].pe->e;
            const OrderedEdge& q = table[i + 1].pe->e;
            float a = std::max(table[i].pos, 0.0f), b = std::min(table[i + 1].pos, limit);
            // The pass whose lines cross an edge steeply decides its coverage; an edge
            // nearly parallel to these lines pulls the span end in by half its slope.
            if (Rows ? p.flat : !p.flat) a = a + p.slope / 2;
            if (Rows ? q.flat : !q.flat) b = b - q.slope / 2;
            if (b > a) {
                if (Rows)
                    mask.DrawChannelSpanH(static_cast<int32_t>(L), 255, a, b, 1.0f);
                else
                    mask.DrawChannelSpanV(static_cast<int32_t>(L), 255, a, b, 1.0f);
            }
        }
    }
}

}  // namespace

void TiledMask::FillPolygon(const IntPoint* points, int32_t n) {
    if (!points || n < 1) return;
    std::vector<IntPoint> v;
    v.reserve(static_cast<size_t>(n) + 1);
    v.assign(points, points + n);
    v.push_back(points[0]);  // the closing copy
    v.erase(
        std::unique(v.begin(), v.end(),
                    [](const IntPoint& a, const IntPoint& b) { return a.x == b.x && a.y == b.y; }),
        v.end());
    if (v.size() < 4) return;  // fewer than three distinct consecutive points

    int64_t minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (const IntPoint& p : v) {
        minX = std::min<int64_t>(minX, p.x), maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y), maxY = std::max<int64_t>(maxY, p.y);
    }
    // The upper clamps are Width and Height: the lines through the far edges are drawn
    // (into tiles that exist but are never shown).
    const int64_t W = Width(), H = Height();
    PolygonPass<true>(*this, v, std::clamp<int64_t>(minY, 0, H), std::clamp<int64_t>(maxY, 0, H),
                      float(W));
    PolygonPass<false>(*this, v, std::clamp<int64_t>(minX, 0, W), std::clamp<int64_t>(maxX, 0, W),
                       float(H));
}

// ---------------------------------------------------------------------------------------
// Grow and shrink: 3 x 3 windows in which only the exact value 255 counts. Both write
// every position of the image, row by row.

namespace {

template <bool Grow>
void Morph(const TiledMask& src, TiledMask& dst) {
    const int64_t W = src.Width(), H = src.Height();
    if (&src == &dst || dst.Width() != W || dst.Height() != H || W < 1 || H < 1) return;
    // set[r][x + 1]: whether row y - 1 + r holds 255 at column x, for x in -1..W.
    std::vector<uint8_t> line(static_cast<size_t>(W + 2)), out(static_cast<size_t>(W));
    std::vector<uint8_t> set[3];
    auto readSet = [&](int64_t y, std::vector<uint8_t>& s) {
        s.resize(static_cast<size_t>(W + 2));
        ReadMaskRow(src, y, -1, W, line.data());
        if (!Grow) {
            // Shrinking reads 0 outside the image, so the mask leaves its edges.
            if (y < 0 || y >= H) std::fill(line.begin(), line.end(), uint8_t{0});
            line.front() = line.back() = 0;
        }
        for (int64_t i = 0; i < W + 2; ++i) s[i] = line[i] == 255;
    };
    readSet(-1, set[0]);
    readSet(0, set[1]);
    for (int64_t y = 0; y < H; ++y) {
        readSet(y + 1, set[2]);
        for (int64_t x = 0; x < W; ++x) {
            int n = 0;
            for (int r = 0; r < 3; ++r) n += set[r][x] + set[r][x + 1] + set[r][x + 2];
            out[x] = (Grow ? n > 0 : n == 9) ? 255 : 0;
        }
        StoreMaskRun(dst, y, 0, W, out.data());
        std::swap(set[0], set[1]);
        std::swap(set[1], set[2]);
    }
}

}  // namespace

void TiledMask::DilateTo(TiledMask& dst) const {
    Morph<true>(*this, dst);
}

void TiledMask::ErodeTo(TiledMask& dst) const {
    Morph<false>(*this, dst);
}

// ---------------------------------------------------------------------------------------
// Stair-step smoothing. A 2 x 2 window with exactly three values 255 marks the corner
// of a step; the run that follows along the pair of rows (or columns) gets a ramp from
// just below 255 down toward 0. Reads come from the unchanged source, later writes
// replace earlier ones.
//
// A run can end because the row holding the ramp turns 255 (a notch between two
// pieces of the mask); the last ramp value would then punch a hole into the mask, so a
// ramp never writes over a source value of 255 at its end.

namespace {

// Writes the ramp of a run of length L: 255 - step, 255 - 2 step, ... at positions
// start, start + dir, ...; put(i, value) writes the value at position i of the run
// (i = L - 1 is the end).
template <class Put>
void Ramp(int64_t L, Put put) {
    const int64_t step = 255 / L;
    for (int64_t i = 0; i < L; ++i) put(i, static_cast<uint8_t>(255 - (i + 1) * step));
}

// One pair of lines (rows y, y + 1 or columns x, x + 1) as seen by the scans: a[p] and
// b[p] are the values of the first and second line at position p - 1, for p - 1 in
// -1..len, read as GetChannelValue does.
struct LinePair {
    std::vector<uint8_t> a, b;
    int64_t len;
    uint8_t A(int64_t p) const { return a[p + 1]; }
    uint8_t B(int64_t p) const { return b[p + 1]; }
};

// The scans of one pair of lines. write(intoFirst, p, value, isEnd) stores a ramp value
// at position p of the first line (row y or column x) or the second; rowPair selects
// the window patterns of the row scans or of the column scans.
template <class Write>
void ScanForward(const LinePair& L, bool rowPair, Write write) {
    // Rows: window (TL, TR, BL, BR) = (a[p-1], a[p], b[p-1], b[p]); columns:
    // (TL, TR, BL, BR) = (a[p-1], b[p-1], a[p], b[p]).
    for (int64_t p = 0; p < L.len;) {
        const uint8_t tl = L.A(p - 1), br = L.B(p);
        const uint8_t tr = rowPair ? L.A(p) : L.B(p - 1), bl = rowPair ? L.B(p - 1) : L.A(p);
        const bool match = rowPair ? (tl == 255 && tr == 0 && bl == 255 && br == 255) ||
                                         (tl == 255 && tr == 255 && bl == 255 && br == 0)
                                   : (tl == 255 && tr == 255 && bl == 0 && br == 255) ||
                                         (tl == 255 && tr == 255 && bl == 255 && br == 0);
        if (!match) {
            ++p;
            continue;
        }
        // The run: positions where both lines keep the values they have at p.
        const uint8_t va = L.A(p), vb = L.B(p);
        int64_t e = p;
        while (e < L.len && L.A(e) == va && L.B(e) == vb) ++e;
        const bool intoFirst = br == 255;
        Ramp(e - p + 1,
             [&](int64_t i, uint8_t value) { write(intoFirst, p + i, value, i == e - p); });
        p = e;
    }
}

template <class Write>
void ScanBackward(const LinePair& L, bool rowPair, Write write) {
    // Rows: (TL, TR, BL, BR) = (a[p], a[p+1], b[p], b[p+1]); columns:
    // (TL, TR, BL, BR) = (a[p], b[p], a[p+1], b[p+1]).
    for (int64_t p = L.len - 2; p > 0;) {
        const uint8_t tl = L.A(p), br = L.B(p + 1);
        const uint8_t tr = rowPair ? L.A(p + 1) : L.B(p), bl = rowPair ? L.B(p) : L.A(p + 1);
        const bool match = rowPair ? (tl == 0 && tr == 255 && bl == 255 && br == 255) ||
                                         (tl == 255 && tr == 255 && bl == 0 && br == 255)
                                   : (tl == 0 && tr == 255 && bl == 255 && br == 255) ||
                                         (tl == 255 && tr == 0 && bl == 255 && br == 255);
        if (!match) {
            --p;
            continue;
        }
        const uint8_t va = L.A(p), vb = L.B(p);
        int64_t e = p;
        while (e > 0 && L.A(e) == va && L.B(e) == vb) --e;
        // Rows: into row y when BL = 255; columns: into column x when TR = 255.
        const bool intoFirst = rowPair ? bl == 255 : tr == 255;
        Ramp(p - e + 1,
             [&](int64_t i, uint8_t value) { write(intoFirst, p - i, value, i == p - e); });
        p = e;
    }
}

}  // namespace

void TiledMask::SmoothEdgesTo(TiledMask& dst) const {
    const int64_t W = Width(), H = Height();
    if (&dst == this || dst.Width() != W || dst.Height() != H) return;
    CombineChannel(dst, 0, 0, cmCopy);

    // The bounding box of the non-zero values.
    int64_t minX = W, maxX = -1, minY = H, maxY = -1;
    {
        std::vector<uint8_t> row(static_cast<size_t>(std::max<int64_t>(W, 1)));
        for (int64_t y = 0; y < H; ++y) {
            ReadMaskRow(*this, y, 0, W - 1, row.data());
            for (int64_t x = 0; x < W; ++x) {
                if (row[x] == 0) continue;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0) return;

    auto writeDst = [&dst](int64_t x, int64_t y, uint8_t value) {
        dst.BlendChannelValue(static_cast<int32_t>(x), static_cast<int32_t>(y), value, 255);
    };

    LinePair L;
    L.len = W;
    L.a.resize(static_cast<size_t>(W + 2));
    L.b.resize(static_cast<size_t>(W + 2));
    for (int64_t y = minY; y <= maxY; ++y) {
        ReadMaskRow(*this, y, -1, W, L.a.data());
        ReadMaskRow(*this, y + 1, -1, W, L.b.data());
        auto put = [&](bool intoFirst, int64_t p, uint8_t value, bool isEnd) {
            if (isEnd && (intoFirst ? L.A(p) : L.B(p)) == 255) return;
            writeDst(p, intoFirst ? y : y + 1, value);
        };
        ScanForward(L, true, put);
        ScanBackward(L, true, put);
    }
    L.len = H;
    L.a.resize(static_cast<size_t>(H + 2));
    L.b.resize(static_cast<size_t>(H + 2));
    for (int64_t x = minX; x <= maxX; ++x) {
        ReadMaskColumn(*this, x, -1, H, L.a.data());
        ReadMaskColumn(*this, x + 1, -1, H, L.b.data());
        auto put = [&](bool intoFirst, int64_t p, uint8_t value, bool isEnd) {
            if (isEnd && (intoFirst ? L.A(p) : L.B(p)) == 255) return;
            writeDst(intoFirst ? x : x + 1, p, value);
        };
        ScanForward(L, false, put);
        ScanBackward(L, false, put);
    }
}

}  // namespace brisolan
