/*
 * Checks the numeric helpers against the standard library. TruncToInt must equal a plain cast
 * inside the int32 range and saturate outside it, with NaN giving 0. BrLog, BrExp, BrSin, BrCos
 * and BrPow are swept over wide ranges with tolerances that scale with the result, and BrPow's
 * edge inputs are pinned exactly.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brisolan;

TEST(Numeric, TruncToIntMatchesCastInRangeAndSaturatesOutside) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {2147483646.7, 2147483646},
        {-2147483648.0, INT32_MIN},
        {3e9, INT32_MAX},
        {-3e9, INT32_MIN},
        {inf, INT32_MAX},
        {-inf, INT32_MIN},
        {nan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncToInt(c.in), c.out) << c.in;
    // Written out in double, 10 × 0.7 falls just below 7 and would truncate to 6.
    EXPECT_EQ(TruncToInt(10.0f * 0.7f), 7);  // single-precision product stays 7
}

// The bundled functions only need to be close to libm; what matters is that they
// are built from exact operations, so every build gets the same bits.
TEST(Numeric, ElementaryFunctionsAreCloseToLibm) {
    // The tolerance is absolute near x = 1, where log is close to 0, and grows with |log x| away
    // from it.
    for (double x = 1e-6; x < 1e6; x *= 1.37) {
        EXPECT_NEAR(BrLog(x), std::log(x), 1e-14 * (1 + std::fabs(std::log(x)))) << x;
    }
    // Over ±700 the results span hundreds of orders of magnitude, so only their ratio to std::exp
    // can share one tolerance.
    for (double x = -700; x < 700; x += 3.17) {
        EXPECT_NEAR(BrExp(x) / std::exp(x), 1.0, 1e-13) << x;
    }
    for (double x = -50; x < 50; x += 0.0137) {
        EXPECT_NEAR(BrSin(x), std::sin(x), 1e-14) << x;
        EXPECT_NEAR(BrCos(x), std::cos(x), 1e-14) << x;
    }
    for (double b = 0.001; b <= 1.0; b += 0.0371) {
        for (double e = 0.01; e < 20; e *= 1.9) {
            // The 1e-300 floor keeps the tolerance above zero if std::pow underflows to 0.
            EXPECT_NEAR(BrPow(b, e), std::pow(b, e), 1e-13 * std::pow(b, e) + 1e-300)
                << b << "^" << e;
        }
    }
}

// Zero, negative bases, an exponent of 0 and NaN give fixed answers that a sweep within a
// tolerance cannot check.
TEST(Numeric, PowSpecialCases) {
    EXPECT_EQ(BrPow(0.0, 2.0), 0.0);
    EXPECT_EQ(BrPow(5.0, 0.0), 1.0);
    EXPECT_EQ(BrPow(1.0, 1e300), 1.0);
    EXPECT_TRUE(std::isinf(BrPow(0.0, -1.0)));
    EXPECT_TRUE(std::isnan(BrPow(-2.0, 0.5)));
    EXPECT_NEAR(BrPow(-2.0, 3.0), -8.0, 1e-12);
    EXPECT_TRUE(std::isnan(BrLog(-1.0)));
    EXPECT_TRUE(std::isnan(BrPow(std::nan(""), 2.0)));
}
