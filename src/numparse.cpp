#include "numparse.h"

// std::from_chars does the rounding but knows no sign "+", no "0x" prefix, no
// underscores and no limit on how much text it is handed in one piece; it also
// leaves the value unset when the result overflows or underflows. So the text
// is validated here and boiled down to a short canonical form
// "0.<significant digits>[1]e<exponent>" (or "...p<exponent>" for hex) in a
// fixed buffer: leading zeros go into the exponent, and digits past the first
// kMaxDec (kMaxHex) significant ones only matter through whether any of them is
// nonzero, which one extra digit 1 stands for. That keeps the rounding exact:
// deciding a decimal halfway case never needs more than 768 significant digits,
// a hexadecimal one more than 15.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include "lexer/lexer.h"

namespace torvin {

namespace {

constexpr std::size_t kMaxDec = 800;
constexpr std::size_t kMaxHex = 40;
// The exponent handed to from_chars is clamped far beyond any finite double's
// reach, so the clamped value lands on the same side (zero or infinity) as the
// true one.
constexpr int64_t kExpClamp = 1000000;
// The exponent the digits imply and the written exponent are kept exactly and
// only clamped once their sum is known: a million leading zeros can be made
// up by a written exponent of a million. Each part saturates at kExpSaturate,
// which no text in memory can bring back into range (the digits move the
// exponent by at most 4 a byte), and two saturated parts still add up
// without overflow.
constexpr int64_t kExpSaturate = int64_t{1} << 58;

bool isDec(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigitOf(char c, bool hex) { return hex ? isHex(c) : isDec(c); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != word[i]) return false;
    return true;
}

int64_t clampExp(int64_t e, int64_t limit) {
    if (e > limit) return limit;
    if (e < -limit) return -limit;
    return e;
}

// Walks one text; i is the next byte to read.
struct Scan {
    std::string_view s;
    std::size_t i = 0;

    bool atEnd() const { return i >= s.size(); }
    char peek() const { return s[i]; }

    // At an underscore: valid only with a digit of the run on both sides.
    bool underscoreOk(bool hex) const {
        return i > 0 && isDigitOf(s[i - 1], hex) && i + 1 < s.size() && isDigitOf(s[i + 1], hex);
    }
};

// Reads a decimal exponent's optional sign and digits (at least one);
// false when there are none or an underscore is misplaced.
bool readExponent(Scan& sc, int64_t* exp) {
    bool neg = false;
    if (!sc.atEnd() && (sc.peek() == '+' || sc.peek() == '-')) {
        neg = sc.peek() == '-';
        ++sc.i;
    }
    int64_t v = 0;
    bool any = false;
    while (!sc.atEnd()) {
        char c = sc.peek();
        if (isDec(c)) {
            // v stays at most kExpSaturate, so v * 10 + 9 cannot overflow.
            v = std::min(v * 10 + (c - '0'), kExpSaturate);
            any = true;
        } else if (c == '_') {
            if (!sc.underscoreOk(false)) return false;
        } else {
            break;
        }
        ++sc.i;
    }
    if (!any) return false;
    *exp = neg ? -v : v;
    return true;
}

// The canonical mantissa being built: significant digits, whether a dropped
// digit was nonzero, and the exponent of the "0." form (a power of ten, or of
// two for hex, in which case each hex digit moves it by 4).
struct Mantissa {
    char digits[kMaxDec + 1];
    std::size_t n = 0;
    bool sticky = false;
    bool started = false;
    int64_t exp = 0;
    std::size_t anyDigits = 0;
};

// Reads the digits and point of a mantissa; false on a misplaced underscore or
// a second point. Stops at the first byte that belongs to neither.
bool readMantissa(Scan& sc, bool hex, Mantissa& m) {
    const std::size_t cap = hex ? kMaxHex : kMaxDec;
    const int step = hex ? 4 : 1;
    bool point = false;
    while (!sc.atEnd()) {
        char c = sc.peek();
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c == '_') {
            if (!sc.underscoreOk(hex)) return false;
        } else if (isDigitOf(c, hex)) {
            ++m.anyDigits;
            bool zero = hex ? hexValue(c) == 0 : c == '0';
            if (!m.started && !zero) m.started = true;
            if (m.started) {
                if (!point) m.exp += step;
                if (m.n < cap) {
                    m.digits[m.n++] = c;
                } else if (!zero) {
                    m.sticky = true;
                }
            } else if (point) {
                m.exp -= step; // a leading zero after the point
            }
            m.exp = clampExp(m.exp, kExpSaturate);
        } else {
            break;
        }
        ++sc.i;
    }
    return true;
}

} // namespace

bool parseNumber(std::string_view text, double* out) {
    Scan sc{text};
    bool neg = false;
    if (!sc.atEnd() && (sc.peek() == '+' || sc.peek() == '-')) {
        neg = sc.peek() == '-';
        ++sc.i;
    }
    std::string_view rest = text.substr(sc.i);
    if (equalsNoCase(rest, "inf") || equalsNoCase(rest, "infinity")) {
        double inf = std::numeric_limits<double>::infinity();
        *out = neg ? -inf : inf;
        return true;
    }
    if (equalsNoCase(rest, "nan")) {
        double nan = std::numeric_limits<double>::quiet_NaN();
        *out = neg ? std::copysign(nan, -1.0) : nan;
        return true;
    }

    bool hex = rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (hex) sc.i += 2;

    Mantissa m;
    if (!readMantissa(sc, hex, m) || m.anyDigits == 0) return false;
    int64_t exp = 0;
    if (!sc.atEnd() && lower(sc.peek()) == (hex ? 'p' : 'e')) {
        ++sc.i;
        if (!readExponent(sc, &exp)) return false;
    }
    if (!sc.atEnd()) return false;

    double value = 0.0;
    if (m.started) {
        // "0." + digits + sticky + exponent letter + at most 8 exponent bytes.
        char buf[2 + kMaxDec + 1 + 1 + 24];
        std::size_t k = 0;
        buf[k++] = '0';
        buf[k++] = '.';
        for (std::size_t j = 0; j < m.n; ++j) buf[k++] = m.digits[j];
        if (m.sticky) buf[k++] = '1';
        buf[k++] = hex ? 'p' : 'e';
        int64_t total = clampExp(m.exp + exp, kExpClamp);
        std::to_chars_result w = std::to_chars(buf + k, buf + sizeof buf, total);
        k = static_cast<std::size_t>(w.ptr - buf);
        std::from_chars_result r = std::from_chars(
            buf, buf + k, value, hex ? std::chars_format::hex : std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // The "0." form puts the value within one digit step of the base
            // to the power total, so the exponent's sign tells which way.
            value = total > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (r.ec != std::errc() || r.ptr != buf + k) {
            return false; // cannot happen for a canonical text
        }
    }
    *out = neg ? -value : value;
    return true;
}

} // namespace torvin
