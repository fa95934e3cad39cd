#pragma once
// The Bengali words the system shows for values: the words printed and
// converted for nil, the booleans, infinity, NaN and unknown words, and the
// type names that messages use. All are fixed texts; nothing is allocated.

#include <string_view>

#include "object.h"
#include "value.h"

namespace torvin {

// Words for non-object values (printing and conversion to text).
inline constexpr std::string_view BN_NIL = "নিল";
inline constexpr std::string_view BN_TRUE = "সত্যি";
inline constexpr std::string_view BN_FALSE = "মিথ্যা";
inline constexpr std::string_view BN_INFINITY = "অসীম";
inline constexpr std::string_view BN_NAN = "অসংজ্ঞাত";
inline constexpr std::string_view BN_UNKNOWN = "অজানা মান";

// Type names by value kind and by object kind.
inline constexpr std::string_view simpleNameNumber = "সংখ্যা";
inline constexpr std::string_view simpleNameBool = "বুলিয়ান";
inline constexpr std::string_view simpleNameNil = "নিল";
inline constexpr std::string_view simpleNameUnknown = "অজানা";
inline constexpr std::string_view simpleNameObjString = "স্ট্রিং";
inline constexpr std::string_view simpleNameObjFunction = "কাজ";
inline constexpr std::string_view simpleNameObjNativeFunc = "সাধারন কাজ";
inline constexpr std::string_view simpleNameObjClosure = "ক্লোজার";
inline constexpr std::string_view simpleNameObjUpvalue = "ক্লোজার চলরাশি";
inline constexpr std::string_view simpleNameObjArray = "তালিকা";
inline constexpr std::string_view simpleNameObjHmap = "হ্যাশম্যাপ";
inline constexpr std::string_view simpleNameObjError = "গোলযোগ";
inline constexpr std::string_view simpleNameObjBigint = "বড়সংখ্যা";
inline constexpr std::string_view simpleNameObjModule = "মডিউল";

// The type name of an object kind (OType.toSimpleString).
std::string_view otypeToSimpleString(OType t);
// The type name of a value (TValue.getTypeAsSimpleStr).
std::string_view getTypeAsSimpleStr(TValue v);

} // namespace torvin
