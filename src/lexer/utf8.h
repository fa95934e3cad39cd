#pragma once
// Strict UTF-8 decoding of one code point. Anything that is not the shortest
// form of a scalar value (U+0000..U+10FFFF without the surrogates) is
// refused, so a caller never walks into the middle of a sequence or past the
// end of the text.

#include <cstddef>
#include <cstdint>

namespace torvin {

struct Utf8Cp {
    char32_t cp;     // the code point; meaningless when len == 0
    std::size_t len; // bytes it takes, 1 to 4; 0: p does not start a valid one
};

inline Utf8Cp decodeUtf8(const char* p, std::size_t avail) {
    if (avail == 0) return {0, 0};
    auto b0 = static_cast<unsigned char>(p[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, cp = b0 & 0x1Fu, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, cp = b0 & 0x0Fu, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, cp = b0 & 0x07u, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (avail < n) return {0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        auto b = static_cast<unsigned char>(p[i]);
        if ((b & 0xC0u) != 0x80u) return {0, 0};
        cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, n};
}

// Writes a Unicode scalar value as UTF-8 into out (room for 4 bytes); the
// number of bytes written, 1 to 4.
inline std::size_t encodeUtf8(char32_t cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

} // namespace torvin
