#include "driver.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alloc.h"
#include "gc.h"
#include "vm.h"

namespace torvin {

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

void toStderr(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(2, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a failed write to standard error changes nothing
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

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

// Like the driver's other start-up failures, on standard error.
constexpr std::string_view ERR_BOOT_VM = "Failed to boot the Vm\n";

bool _run(std::string_view source, Gc* gc) {
    Result<Vm*> made = Vm::newVm(gc->hal());
    if (!made) {
        toStderr(ERR_NO_VM);
        return false;
    }
    Vm* vm = *made;
    // A machine whose boot failed (memory ran out) has no default module or
    // built-ins to run with; it is only torn down, and the run fails.
    IntrpResult result = IntrpResult::RuntimeError;
    if (vm->bootVm(gc) == Err::None) result = vm->interpret(source);
    else toStderr(ERR_BOOT_VM);
    vm->freeVm();
    return result == IntrpResult::Ok;
}

bool runFile(std::string_view path) {
    HeapAllocator handy("handy");
    HeapAllocator internal("internal");

    Result<Gc*> madeGc = Gc::create(internal, handy);
    if (!madeGc) {
        toStderr(ERR_NO_GC);
        std::_Exit(1);
    }
    Gc* gc = *madeGc;
    gc->boot(Writer{1}, Writer{2});

    Result<FileBytes> src = openfile(path, handy);
    if (!src) {
        toStderr(ERR_OPEN_FILE_HEAD);
        toStderr(path);
        toStderr(ERR_OPEN_FILE_TAIL);
        std::_Exit(1);
    }

    bool ok = _run(src->view(), gc);

    handy.release(src->data, src->len);
    gc->freeGc(internal);
    // Leak reports go to standard error; they never change the outcome.
    (void)handy.deinit();
    (void)internal.deinit();
    return ok;
}

} // namespace torvin
