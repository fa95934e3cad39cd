/*
 * Holds the texts as compile-time string views, which natives such as those of the math, map and
 * big-integer modules bring in with a using-directive. Those three pass their failure texts to
 * makeError unchanged, while a text with a placeholder must be filled in first. Math failures
 * travel as a MathTexts pair through the shared argument checks, which pick the member that fits
 * the failed check. The views refer to string literals, so they stay valid for the whole run and
 * can be passed on without copying.
 */
#pragma once
// Every text the standard modules show a script: module and member names,
// results and failure messages, one section per module. The compiler's texts
// are in compile_errors.h, the machine's (built-ins and imports included) in
// runtime_errors.h. Scripts and the acceptance of their output depend on these
// bytes exactly, so edit none of them by hand without checking the bytes.
// "{d}" stands for an argument count, "{s}" for an inserted text.

#include <string_view>

namespace torvin::stdmsg {

// Module names, in the order in which an import path is compared with them.
inline constexpr std::string_view OsName = "ওএস";
inline constexpr std::string_view MathName = "গণিত";
inline constexpr std::string_view StringName = "স্ট্রিং";
inline constexpr std::string_view MapName = "ম্যাপ";
// The letter ড় has two Unicode spellings, a single code point or ড followed by a nukta, which
// look alike but differ in bytes. Retyping or normalizing this name can therefore make a byte
// comparison fail with no visible change; the same holds for য় in names below.
inline constexpr std::string_view BigName = "বড়";

// Member names, each module in registration order.
inline constexpr std::string_view Os_NameFuncName = "নাম";            // os_Name
inline constexpr std::string_view Os_NameFuncArch = "আর্চ";            // os_Arch
inline constexpr std::string_view Os_NameFuncUsername = "ব্যবহারকারী"; // os_Username
inline constexpr std::string_view Os_NameFuncHomdir = "ঘর";           // os_Homedir
inline constexpr std::string_view Os_NameFuncCurdir = "বর্তমান";       // os_Curdir
inline constexpr std::string_view Math_NameFuncPi = "পাই";            // math_Pi
// Pi and e are members that a script calls, not stored values: math_Pi and math_E return their
// constant only when given no arguments.
inline constexpr std::string_view Math_NameFuncE = "ই";               // math_E
inline constexpr std::string_view Math_NameFuncSqrt = "বর্গমূল";        // math_Sqrt
inline constexpr std::string_view Math_NameFuncLog10 = "লগদশ";        // math_Log10
inline constexpr std::string_view Math_NameFuncLog = "লগ";            // math_Log
// The base is the first argument: for 2 and 8, logBase takes the base-2 branch and returns exactly
// 3.
inline constexpr std::string_view Math_NameFuncLogX = "লগবেস";        // math_LogX
// The result is a magnitude, since getGcd drops both signs first: 12 and -18 give 6.
inline constexpr std::string_view Math_NameFuncGcd = "গসাগু";          // math_Gcd
// Computed as the product over the divisor, so the product's sign survives: 4 and 6 give 24 / 2 =
// 12, and -4 and 6 give -12. Two zeros give 0 / 0, a NaN.
inline constexpr std::string_view Math_NameFuncLcm = "লসাগু";          // math_Lcm
inline constexpr std::string_view Math_NameFuncSine = "সাইন";         // math_Sine
inline constexpr std::string_view Math_NameFuncCosine = "কস";         // math_Cosine
inline constexpr std::string_view Math_NameFuncTangent = "ট্যান";      // math_Tangent
// Named after the unit it returns: the argument is in radians. The next member converts the other
// way.
inline constexpr std::string_view Math_NameFuncDegree = "ডিগ্রি";      // math_Degree
inline constexpr std::string_view Math_NameFuncRadians = "রেডিয়ান";   // math_Radians
// Text that the number parser rejects gives 0 rather than an error, so a script cannot tell it
// from a real zero by the result.
inline constexpr std::string_view Math_NameFuncNumber = "সংখ্যা";      // math_Number
inline constexpr std::string_view Math_NameFuncAbs = "পরম";           // math_Abs
// Halves go away from zero: for -2.5 the magnitude 2.5 is cut to 2, the remaining 0.5 raises it to
// 3, and the sign is put back to give -3.
inline constexpr std::string_view Math_NameFuncRound = "রাউন্ড";       // math_Round
inline constexpr std::string_view Math_NameFuncFloor = "ফ্লোর";        // math_Floor
inline constexpr std::string_view Math_NameFuncCeil = "সিল";          // math_Ceil
inline constexpr std::string_view Str_NameFuncSplit = "ভাগ";          // str_Split
inline constexpr std::string_view Str_NameFuncString = "স্ট্রিং";       // str_String
inline constexpr std::string_view Str_NameFuncUnicode = "ইউনিকোড";    // str_Unicode
// Reads the same as the operating-system module's member for os_Curdir, so this word identifies a
// member only together with its module.
inline constexpr std::string_view Map_NameFuncExists = "বর্তমান";      // map_Exists
// Keys and values are listed by the same walk over the map's slots, so entry i of one list belongs
// to entry i of the other as long as the map is not changed between the two calls.
inline constexpr std::string_view Map_NameFuncKeys = "সূচক";           // map_Keys
inline constexpr std::string_view Map_NameFuncValues = "মান";         // map_Values
// A number loses its fraction toward zero, so 2.9 gives 2 and -2.9 gives -2; a NaN or an infinity
// gives nil, not an error text.
inline constexpr std::string_view Big_NameFuncNew = "নতুন";            // big_New
inline constexpr std::string_view Big_NamefuncAdd = "যোগ";            // big_Add
inline constexpr std::string_view Big_NamefuncSub = "বিয়োগ";          // big_Sub

// Operating-system module.
inline constexpr std::string_view OS_NAME_LINUX = "লিনাক্স";
inline constexpr std::string_view OS_ARCH_X86_64 = "এক্স86_64";
inline constexpr std::string_view OS_ARCH_X86 = "এক্স86";
inline constexpr std::string_view OS_UNKNOWN = "অজানা";
inline constexpr std::string_view OS_NAME_ARG_NOT_ZERO =
    "ওএস -এর নাম() কাজটি কোনো চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
inline constexpr std::string_view OS_ARCH_ARG_NOT_ZERO =
    "ওএস -এর আর্চ() কাজটি কোনো চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
inline constexpr std::string_view OS_USERNAME_ARG_NOT_ZERO =
    "ওএস -এর ব্যবহারকারী() কাজটি কোনো চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
inline constexpr std::string_view OS_HOMEDIR_ARG_NOT_ZERO =
    "ওএস -এর ঘর() কাজটি কোনো চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
inline constexpr std::string_view OS_CURDIR_ARG_NOT_ZERO =
    "ওএস -এর বর্তমান() কাজটি কোনো চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";

// Mathematics module: each member's text for a wrong argument count, then
// the one for a wrong argument kind.
struct MathTexts {
    // Tested first, so a call with both a wrong count and a wrong kind reports this text.
    std::string_view count;
    // Two-number members use this one text whichever argument fails, so it cannot say which one it
    // was.
    std::string_view kind;
};

// The initializers go by position, count and then kind. Both are string views, so swapping them
// would still compile and show the wrong message.
inline constexpr MathTexts MATH_SQRT{"বর্গমূল() কাজটি মাত্র একটি চলরাশি গ্রহণ করে!",
                                     "গণিতের বর্গমূল(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_LOG10{"লগদশ() কাজটি  শুধু একটি চলরাশি গ্রহণ",
                                      "গণিতের লগদশ(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_LOG{"লগ() কাজটি  শুধু একটি চলরাশি গ্রহণ",
                                    "গণিতের লগ(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_LOG_X{"দগদশ() কাজটি শুধু দুটি চলরাশি গ্রহণ করে",
                                      "গণিতের লগবেস(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
// The kind text covers only arguments that are not numbers. An infinity with a finite number
// passes the check and gives NaN without a message.
inline constexpr MathTexts MATH_GCD{"গসাগু() দুটি মাত্র চলরাশি গ্রহণ করে।",
                                    "গণিতের গসাগু(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_LCM{"গণিতের লসাগু(ক , খ) কাজটি শুধু দুটি মান গ্রহণ করে",
                                    "গণিতের লসাগু(ক , খ) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_SINE{"সাইন(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                     "গণিতের সাইন(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_COSINE{"কস(ক) কাজটি শুধু একটি মান গ্রহণ করে ",
                                       "গণিতের কস(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_TANGENT{"ট্যান(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                        "গণিতের ট্যান(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_DEGREE{"ডিগ্রি(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                       "গণিতের ডিগ্রি(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_RADIANS{"রেডিয়ান(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                        "গণিতের রেডিয়ান(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
// The kind test is reversed here: math_Number does its own checks instead of using the shared
// template, and accepts only a string, so even a number is refused with this text.
inline constexpr MathTexts MATH_NUMBER{"সংখ্যা(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                       "গণিতের সংখ্যা(ক) কাজটি শুধুমাত্র স্ট্রিং/নাম মান গ্রহণ করে"};
inline constexpr MathTexts MATH_ABS{"পরম(ক) কাজটি একটি মান গ্রহণ করে",
                                    "গণিতের পরম(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_ROUND{"রাউন্ড(ক) কাজটি শুধু একটি মান গ্রহণ করে",
                                      "গণিতের রাউন্ড(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_FLOOR{"ফ্লোর(ক) কাজটি একটি মান গ্রহণ করে",
                                      "গণিতের ফ্লোর(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};
inline constexpr MathTexts MATH_CEIL{"সিল(ক) কাজটি একটি মান গ্রহণ করে",
                                     "গণিতের সিল(ক) কাজটি শুধু সংখ্যা মান গ্রহণ করে"};

// The constants have no kind test, so only a count text.
inline constexpr std::string_view MATH_PI_ARG_COUNT = "পাই() কাজটি কোনো চলরাশি গ্রহণ করে না";
inline constexpr std::string_view MATH_E_ARG_COUNT = "ই() কাজটি কোনো চলরাশি গ্রহণ করে না";

// String module.
inline constexpr std::string_view STR_SPLIT_ACCEPTS_TWO_ARGS =
    "ভাগ(...) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
// This text and the next report that an argument could not be turned into a string while a split
// failure was being described, one text for each argument.
inline constexpr std::string_view STR_SPLIT_INT_CONVERT_A_ERROR =
    "অভ্যন্তরীণ গোলযোগ; স্ট্রিং ভাগ(...) কাজে গোলযোগ দেখানোর সময় প্রথম রাশিকে স্ট্রিং-এ পরিবর্তন করা সম্ভব "
    "হয়নি।";
inline constexpr std::string_view STR_SPLIT_INT_CONVERT_B_ERROR =
    "অভ্যন্তরীণ গোলযোগ; স্ট্রিং ভাগ কাজে গোলযোগ দেখানোর সময় দ্বিতীয় রাশিকে স্ট্রিং-এ পরিবর্তন করা সম্ভব "
    "হয়নি।";
// Takes four inserted texts, two for the first argument and then two for the second, so their
// order matters.
inline constexpr std::string_view STR_SPLIT_NOT_STRING_ARGS =
    "ভাগ(...) কাজটিতে দেওয়া দুটি চলরাশিকেই স্ট্রিং হতে হবে কিন্তু পাওয়া গেল - {s}({s}) এবং {s}({s})";
// The suffix টি joins directly onto the inserted count, so no space belongs after the placeholder.
inline constexpr std::string_view STR_STRING_ACCEPTS_SINGLE_ARG =
    "স্ট্রিং(...) কাজটি মাত্র একটি চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে";
inline constexpr std::string_view STR_UNICODE_ONE_ARG = "Unicode Function takes a single argument";
inline constexpr std::string_view STR_UNICODE_NOT_NUMBER = "First argument must be number";
// Script numbers are doubles, so being a number is not enough: 65.5 is a number but no integer.
inline constexpr std::string_view STR_UNICODE_NOT_INTEGER = "Unicode number must be a integer";
// A whole number can still lie outside Unicode, whose code points end at hexadecimal 10FFFF.
inline constexpr std::string_view STR_UNICODE_INVALID_CP = "Invalid unicode codepoint";
inline constexpr std::string_view STR_UNICODE_NO_STRING =
    "Failed to create string from unicode codepoint";

// Map module: the argument-count text, then the text for a first argument that is no map.
inline constexpr std::string_view MAP_EXISTS_ARG_COUNT =
    "বর্তমান(ম্যাপ, সূচক) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে";
// Only the first argument has a kind test; the second is looked up as it is, and a key that is not
// found gives false, not an error.
inline constexpr std::string_view MAP_EXISTS_NOT_MAP =
    "বর্তমান(ম্যাপ, সূচক) কাজটির প্রথম চলরাশিটি একটি ম্যাপ হতে হবে";
inline constexpr std::string_view MAP_KEYS_ARG_COUNT = "সূচক(ম্যাপ) কাজটি মাত্র একটি চলরাশি গ্রহণ করে।";
// Shown only for a wrong argument. When the list itself cannot be made or grown, the result is nil
// without a text.
inline constexpr std::string_view MAP_KEYS_NOT_MAP = "সূচক(ম্যাপ) কাজটিতে প্রদত্ত চলরাশি ম্যাপ হতে হবে";
inline constexpr std::string_view MAP_VALUES_ARG_COUNT =
    "মান(ম্যাপ) কাজটি মাত্র একটি চলরাশি গ্রহণ করে।";
inline constexpr std::string_view MAP_VALUES_NOT_MAP =
    "মান(ম্যাপ) কাজটিতে প্রদত্ত চলরাশি ম্যাপ হতে হবে";

// Big-integer module.
inline constexpr std::string_view BIG_NEW_ARG_COUNT = "নতুন(ক) কাজটি শুধুমাত্র একটি চলরাশি গ্রহণ করে";
// A string passes this check whatever it contains; one such as "12a" fails later, in the
// conversion, and gives nil.
inline constexpr std::string_view BIG_NEW_NOT_NUM_OR_STR =
    "নতুন(ক) কাজটি শুধুমাত্র সংখ্যা কিংবা স্ট্রিং গ্রহণ করে";
inline constexpr std::string_view BIG_ADD_ARG_COUNT = "যোগ(ক , খ) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে।";
// Ordinary numbers are not converted, so adding 1 to a big integer fails with this text until the
// 1 is made into a big integer too.
inline constexpr std::string_view BIG_ADD_NOT_BIGINT = "যোগ(ক , খ) কাজটি মাত্র বড় সংখ্যা গ্রহণ করে";
inline constexpr std::string_view BIG_SUB_ARG_COUNT =
    "বিয়োগ(ক , খ) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে।";
// Addition and subtraction share one routine that is handed its texts by the caller, so each pair
// must stay matched to its own operation.
inline constexpr std::string_view BIG_SUB_NOT_BIGINT = "বিয়োগ(ক , খ) কাজটি মাত্র বড় সংখ্যা গ্রহণ করে";

} // namespace torvin::stdmsg
