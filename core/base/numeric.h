// Numeric helpers shared by the painting core.
//
// Pixels are data: every value that reaches a pixel, a stored coordinate or a
// record must come out the same in the native and the Windows build. So:
//  - float-to-int conversion goes through TruncToInt, which truncates toward zero
//    like a plain cast but is defined for NaN and out-of-range values;
//  - the few transcendental functions whose results reach pixels (pow for the
//    pressure curve and gamma, exp/log, sin/cos for the view) are computed here
//    from IEEE basic operations only, never from the platform's libm, whose last
//    bits differ between glibc and the mingw runtime.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace brisolan {

// Truncation toward zero into int32. NaN gives 0; values beyond the int32 range
// saturate. For every finite in-range value this equals static_cast<int32_t>(v).
inline int32_t TruncToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
inline int32_t TruncToInt(float v) {
    return TruncToInt(static_cast<double>(v));
}

// The same into int64 (saturating at +-2^63).
inline int64_t TruncToInt64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// Round half away from zero, then saturate (for the few places that round).
inline int32_t RoundToInt(double v) {
    if (!(v == v)) return 0;
    return TruncToInt(v < 0 ? v - 0.5 : v + 0.5);
}

inline int32_t ClampInt(int64_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : static_cast<int32_t>(v));
}

// Single-precision quotient a / b (b >= 1), as stored scale factors are kept.
inline float SingleQuotient(int32_t a, int32_t b) {
    return static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
}

// The size of a thumbnail whose longer side is `side` for a w x h picture: the
// quotient is stored in single precision and the product with the other side is
// exact in double (a product taken in single changes about 40 % of the sizes).
inline void FitThumbnailSize(int32_t side, int32_t w, int32_t h, int32_t& tw, int32_t& th) {
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    if (h < w) {
        const float q = SingleQuotient(side, w);
        tw = side;
        th = TruncToInt(static_cast<double>(h) * static_cast<double>(q)) + 1;
    } else {
        const float q = SingleQuotient(side, h);
        tw = TruncToInt(static_cast<double>(w) * static_cast<double>(q)) + 1;
        th = side;
    }
}

// The intersection of the rectangle (X, Y, W, H) with 0..Width x 0..Height, in 64-bit
// arithmetic (record values and their sums reach past the area in every direction).
// False when nothing is left.
inline bool ClipRectToArea(int64_t X, int64_t Y, int64_t W, int64_t H, int32_t width,
                           int32_t height, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    const int64_t x0 = X > 0 ? X : 0, y0 = Y > 0 ? Y : 0;
    const int64_t x1 = X + W < width ? X + W : width, y1 = Y + H < height ? Y + H : height;
    if (x1 <= x0 || y1 <= y0) return false;
    x = static_cast<int32_t>(x0);
    y = static_cast<int32_t>(y0);
    w = static_cast<int32_t>(x1 - x0);
    h = static_cast<int32_t>(y1 - y0);
    return true;
}

// Deterministic libm replacements (double precision, a few ulp of the true value;
// identical bits on every IEEE-754 platform because they use only + - * / and
// exact operations such as ldexp/frexp/sqrt).
double BrLog(double x);            // natural logarithm; x <= 0 gives -inf (0) or NaN (< 0)
double BrExp(double x);            // e^x
double BrPow(double x, double y);  // x^y with the usual special cases of pow
double BrSin(double x);
double BrCos(double x);

}  // namespace brisolan
