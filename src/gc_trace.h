#pragma once
// The collector's trace (TORVIN_DEBUG_GC): the colours and the fixed texts
// of its lines, which go to standard output. Tooling reads these lines, so
// the bytes stay exactly as they are, blanks before newlines included. A line
// on an object is OBJECT_OPEN, the address, NEW_OBJECT or FREE_OBJECT, then
// the kind name; a freed object's text follows between ITEM_OPEN and
// FREE_CLOSE.

#include <string_view>

namespace torvin::trace {

// ANSI colours of the trace lines.
inline constexpr std::string_view ANSI_COLOR_RED = "\x1b[31m";
inline constexpr std::string_view ANSI_COLOR_GREEN = "\x1b[32m";
inline constexpr std::string_view ANSI_COLOR_BLUE = "\x1b[34m";
inline constexpr std::string_view ANSI_COLOR_PURPLE = "\x1b[35m";
inline constexpr std::string_view ANSI_COLOR_RESET = "\x1b[0m";

inline constexpr std::string_view OBJECT_OPEN = "[GC] (";
inline constexpr std::string_view FREE_OBJECT = ") Free Object: ";
inline constexpr std::string_view NEW_OBJECT = ") New Object: ";
inline constexpr std::string_view ITEM_OPEN = " : [ ";
inline constexpr std::string_view FREE_CLOSE = " ]\n";
inline constexpr std::string_view MARK_CLOSE = " ] \n";
inline constexpr std::string_view FINISHING = "-> FINISHING GC <-\n";
inline constexpr std::string_view TERMINATE = "<- TERMINATE GC ->\n";
inline constexpr std::string_view MARKING_OBJECT = "[GC] Marking Object : ";
inline constexpr std::string_view MARKING_STACK = "[GC] Marking Stack \n";
inline constexpr std::string_view MARKED_STACK = "[GC] Finished Marking Stack \n";
inline constexpr std::string_view MARKING_BUILTINS = "[GC] Marking Builtins \n";
inline constexpr std::string_view MARKED_BUILTINS = "[GC] Finished Marking Builtins \n";
inline constexpr std::string_view MARKING_MODULES = "[GC] Marking Modules \n";
inline constexpr std::string_view MARKED_MODULES = "[GC] Finished Marking Modules \n";
inline constexpr std::string_view MARKING_COMPILER = "[GC] Marking Compiler Roots \n";
inline constexpr std::string_view MARKED_COMPILER = "[GC] Finished Marking Compiler Roots \n";
inline constexpr std::string_view REMOVING_STRING = "[GC] Removing String ";
inline constexpr std::string_view MARKING_ROOTS = "[GC] Marking Roots\n";
inline constexpr std::string_view MARKED_ROOTS = "[GC] Finished Marking Roots\n";
inline constexpr std::string_view TRACING = "[GC] Tracing Refs\n";
inline constexpr std::string_view TRACED = "[GC] Finished Tracing Refs\n";
inline constexpr std::string_view CLEANING_STRINGS = "[GC] Cleaning Strings\n";
inline constexpr std::string_view CLEANED_STRINGS = "[GC] Finished Cleaning Strings\n";
inline constexpr std::string_view SWEEPING = "[GC] Sweeping\n";
inline constexpr std::string_view SWEPT = "[GC] Finished Sweeping\n";
inline constexpr std::string_view INTERNED = "[GC] Returning interned string : ";

} // namespace torvin::trace
