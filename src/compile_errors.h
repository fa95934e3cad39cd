/*
 * Supplies the fixed wording of the reports that Parser::errorAt prints. That method frames each
 * report with the first four texts: line number, a general error word, then a phrase for the
 * place, which depends on the kind of token. One of the longer messages follows, handed over by
 * Compiler::err for the token just consumed, by errCur for the one still ahead, or by the parser
 * itself. The texts are views of static literals, so passing one by value copies no characters and
 * needs no memory, which matters when memory is what ran out.
 */
#pragma once
// Every text of a compile-error report, byte for byte. Several end in a blank
// after the danda; it is part of the text. Five are English on purpose.

#include <string_view>

namespace torvin::cmsg {

using namespace std::string_view_literals;

inline constexpr std::string_view NONG_LINE = "নং লাইনে"sv;
inline constexpr std::string_view ERR = "গোলযোগ"sv;
inline constexpr std::string_view ERR_AT = "এখানে"sv;
// Replaces ERR_AT and the quoted lexeme when the faulty token is Eof, which has no source text to
// show.
inline constexpr std::string_view ERR_AT_END = "একেবারে শেষে"sv;

inline constexpr std::string_view EXPECTED_VAR_NAME = "এখানে চলরাশির নাম পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_FUNC_NAME = "এখানে কাজ/ ফাংশনের নাম পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_IMPORT_NAME = "আনয়নের নাম পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_PARAM_NAME =
    "এখানে ফাংশনের আর্গুমেন্টের নাম পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_LPAREN_AFTER_FUNCTION_NAME =
    "কাজের নামের পর একটি '(' উচিত ছিল"sv;
// The closing blank counts in size() and is printed before the line break. EXPECTED_MOD_NAME also
// ends in a danda but has no blank, so the endings can't be made uniform without changing output.
inline constexpr std::string_view EXPECT_RPAREN_AFTER_PARAM_LIST =
    "ফাংশনের আর্গুমেন্ট নামের তালিকার পর একটি ')' পাওয়া উচিত ছিল। "sv;
// The limit is written out in Bengali digits, so a change to MAX_ARGS needs a new text as well.
inline constexpr std::string_view MORE_THAN_255_ARGS = "২৫৫টির বেশি আর্গুমেন্ট দেওয়া হয়েছে। "sv;
inline constexpr std::string_view EXPECT_RPAREN_AFTER_LIST =
    "আর্গুমেন্ট তালিকার পর একটি ')' পাওয়া উচিত ছিল। "sv;
inline constexpr std::string_view EXPECTED_END = "এখানে একটি 'শেষ' পাওয়া উচিত ছিল"sv;
// Quotes source words literally, as the neighbouring texts do; a keyword that is respelled must be
// respelled here too.
inline constexpr std::string_view EXPECTED_END_AFTER_IF_WITH_NO_ELSE =
    "'যদি' এক্সপ্রেশনের পর যদি 'নাহলে' না থাকে তাহলে একটি 'শেষ' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_THEN = "'যদি'-র পর 'তাহলে' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_DO_AFTER_WHILE = "'যতক্ষণ' এর পরে 'করো' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_CURLY_R_BRACKET_AFTER_BLOCKS =
    "কোড ব্লকের শেষে একটি '}' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view RETURN_FROM_SCRIPT = "প্রধান স্ক্রিপ্ট থেকে কিছু ফেরানো যাবে না"sv;
inline constexpr std::string_view FAILED_PARSE_EXPRESSION = "এক্সপ্রেশন পড়া সম্ভব হল না"sv;
inline constexpr std::string_view EXPECTED_EXPR = "এখানে একটি এক্সপ্রেশন পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view INVALID_ASSIGN = "এই রাশিকে চল রাশির মতো ব্যবহার করা সম্ভব নয়"sv;
inline constexpr std::string_view NO_INFIX_RULE =
    "সম্ভবত অভ্যন্তরীণ গোলযোগ। এই জিনিস নিয়ে করা উচিত জানা নেই"sv;
inline constexpr std::string_view EXPECTED_RPAREN_AFTER_GROUP =
    "গ্রুপ কোডের পর শেষে একটি ')' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_COLON_AFTER_MAP_KEY =
    "ম্যাপের সূচকের পরে একটি ':' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_CURLY_R_BRACKET_AFTER_MAP =
    "ম্যাপের রাশিগুলোর একেবারে শেষে একটি '}' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view TOO_MANY_MAP_ITEMS = "অনেক অনেক বেশি ম্যাপের রাশি দেওয়া হয়েছে"sv;
inline constexpr std::string_view TOO_MANY_ITEMS_IN_ARRAY = "তালিকাতে অনেক বেশি রাশি দেওয়া হয়েছে"sv;
inline constexpr std::string_view EXPECTED_S_BRACKET_R_AFTER_ARRAY =
    "তালিকার রাশিগুলির শেষে একটি ']' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_S_BRAC_R_AFTER_ARR_INDEX =
    "তালিকার সূচকীয় রাশির শেষে একটি ']' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view EXPECTED_MOD_NAME = "এখানে মডিউলটির নাম পাওয়া উচিত ছিল।"sv;
// Covers a clash within one scope only. Shadowing a local of an outer scope is allowed, and
// globals return from declareVariable before the check.
inline constexpr std::string_view VAR_ALREADY_EXISTS = "এই নামের চলরাশি আগের থেকেই বর্তমান"sv;
// Slot 0 is reserved, so of MAX_LOCALS = 255 slots 254 can hold named locals; the 255th name alive
// at once is refused.
inline constexpr std::string_view TOO_MANY_LOCAL_VARS = "অনেক বেশি স্থানীয় চলরাশি প্রাপ্ত হয়েছে"sv;
// Counts distinct captures: repeated uses of one variable share an entry, so the 256th different
// variable brings this report.
inline constexpr std::string_view TOO_MANY_CLOSURE_VARS = "অনেক বেশি ক্লোজার চলরাশি প্রাপ্ত হয়েছে"sv;
// Reported when a name resolves to a local whose depth is still -1, that is, one declared but not
// yet past its initialiser.
inline constexpr std::string_view LOCAL_VAR_OWN_INIT =
    "স্থানীয় চলরাশি নিজের তৈরির সময় নিজের মান পড়তে পারবে না"sv;
inline constexpr std::string_view LOOP_TOO_BIG = "লুপটি অতিরিক্ত বড়"sv;
inline constexpr std::string_view LOOP_JUMP_TOO_BIG =
    "লুপের ভেতর অনেক কোড থাকায় কাজ করতে সফল হওয়া গেল না"sv;
inline constexpr std::string_view BREAK_OUTSIDE_LOOP = "Break can be only inside loops"sv;
inline constexpr std::string_view STRING_INVALID_CP = "স্ট্রিং পড়া গেল না, অবৈধ ইউনিকোড বিন্যাসক্রম"sv;
inline constexpr std::string_view STRING_U4_NOT_4 =
    "স্ট্রিং পড়া গেল না, অবৈধ ইউনিকোড বিন্যাসক্রম, মোট চারটি অক্ষর পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view STRING_INVALID_ESCAPE = "Invalid escape characters in string"sv;
inline constexpr std::string_view STRING_INVALID_CODEPOINT = "Invalid codepoint in string"sv;
inline constexpr std::string_view STRING_TEMP_APPEND = "স্ট্রিং পড়া গেল না, অপর্যাপ্ত মেমরি বর্তমান"sv;
inline constexpr std::string_view STRING_BUFFER_FAIL =
    "Failed to create memory while compiling string"sv;
inline constexpr std::string_view STRING_LENGTH_FAIL =
    "failed to parse string; length could not be calculated"sv;
inline constexpr std::string_view STRING_COMPILE_FAIL = "স্ট্রিং পড়া গেল না। "sv;

// Faults that have no text of their own above: a 257th constant in one function,
// nesting too deep for the native stack, a string literal without its closing
// quote, and an import below the top level.
inline constexpr std::string_view TOO_MANY_CONSTS = "অনেক বেশি ধ্রুবক রাশি প্রাপ্ত হয়েছে"sv;
// Level 1001 triggers it, since NestGuard accepts up to MAX_NESTING = 1000. After it the parser
// prints nothing more for this source.
inline constexpr std::string_view TOO_DEEP_NESTING = "অনেক বেশি গভীর নেস্টিং প্রাপ্ত হয়েছে"sv;
// The backslash only escapes the quote for C++; the reader sees '"'.
inline constexpr std::string_view STRING_UNTERMINATED =
    "স্ট্রিং পড়া গেল না, শেষে একটি '\"' পাওয়া উচিত ছিল"sv;
inline constexpr std::string_view IMPORT_NOT_TOP_LEVEL =
    "আনয়ন শুধু স্ক্রিপ্টের সবচেয়ে বাইরের স্তরে করা যাবে"sv;

} // namespace torvin::cmsg
