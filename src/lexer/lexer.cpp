/*
 * Cuts UTF-8 source into tokens on demand: getToken skips blanks and comments, marks start,
 * consumes one code point and lets it choose the token or the reader that takes the rest. The
 * readers move through next, peek and peekNext, which share one decoding step, so looking ahead
 * and consuming agree on every width. A lexeme is the source from start to current, so start must
 * be set before a token's first code point is consumed. init must run first, as the fields have no
 * defaults.
 */
#include "lexer/lexer.h"

#include "bengali/digits.h"
#include "lexer/keywords.h"
#include "lexer/utf8.h"

namespace torvin {

namespace {

struct Keyword {
    TokenType type;
    std::string_view en, bn, rm;
};

// Searched from the top, but no spelling stands in two rows, so their order doesn't affect the
// result.
constexpr Keyword kKeywords[] = {
    {TokenType::Let, K_EN_LET, K_BN_LET, K_RM_LET},
    {TokenType::And, K_EN_AND, K_BN_AND, K_RM_AND},
    {TokenType::Or, K_EN_OR, K_BN_OR, K_RM_OR},
    {TokenType::End, K_EN_END, K_BN_END, K_RM_END},
    {TokenType::If, K_EN_IF, K_BN_IF, K_RM_IF},
    {TokenType::Then, K_EN_THEN, K_BN_THEN, K_RM_THEN},
    {TokenType::Else, K_EN_ELSE, K_BN_ELSE, K_RM_ELSE},
    {TokenType::TWhile, K_EN_WHILE, K_BN_WHILE, K_RM_WHILE},
    {TokenType::Nil, K_EN_NIL, K_BN_NIL, K_RM_NIL},
    {TokenType::True, K_EN_TRUE, K_BN_TRUE, K_RM_TRUE},
    {TokenType::False, K_EN_FALSE, K_BN_FALSE, K_RM_FALSE},
    {TokenType::Return, K_EN_RETURN, K_BN_RETURN, K_RM_RETURN},
    {TokenType::Func, K_EN_FUNC, K_BN_FUNC, K_RM_FUNC},
    {TokenType::Import, K_EN_IMPORT, K_BN_IMPORT, K_RM_IMPORT},
    {TokenType::Panic, K_EN_PANIC, K_BN_PANIC, K_RM_PANIC},
    {TokenType::Do, K_EN_DO, K_BN_DO, K_RM_DO},
    {TokenType::Break, K_EN_BREAK, K_BN_BREAK, K_RM_BREAK},
};

// The code point at byte i, or INVALID_CP taking one byte.
Utf8Cp readCp(std::string_view s, std::size_t i) {
    Utf8Cp u = decodeUtf8(s.data() + i, s.size() - i);
    // A length of 1 instead of 0 keeps the lexer moving. For the bytes E0 41, E0 reads as
    // INVALID_CP and 41 is then read normally as "A".
    if (u.len == 0) return {INVALID_CP, 1};
    return u;
}

} // namespace

void Lexer::init(std::string_view source) {
    src = source;
    start = 0;
    current = 0;
    line = 1;
    colpos = 1;
}

bool Lexer::isValidNumber(char32_t c) { return isEnNum(c) || isBnNumber(c); }

bool Lexer::isValidIdentChar(char32_t c) {
    return isValidEn(c) || c == U'_' || (c >= 0x0980 && c <= 0x09FE);
}

char32_t Lexer::next() {
    if (atEnd()) return 0;
    Utf8Cp u = readCp(src, current);
    current += u.len;
    ++colpos;
    return u.cp;
}

char32_t Lexer::peek() const {
    if (atEnd()) return 0;
    return readCp(src, current).cp;
}

char32_t Lexer::peekNext() const {
    if (atEnd()) return 0;
    std::size_t after = current + readCp(src, current).len;
    if (after >= src.size()) return 0;
    return readCp(src, after).cp;
}

void Lexer::skipWs() {
    while (!atEnd()) {
        switch (peek()) {
        case U' ':
        case U'\t':
        case U'\r': next(); break;
        case U'\n':
            // Counted before the token that follows is cut, so makeToken can use line as it
            // stands.
            ++line;
            colpos = 1;
            next();
            break;
        case U'#':
            // The line feed is left for this loop, which counts it.
            while (!atEnd() && peek() != U'\n') next();
            break;
        default: return;
        }
    }
}

Token Lexer::makeToken(TokenType t) const {
    std::string_view text = src.substr(start, current - start);
    // The length is in bytes, not characters: "ধরি" has 3 code points and length 9.
    return Token{text, text.size(), colpos, line, t};
}

// A readable character that starts no token, such as "@", keeps its own text as the lexeme; a bad
// byte gets the replacement. The length is 1 either way, even when the lexeme takes more bytes.
Token Lexer::makeUnknown(bool badBytes) const {
    std::string_view text = badBytes ? BAD_UTF8_LEXEME : src.substr(start, current - start);
    return Token{text, 1, colpos, line, TokenType::Unknown};
}

Token Lexer::getToken() {
    skipWs();
    start = current;
    if (atEnd()) return Token{src.substr(current, 0), 1, colpos, line, TokenType::Eof};

    char32_t c = next();
    // Digits must be tested first: the identifier class includes the Bengali digits, so in the
    // other order a Bengali number would be read as a name.
    if (isValidNumber(c)) return readNumberToken();
    if (isValidIdentChar(c)) return readIdentifierToken();
    switch (c) {
    case U'+': return makeToken(TokenType::Plus);
    case U'-': return makeToken(TokenType::Minus);
    case U'*':
        // The longest operator wins: "***" gives PowAstr and then Astr.
        if (peek() == U'*') {
            next();
            return makeToken(TokenType::PowAstr);
        }
        return makeToken(TokenType::Astr);
    case U'/': return makeToken(TokenType::Slash);
    case U'%': return makeToken(TokenType::Mod);
    case U'(': return makeToken(TokenType::Lparen);
    case U')': return makeToken(TokenType::Rparen);
    case U'{': return makeToken(TokenType::Lbrace);
    case U'}': return makeToken(TokenType::Rbrace);
    case U'[': return makeToken(TokenType::LsBracket);
    case U']': return makeToken(TokenType::RsBracket);
    case U'.': return makeToken(TokenType::Dot);
    case U';': return makeToken(TokenType::Semicolon);
    case U':': return makeToken(TokenType::Colon);
    case U',': return makeToken(TokenType::Comma);
    case U'!':
    case U'=':
    case U'<':
    case U'>': {
        bool eq = peek() == U'=';
        if (eq) next();
        switch (c) {
        case U'!': return makeToken(eq ? TokenType::NotEqual : TokenType::Bang);
        case U'=': return makeToken(eq ? TokenType::EqEq : TokenType::Eq);
        case U'<': return makeToken(eq ? TokenType::Lte : TokenType::Lt);
        default: return makeToken(eq ? TokenType::Gte : TokenType::Gt);
        }
    }
    case U'"': return readStringToken();
    default: return makeUnknown(c == INVALID_CP);
    }
}

Token Lexer::readNumberToken() {
    while (isValidNumber(peek())) next();
    // The dot joins the number only with a digit behind it. "3.14" is one token, while "3.x" gives
    // Number, Dot and Identifer.
    if (peek() == U'.' && isValidNumber(peekNext())) {
        next();
        while (isValidNumber(peek())) next();
    }
    return makeToken(TokenType::Number);
}

Token Lexer::readIdentifierToken() {
    // Digits are welcome after the first character, so "x1" is one name but "1x" is a number and a
    // name. At the end peek returns 0, which is in neither class, and the loop stops.
    for (char32_t c = peek(); isValidIdentChar(c) || isValidNumber(c); c = peek()) next();
    return makeToken(getIdentifierType());
}

TokenType Lexer::getIdentifierType() const {
    std::string_view text = src.substr(start, current - start);
    for (const Keyword& k : kKeywords) {
        if (matchIdent(text, k.en, k.bn, k.rm)) return k.type;
    }
    return TokenType::Identifer;
}

Token Lexer::readStringToken() {
    // A literal may run over several lines, so its opening position is saved before line and
    // colpos move on.
    std::size_t openLine = line;
    std::size_t openCol = colpos;
    bool badBytes = false;
    while (!atEnd() && peek() != U'"') {
        if (peek() == U'\n') {
            ++line;
            colpos = 1;
        }
        if (peek() == U'\\') {
            // Whatever follows is part of the string, a quote included.
            next();
            if (atEnd()) break;
            if (peek() == U'\n') {
                ++line;
                colpos = 1;
            }
        }
        // Scanning goes on after a bad byte, so the whole literal becomes one Unknown token and
        // its remaining text isn't read as code.
        if (next() == INVALID_CP) badBytes = true;
    }
    if (!atEnd()) next(); // the closing quote

    if (badBytes) return Token{BAD_UTF8_LEXEME, 1, openCol, openLine, TokenType::Unknown};
    // The lexeme keeps its quotes and raw escapes. If the text ended first, the closing quote is
    // absent, which stringLexemeClosed detects.
    std::string_view text = src.substr(start, current - start);
    return Token{text, text.size(), openCol, openLine, TokenType::String};
}

bool stringLexemeClosed(std::string_view lexeme) {
    if (lexeme.size() < 2 || lexeme.front() != '"') return false;
    // Walk it as the lexer did: a backslash takes the next byte with it, so
    // the last quote closes only when it is not taken that way.
    std::size_t i = 1;
    // Stepping by bytes works because no byte of a multibyte UTF-8 sequence equals a quote or
    // backslash. For the four bytes "a\" the backslash at index 2 moves i to 4, past the last
    // quote, and the result is false.
    while (i < lexeme.size()) {
        if (lexeme[i] == '\\') {
            i += 2;
            continue;
        }
        if (lexeme[i] == '"') return i + 1 == lexeme.size();
        ++i;
    }
    return false;
}

} // namespace torvin
