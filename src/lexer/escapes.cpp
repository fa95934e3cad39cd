#include "lexer/lexer.h"

// The escapes of string literals: text work beside the lexer, which leaves a
// literal's bytes as they stand in the source.

#include "lexer/utf8.h"

namespace torvin {

EscapeFault decodeEscapes(std::string_view text, char* out, std::size_t* len) {
    std::size_t n = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p != '\\') {
            out[n++] = *p++;
            continue;
        }
        ++p;
        if (p == end) return EscapeFault::BackslashAtEnd;
        char c = *p++;
        char byte;
        switch (c) {
        case '\\': byte = '\\'; break;
        case 'a': byte = '\a'; break;
        case 'b': byte = '\b'; break;
        case 'e': byte = '\x1b'; break;
        case 'f': byte = '\f'; break;
        case 'n': byte = '\n'; break;
        case 'r': byte = '\r'; break;
        case 't': byte = '\t'; break;
        case 'v': byte = '\v'; break;
        case 'u':
        case 'U': {
            std::size_t want = c == 'u' ? 4 : 8;
            // The next `want` code points must hold `want` bytes, each a
            // hexadecimal digit.
            std::size_t bytes = 0;
            for (std::size_t k = 0; k < want && p + bytes < end; ++k)
                bytes += utf8SeqLen(p + bytes, static_cast<std::size_t>(end - p - bytes));
            if (bytes < want) return EscapeFault::ShortCodePoint;
            uint32_t cp = 0;
            for (std::size_t k = 0; k < want; ++k) {
                int h = hexValue(p[k]);
                if (h < 0) return EscapeFault::InvalidCodePoint;
                // Eight digits fill cp exactly, so nothing is shifted out. 0995 becomes U+0995,
                // written as the three bytes E0 A6 95.
                cp = (cp << 4) | static_cast<uint32_t>(h);
            }
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                return EscapeFault::InvalidCodePoint;
            p += want;
            n += encodeUtf8(cp, out + n);
            continue;
        }
        default: return EscapeFault::UnknownEscape;
        }
        // The code point branch has already advanced n and skips this store.
        out[n++] = byte;
    }
    *len = n;
    // On a fault *len is left unset, though out may already be partly written.
    return EscapeFault::None;
}

} // namespace torvin
