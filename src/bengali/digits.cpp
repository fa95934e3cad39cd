/*
 * Rewrites Bengali digits as ASCII in one left-to-right pass, copying all other bytes as they are.
 */
#include "bengali/digits.h"

namespace torvin {

bool bengaliDigitsToAscii(std::string_view in, char* out, std::size_t cap, std::size_t* outLen) {
    // U+09E6..U+09EF encode as E0 A7 A6..AF.
    std::size_t o = 0;
    for (std::size_t i = 0; i < in.size();) {
        // Each pass writes exactly one byte, so this check covers both writes below.
        if (o == cap) return false;
        auto b0 = static_cast<unsigned char>(in[i]);
        if (b0 == 0xE0 && i + 2 < in.size() && static_cast<unsigned char>(in[i + 1]) == 0xA7) {
            auto b2 = static_cast<unsigned char>(in[i + 2]);
            if (b2 >= 0xA6 && b2 <= 0xAF) {
                // E0 A7 AB gives AB - A6 = 5, written as '5'.
                out[o++] = static_cast<char>('0' + (b2 - 0xA6));
                i += 3;
                continue;
            }
        }
        out[o++] = in[i++];
    }
    *outLen = o;
    return true;
}

} // namespace torvin
