#pragma once
// The run driver: reads one script file and runs it. openfile is also the
// reader of imported script files.

#include <cstddef>
#include <string_view>

#include "common.h"

namespace torvin {

class Allocator;
struct Gc;

inline constexpr std::string_view ERR_NO_GC = "Failed to create a Garbage Collector\n";
inline constexpr std::string_view ERR_NO_VM = "Failed to create a Vm\n";
// "[X] Failed to open file '{s}'", with no newline after it.
inline constexpr std::string_view ERR_OPEN_FILE_HEAD = "[X] Failed to open file '";
inline constexpr std::string_view ERR_OPEN_FILE_TAIL = "'";

// A file's whole contents: exactly as long as the file, no terminator. The
// caller owns the buffer and returns it with al.release(data, len).
struct FileBytes {
    char* data = nullptr;
    std::size_t len = 0;
    std::string_view view() const { return std::string_view(data, len); }
};

// Reads the whole file named by the path's exact bytes (relative to the
// working directory) into one new buffer from al. Prints nothing.
// OpenFailed: cannot be opened (missing, no permission, a zero byte in the
// path, a path the system refuses as too long); ReadFailed: cannot be read
// (a directory, an input/output error); OutOfMemory: no buffer.
[[nodiscard]] Result<FileBytes> openfile(std::string_view path, Allocator& al);

// Creates the allocators and the collector, reads the script and runs it,
// then releases everything. True when the script compiled and ran to its
// end. Ends the process itself (status 1) when the collector cannot be
// created or the file cannot be read.
bool runFile(std::string_view path);

// Creates, boots and runs the machine over the source, then frees it. True
// exactly when the interpreter's result is Ok.
bool _run(std::string_view source, Gc* gc);

// Writes the text to standard error, unbuffered; the driver's messages do
// not pass through the collector. A failed write is ignored.
void toStderr(std::string_view text);

} // namespace torvin
