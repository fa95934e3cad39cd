#include "numparse.h"
#include "xorshift.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace torvin {
namespace {

uint64_t bitsOf(double d) { return std::bit_cast<uint64_t>(d); }

struct Good {
    std::string_view text;
    double want;
};

// Texts that parse; compared bit for bit, so signed zeros count.
constexpr Good kGood[] = {
    {"0", 0.0},
    {"12.5", 12.5},
    {"+12.5", 12.5},
    {"-12.5", -12.5},
    {"007", 7.0},
    {"1e3", 1000.0},
    {"1E3", 1000.0},
    {"1e+3", 1000.0},
    {"25e-1", 2.5},
    {"5.", 5.0},
    {".5", 0.5},
    {"1.e1", 10.0},
    {"-0", -0.0},
    {"0.000", 0.0},
    {"-0e99999999999999999999", -0.0},
    {"0x10", 16.0},
    {"0X10", 16.0},
    {"0xff", 255.0},
    {"0xFF", 255.0},
    {"-0x10", -16.0},
    {"0x1p4", 16.0},
    {"0x1P-2", 0.25},
    {"0x1.8", 1.5},
    {"0x.8", 0.5},
    {"0x1.8p1", 3.0},
    {"0x1e", 30.0},
    {"1_000", 1000.0},
    {"1_0_0_0", 1000.0},
    {"0xff_ff", 65535.0},
    {"1.2_5", 1.25},
    {"1e1_0", 1e10},
    {"0.1", 0.1},
    {"3.141592653589793", 3.141592653589793},
    {"1.7976931348623157e308", 1.7976931348623157e308},
    {"4.9406564584124654e-324", 4.9406564584124654e-324},
    {"2.2250738585072014e-308", 2.2250738585072014e-308},
    // Overflow and underflow give infinity and zero, keeping the sign.
    {"1e400", std::numeric_limits<double>::infinity()},
    {"-1e400", -std::numeric_limits<double>::infinity()},
    {"1.7976931348623159e308", std::numeric_limits<double>::infinity()},
    {"1e-400", 0.0},
    {"-1e-400", -0.0},
    {"2e-324", 0.0},
    {"3e-324", 4.9406564584124654e-324},
    {"1e-99999999999999999999999", 0.0},
    {"0x1p1024", std::numeric_limits<double>::infinity()},
    {"0x1p-1075", 0.0},
    {"0x1.8p-1075", 4.9406564584124654e-324},
    // Halfway cases round to even.
    {"9007199254740993", 9007199254740992.0},
    {"9007199254740995", 9007199254740996.0},
    {"0x1.00000000000008p0", 1.0},
    {"0x1.00000000000018p0", 1.0000000000000004},
    {"0x1.000000000000080000000000000000000000000001p0", 1.0000000000000002},
    {"inf", std::numeric_limits<double>::infinity()},
    {"INF", std::numeric_limits<double>::infinity()},
    {"Infinity", std::numeric_limits<double>::infinity()},
    {"+inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
    {"-INFINITY", -std::numeric_limits<double>::infinity()},
};

TEST(NumParse, AcceptedTexts) {
    for (const Good& c : kGood) {
        SCOPED_TRACE(std::string(c.text));
        double got = 12345.0;
        ASSERT_TRUE(parseNumber(c.text, &got));
        EXPECT_EQ(bitsOf(got), bitsOf(c.want)) << got;
    }
}

TEST(NumParse, NanInAnyCase) {
    for (std::string_view t : {"nan", "NaN", "NAN", "+nan"}) {
        SCOPED_TRACE(std::string(t));
        double got = 0;
        ASSERT_TRUE(parseNumber(t, &got));
        EXPECT_TRUE(std::isnan(got));
        EXPECT_FALSE(std::signbit(got));
    }
    double got = 0;
    ASSERT_TRUE(parseNumber("-nan", &got));
    EXPECT_TRUE(std::isnan(got));
    EXPECT_TRUE(std::signbit(got));
}

constexpr std::string_view kBad[] = {
    "",
    "+",
    "-",
    ".",
    "+.",
    "e5",
    "1e",
    "1e+",
    "1e-",
    "1e5.5",
    "1.2.3",
    "1..2",
    " 1",
    "1 ",
    "1,5",
    "12a",
    "0x",
    "0x.",
    "0xg",
    "0x1p",
    "0x1p+",
    "0x1e+3",
    "0x1.8e+1",
    "0x1pa",
    "00x1",
    "x10",
    "++1",
    "+-1",
    "--1",
    "1+",
    "_1",
    "1_",
    "1__0",
    "1_.5",
    "1._5",
    "0x_1",
    "0_x1",
    "1_e5",
    "1e_5",
    "1e5_",
    "0x1p_4",
    "in",
    "infin",
    "infinit",
    "infinityy",
    "nana",
    "nan(1)",
    "inf_",
    "i nf",
    "\xe0\xa7\xa7", // a Bengali digit one
    "1e99999999999999999999x",
};

TEST(NumParse, RejectedTexts) {
    for (std::string_view t : kBad) {
        SCOPED_TRACE(std::string(t));
        double got = 42.0;
        EXPECT_FALSE(parseNumber(t, &got));
        EXPECT_EQ(got, 42.0) << "the output must stay untouched";
    }
}

TEST(NumParse, EmbeddedNulIsRejected) {
    const char text[] = {'1', '\0', '2'};
    double got = 0;
    EXPECT_FALSE(parseNumber(std::string_view(text, 3), &got));
}

// Texts far longer than the canonical buffer: the digits past the kept ones
// still decide the rounding, and nothing is read beyond the text.
TEST(NumParse, LongTexts) {
    // 1 followed by 100000 zeros and a point: infinity.
    std::string big = "1" + std::string(100000, '0');
    double got = 0;
    ASSERT_TRUE(parseNumber(big, &got));
    EXPECT_TRUE(std::isinf(got));

    // 2^53 + 1 with a huge tail of zeros then a 1: just above halfway, so up.
    std::string up = "9007199254740993." + std::string(5000, '0') + "1";
    ASSERT_TRUE(parseNumber(up, &got));
    EXPECT_EQ(got, 9007199254740994.0);
    // The same tail of zeros alone stays on the halfway point: ties to even.
    std::string tie = "9007199254740993." + std::string(5000, '0');
    ASSERT_TRUE(parseNumber(tie, &got));
    EXPECT_EQ(got, 9007199254740992.0);

    // Many leading zeros after the point move the exponent, not the digits.
    std::string small = "0." + std::string(300, '0') + "1";
    ASSERT_TRUE(parseNumber(small, &got));
    EXPECT_EQ(got, 1e-301);
    std::string tiny = "0." + std::string(100000, '0') + "1";
    ASSERT_TRUE(parseNumber(tiny, &got));
    EXPECT_EQ(bitsOf(got), bitsOf(0.0));

    // Underscores all through a long text.
    std::string unders;
    for (int i = 0; i < 3000; ++i) unders += "1_";
    unders += "1";
    ASSERT_TRUE(parseNumber(unders, &got));
    EXPECT_TRUE(std::isinf(got));

    // A long hex mantissa: the dropped digits are nonzero, so round up.
    std::string hex = "0x1.00000000000008" + std::string(200, '0') + "1";
    ASSERT_TRUE(parseNumber(hex, &got));
    EXPECT_EQ(got, 1.0000000000000002);
}

// A text whose digits alone imply an exponent beyond any double's reach but
// whose written exponent brings it back: the value of the whole text counts,
// not of the digits clamped before the exponent is read.
struct HugeText {
    std::string_view head; // before the run of zeros
    std::string tail;      // after it
    double want;
};

TEST(NumParse, ExponentOfTheWholeText) {
    constexpr std::size_t kZeros = 2097152;
    const std::string n = std::to_string(kZeros);
    const std::string n4 = std::to_string(4 * kZeros);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const HugeText cases[] = {
        // 10^-(kZeros + 1) times 10^(kZeros + 1), and the mirror.
        {"0.", "1e2097153", 1.0},
        {"-0.", "1e2097153", -1.0},
        {"1", "e-" + n, 1.0},
        {"1", "e-2097151", 10.0},
        // 10^1097152 and 10^-1097153: out of range either way.
        {"1", "e-1000000", kInf},
        {"0.", "1e1000000", 0.0},
        // Brought back to the very ends of the range.
        {"0.", "1e2097461", 1e308},
        {"0.", "17976931348623157e2097461", 1.7976931348623157e308},
        {"0.", "17976931348623159e2097461", kInf},
        {"1", "e-2097476", 0.0},
        {"3", "e-2097476", 4.9406564584124654e-324},
        // A written exponent that no run of digits can make up for.
        {"0.", "1e99999999999999999999", kInf},
        {"1", "e-99999999999999999999", 0.0},
        {"0.", "1e-99999999999999999999", 0.0},
        // Zeros in the written exponent change nothing.
        {"1e", "5", 1e5},
        {"1e-", "5", 1e-5},
        {"1e+", "308", 1e308},
        // The same in powers of two: each hex digit is four.
        {"0x0.", "1p" + std::to_string(4 * kZeros + 4), 1.0},
        {"0x1", "p-" + n4, 1.0},
        {"0x1", "p-1000000", kInf},
        {"0x0.", "1p1000000", 0.0},
        {"0x0.", "1p" + std::to_string(4 * kZeros + 4 + 1023), 0x1p1023},
        {"0x0.", "1p" + std::to_string(4 * kZeros + 4 + 1024), kInf},
        {"0x1", "p-" + std::to_string(4 * kZeros + 1074), 4.9406564584124654e-324},
        {"0x1", "p-" + std::to_string(4 * kZeros + 1075), 0.0},
    };
    for (const HugeText& c : cases) {
        SCOPED_TRACE(std::string(c.head) + "<" + n + " zeros>" + c.tail);
        std::string text = std::string(c.head) + std::string(kZeros, '0') + c.tail;
        double got = 12345;
        ASSERT_TRUE(parseNumber(text, &got));
        EXPECT_EQ(bitsOf(got), bitsOf(c.want)) << got;
    }
}

// The parser must agree with the plain C++ conversion on ordinary texts; a
// shortest round-trip text must read back to the very same double.
TEST(NumParse, RoundTripsShortestTexts) {
    XorShift64 next(0x9E3779B97F4A7C15ULL);
    for (int i = 0; i < 20000; ++i) {
        double d = std::bit_cast<double>(next());
        if (!std::isfinite(d)) continue;
        char buf[64];
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, d);
        ASSERT_EQ(r.ec, std::errc());
        double got = 0;
        std::string_view t(buf, static_cast<std::size_t>(r.ptr - buf));
        ASSERT_TRUE(parseNumber(t, &got)) << t;
        ASSERT_EQ(bitsOf(got), bitsOf(d)) << t;
    }
}

} // namespace
} // namespace torvin
