#pragma once
// The lexer: one token at a time, on demand, over the UTF-8 source of one
// script. It never fails and never allocates: a token's lexeme is a view
// into the source, which its owner keeps alive for the whole compile.
//
// Bytes that form no UTF-8 code point (a bad lead byte, a missing or stray
// continuation byte, an overlong form, a surrogate, anything past U+10FFFF)
// are read one byte at a time as the code point INVALID_CP, which belongs to
// no character class. Such a byte outside a string becomes an Unknown token;
// a string literal holding one becomes a single Unknown token. Both kinds of
// token carry the lexeme BAD_UTF8_LEXEME instead of the raw bytes, so every
// lexeme the compiler sees, interns or prints is valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvin {

// The numbering indexes the compiler's rules table and statement dispatch.
enum class TokenType : uint8_t {
    Plus,      // 0
    Minus,     // 1
    Astr,      // 2
    PowAstr,   // 3
    Slash,     // 4
    Mod,       // 5
    Eof,       // 6
    Lparen,    // 7
    Rparen,    // 8
    Lbrace,    // 9
    Rbrace,    // 10
    LsBracket, // 11
    RsBracket, // 12
    Dot,       // 13
    Semicolon, // 14
    Colon,     // 15
    Comma,     // 16
    Bang,      // 17
    Eq,        // 18
    EqEq,      // 19
    NotEqual,  // 20
    Gt,        // 21
    Gte,       // 22
    Lt,        // 23
    Lte,       // 24
    Number,    // 25
    Identifer, // 26
    String,    // 27
    Let,       // 28
    And,       // 29
    Or,        // 30
    End,       // 31
    If,        // 32
    Then,      // 33
    Else,      // 34
    TWhile,    // 35
    Nil,       // 36
    True,      // 37
    False,     // 38
    Return,    // 39
    Func,      // 40
    Import,    // 41
    Panic,     // 42
    Do,        // 43
    Break,     // 44
    Unknown,   // 45
    Err,       // 46: never produced by the lexer
};
inline constexpr std::size_t TOKEN_TYPE_COUNT = 47;
// A kind added or moved must not shift the numbering silently: the rules
// table and the statement dispatch are built on it.
static_assert(static_cast<int>(TokenType::Plus) == 0 && static_cast<int>(TokenType::Eof) == 6 &&
              static_cast<int>(TokenType::Dot) == 13 && static_cast<int>(TokenType::Lte) == 24 &&
              static_cast<int>(TokenType::Number) == 25 &&
              static_cast<int>(TokenType::Identifer) == 26 &&
              static_cast<int>(TokenType::String) == 27 && static_cast<int>(TokenType::Let) == 28 &&
              static_cast<int>(TokenType::TWhile) == 35 &&
              static_cast<int>(TokenType::Break) == 44 &&
              static_cast<int>(TokenType::Unknown) == 45 && static_cast<int>(TokenType::Err) == 46);
static_assert(sizeof(TokenType) == 1);
static_assert(static_cast<std::size_t>(TokenType::Err) + 1 == TOKEN_TYPE_COUNT);

// What a byte that forms no code point reads as: 21 bits wide like every
// code point, but outside Unicode, so no class test accepts it.
inline constexpr char32_t INVALID_CP = 0x1FFFFF;
// U+FFFD, the lexeme of tokens made from bytes that form no code point.
inline constexpr std::string_view BAD_UTF8_LEXEME = "\xEF\xBF\xBD";

struct Token {
    std::string_view lexeme; // a view into the source (or BAD_UTF8_LEXEME)
    std::size_t length;      // lexeme bytes; 1 for Unknown and Eof tokens
    std::size_t colpos;      // the lexer's column counter when read; shown nowhere
    std::size_t line;        // for a string: the line of its opening quote
    TokenType toktype;
};

// Character classes, all on code points.
inline bool isEnNum(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool isValidEn(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// The value of an ASCII hexadecimal digit, -1 for any other byte.
inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Plain data: the parser that holds it may be raw memory until init().
struct Lexer {
    std::string_view src;
    std::size_t start;   // first byte of the token being read
    std::size_t current; // first byte of the next unread code point
    std::size_t line;    // from 1
    std::size_t colpos;  // from 1, one per code point consumed

    void init(std::string_view source);
    // The next token; Eof for ever once the text is used up.
    Token getToken();

    // A Bengali or an ASCII digit.
    static bool isValidNumber(char32_t c);
    // An English letter, "_" or U+0980..U+09FE (Bengali digits included).
    static bool isValidIdentChar(char32_t c);

    // Consumes one code point and returns it; 0 and nothing consumed at the end.
    char32_t next();
    // The next code point, and the one after it; 0 when there is none. A zero
    // byte in the text also reads as 0, so the end is tested by position.
    char32_t peek() const;
    char32_t peekNext() const;
    bool atEnd() const { return current >= src.size(); }

private:
    void skipWs();
    Token makeToken(TokenType t) const;
    Token makeUnknown(bool badBytes) const;
    Token readNumberToken();
    Token readIdentifierToken();
    Token readStringToken();
    TokenType getIdentifierType() const;
};

// True when a String token's lexeme ends with its closing quote: a literal
// left open at the end of the text runs to the end without one (and may even
// end in an escaped quote).
bool stringLexemeClosed(std::string_view lexeme);

// What can be wrong with the escapes of a string literal's text.
enum class EscapeFault : uint8_t {
    None,
    BackslashAtEnd,   // the text ends in a lone backslash
    UnknownEscape,    // a backslash before a letter that names no escape
    ShortCodePoint,   // fewer than 4 (u) or 8 (U) bytes in the next 4 or 8 code points
    InvalidCodePoint, // a non-hex digit among them, a surrogate, or beyond U+10FFFF
};

// Decodes the escapes of text (a literal's bytes between its quotes) into
// out, which has room for text.size() bytes: decoding never makes a text
// longer. *len is the decoded length; the first fault ends the decoding.
EscapeFault decodeEscapes(std::string_view text, char* out, std::size_t* len);

} // namespace torvin
