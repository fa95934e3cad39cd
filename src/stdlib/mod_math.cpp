#include "stdlib/mod_math.h"

// Every member tests its argument count, then the kinds of its arguments in
// order, then computes; the first failing check decides the message. Domain
// faults are no failures: they give the IEEE result (NaN, an infinity, a
// signed zero). Nothing here allocates but the error objects.

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include "gc.h"
#include "numparse.h"
#include "object.h"
#include "vm.h"

namespace torvin {

namespace {

// A member's texts for a wrong argument count and a wrong argument kind.
struct MathTexts {
    std::string_view count;
    std::string_view kind;
};

constexpr MathTexts kSqrt{
    "বর্গমূল() কাজটি মাত্র একটি চলরাশি গ্রহণ করে!",
    "গণিতের বর্গমূল(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kLog10{
    "লগদশ() কাজটি  শুধু একটি চলরাশি গ্রহণ",
    "গণিতের লগদশ(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kLog{
    "লগ() কাজটি  শুধু একটি চলরাশি গ্রহণ",
    "গণিতের লগ(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kLogX{
    "দগদশ() কাজটি শুধু দুটি চলরাশি গ্রহণ করে",
    "গণিতের লগবেস(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kGcd{
    "গসাগু() দুটি মাত্র চলরাশি গ্রহণ করে।",
    "গণিতের গসাগু(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kLcm{
    "গণিতের লসাগু(ক , খ) কাজটি শুধু দুটি মান গ্রহণ করে",
    "গণিতের লসাগু(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kSine{
    "সাইন(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের সাইন(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kCosine{
    "কস(ক) কাজটি শুধু একটি মান গ্রহণ করে ",
    "গণিতের কস(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kTangent{
    "ট্যান(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের ট্যান(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kDegree{
    "ডিগ্রি(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের ডিগ্রি(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kRadians{
    "রেডিয়ান(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের রেডিয়ান(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kNumber{
    "সংখ্যা(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের সংখ্যা(ক) কাজটি শুধুমাত্র স্ট্রিং/নাম মান গ্রহণ করে"};
constexpr MathTexts kAbs{
    "পরম(ক) কাজটি একটি মান গ্রহণ করে",
    "গণিতের পরম(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kRound{
    "রাউন্ড(ক) কাজটি শুধু একটি মান গ্রহণ করে",
    "গণিতের রাউন্ড(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kFloor{
    "ফ্লোর(ক) কাজটি একটি মান গ্রহণ করে",
    "গণিতের ফ্লোর(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
constexpr MathTexts kCeil{
    "সিল(ক) কাজটি একটি মান গ্রহণ করে",
    "গণিতের সিল(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};

// The constants have no kind test, so only a count text.
constexpr std::string_view kPiCount = "পাই() কাজটি কোনো চলরাশি গ্রহণ করে না";
constexpr std::string_view kECount = "ই() কাজটি কোনো চলরাশি গ্রহণ করে না";

TValue fail(Vm* vm, std::string_view text) { return makeError(*vm->gc, text); }

// The one-number members: count, kind, then f of the argument.
template <double (*F)(double)>
TValue unary(Vm* vm, uint8_t argc, const TValue* args, const MathTexts& t) {
    if (argc != 1) return fail(vm, t.count);
    if (!args[0].isNumber()) return fail(vm, t.kind);
    return TValue::makeNumber(F(args[0].asNumber()));
}

// The two-number members test the first argument, then the second, against
// the same kind text.
template <double (*F)(double, double)>
TValue binary(Vm* vm, uint8_t argc, const TValue* args, const MathTexts& t) {
    if (argc != 2) return fail(vm, t.count);
    if (!args[0].isNumber() || !args[1].isNumber()) return fail(vm, t.kind);
    return TValue::makeNumber(F(args[0].asNumber(), args[1].asNumber()));
}

double fnSqrt(double x) { return std::sqrt(x); }
double fnLog10(double x) { return std::log10(x); }
double fnLog(double x) { return std::log(x); }
double fnSin(double x) { return std::sin(x); }
double fnCos(double x) { return std::cos(x); }
double fnTan(double x) { return std::tan(x); }
double fnDegree(double x) { return x * CONST_RAD_TO_DEG; }
double fnRadians(double x) { return x * CONST_DEG_TO_RAD; }
// Clearing the sign bit by hand keeps a NaN's payload, as the value word
// needs: no NaN made here may look like a non-number.
double fnAbs(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~SIGN_BIT); }
double fnRound(double x) { return std::round(x); } // halves away from zero
double fnFloor(double x) { return std::floor(x); }
double fnCeil(double x) { return std::ceil(x); }

// Base first, then x. Bases 2, 10 and e are taken exactly, so that the base-2
// logarithm of 8 is exactly 3.
double logBase(double base, double x) {
    if (base == 2.0) return std::log2(x);
    if (base == 10.0) return std::log10(x);
    double lx = std::log(x);
    if (base == CONST_E) return lx;
    return lx / std::log(base);
}

double lcm(double a, double b) { return (a * b) / getGcd(a, b); }

// The exponent of the lowest set bit of a finite positive double.
int lowBitExp(double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    uint64_t mant = bits & 0x000fffffffffffffULL;
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    int exp = -1074;
    if (biased != 0) {
        mant |= 0x0010000000000000ULL;
        exp = biased - 1075;
    }
    return exp + std::countr_zero(mant);
}

// Euclid with the exact floating remainder. A remainder of 0 stands for the
// subtraction stopping at x == y, so the result is the subtraction's own.
double euclid(double x, double y) {
    while (x != y) {
        if (x > y) {
            double r = std::fmod(x, y);
            x = r == 0.0 ? y : r;
        } else {
            double r = std::fmod(y, x);
            y = r == 0.0 ? x : r;
        }
    }
    return x;
}

// How many plain subtractions to try where they may round.
constexpr int kSubtractionSteps = 256;

} // namespace

// The greatest common divisor, defined as subtracting the smaller magnitude
// from the larger until the two are equal. That loop never ends for one zero
// operand, a NaN, one infinite operand, or a smaller operand below the larger
// one's rounding step, and takes a step per multiple (10^9 steps for 10^9 and
// 1). So:
// - a NaN gives NaN; equal magnitudes (both zero, both infinite) give that one;
// - one zero gives the other's magnitude; one infinite operand gives NaN;
// - when both are multiples of 2^q below 2^(q+53) (every whole number below
//   2^53, halves, quarters...), every subtraction is exact and Euclid with
//   fmod gives the very same result in a few steps;
// - otherwise the subtraction itself runs, for at most kSubtractionSteps
//   steps; when it has not ended by then, Euclid gives the exact greatest
//   common divisor of the two doubles.
double getGcd(double a, double b) {
    double x = std::fabs(a);
    double y = std::fabs(b);
    if (std::isnan(x) || std::isnan(y)) return std::nan("");
    if (x == y) return x;
    if (x == 0.0) return y;
    if (y == 0.0) return x;
    if (std::isinf(x) || std::isinf(y)) return std::nan("");
    int q = std::min(lowBitExp(x), lowBitExp(y));
    if (std::ilogb(std::max(x, y)) < q + 53) return euclid(x, y);
    double sx = x, sy = y;
    for (int i = 0; i < kSubtractionSteps && sx != sy; ++i) {
        if (sx > sy) {
            sx -= sy;
        } else {
            sy -= sx;
        }
    }
    if (sx == sy) return sx;
    return euclid(x, y);
}

TValue math_Pi(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return fail(vm, kPiCount);
    return TValue::makeNumber(CONST_PI);
}

TValue math_E(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return fail(vm, kECount);
    return TValue::makeNumber(CONST_E);
}

TValue math_Sqrt(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnSqrt>(vm, argc, args, kSqrt);
}
TValue math_Log10(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnLog10>(vm, argc, args, kLog10);
}
TValue math_Log(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnLog>(vm, argc, args, kLog);
}
TValue math_LogX(Vm* vm, uint8_t argc, TValue* args) {
    return binary<logBase>(vm, argc, args, kLogX);
}
TValue math_Gcd(Vm* vm, uint8_t argc, TValue* args) {
    return binary<getGcd>(vm, argc, args, kGcd);
}
TValue math_Lcm(Vm* vm, uint8_t argc, TValue* args) {
    return binary<lcm>(vm, argc, args, kLcm);
}
TValue math_Sine(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnSin>(vm, argc, args, kSine);
}
TValue math_Cosine(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnCos>(vm, argc, args, kCosine);
}
TValue math_Tangent(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnTan>(vm, argc, args, kTangent);
}
TValue math_Degree(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnDegree>(vm, argc, args, kDegree);
}
TValue math_Radians(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnRadians>(vm, argc, args, kRadians);
}

TValue math_Number(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return fail(vm, kNumber.count);
    if (!args[0].isString()) return fail(vm, kNumber.kind);
    double v = 0.0; // rejected text leaves it so: no failure, just 0
    parseNumber(args[0].asObj()->asString()->view(), &v);
    return TValue::makeNumber(v);
}

TValue math_Abs(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnAbs>(vm, argc, args, kAbs);
}
TValue math_Round(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnRound>(vm, argc, args, kRound);
}
TValue math_Floor(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnFloor>(vm, argc, args, kFloor);
}
TValue math_Ceil(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnCeil>(vm, argc, args, kCeil);
}

} // namespace torvin
