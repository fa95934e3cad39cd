/*
 * Checks how source text is cut into tokens, and checks the helpers that turn Bengali digits into
 * ASCII and decode string escapes. Tests with known answers pass a text and its expected tokens to
 * one helper, which lexes to the end and compares type, lexeme, line and length. Others drive a
 * lexer by hand to watch its cursor, or feed it random bytes and check general rules instead of
 * exact tokens. A lexer gets its text through init before the first getToken. Lexemes are views,
 * normally into that text, so the text has to outlive the tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bengali/digits.h"
#include "lexer/keywords.h"
#include "lexer/lexer.h"
#include "lexer/utf8.h"

namespace torvin {

// Failures show the number, which is what the compiler's tables go by.
void PrintTo(TokenType t, std::ostream* os) { *os << "TokenType " << static_cast<int>(t); }

namespace {

// Collects the tokens up to and including Eof, so a text of n tokens gives n + 1 entries and an
// empty text gives one.
std::vector<Token> lexAll(std::string_view src) {
    Lexer lx;
    lx.init(src);
    std::vector<Token> out;
    for (;;) {
        Token t = lx.getToken();
        out.push_back(t);
        // Every token before Eof should use up at least one byte, so a text of 3 bytes gives at
        // most 4 entries. The size test ends the loop at 6 entries if the lexer stops advancing,
        // and the caller then fails on the count instead of hanging.
        if (t.toktype == TokenType::Eof || out.size() > src.size() + 2) break;
    }
    return out;
}

// The list always has a front, because lexAll stores a token before it tests for the end.
Token firstToken(std::string_view src) { return lexAll(src).front(); }

// An expected token. The length is left out because expectTokens derives it from the type and the
// lexeme.
struct Tok {
    TokenType type;
    std::string_view lexeme;
    // Defaults to the first line, so cases on a single line can leave it out.
    std::size_t line = 1;
};

// Compares the whole token list with the expected one, which is written without the closing Eof. A
// failed ASSERT here leaves only this helper, so the calling test goes on with its next text.
void expectTokens(std::string_view src, const std::vector<Tok>& want) {
    SCOPED_TRACE(std::string(src));
    std::vector<Token> got = lexAll(src);
    // Has to stop on a mismatch, since the loop below indexes got by the positions of want.
    ASSERT_EQ(got.size(), want.size() + 1) << "token count (Eof excluded)";
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].toktype, want[i].type);
        EXPECT_EQ(got[i].lexeme, want[i].lexeme);
        EXPECT_EQ(got[i].line, want[i].line);
        // An Unknown token counts as length 1 however many bytes its character has: the three-byte
        // "।" still gives 1. For other types the length is the size of the lexeme in bytes.
        std::size_t wantLen = want[i].type == TokenType::Unknown ? 1 : want[i].lexeme.size();
        EXPECT_EQ(got[i].length, wantLen);
    }
    EXPECT_EQ(got.back().toktype, TokenType::Eof);
}

// A text that must lex as exactly one token of the given type.
struct LexCase {
    std::string_view src;
    TokenType want;
};

// Each keyword stands next to its other spellings, which must all give the same token type. The
// identifier rows after them guard against matching too much.
constexpr LexCase kSpellings[] = {
    {"let", TokenType::Let},
    {"ধরি", TokenType::Let},
    {"dhori", TokenType::Let},
    {"and", TokenType::And},
    {"এবং", TokenType::And},
    {"ebong", TokenType::And},
    {"or", TokenType::Or},
    {"বা", TokenType::Or},
    {"ba", TokenType::Or},
    {"end", TokenType::End},
    {"শেষ", TokenType::End},
    {"sesh", TokenType::End},
    {"if", TokenType::If},
    {"যদি", TokenType::If},
    {"jodi", TokenType::If},
    {"then", TokenType::Then},
    {"তাহলে", TokenType::Then},
    {"tahole", TokenType::Then},
    {"else", TokenType::Else},
    {"নাহলে", TokenType::Else},
    {"nahole", TokenType::Else},
    {"while", TokenType::TWhile},
    {"যতক্ষণ", TokenType::TWhile},
    {"jotokhon", TokenType::TWhile},
    {"nil", TokenType::Nil},
    {"নিল", TokenType::Nil},
    {"true", TokenType::True},
    {"সত্যি", TokenType::True},
    {"sotti", TokenType::True},
    {"false", TokenType::False},
    {"মিথ্যা", TokenType::False},
    {"mittha", TokenType::False},
    {"return", TokenType::Return},
    {"ফেরাও", TokenType::Return},
    {"ferau", TokenType::Return},
    {"func", TokenType::Func},
    {"কাজ", TokenType::Func},
    {"kaj", TokenType::Func},
    {"import", TokenType::Import},
    {"আনয়ন", TokenType::Import},
    {"anoyon", TokenType::Import},
    {"panic", TokenType::Panic},
    {"প্যানিক", TokenType::Panic},
    {"do", TokenType::Do},
    {"করো", TokenType::Do},
    {"koro", TokenType::Do},
    {"break", TokenType::Break},
    {"ভাঙো", TokenType::Break},
    {"bhango", TokenType::Break},
    // Case, a further identifier character, or a prefix: plain identifiers.
    {"Let", TokenType::Identifer},
    {"LET", TokenType::Identifer},
    {"letx", TokenType::Identifer},
    {"le", TokenType::Identifer},
    {"let_", TokenType::Identifer},
    {"let1", TokenType::Identifer},
    {"ধরিক", TokenType::Identifer},
    {"Dhori", TokenType::Identifer},
    // The letter U+09DF written as U+09AF and the nukta is another word.
    {"\xE0\xA6\x86\xE0\xA6\xA8\xE0\xA6\xAF\xE0\xA6\xBC\xE0\xA6\xA8", TokenType::Identifer},
    // Built-in function names are not keywords.
    {"show", TokenType::Identifer},
    {"দেখাও", TokenType::Identifer},
    {"dekhau", TokenType::Identifer},
    {"len", TokenType::Identifer},
    {"আয়তন", TokenType::Identifer},
    {"ayoton", TokenType::Identifer},
    {"clock", TokenType::Identifer},
    {"সময়", TokenType::Identifer},
    {"somoy", TokenType::Identifer},
};

// The lexeme has to keep the spelling used, although several spellings share a type. Length counts
// bytes, not letters: "ধরি" has 3 code points and length 9.
TEST(Lexer, KeywordSpellings) {
    for (const auto& c : kSpellings) {
        SCOPED_TRACE(std::string(c.src));
        std::vector<Token> toks = lexAll(c.src);
        // The word itself and Eof; a keyword split in two would give 3.
        ASSERT_EQ(toks.size(), 2u);
        EXPECT_EQ(toks[0].toktype, c.want);
        EXPECT_EQ(toks[0].lexeme, c.src);
        EXPECT_EQ(toks[0].length, c.src.size());
    }
}

// Unicode normalization, NFC included, replaces U+09DF by its two-part form. A tool that
// normalized the header would change these constants without any visible difference, and the usual
// spelling would no longer match.
TEST(Lexer, PrecomposedLettersInConstants) {
    // U+09DF is E0 A7 9F; the decomposed form would hold the nukta E0 A6 BC.
    for (std::string_view s : {K_BN_IMPORT, K_BN_LEN, K_BN_CLOCK}) {
        EXPECT_NE(s.find("\xE0\xA7\x9F"), std::string_view::npos) << s;
        EXPECT_EQ(s.find("\xE0\xA6\xBC"), std::string_view::npos) << s;
    }
}

TEST(Lexer, Punctuation) {
    using T = TokenType;
    // Written without blanks, so this also shows that neighbouring marks are not joined into
    // something longer.
    expectTokens("+-*/%(){}[].;:,", {{T::Plus, "+"},
                                     {T::Minus, "-"},
                                     {T::Astr, "*"},
                                     {T::Slash, "/"},
                                     {T::Mod, "%"},
                                     {T::Lparen, "("},
                                     {T::Rparen, ")"},
                                     {T::Lbrace, "{"},
                                     {T::Rbrace, "}"},
                                     {T::LsBracket, "["},
                                     {T::RsBracket, "]"},
                                     {T::Dot, "."},
                                     {T::Semicolon, ";"},
                                     {T::Colon, ":"},
                                     {T::Comma, ","}});
    // Two-character operators form only when their characters touch: "! =" gives two tokens. "=<"
    // is no operator, so it splits into "=" and "<".
    expectTokens("!= ! = == = <= < >= > =<", {{T::NotEqual, "!="},
                                              {T::Bang, "!"},
                                              {T::Eq, "="},
                                              {T::EqEq, "=="},
                                              {T::Eq, "="},
                                              {T::Lte, "<="},
                                              {T::Lt, "<"},
                                              {T::Gte, ">="},
                                              {T::Gt, ">"},
                                              {T::Eq, "="},
                                              {T::Lt, "<"}});
    // The longest operator is taken from the left, so three stars are "**" and then "*", not the
    // other way round.
    expectTokens("***", {{T::PowAstr, "**"}, {T::Astr, "*"}});
    expectTokens("===", {{T::EqEq, "=="}, {T::Eq, "="}});
}

// A point belongs to a number only if it is the first one and a digit stands on both sides.
// Otherwise the number ends before it and the point becomes a Dot token.
TEST(Lexer, Numbers) {
    using T = TokenType;
    expectTokens("42", {{T::Number, "42"}});
    // The literal already has its point after "1.5", so the second one is a Dot and "2" starts a
    // new number.
    expectTokens("1.5.2", {{T::Number, "1.5"}, {T::Dot, "."}, {T::Number, "2"}});
    expectTokens(".5", {{T::Dot, "."}, {T::Number, "5"}});
    expectTokens("7.", {{T::Number, "7"}, {T::Dot, "."}});
    expectTokens("7.x", {{T::Number, "7"}, {T::Dot, "."}, {T::Identifer, "x"}});
    // Bengali and ASCII digits mix in one literal, kept as written.
    expectTokens("১২3", {{T::Number, "১২3"}});
    // The digit after the point may come from the other script than the one before it.
    expectTokens("3.১৪", {{T::Number, "3.১৪"}});
    expectTokens("১.5২", {{T::Number, "১.5২"}});
    expectTokens("১০০", {{T::Number, "১০০"}});
    // No sign, exponent or hexadecimal form.
    expectTokens("-1", {{T::Minus, "-"}, {T::Number, "1"}});
    // A letter ends the number and starts a name without an error from the lexer, so "1e5" reaches
    // its caller as two tokens.
    expectTokens("1e5", {{T::Number, "1"}, {T::Identifer, "e5"}});
    expectTokens("0x1F", {{T::Number, "0"}, {T::Identifer, "x1F"}});
    // An underscore can start a name but cannot group digits.
    expectTokens("1_000", {{T::Number, "1"}, {T::Identifer, "_000"}});
}

TEST(Lexer, Identifiers) {
    using T = TokenType;
    expectTokens("x1 _a __ abc123", {{T::Identifer, "x1"},
                                     {T::Identifer, "_a"},
                                     {T::Identifer, "__"},
                                     {T::Identifer, "abc123"}});
    // A Bengali digit starts a number; after a letter it belongs to the name.
    expectTokens("১ক", {{T::Number, "১"}, {T::Identifer, "ক"}});
    // The reverse order of the case above: the same digit no longer splits the text once a letter
    // has started the name.
    expectTokens("ক১", {{T::Identifer, "ক১"}});
    expectTokens("নাম১২৩", {{T::Identifer, "নাম১২৩"}});
    expectTokens("a১b", {{T::Identifer, "a১b"}});
    // Vowel signs, the virama and the nukta are identifier characters; so is
    // U+09FE, but not U+09FF.
    expectTokens("\xE0\xA6\xBC\xE0\xA7\x8D", {{T::Identifer, "\xE0\xA6\xBC\xE0\xA7\x8D"}});
    // E0 A7 BE is U+09FE, the last code point accepted in a name; the next line tests the one
    // after it.
    expectTokens("\xE0\xA7\xBE", {{T::Identifer, "\xE0\xA7\xBE"}});
    expectTokens("\xE0\xA7\xBF", {{T::Unknown, "\xE0\xA7\xBF"}});
    // U+0980, the first code point of the Bengali block, is accepted, while U+097F just below it
    // is not. Together they fix the lower end of the range.
    expectTokens("\xE0\xA6\x80", {{T::Identifer, "\xE0\xA6\x80"}});
    expectTokens("\xE0\xA5\xBF", {{T::Unknown, "\xE0\xA5\xBF"}}); // U+097F
}

TEST(Lexer, UnknownCharacters) {
    using T = TokenType;
    // Form feed, vertical tab, no-break space and the byte order mark are listed because they are
    // not skipped as blanks. The zero byte needs an explicit length, since a view made from the
    // bare literal would be empty.
    const std::string_view singles[] = {"&",
                                        "|",
                                        "^",
                                        "~",
                                        "?",
                                        "$",
                                        "@",
                                        "'",
                                        "`",
                                        "\\",
                                        "।",
                                        "॥",
                                        "\xE2\x80\x8D",
                                        "\xE2\x80\x8C",
                                        "\x0C",
                                        "\x0B",
                                        "\xC2\xA0",
                                        "\xEF\xBB\xBF",
                                        "é",
                                        "漢",
                                        "😀",
                                        std::string_view("\0", 1)};
    // The lexeme holds all bytes of the character, four for the emoji, while expectTokens still
    // asks for a length of 1.
    for (std::string_view s : singles) expectTokens(s, {{T::Unknown, s}});
    // A zero-width joiner splits a Bengali word.
    expectTokens("ক\xE2\x80\x8Dষ",
                 {{T::Identifer, "ক"}, {T::Unknown, "\xE2\x80\x8D"}, {T::Identifer, "ষ"}});
    // A zero byte is a character, not the end of the text.
    expectTokens(
        std::string_view("a\0b", 3),
        {{T::Identifer, "a"}, {T::Unknown, std::string_view("\0", 1)}, {T::Identifer, "b"}});
}

TEST(Lexer, BlanksCommentsAndLines) {
    using T = TokenType;
    // Texts with nothing but blanks and comments, with and without a last line feed. Eof comes
    // first and has length 1 although its lexeme is empty.
    for (std::string_view s : {"", " ", "\t\r\n", "# only a comment", "# c\n# d\n", "  # x"}) {
        SCOPED_TRACE(std::string(s));
        std::vector<Token> toks = lexAll(s);
        ASSERT_EQ(toks.size(), 1u);
        EXPECT_EQ(toks[0].toktype, T::Eof);
        EXPECT_EQ(toks[0].length, 1u);
        EXPECT_TRUE(toks[0].lexeme.empty());
    }
    EXPECT_EQ(firstToken("").line, 1u);
    EXPECT_EQ(lexAll("a\nb\n\nc").back().line, 4u);
    expectTokens("a # comment\nb", {{T::Identifer, "a", 1}, {T::Identifer, "b", 2}});
    expectTokens("x # last line, no line feed", {{T::Identifer, "x", 1}});
    // CR LF is one line; a carriage return alone is none.
    expectTokens("a\r\nb\rc\r\n\r\nd", {{T::Identifer, "a", 1},
                                        {T::Identifer, "b", 2},
                                        {T::Identifer, "c", 2},
                                        {T::Identifer, "d", 4}});
    // "#" inside a string is not a comment.
    expectTokens("\"#x\" y", {{T::String, "\"#x\""}, {T::Identifer, "y"}});
}

// Calling getToken after the end is allowed and keeps giving Eof on the same line. The line is 2
// because the line feed after "a" has been read by then.
TEST(Lexer, EofRepeats) {
    Lexer lx;
    lx.init("a\n");
    EXPECT_EQ(lx.getToken().toktype, TokenType::Identifer);
    for (int i = 0; i < 3; ++i) {
        Token t = lx.getToken();
        EXPECT_EQ(t.toktype, TokenType::Eof);
        EXPECT_EQ(t.line, 2u);
    }
}

// The lexeme of a String includes its quotes, so the empty string has a lexeme of two bytes.
TEST(Lexer, Strings) {
    using T = TokenType;
    expectTokens("\"hi\"", {{T::String, "\"hi\""}});
    expectTokens("\"\"", {{T::String, "\"\""}});
    expectTokens("\"বাংলা\"", {{T::String, "\"বাংলা\""}});
    // Escapes stay raw; a backslash-quote does not end the string.
    expectTokens(R"("a\"b" c)", {{T::String, R"("a\"b")"}, {T::Identifer, "c"}});
    // The first backslash escapes the second, so the quote after them closes the string. Looking
    // only at the character before the quote would run on into "c".
    expectTokens(R"("\\" c)", {{T::String, R"("\\")"}, {T::Identifer, "c"}});
    // The lexer accepts an escape it does not know; decodeEscapes is what reports UnknownEscape.
    expectTokens(R"("\q")", {{T::String, R"("\q")"}});
    // A line feed inside a string counts; the token keeps its opening line.
    expectTokens("\"a\nb\" c", {{T::String, "\"a\nb\"", 1}, {T::Identifer, "c", 2}});
    expectTokens("\"a\\\nb\" c", {{T::String, "\"a\\\nb\"", 1}, {T::Identifer, "c", 2}});
    expectTokens("x\n\"a\n\nb\"\nc",
                 {{T::Identifer, "x", 1}, {T::String, "\"a\n\nb\"", 2}, {T::Identifer, "c", 5}});
}

// A string without its closing quote runs to the end of the text and is still a String token. The
// type does not show the difference; stringLexemeClosed tells it from the lexeme.
TEST(Lexer, UnterminatedStrings) {
    using T = TokenType;
    expectTokens("\"abc", {{T::String, "\"abc"}});
    expectTokens("x \"", {{T::Identifer, "x"}, {T::String, "\""}});
    // The backslash is the last byte, so there is no character after it to step over.
    expectTokens("\"ab\\", {{T::String, "\"ab\\"}});
    expectTokens("\"ab\\\"", {{T::String, "\"ab\\\""}});
    expectTokens("\"a\nb", {{T::String, "\"a\nb", 1}});
    EXPECT_EQ(lexAll("\"a\nb").back().line, 2u);

    struct Closed {
        std::string_view lexeme;
        bool closed;
    };
    // A last quote closes only if an even number of backslashes stands before it and it is not the
    // opening quote. In the case with three backslashes, two form a pair and the third escapes the
    // quote, so the string is open.
    for (Closed c : std::initializer_list<Closed>{{"\"\"", true},
                                                  {"\"abc\"", true},
                                                  {R"("a\"")", true},
                                                  {R"("\\")", true},
                                                  {"\"", false},
                                                  {"\"abc", false},
                                                  {R"("ab\")", false},
                                                  {R"("ab\\\")", false},
                                                  {"\"\\", false}}) {
        EXPECT_EQ(stringLexemeClosed(c.lexeme), c.closed) << c.lexeme;
    }
}

// The list covers stray continuation bytes, bytes that can start no sequence, overlong forms, the
// surrogate U+D800 and a value above U+10FFFF.
TEST(Lexer, InvalidUtf8) {
    using T = TokenType;
    // One Unknown per byte that forms no code point, shown as U+FFFD.
    const std::string_view bads[] = {
        "\x80", "\xBF", "\xC0\xAF",     "\xC1",         "\xF5",
        "\xFF", "\xFE", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (std::string_view bad : bads) {
        SCOPED_TRACE(testing::PrintToString(std::string(bad)));
        std::vector<Token> toks = lexAll(bad);
        // The surrogate ED A0 80 gives 3 Unknown tokens and Eof, so 4: after a bad byte the lexer
        // moves on by one byte, not by the length its lead byte announces.
        ASSERT_EQ(toks.size(), bad.size() + 1);
        for (std::size_t i = 0; i < bad.size(); ++i) {
            EXPECT_EQ(toks[i].toktype, T::Unknown);
            EXPECT_EQ(toks[i].lexeme, BAD_UTF8_LEXEME);
            EXPECT_EQ(toks[i].length, 1u);
        }
    }
    // Truncated sequences, at the end and before other text.
    expectTokens("\xE0\xA6", {{T::Unknown, BAD_UTF8_LEXEME}, {T::Unknown, BAD_UTF8_LEXEME}});
    // E0 announces three bytes, but only E0 itself is given up. The blank and "b" after it are
    // read as usual.
    expectTokens("a\xE0 b",
                 {{T::Identifer, "a"}, {T::Unknown, BAD_UTF8_LEXEME}, {T::Identifer, "b"}});
    // A name stops at the bad byte, so it stays valid text.
    expectTokens("ক\xA6ল",
                 {{T::Identifer, "ক"}, {T::Unknown, BAD_UTF8_LEXEME}, {T::Identifer, "ল"}});
    // A string holding a bad byte is one Unknown token, from its opening line.
    expectTokens("\"a\xFF\nb\" c", {{T::Unknown, BAD_UTF8_LEXEME, 1}, {T::Identifer, "c", 2}});
    // The bad byte comes right after a backslash, so it has to be noticed even while an escape is
    // stepped over.
    expectTokens("\"\\\xFF\"", {{T::Unknown, BAD_UTF8_LEXEME}});
    expectTokens("\"ab\xC3", {{T::Unknown, BAD_UTF8_LEXEME}});
    // Bad bytes in a comment are skipped with it.
    expectTokens("# \xFF\xFE\nx", {{T::Identifer, "x", 2}});
}

// The column counts code points, not bytes, and a token carries the value reached after its last
// character, not the one at its start.
TEST(Lexer, ColumnCounter) {
    Lexer lx;
    lx.init("ab কখ\nc");
    Token a = lx.getToken();
    EXPECT_EQ(a.colpos, 3u);             // two code points read from column 1
    EXPECT_EQ(lx.getToken().colpos, 6u); // a blank and two code points
    EXPECT_EQ(lx.colpos, 6u);
    Token c = lx.getToken();
    EXPECT_EQ(c.line, 2u);
    EXPECT_EQ(c.colpos, 3u); // reset to 1, then the line feed and "c"
}

// The peeks look ahead without moving, while next moves the cursor by the bytes of the character
// it returns. At the end they give 0 and nothing moves. That is also the value of U+0000, so 0
// alone does not prove the end.
TEST(Lexer, CursorPrimitives) {
    Lexer lx;
    lx.init("কa");
    EXPECT_EQ(lx.peek(), U'ক');
    EXPECT_EQ(lx.peekNext(), U'a');
    EXPECT_EQ(lx.next(), U'ক');
    // A byte offset: the Bengali letter takes 3 bytes but only one column.
    EXPECT_EQ(lx.current, 3u);
    EXPECT_EQ(lx.peekNext(), 0u);
    EXPECT_EQ(lx.next(), U'a');
    EXPECT_EQ(lx.next(), 0u);
    EXPECT_EQ(lx.current, 4u);
    // Starts at 1 and grows by two characters; the call to next at the end adds nothing.
    EXPECT_EQ(lx.colpos, 3u);
}

// 100000 is more than 16 bits can hold, so a length or count narrowed to that size would show. The
// parentheses and the open string check that neither nesting nor a missing quote limits the input.
TEST(Lexer, HugeAndDeepInputs) {
    std::string digits(100000, '9');
    EXPECT_EQ(lexAll(digits).front().length, digits.size());
    std::string parens(100000, '(');
    EXPECT_EQ(lexAll(parens).size(), parens.size() + 1);
    std::string open = "\"" + std::string(100000, 'x');
    EXPECT_EQ(lexAll(open).front().toktype, TokenType::String);
}

// Walks the text one code point at a time. An empty text is valid.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        Utf8Cp u = decodeUtf8(s.data() + i, s.size() - i);
        // A length of 0 means no code point could be read. It has to be tested before the step
        // below, which would otherwise never advance.
        if (u.len == 0) return false;
        i += u.len;
    }
    return true;
}

// Random bytes, weighted towards the characters that steer the lexer: every
// token ends inside the text, the tokens tile it in order, and no lexeme
// handed on is broken UTF-8.
TEST(Lexer, RandomInputKeepsItsPromises) {
    // Holds whole characters and loose bytes, and the loose ones can also join up: E0, A7 and A7
    // in a row spell the digit "১".
    const std::string_view alphabet[] = {"\"",   "\\",   "\n",   "\r",
                                         "#",    ".",    "=",    "*",
                                         "!",    "1",    "a",    "_",
                                         " ",    "১",    "ক",    "\xE2\x80\x8D",
                                         "\xE0", "\xA7", "\xFF", std::string_view("\0", 1)};
    // A fixed seed repeats the same texts on every run, so a failure can be reproduced. The
    // arithmetic is unsigned and wraps by definition.
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so only the upper 16 are
        // used.
        return seed >> 16;
    };
    for (int round = 0; round < 2000; ++round) {
        std::string src;
        // From 0 to 39 pieces, so empty texts occur too.
        std::size_t n = rnd() % 40;
        for (std::size_t i = 0; i < n; ++i) src += alphabet[rnd() % std::size(alphabet)];
        SCOPED_TRACE(testing::PrintToString(src));
        Lexer lx;
        lx.init(src);
        std::size_t prevEnd = 0;
        std::size_t prevLine = 1;
        for (std::size_t guard = 0;; ++guard) {
            // A text of n bytes allows n tokens and Eof, so guard stays at n or below if each call
            // advances.
            ASSERT_LE(guard, src.size() + 1) << "the lexer does not advance";
            Token t = lx.getToken();
            ASSERT_TRUE(validUtf8(t.lexeme));
            // Lines may stay the same but never go back; a string that spans lines reports the
            // first of them.
            ASSERT_GE(t.line, prevLine);
            prevLine = t.line;
            if (t.toktype == TokenType::Eof) {
                // Eof may come only when the whole text is used up, including blanks and comments
                // at its end.
                EXPECT_EQ(lx.current, src.size());
                break;
            }
            // After getToken, start and current enclose the token just returned. A gap after the
            // previous end is allowed, because blanks and comments give no token.
            ASSERT_GE(lx.start, prevEnd);
            ASSERT_GT(lx.current, lx.start);
            ASSERT_LE(lx.current, src.size());
            // A token for bad bytes carries a constant as its lexeme, not a view into the text, so
            // its address cannot be compared.
            if (t.lexeme != BAD_UTF8_LEXEME) {
                EXPECT_EQ(t.lexeme.data(), src.data() + lx.start);
                // Unknown is left out because its length is 1 even for a character of several
                // bytes.
                if (t.toktype != TokenType::Unknown) {
                    EXPECT_EQ(t.length, t.lexeme.size());
                }
            }
            prevEnd = lx.current;
        }
    }
}

// Each Bengali digit shrinks from 3 bytes to 1 and everything else is copied as it is, including a
// cut-off sequence. The last two inputs, U+09E5 and U+09F0, lie just outside the digits.
TEST(BengaliDigits, ToAscii) {
    struct Case {
        std::string_view in, out;
    };
    for (Case c : std::initializer_list<Case>{{"০১২৩৪৫৬৭৮৯", "0123456789"},
                                              {"১২3", "123"},
                                              {"3.১৪", "3.14"},
                                              {"42", "42"},
                                              {"", ""},
                                              {"ক১", "ক1"},
                                              {"\xE0\xA7", "\xE0\xA7"},
                                              {"\xE0\xA7\xA5", "\xE0\xA7\xA5"},
                                              {"\xE0\xA7\xB0", "\xE0\xA7\xB0"}}) {
        char buf[64];
        std::size_t n = 0;
        ASSERT_TRUE(bengaliDigitsToAscii(c.in, buf, sizeof buf, &n)) << c.in;
        EXPECT_EQ(std::string_view(buf, n), c.out) << c.in;
    }
    char small[2];
    std::size_t n = 0;
    // Three digits do not fit into 2 bytes, which is reported by the result. Two digits fill the
    // buffer exactly, so no room is needed for a closing zero; the length returned through n marks
    // the end.
    EXPECT_FALSE(bengaliDigitsToAscii("১২৩", small, sizeof small, &n));
    EXPECT_TRUE(bengaliDigitsToAscii("১২", small, sizeof small, &n));
    EXPECT_EQ(std::string_view(small, n), "12");
    EXPECT_TRUE(isBnNumber(U'০'));
    EXPECT_TRUE(isBnNumber(U'৯'));
    // The neighbours of the digit range U+09E6 to U+09EF on either side.
    EXPECT_FALSE(isBnNumber(0x09E5));
    EXPECT_FALSE(isBnNumber(0x09F0));
}

TEST(Escapes, DecodeEachEscapeAndStopAtTheFirstFault) {
    using F = EscapeFault;
    struct Case {
        std::string_view in;
        F fault;
        std::string_view out; // when there is no fault
    };
    const Case cases[] = {
        {"plain", F::None, "plain"},
        {"", F::None, ""},
        {R"(\\\a\b\e\f\n\r\t\v)", F::None, "\\\a\b\x1b\f\n\r\t\v"},
        {R"(x\u0041y)", F::None, "xAy"},
        {R"(\u09ABz)", F::None,
         "\xE0\xA6\xAB"
         "z"},
        {R"(\U0001F600)", F::None, "\xF0\x9F\x98\x80"},
        {R"(\u0000)", F::None, std::string_view("\0", 1)},
        {R"(\U0010FFFF)", F::None, "\xF4\x8F\xBF\xBF"},
        {"ক\\n", F::None, "ক\n"},
        {R"(a\)", F::BackslashAtEnd, ""},
        {R"(\q)", F::UnknownEscape, ""},
        {R"(\")", F::UnknownEscape, ""},
        {R"(\u004)", F::ShortCodePoint, ""},
        {R"(\U0001F60)", F::ShortCodePoint, ""},
        // Four code points of three bytes each hold enough bytes, but not digits.
        {"\\u১২৩৪", F::InvalidCodePoint, ""},
        {R"(\u00G1)", F::InvalidCodePoint, ""},
        {R"(\uD800)", F::InvalidCodePoint, ""},
        {R"(\uDFFF)", F::InvalidCodePoint, ""},
        {R"(\U00110000)", F::InvalidCodePoint, ""},
        {R"(\n\q\u12)", F::UnknownEscape, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        std::string out(c.in.size(), '?');
        // A start value that no case expects, so a length left unset cannot match by chance.
        std::size_t len = 12345;
        ASSERT_EQ(decodeEscapes(c.in, out.data(), &len), c.fault);
        // After a fault only the fault itself is checked; nothing is expected of the buffer or the
        // length.
        if (c.fault == F::None) {
            EXPECT_EQ(std::string_view(out.data(), len), c.out);
        }
    }
}

// Covers bytes above 127 too, which become negative where char is signed and must give -1 like
// other non-digits. Both cases of a letter count alike: "a" and "A" are 10.
TEST(Escapes, HexValueOfEveryByte) {
    for (int b = 0; b < 256; ++b) {
        char c = static_cast<char>(b);
        int want = -1;
        if (b >= '0' && b <= '9') want = b - '0';
        else if (b >= 'a' && b <= 'f') want = b - 'a' + 10;
        else if (b >= 'A' && b <= 'F') want = b - 'A' + 10;
        EXPECT_EQ(hexValue(c), want) << b;
    }
}

} // namespace
} // namespace torvin
