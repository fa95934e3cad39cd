#include "stdlib/mod_math.h"

// Every member tests its argument count, then the kinds of its arguments in
// order, then computes; the first failing check decides the message. Domain
// faults are no failures: they give the IEEE result (NaN, an infinity, a
// signed zero). Nothing here allocates but the error objects.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string_view>

#include "gc.h"
#include "numparse.h"
#include "object.h"
#include "stdlib/messages.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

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
// Halves away from zero, without the library call. Below 2^52 the part
// after the point, ax - t, is exact, so 0.49999999999999994 stays below a
// half; the sign goes back on last, so -0.4 gives -0. From 2^52 up every
// double is whole, and an infinity or a NaN comes back as it is.
double fnRound(double x) {
    double ax = std::fabs(x);
    if (!(ax < 0x1p52)) return x;
    double t = static_cast<double>(static_cast<int64_t>(ax));
    if (ax - t >= 0.5) t += 1.0;
    return std::copysign(t, x);
}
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

constexpr uint64_t kHidden = uint64_t{1} << 52;
constexpr uint64_t kFraction = kHidden - 1;
constexpr double kTwo53 = 9007199254740992.0;

// A finite positive double as mant * 2^exp with mant below 2^53; a normal
// one has mant at least kHidden, so its binade is [kHidden, 2 * kHidden)
// units of 2^exp.
struct Parts {
    uint64_t mant;
    int exp;
};

Parts partsOf(double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0) return {bits & kFraction, -1074};
    return {(bits & kFraction) | kHidden, biased - 1075};
}

// The exponent of the lowest set bit of a finite positive double.
int lowBitExp(double d) {
    Parts p = partsOf(d);
    return p.exp + std::countr_zero(p.mant);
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

// True when every subtraction from here on is exact: both are multiples of
// 2^q below 2^(q+53), and so is every difference. Euclid then gives what
// subtracting gives, in a few steps.
bool stepsAreExact(double l, double s) {
    int q = std::min(lowBitExp(l), lowBitExp(s));
    return std::ilogb(l) < q + 53;
}

// One run of the subtraction with s the smaller: l -= s, rounded, while
// l > s, leaving l at the first value not above s; false when a subtraction
// leaves l unchanged, so that the subtracting would never end.
//
// While l - s stays in l's binade, the difference is rounded on the grid of
// that binade, units u = 2^exp: s is k units and a remainder, and each step
// takes off k units (remainder below half a unit), k + 1 (above half), or on
// a tie whichever leaves l's last bit even, so the step changes at most
// once, after the first tie, and then stays fixed. Such a run of equal steps
// is taken at once, and only the few steps that leave the binade are done one
// at a time. Below the normal range every difference is exact, so the
// remainder gives the run's end.
bool subtractRun(double& l, double s) {
    const Parts sp = partsOf(s);
    while (l > s) {
        const uint64_t bits = std::bit_cast<uint64_t>(l);
        const Parts lp = partsOf(l);
        if (lp.mant < kHidden) {
            double r = std::fmod(l, s);
            l = r == 0.0 ? s : r;
            return true;
        }
        // s = k + rem / 2^shift units, with half a unit at half.
        const int shift = lp.exp - sp.exp;
        uint64_t k = 0, rem = 0, half = 0;
        if (shift <= 0) {
            k = sp.mant << -shift; // s < l, so k stays below 2^53
        } else if (shift < 64) {
            k = sp.mant >> shift;
            rem = sp.mant & ((uint64_t{1} << shift) - 1);
            half = uint64_t{1} << (shift - 1);
        } else {
            rem = 1; // nonzero, and far below half a unit
            half = 2;
        }
        const uint64_t ceilUnits = k + (rem != 0);
        // The steps stay in the binade while l - s, exactly, is at least
        // kHidden units.
        if (lp.mant >= kHidden + ceilUnits) {
            const bool tie = half != 0 && rem == half;
            uint64_t step = k + (rem > half);
            if (tie && ((lp.mant - k) & 1)) step = k + 1;
            if (step == 0) return false;
            uint64_t count = 1;
            // After a tie the last bit is even and the step no longer changes.
            if (!tie || !(lp.mant & 1)) count = (lp.mant - kHidden - ceilUnits) / step + 1;
            const uint64_t mant = lp.mant - count * step;
            l = std::bit_cast<double>((bits & ~kFraction) | (mant & kFraction));
            continue;
        }
        double next = l - s;
        if (next == l) return false;
        l = next;
    }
    return true;
}

} // namespace

// The greatest common divisor, defined as subtracting the smaller magnitude
// from the larger, rounded, until the two are equal. That loop takes a step
// per multiple (10^9 steps for 10^9 and 1, 10^15 and more where it rounds),
// so its runs of equal steps are taken many at once (subtractRun) and Euclid
// takes over once every remaining step is exact; the result is bit for bit
// the loop's. Where the loop never ends there is no such result:
// - a NaN, one infinite operand, or a smaller operand that some subtraction
//   cannot change the larger by give NaN;
// - one zero gives the other's magnitude; equal magnitudes give that one.
double getGcd(double a, double b) {
    double x = std::fabs(a);
    double y = std::fabs(b);
    // Two whole numbers below 2^53: every subtraction is exact, so whole
    // number Euclid gives the loop's result (zeros and equal ones included)
    // without the floating remainder. A NaN fails the bound.
    if (x < kTwo53 && y < kTwo53) {
        auto ix = static_cast<uint64_t>(static_cast<int64_t>(x));
        auto iy = static_cast<uint64_t>(static_cast<int64_t>(y));
        if (static_cast<double>(ix) == x && static_cast<double>(iy) == y)
            return static_cast<double>(std::gcd(ix, iy));
    }
    if (std::isnan(x) || std::isnan(y)) return std::nan("");
    if (x == y) return x;
    if (x == 0.0) return y;
    if (y == 0.0) return x;
    if (std::isinf(x) || std::isinf(y)) return std::nan("");
    double l = std::max(x, y);
    double s = std::min(x, y);
    for (;;) {
        if (stepsAreExact(l, s)) return euclid(l, s);
        if (!subtractRun(l, s)) return std::nan("");
        if (l == s) return s;
        std::swap(l, s);
    }
}

TValue math_Pi(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return fail(vm, MATH_PI_ARG_COUNT);
    return TValue::makeNumber(CONST_PI);
}

TValue math_E(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return fail(vm, MATH_E_ARG_COUNT);
    return TValue::makeNumber(CONST_E);
}

TValue math_Sqrt(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnSqrt>(vm, argc, args, MATH_SQRT);
}
TValue math_Log10(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnLog10>(vm, argc, args, MATH_LOG10);
}
TValue math_Log(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnLog>(vm, argc, args, MATH_LOG);
}
TValue math_LogX(Vm* vm, uint8_t argc, TValue* args) {
    return binary<logBase>(vm, argc, args, MATH_LOG_X);
}
TValue math_Gcd(Vm* vm, uint8_t argc, TValue* args) {
    return binary<getGcd>(vm, argc, args, MATH_GCD);
}
TValue math_Lcm(Vm* vm, uint8_t argc, TValue* args) {
    return binary<lcm>(vm, argc, args, MATH_LCM);
}
TValue math_Sine(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnSin>(vm, argc, args, MATH_SINE);
}
TValue math_Cosine(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnCos>(vm, argc, args, MATH_COSINE);
}
TValue math_Tangent(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnTan>(vm, argc, args, MATH_TANGENT);
}
TValue math_Degree(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnDegree>(vm, argc, args, MATH_DEGREE);
}
TValue math_Radians(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnRadians>(vm, argc, args, MATH_RADIANS);
}

TValue math_Number(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return fail(vm, MATH_NUMBER.count);
    if (!args[0].isString()) return fail(vm, MATH_NUMBER.kind);
    double v = 0.0; // rejected text leaves it so: no failure, just 0
    parseNumber(args[0].asObj()->asString()->view(), &v);
    return TValue::makeNumber(v);
}

TValue math_Abs(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnAbs>(vm, argc, args, MATH_ABS);
}
TValue math_Round(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnRound>(vm, argc, args, MATH_ROUND);
}
TValue math_Floor(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnFloor>(vm, argc, args, MATH_FLOOR);
}
TValue math_Ceil(Vm* vm, uint8_t argc, TValue* args) {
    return unary<fnCeil>(vm, argc, args, MATH_CEIL);
}

} // namespace torvin
