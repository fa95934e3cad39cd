#include "stdlib/mod_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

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

// The plain definition, step by step: how it ends, and with what.
enum class Loop { Ends, Stuck, TooLong };

struct LoopEnd {
    Loop how;
    double result;
    long steps;
};

// Stuck: a subtraction left the larger unchanged, so the loop never ends.
LoopEnd subtractLoop(double x, double y, long cap) {
    x = std::fabs(x);
    y = std::fabs(y);
    long steps = 0;
    while (x != y) {
        if (steps++ == cap) return {Loop::TooLong, 0, steps};
        double& larger = x > y ? x : y;
        double next = larger - (x > y ? y : x);
        if (next == larger) return {Loop::Stuck, 0, steps};
        larger = next;
    }
    return {Loop::Ends, x, steps};
}

uint64_t bitsOf(double d) { return std::bit_cast<uint64_t>(d); }

std::string pairText(double a, double b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g, %.17g", a, b);
    return buf;
}

// The rounding member against the library's round, bit for bit: halves,
// the largest double below a half, signed zeros, the ends of the range where
// a fraction is left, and random values of every size.
TEST(MathRound, AgreesWithTheLibrary) {
    std::vector<double> xs = {0.5,
                              1.5,
                              2.5,
                              -2.5,
                              0.49999999999999994,
                              -0.49999999999999994,
                              0.0,
                              -0.0,
                              -0.4,
                              1.4,
                              -1.6,
                              4503599627370495.5,
                              -4503599627370495.5,
                              4503599627370496.0,
                              9007199254740993.0,
                              1e300,
                              -kInf,
                              kInf,
                              4.9406564584124654e-324};
    uint64_t s = 12345;
    for (int i = 0; i < 20000; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        double d = std::bit_cast<double>(s);
        if (!std::isnan(d)) xs.push_back(d);
        xs.push_back(std::ldexp(static_cast<double>(s >> 11), -(i % 60)) * (i & 1 ? -1 : 1));
    }
    for (double x : xs) {
        TValue arg = TValue::makeNumber(x);
        TValue got = math_Round(nullptr, 1, &arg);
        ASSERT_TRUE(got.isNumber());
        ASSERT_EQ(bitsOf(got.asNumber()), bitsOf(std::round(x))) << pairText(x, std::round(x));
    }
    TValue nan = TValue::makeNumber(kNan);
    TValue got = math_Round(nullptr, 1, &nan);
    ASSERT_TRUE(got.isNumber());
    EXPECT_TRUE(std::isnan(got.asNumber()));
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
        {4.9406564584124654e-324, 4.9406564584124654e-323, 4.9406564584124654e-324},
        // Whole numbers at the ends of the exact range; 2^53 - 1 is
        // 6361 * 69431 * 20394401, and the loop from it to 1 takes 2^53 steps.
        {0, 9007199254740991.0, 9007199254740991.0},
        {-9007199254740991.0, -0.0, 9007199254740991.0},
        {1, 0, 1},
        {1, -1, 1},
        {-9007199254740991.0, 9007199254740991.0, 9007199254740991.0},
        {9007199254740991.0, 1, 1},
        {9007199254740991.0, -441650591, 441650591},
        {9007199254740991.0, 9007199254740990.0, 1},
        {9007199254740992.0, 9007199254740991.0, 1},
        {9007199254740992.0, 6, 2},
        {360, 7.5, 7.5},
    };
    for (const GcdCase& c : cases) {
        SCOPED_TRACE(pairText(c.a, c.b));
        EXPECT_EQ(getGcd(c.a, c.b), c.want);
        EXPECT_FALSE(std::signbit(getGcd(c.a, c.b)));
    }
}

// Where subtracting never ends: a NaN, one infinity, or a smaller operand
// that some subtraction cannot change the larger by, at once or later on.
TEST(MathGcd, NoAnswerGivesNan) {
    const double pairs[][2] = {
        {kNan, 1},
        {1, kNan},
        {kNan, kNan},
        {kInf, 3},
        {-2, kInf},
        {kNan, 0},
        {kInf, kNan},
        {1e20, 3},    // below half of 1e20's step of 16384
        {1e20, 8192}, // exactly half, and 1e20's last bit is even: a tie that stays
        {1e308, 1e-308},
        {1, 4.9406564584124654e-324},
        {1.7976931348623157e308, 4.9406564584124654e-324},
        {9007199254740996.0, 1}, // 2^53 + 4 less 1 ties back to 2^53 + 4
        {9007199254740998.0, 1}, // ties down to 2^53 + 4 once, then stays
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(pairText(p[0], p[1]));
        EXPECT_TRUE(std::isnan(getGcd(p[0], p[1])));
        EXPECT_TRUE(std::isnan(getGcd(p[1], p[0])));
    }
}

// Pairs whose loop takes up to 10^15 steps, their rounded ones first: the
// loop's own result, worked out by hand.
TEST(MathGcd, LongLoopsGiveTheLoopsResult) {
    const GcdCase cases[] = {
        // 2^52 + 2 less 1.5 rounds to 2^52, from where every step is exact.
        {4503599627370498.0, 1.5, 0.5},
        {-1.5, 4503599627370498.0, 0.5},
        // 2^53 + 2 less 1 ties down to 2^53, then exactly down to 1.
        {9007199254740994.0, 1, 1},
        {9007199254740991.0, 1, 1},
        {1e15, 3, 1},
        {1e15, 0.5, 0.5},
        // 1e10 is no multiple of 1e20's step: 9,999,998,855 steps, rounded
        // until the larger is below 2^63.
        {1e20, 1e10, 25600},
        // Rounded all the way down: 789 steps.
        {40234.353768336405, 67.549, 5.4001247917767614e-13},
    };
    for (const GcdCase& c : cases) {
        SCOPED_TRACE(pairText(c.a, c.b));
        EXPECT_EQ(bitsOf(getGcd(c.a, c.b)), bitsOf(c.want));
        EXPECT_EQ(bitsOf(getGcd(c.b, c.a)), bitsOf(c.want));
    }
    LoopEnd e = subtractLoop(40234.353768336405, 67.549, 1000);
    EXPECT_EQ(e.how, Loop::Ends);
    EXPECT_EQ(e.steps, 789);
    EXPECT_EQ(bitsOf(e.result), bitsOf(5.4001247917767614e-13));
}

// A reproducible stream of doubles, the same on every build.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // A random mantissa in the binade [2^e, 2^(e+1)).
    double inBinade(int e) {
        uint64_t frac = next() & 0x000fffffffffffffULL;
        return std::ldexp(1.0 + std::ldexp(static_cast<double>(frac), -52), e);
    }
};

// Families of random pairs; the first of each pair is the larger or not at
// random, and either may be negative.
enum class Family {
    Fractions,
    Ties,
    Subnormal,
    NearMaximum,
    FarApart,
    Whole,
    WholeLarge,
    WholeOf53,
    WholeAndFraction
};

struct FamilyRun {
    Family family;
    const char* name;
    int pairs;
    long cap;     // steps the plain loop may take
    int minEnded; // pairs whose loop must end within the cap
    int minLong;  // of those, pairs that end after more than 256 steps
    int minStuck; // pairs whose loop gets stuck
};

void makePair(Family f, Rng& r, double* a, double* b) {
    int e = r.below(80) - 20;
    switch (f) {
    case Family::Fractions: // fractional parts, ratios up to 2^20
        *a = r.inBinade(e);
        *b = r.inBinade(e - r.below(21));
        break;
    case Family::Ties: // 2^53 + 2j and odd multiples of half its step
        *a = std::ldexp(9007199254740992.0 + 2.0 * static_cast<double>(r.next() >> 13), e - 40);
        *b = std::ldexp(static_cast<double>((r.next() >> 11) | 1), e - 40);
        break;
    case Family::Subnormal:
        *a = r.inBinade(-1074 + r.below(60));
        *b = r.inBinade(-1074 + r.below(60));
        break;
    case Family::NearMaximum:
        *a = r.inBinade(1023 - r.below(8));
        *b = r.inBinade(1023 - r.below(20));
        break;
    case Family::FarApart: // the smaller about half the larger's step
        *a = r.inBinade(e);
        *b = r.inBinade(e - 52 - r.below(3));
        break;
    case Family::Whole: // small ones, now and then equal or one of them 1
        *a = static_cast<double>(r.below(5000) + 1);
        switch (r.below(8)) {
        case 0: *b = *a; break;
        case 1: *b = 1; break;
        default: *b = static_cast<double>(r.below(5000) + 1); break;
        }
        break;
    case Family::WholeLarge: {
        // Up to 2^53 - 1, with a common factor up to 2^41.
        double g = static_cast<double>(r.next() >> 23) + 1;
        *a = g * static_cast<double>(r.below(4096) + 1);
        *b = g * static_cast<double>(r.below(4096) + 1);
        break;
    }
    case Family::WholeOf53: // 2^53 - 1 and a multiple of a large factor of it
        *a = 9007199254740991.0;
        *b = 129728784761.0 * static_cast<double>(r.below(1024) + 1); // 6361 * 20394401
        break;
    case Family::WholeAndFraction: // a whole number and a fraction
        *a = static_cast<double>(r.below(1000) + 1);
        *b = r.inBinade(r.below(14) - 4);
        break;
    }
    if (r.next() & 1) std::swap(*a, *b);
    if (r.next() & 1) *a = -*a;
    if (r.next() & 1) *b = -*b;
}

// Against the plain loop, bit for bit, on every random pair it finishes
// within its cap; a stuck loop must give NaN. Each family must really reach
// the cases it is there for.
TEST(MathGcd, AgreesWithTheLoopOnRandomPairs) {
    const FamilyRun runs[] = {
        {Family::Fractions, "fractions", 2000, 100000, 1400, 1000, 0},
        {Family::Ties, "ties", 1000, 100000, 950, 250, 0},
        {Family::Subnormal, "subnormal", 1000, 100000, 400, 200, 5},
        {Family::NearMaximum, "near the maximum", 1000, 100000, 900, 500, 0},
        {Family::FarApart, "far apart", 1000, 2000, 0, 0, 250},
        {Family::Whole, "whole", 2000, 100000, 2000, 150, 0},
        {Family::WholeLarge, "large whole", 1000, 100000, 1000, 10, 0},
        {Family::WholeOf53, "whole, 2^53 - 1", 300, 100000, 300, 60, 0},
        {Family::WholeAndFraction, "whole and fraction", 1000, 100000, 990, 500, 0},
    };
    Rng r{20240613};
    for (const FamilyRun& run : runs) {
        SCOPED_TRACE(run.name);
        int ended = 0, longer = 0, stuck = 0;
        for (int i = 0; i < run.pairs; ++i) {
            double a = 0, b = 0;
            makePair(run.family, r, &a, &b);
            LoopEnd e = subtractLoop(a, b, run.cap);
            double got = getGcd(a, b);
            if (e.how == Loop::Ends) {
                ++ended;
                longer += e.steps > 256;
                ASSERT_EQ(bitsOf(got), bitsOf(e.result)) << pairText(a, b) << " -> " << got;
            } else if (e.how == Loop::Stuck) {
                ++stuck;
                ASSERT_TRUE(std::isnan(got)) << pairText(a, b) << " -> " << got;
            }
        }
        EXPECT_GE(ended, run.minEnded);
        EXPECT_GE(longer, run.minLong);
        EXPECT_GE(stuck, run.minStuck);
    }
}

// Whole numbers below 2^53: every step is exact, always the loop's result.
TEST(MathGcd, WholeNumbersAgreeWithTheLoop) {
    Rng r{88172645463325252ULL};
    for (int i = 0; i < 2000; ++i) {
        double a = static_cast<double>(r.below(5000) + 1);
        double b = static_cast<double>(r.below(5000) + 1);
        LoopEnd e = subtractLoop(a, b, 10000);
        ASSERT_EQ(e.how, Loop::Ends);
        ASSERT_EQ(getGcd(a, b), e.result) << a << ", " << b;
    }
}

} // namespace
} // namespace torvin
