#pragma once
// Input and output with the system: the unbuffered writer the machine's
// output goes through, standard-error messages, and reading a whole file
// (the script and every imported script). A write to a closed pipe fails as
// WriteFailed like any other failed write: the process ignores SIGPIPE from
// before main on, so it never ends before its exit status is chosen.

#include <cstddef>
#include <string_view>

#include "common.h"

namespace torvin {

class Allocator;

// Unbuffered writer over a descriptor: each piece goes out at once, retried
// until every byte is written. Err::WriteFailed on failure.
struct Writer {
    int fd = -1;
    [[nodiscard]] Err write(std::string_view text) const;
    [[nodiscard]] Err write(const char* p, std::size_t n) const {
        return write(std::string_view(p, n));
    }
};

// Writes the text to standard error, unbuffered: the driver's messages and
// the allocators' leak reports, which do not pass through the collector. A
// failed write is ignored.
void toStderr(std::string_view text);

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

} // namespace torvin
