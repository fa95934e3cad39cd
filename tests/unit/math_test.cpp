#include "stdlib/mod_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace torvin {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(MathConstants, ExactBits) {
    EXPECT_EQ(std::bit_cast<uint64_t>(CONST_PI), 0x400921FB54442D18ULL);
    EXPECT_EQ(std::bit_cast<uint64_t>(CONST_E), 0x4005BF0A8B145769ULL);
    EXPECT_EQ(std::bit_cast<uint64_t>(CONST_RAD_TO_DEG), 0x404CA5DC1A63C1F8ULL);
    EXPECT_EQ(std::bit_cast<uint64_t>(CONST_DEG_TO_RAD), 0x3F91DF46A2529D39ULL);
}

// The plain definition, for comparing where it ends quickly.
double subtractGcd(double x, double y) {
    x = std::fabs(x);
    y = std::fabs(y);
    while (x != y) {
        if (x > y) {
            x -= y;
        } else {
            y -= x;
        }
    }
    return x;
}

struct GcdCase {
    double a, b, want;
};

TEST(MathGcd, Results) {
    const GcdCase cases[] = {
        {12, 18, 6},
        {-12, 18, 6},
        {12, -18, 6},
        {1.5, 0.5, 0.5},
        {0, 0, 0},
        {-0.0, 0, 0},
        {7, 7, 7},
        {1, 1e9, 1},
        {1e9, 1, 1},
        {0, 5, 5},
        {-5, 0, 5},
        {0, -kInf, kInf},
        {kInf, kInf, kInf},
        {kInf, -kInf, kInf},
        {9007199254740991.0, 2, 1},
        {1e20, 3, 1}, // 3 lies below 1e20's rounding step: the true answer
        {1e20, 1e10, 1e10},
        {4.9406564584124654e-324, 1, 4.9406564584124654e-324},
    };
    for (const GcdCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        EXPECT_EQ(getGcd(c.a, c.b), c.want);
        EXPECT_FALSE(std::signbit(getGcd(c.a, c.b)));
    }
}

TEST(MathGcd, NoAnswerGivesNan) {
    const double pairs[][2] = {{kNan, 1}, {1, kNan}, {kNan, kNan}, {kInf, 3}, {-2, kInf},
                               {kNan, 0}, {kInf, kNan}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        EXPECT_TRUE(std::isnan(getGcd(p[0], p[1])));
    }
}

// Wherever subtracting ends within a modest number of steps, the result is
// the one subtracting gives, also for fractions where the steps round.
TEST(MathGcd, AgreesWithSubtraction) {
    const double pairs[][2] = {{0.3, 0.1}, {0.75, 0.5}, {2.5, 1.5}, {100, 75}, {1e-300, 3e-300},
                               {0.1, 0.2}, {144, 89}, {1.25, 0.0625}, {6.0, 0.1}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
        double x = std::fabs(p[0]), y = std::fabs(p[1]);
        int steps = 0;
        while (x != y && steps < 100000) {
            if (x > y) {
                x -= y;
            } else {
                y -= x;
            }
            ++steps;
        }
        if (x != y) continue; // does not end soon: the rule takes over
        EXPECT_EQ(getGcd(p[0], p[1]), subtractGcd(p[0], p[1]));
    }
    // Whole numbers below 2^53: always the same as subtracting.
    uint64_t s = 88172645463325252ULL;
    for (int i = 0; i < 2000; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        double a = static_cast<double>(s % 5000 + 1);
        double b = static_cast<double>((s >> 20) % 5000 + 1);
        ASSERT_EQ(getGcd(a, b), subtractGcd(a, b)) << a << ", " << b;
    }
}

// Pairs that subtracting never finishes: a hang here fails by the test's
// time limit.
TEST(MathGcd, EndsWhereSubtractingNeverDoes) {
    const GcdCase cases[] = {
        {1e308, 1e-308, 0},  // 0: only checked to be positive below
        {1e308, 3, 0},
        {0.3, 0.1, 0},
        {1.7976931348623157e308, 4.9406564584124654e-324, 4.9406564584124654e-324},
        {9007199254740991.0, 1, 1},
        {1e9, 1, 1},
    };
    for (const GcdCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ", " + std::to_string(c.b));
        double g = getGcd(c.a, c.b);
        EXPECT_GT(g, 0.0);
        EXPECT_LE(g, std::fmin(c.a, c.b));
        if (c.want != 0) {
            EXPECT_EQ(g, c.want);
        }
    }
}

} // namespace
} // namespace torvin
