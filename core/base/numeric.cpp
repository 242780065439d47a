// Deterministic elementary functions. Only IEEE-754 basic operations and exact
// scaling (frexp/ldexp) are used, so both builds produce the same bits; the
// precision (a few ulp) is ample for brush curves and view angles.
#include "base/numeric.h"

namespace brisolan {
namespace {

constexpr double kLn2Hi = 6.93147180369123816490e-01;  // upper bits of ln 2, exact in k * kLn2Hi
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrtHalf = 0.70710678118654752440;
constexpr double kPio2Hi = 1.57079632673412561417e+00;  // pi/2 in two parts (Cody-Waite)
constexpr double kPio2Lo = 6.07710050650619224932e-11;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

// Reciprocals 1/n for the series below, folded at compile time (correctly rounded
// constants, the same in every build), so the loops multiply instead of dividing.
struct Reciprocals {
    double v[48];
    constexpr Reciprocals() : v() {
        v[0] = 0.0;
        for (int n = 1; n < 48; ++n) v[n] = 1.0 / n;
    }
};
constexpr Reciprocals kRecip;

double RoundHalfAway(double v) {
    double t = static_cast<double>(TruncToInt64(v));
    double f = v - t;
    if (f >= 0.5)
        t += 1.0;
    else if (f <= -0.5)
        t -= 1.0;
    return t;
}

// sin and cos on |r| <= pi/4 by their Taylor series (terms to r^19 / r^18).
double SinKernel(double r) {
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 9; ++n) {
        term = -term * r2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double CosKernel(double r) {
    const double r2 = r * r;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 9; ++n) {
        term = -term * r2 / static_cast<double>((2 * n - 1) * (2 * n));
        sum += term;
    }
    return sum;
}

}  // namespace

double BrLog(double x) {
    if (!(x == x) || x < 0) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return -std::numeric_limits<double>::infinity();
    if (x == std::numeric_limits<double>::infinity()) return x;
    int e = 0;
    double m = std::frexp(x, &e);  // x = m * 2^e, m in [0.5, 1)
    if (m < kSqrtHalf) {
        m *= 2.0;
        --e;
    }
    // log(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double term = s, sum = 0.0;
    for (int n = 1; n <= 41; n += 2) {
        sum += term * kRecip.v[n];
        term *= s2;
    }
    const double de = static_cast<double>(e);
    return de * kLn2Hi + (2.0 * sum + de * kLn2Lo);
}

double BrExp(double x) {
    if (!(x == x)) return x;
    if (x > 709.782712893384) return std::numeric_limits<double>::infinity();
    if (x < -745.2) return 0.0;
    const double k = RoundHalfAway(x * kInvLn2);
    const double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= ~0.35
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 18; ++n) {
        term = term * r * kRecip.v[n];
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double BrPow(double x, double y) {
    if (y == 0) return 1.0;
    if (x == 1.0) return 1.0;
    if (!(x == x) || !(y == y)) return std::numeric_limits<double>::quiet_NaN();
    if (x == 0) return y > 0 ? 0.0 : std::numeric_limits<double>::infinity();
    if (x < 0) {
        const double yi = static_cast<double>(TruncToInt64(y));
        if (yi != y) return std::numeric_limits<double>::quiet_NaN();
        const double mag = BrExp(y * BrLog(-x));
        const bool odd = (static_cast<int64_t>(yi) & 1) != 0;
        return odd ? -mag : mag;
    }
    return BrExp(y * BrLog(x));
}

namespace {

// sin(x + quarter * pi / 2): the argument reduced to [-pi/4, pi/4] and its quadrant
// turned by quarter, so that cos shares sin's reduction.
double SinQuarterTurned(double x, int64_t quarter) {
    if (!(x == x) || x == std::numeric_limits<double>::infinity() ||
        x == -std::numeric_limits<double>::infinity())
        return std::numeric_limits<double>::quiet_NaN();
    const double k = RoundHalfAway(x * kTwoOverPi);
    const double r = (x - k * kPio2Hi) - k * kPio2Lo;
    switch (((static_cast<int64_t>(k) & 3) + quarter) & 3) {
        case 0:
            return SinKernel(r);
        case 1:
            return CosKernel(r);
        case 2:
            return -SinKernel(r);
        default:
            return -CosKernel(r);
    }
}

}  // namespace

double BrSin(double x) {
    return SinQuarterTurned(x, 0);
}

double BrCos(double x) {
    return SinQuarterTurned(x, 1);
}

}  // namespace brisolan
