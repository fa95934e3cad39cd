#pragma once
// The one text-to-number parser: number literals (once their Bengali digits
// are ASCII) and the mathematics module's text conversion both come here, so
// the two can never disagree about what a text means.

#include <string_view>

namespace torvin {

// Parses the whole text as one number and stores it in *out; false (and *out
// untouched) when the text is anything else, the empty text included.
//
// Accepted: an optional "+" or "-", then
//   decimal digits with an optional "." fraction and an optional "e"/"E"
//   exponent (optional sign, decimal digits), at least one mantissa digit;
//   or "0x"/"0X", hexadecimal digits with an optional "." fraction and an
//   optional "p"/"P" power-of-two exponent (optional sign, decimal digits);
//   or inf, infinity, nan in any letter case.
// An underscore is skipped when a digit of the same run stands right before
// and right after it ("1_000", "0xff_ff", "1e1_0"); anywhere else it rejects
// the text. The result is correctly rounded (to nearest, ties to even);
// a magnitude beyond the largest double gives infinity, one below half the
// smallest subnormal gives zero, both with the text's sign.
// Never allocates; any length is fine.
bool parseNumber(std::string_view text, double* out);

} // namespace torvin
