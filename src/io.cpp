#include "io.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"

namespace torvin {

namespace {
// Set before main, so it holds for the program, the unit tests and the fuzz
// targets alike, and before anything is written.
[[maybe_unused]] const bool brokenPipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();
} // namespace

Err Writer::write(std::string_view text) const {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Err::WriteFailed;
        }
        if (n == 0) return Err::WriteFailed;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return Err::None;
}

namespace {

// The system refuses longer paths (ENAMETOOLONG); refusing them here keeps
// the terminated copy on the stack.
constexpr std::size_t PATH_BYTES = 4096;

// Reads fd to its end into a buffer from al, then trims the buffer to the
// exact length so its owner can release it by that length.
Result<FileBytes> readAll(int fd, std::size_t sizeHint, Allocator& al) {
    std::size_t cap = sizeHint < 4096 ? 4096 : sizeHint + 1;
    char* buf = static_cast<char*>(al.alloc(cap));
    if (!buf) return Err::OutOfMemory;
    std::size_t len = 0;
    for (;;) {
        if (len == cap) {
            std::size_t grown = cap + cap / 2;
            if (grown < cap) {
                al.release(buf, cap);
                return Err::OutOfMemory;
            }
            char* p = static_cast<char*>(al.resize(buf, cap, grown));
            if (!p) {
                al.release(buf, cap);
                return Err::OutOfMemory;
            }
            buf = p;
            cap = grown;
        }
        ssize_t n = ::read(fd, buf + len, cap - len);
        if (n < 0) {
            if (errno == EINTR) continue;
            al.release(buf, cap);
            return Err::ReadFailed;
        }
        if (n == 0) break;
        len += static_cast<std::size_t>(n);
    }
    if (len != cap) {
        char* p = static_cast<char*>(al.resize(buf, cap, len));
        if (!p) {
            al.release(buf, cap);
            return Err::OutOfMemory;
        }
        buf = p;
    }
    return FileBytes{buf, len};
}

} // namespace

void toStderr(std::string_view text) { (void)Writer{2}.write(text); }

Result<FileBytes> openfile(std::string_view path, Allocator& al) {
    if (path.size() >= PATH_BYTES) return Err::OpenFailed;
    char cpath[PATH_BYTES];
    for (std::size_t i = 0; i < path.size(); ++i) {
        // open() would stop at the zero byte and open some other file.
        if (path[i] == '\0') return Err::OpenFailed;
        cpath[i] = path[i];
    }
    cpath[path.size()] = '\0';

    int fd;
    do {
        fd = ::open(cpath, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Err::OpenFailed;

    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Err::ReadFailed;
    }
    // The size is only a hint: files in /proc claim 0, and a file may grow
    // while it is read.
    std::size_t hint = 0;
    if (S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<unsigned long long>(st.st_size) < SIZE_MAX / 2) {
        hint = static_cast<std::size_t>(st.st_size);
    }
    Result<FileBytes> r = readAll(fd, hint, al);
    ::close(fd);
    return r;
}

} // namespace torvin
