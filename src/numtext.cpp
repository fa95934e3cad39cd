#include "numtext.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "bengali/typenames.h"

namespace torvin {

// std::to_chars in scientific form gives the shortest round-trip digits
// ("d.ddde±x"); fixed form would give the exact binary expansion for large
// integers (1e23 as 99999999999999991611392), so the digits are taken from
// the scientific text and placed by its exponent here.
std::string_view numberText(double d, NumText& out) {
    if (std::isnan(d)) return BN_NAN;
    if (std::isinf(d)) return BN_INFINITY;

    // A whole number below 2^53 (counts, indexes, most results) has no
    // shorter digit string that reads back as it than its own digits with
    // the trailing zeros off, so its text is its integer digits.
    if (std::fabs(d) < 0x1p53 && d == std::trunc(d)) {
        char* o = out.buf;
        if (std::signbit(d)) *o++ = '-';
        std::to_chars_result w = std::to_chars(o, out.buf + NUMTEXT_MAX,
                                               static_cast<uint64_t>(std::fabs(d)));
        return std::string_view(out.buf, static_cast<std::size_t>(w.ptr - out.buf));
    }

    char sci[40];
    // signbit is read here, not from the text, so that -0 keeps its sign.
    bool neg = std::signbit(d);
    std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, std::fabs(d),
                                           std::chars_format::scientific);
    if (r.ec != std::errc()) return "0"; // cannot happen: 40 bytes hold any double

    char digits[24];
    std::size_t nd = 0;
    const char* p = sci;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.' && nd < sizeof digits) digits[nd++] = *p;
    int exp = 0;
    if (p < r.ptr) {
        ++p; // 'e'
        bool eneg = *p == '-';
        ++p; // the exponent always carries a sign
        (void)std::from_chars(p, r.ptr, exp);
        if (eneg) exp = -exp;
    }
    // Zero comes out as "0e+00": one digit, exponent 0.

    char* o = out.buf;
    if (neg) *o++ = '-';
    int n = static_cast<int>(nd);
    if (exp >= n - 1) {
        // Integral: all digits, then zeros up to the exponent.
        std::memcpy(o, digits, nd);
        o += nd;
        int zeros = exp - (n - 1);
        std::memset(o, '0', static_cast<std::size_t>(zeros));
        o += zeros;
    } else if (exp >= 0) {
        std::size_t intLen = static_cast<std::size_t>(exp) + 1;
        std::memcpy(o, digits, intLen);
        o += intLen;
        *o++ = '.';
        std::memcpy(o, digits + intLen, nd - intLen);
        o += nd - intLen;
    } else {
        *o++ = '0';
        *o++ = '.';
        int zeros = -exp - 1;
        std::memset(o, '0', static_cast<std::size_t>(zeros));
        o += zeros;
        std::memcpy(o, digits, nd);
        o += nd;
    }
    return std::string_view(out.buf, static_cast<std::size_t>(o - out.buf));
}

} // namespace torvin
