#pragma once
// Bengali digits (U+09E6..U+09EF), which number literals may mix freely with
// ASCII digits.

#include <cstddef>
#include <string_view>

namespace torvin {

inline bool isBnNumber(char32_t c) { return c >= 0x09E6 && c <= 0x09EF; }

// Copies `in` to `out`, each Bengali digit (three bytes) turned into its ASCII
// digit and every other byte unchanged, so the result is never longer than
// the input. False, with nothing promised about `out`, when the result does
// not fit in `cap` bytes. No terminator is written.
[[nodiscard]] bool bengaliDigitsToAscii(std::string_view in, char* out, std::size_t cap,
                                        std::size_t* outLen);

} // namespace torvin
