#pragma once
// Number to text, shared by printing and conversion: the shortest digit
// string that reads back as the same double, laid out positionally (never an
// exponent), a minus sign whenever the sign bit is set, and the Bengali words
// for infinity (either sign, no sign shown) and NaN.

#include <cstddef>
#include <string_view>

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

} // namespace torvin
