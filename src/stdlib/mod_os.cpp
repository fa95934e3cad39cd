#include "stdlib/mod_os.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "gc.h"
#include "object.h"
#include "stdlib/messages.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

// Each build holds only the processor text it was built for.
#if defined(TORVIN_ARCH_X86) || defined(__i386__)
constexpr std::string_view kArch = OS_ARCH_X86;
#else
constexpr std::string_view kArch = OS_ARCH_X86_64;
#endif

constexpr std::size_t CWD_BUFFER = 1024;

// Interned text as a value; nil when even that cannot be made.
TValue text(Vm* vm, std::string_view s) { return vm->gc->makeString(s); }

// An environment value exactly as the process has it (bytes unchecked), or
// the unknown-word when the variable is not set.
TValue envValue(Vm* vm, const char* var) {
    const char* v = std::getenv(var);
    if (v == nullptr) return text(vm, OS_UNKNOWN);
    return text(vm, std::string_view(v, std::strlen(v)));
}

} // namespace

TValue os_Name(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return makeComptimeError(*vm->gc, OS_NAME_ARG_NOT_ZERO, {argc});
    return text(vm, OS_NAME_LINUX);
}

TValue os_Arch(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return makeComptimeError(*vm->gc, OS_ARCH_ARG_NOT_ZERO, {argc});
    return text(vm, kArch);
}

TValue os_Username(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return makeComptimeError(*vm->gc, OS_USERNAME_ARG_NOT_ZERO, {argc});
    return envValue(vm, "USER");
}

TValue os_Homedir(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return makeComptimeError(*vm->gc, OS_HOMEDIR_ARG_NOT_ZERO, {argc});
    return envValue(vm, "HOME");
}

TValue os_Curdir(Vm* vm, uint8_t argc, TValue*) {
    if (argc != 0) return makeComptimeError(*vm->gc, OS_CURDIR_ARG_NOT_ZERO, {argc});
    Allocator& handy = vm->gc->hal();
    char* buf = static_cast<char*>(handy.alloc(CWD_BUFFER));
    if (buf == nullptr) return text(vm, OS_UNKNOWN);
    // A path that needs more than the buffer (its zero byte included), or a
    // directory that no longer exists, is no failure: the answer is unknown.
    if (getcwd(buf, CWD_BUFFER) == nullptr) {
        handy.release(buf, CWD_BUFFER);
        return text(vm, OS_UNKNOWN);
    }
    std::size_t n = strnlen(buf, CWD_BUFFER);
    TValue v = text(vm, std::string_view(buf, n));
    handy.release(buf, CWD_BUFFER);
    return v;
}

} // namespace torvin
