#pragma once
// The run driver: reads one script file and runs it. Also every text the
// driver and the program entry write to standard error.

#include <cstddef>
#include <string_view>

#include "common.h"
#include "io.h"

namespace torvin {

class Allocator;
struct Gc;

inline constexpr std::string_view ERR_NO_GC = "Failed to create a Garbage Collector\n";
inline constexpr std::string_view ERR_NO_VM = "Failed to create a Vm\n";
inline constexpr std::string_view ERR_BOOT_VM = "Failed to boot the Vm\n";
// Before the error's name (errName) when the command line cannot be copied.
inline constexpr std::string_view ERR_STARTUP = "error: ";
// "[X] Failed to open file '{s}'", with no newline after it.
inline constexpr std::string_view ERR_OPEN_FILE_HEAD = "[X] Failed to open file '";
inline constexpr std::string_view ERR_OPEN_FILE_TAIL = "'";
// The about text (usage and version, on standard error) is
// "...Version: {s}\n\nUsage:..." with the version inserted.
inline constexpr std::string_view ABOUT_HEAD =
    "Torvin Programming Language\nA Bengali Programming Language.\n\nVersion: ";
inline constexpr std::string_view ABOUT_TAIL = "\n\nUsage:\ntorvin [FILENAME]\n";

// Creates the allocators and the collector, reads the script and runs it,
// then releases everything. True when the script compiled and ran to its
// end. Ends the process itself (status 1) when the collector cannot be
// created or the file cannot be read.
bool runFile(std::string_view path);

// Creates, boots and runs the machine over the source, then frees it. True
// exactly when the interpreter's result is Ok.
bool _run(std::string_view source, Gc* gc);

} // namespace torvin
