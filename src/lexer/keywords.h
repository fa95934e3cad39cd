/*
 * Holds the words of the language as compile-time byte strings, plus the one test that compares a
 * lexeme with a word's three spellings. The lexer reads a whole word first and then looks it up
 * through matchIdent, so a spelling must start with a letter, an underscore or a Bengali character
 * that is no digit, and go on with those or digits; any other would never arrive in one piece. A
 * new keyword also needs a TokenType and a row in the lexer's table.
 */
#pragma once
// Every keyword in its three spellings (English, Bengali script, Bengali in
// Latin letters), and the names of the built-in functions. Matched as exact
// UTF-8 bytes: no normalisation, so "আনয়ন" must be written with the
// precomposed U+09DF.

#include <string_view>

namespace torvin {

inline constexpr std::string_view K_EN_LET = "let";
inline constexpr std::string_view K_BN_LET = "ধরি";
inline constexpr std::string_view K_RM_LET = "dhori";

inline constexpr std::string_view K_EN_AND = "and";
inline constexpr std::string_view K_BN_AND = "এবং";
inline constexpr std::string_view K_RM_AND = "ebong";

inline constexpr std::string_view K_EN_OR = "or";
// Any spelling added here is taken from scripts as a name: ba can't be a variable, even in a
// script otherwise written in English.
inline constexpr std::string_view K_BN_OR = "বা";
inline constexpr std::string_view K_RM_OR = "ba";

inline constexpr std::string_view K_EN_END = "end";
inline constexpr std::string_view K_BN_END = "শেষ";
inline constexpr std::string_view K_RM_END = "sesh";

inline constexpr std::string_view K_EN_IF = "if";
inline constexpr std::string_view K_BN_IF = "যদি";
inline constexpr std::string_view K_RM_IF = "jodi";

inline constexpr std::string_view K_EN_THEN = "then";
inline constexpr std::string_view K_BN_THEN = "তাহলে";
inline constexpr std::string_view K_RM_THEN = "tahole";

inline constexpr std::string_view K_EN_ELSE = "else";
inline constexpr std::string_view K_BN_ELSE = "নাহলে";
inline constexpr std::string_view K_RM_ELSE = "nahole";

inline constexpr std::string_view K_EN_WHILE = "while";
inline constexpr std::string_view K_BN_WHILE = "যতক্ষণ";
inline constexpr std::string_view K_RM_WHILE = "jotokhon";

// The English and Latin-letter spellings coincide, here and for panic. That does no harm, since
// both belong to the same keyword.
inline constexpr std::string_view K_EN_NIL = "nil";
inline constexpr std::string_view K_BN_NIL = "নিল";
inline constexpr std::string_view K_RM_NIL = "nil";

inline constexpr std::string_view K_EN_TRUE = "true";
inline constexpr std::string_view K_BN_TRUE = "সত্যি";
inline constexpr std::string_view K_RM_TRUE = "sotti";

inline constexpr std::string_view K_EN_FALSE = "false";
inline constexpr std::string_view K_BN_FALSE = "মিথ্যা";
inline constexpr std::string_view K_RM_FALSE = "mittha";

inline constexpr std::string_view K_EN_RETURN = "return";
inline constexpr std::string_view K_BN_RETURN = "ফেরাও";
inline constexpr std::string_view K_RM_RETURN = "ferau";

inline constexpr std::string_view K_EN_FUNC = "func";
inline constexpr std::string_view K_BN_FUNC = "কাজ";
inline constexpr std::string_view K_RM_FUNC = "kaj";

inline constexpr std::string_view K_EN_IMPORT = "import";
// Keep editors and tools from normalising this text: even NFC splits U+09DF into U+09AF and
// U+09BC, after which scripts written with the precomposed letter would no longer match.
inline constexpr std::string_view K_BN_IMPORT = "আনয়ন";
inline constexpr std::string_view K_RM_IMPORT = "anoyon";

inline constexpr std::string_view K_EN_PANIC = "panic";
inline constexpr std::string_view K_BN_PANIC = "প্যানিক";
inline constexpr std::string_view K_RM_PANIC = "panic";

inline constexpr std::string_view K_EN_DO = "do";
inline constexpr std::string_view K_BN_DO = "করো";
inline constexpr std::string_view K_RM_DO = "koro";

inline constexpr std::string_view K_EN_BREAK = "break";
inline constexpr std::string_view K_BN_BREAK = "ভাঙো";
inline constexpr std::string_view K_RM_BREAK = "bhango";

// Built-in function names: identifiers to the lexer, registered by the machine.
inline constexpr std::string_view K_EN_SHOW = "show";
inline constexpr std::string_view K_BN_SHOW = "দেখাও";
inline constexpr std::string_view K_RM_SHOW = "dekhau";

inline constexpr std::string_view K_EN_LEN = "len";
inline constexpr std::string_view K_BN_LEN = "আয়তন";
inline constexpr std::string_view K_RM_LEN = "ayoton";

inline constexpr std::string_view K_EN_CLOCK = "clock";
inline constexpr std::string_view K_BN_CLOCK = "সময়";
inline constexpr std::string_view K_RM_CLOCK = "somoy";

// True when the lexeme is one of the three spellings, byte for byte.
inline bool matchIdent(std::string_view lexeme, std::string_view en, std::string_view bn,
                       std::string_view rm) {
    // No language mode exists, so one script may mix the spellings. Lengths must agree too, so
    // "letter" is not "let", and case counts: "Let" stays an ordinary identifier.
    return lexeme == en || lexeme == bn || lexeme == rm;
}

} // namespace torvin
