#pragma once
// UTF-8, read two ways, and written. Strict decoding of one code point:
// anything that is not the shortest form of a scalar value (U+0000..U+10FFFF
// without the surrogates) is refused, so a caller never walks into the middle
// of a sequence or past the end of the text. The lenient sequence length is
// how strings count and index their code points. A leaf header: the lexer,
// the objects and the string module share it.

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// UTF-8 as strings read it: the length of the sequence at p (1 to 4, never more
// than remaining, which must be > 0). A lead byte whose continuation bytes are
// missing or malformed, and a stray continuation byte, count as 1.
inline std::size_t utf8SeqLen(const char* p, std::size_t remaining) {
    auto b = static_cast<unsigned char>(p[0]);
    std::size_t n;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) n = 2;
    else if ((b & 0xF0) == 0xE0) n = 3;
    else if ((b & 0xF8) == 0xF0) n = 4;
    else return 1;
    if (n > remaining) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
    return n;
}

// The code-point count of strict UTF-8 text, or false when it is not.
inline bool utf8Validate(std::string_view s, std::size_t* count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        Utf8Cp d = decodeUtf8(s.data() + i, s.size() - i);
        if (d.len == 0) return false;
        i += d.len;
    }
    *count = n;
    return true;
}

} // namespace torvin
