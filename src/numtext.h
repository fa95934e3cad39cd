#pragma once
// Number to text, shared by printing and conversion: the shortest digit
// string that reads back as the same double, laid out positionally (never an
// exponent), a minus sign whenever the sign bit is set, and the Bengali words
// for infinity (either sign, no sign shown) and NaN. Also the digits of whole
// numbers in reports and messages.

#include <charconv>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace torvin {

// The longest finite text is that of the negative smallest subnormal:
// "-0." then 323 zeros then "5", 327 bytes. The largest double has 309
// integer digits. Both fit with room to spare.
inline constexpr std::size_t NUMTEXT_MAX = 340;

struct NumText {
    char buf[NUMTEXT_MAX];
};

// The text of d, pointing into out (or at a fixed word); never fails.
std::string_view numberText(double d, NumText& out);

// The decimal digits of a whole number (a line number, an argument count),
// made in place: the reports that show them must work when memory has run out.
struct IntText {
    char buf[24];
    std::size_t len;
    template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0> explicit IntText(I n) {
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, n);
        len = static_cast<std::size_t>(r.ptr - buf);
    }
    std::string_view view() const { return std::string_view(buf, len); }
};

} // namespace torvin
