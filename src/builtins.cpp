#include "builtins.h"

#include <ctime>

#include "copy.h"
#include "gc.h"
#include "lexer/keywords.h"
#include "printer.h"
#include "runtime_errors.h"
#include "vm.h"

namespace torvin {

TValue nClock(Vm* /*vm*/, uint8_t /*argc*/, TValue* /*args*/) {
    return TValue::makeNumber(static_cast<double>(std::time(nullptr)));
}

TValue nLen(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return makeError(*vm->gc, rt::LEN_ARG_COUNT);
    if (!args[0].isObj()) return NIL_VAL;
    std::optional<std::size_t> n = args[0].asObj()->getLen();
    if (!n) return NIL_VAL;
    return TValue::makeNumber(static_cast<double>(*n));
}

// The path lives in this frame: a record on the heap could fail to be made,
// and then nothing would be shown, or copied, while the call looked fine.
TValue nShow(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    ParentLink path;
    // A failed write (a closed standard output) does not stop the others.
    // A value cut short for want of memory ends the call as a failure: what
    // is shown must not pass for the whole of it.
    Printed last = Printed::Whole;
    for (uint8_t i = 0; i < argc && last != Printed::OutOfMemory; ++i)
        last = showValue(args[i], gc, &path);
    path.release(gc.hal());
    if (last == Printed::OutOfMemory) return makeError(gc, rt::SHOW_NO_MEMORY);
    return NIL_VAL;
}

TValue nCopy(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 1) return makeError(gc, rt::COPY_ARG_COUNT);
    ParentLink path;
    CopyResult r = createCopy(args[0], gc, path);
    path.release(gc.hal());
    // The copy is unrooted from here until the machine pushes it; nothing
    // between allocates through the counting allocator.
    if (r) return r.value;
    // A failed copy is unreachable already, so making the error can take
    // back its memory (makeComptimeError collects when it must).
    return makeComptimeError(gc, rt::COPY_FAILED, {copyErrorToString(r.err)});
}

namespace {
struct Builtin {
    std::string_view name;
    NativeFn fn;
};
// The three spellings of one function share the function, not the object.
constexpr Builtin BUILTINS[] = {
    {K_EN_CLOCK, nClock}, {K_BN_CLOCK, nClock}, {K_RM_CLOCK, nClock}, {K_EN_LEN, nLen},
    {K_BN_LEN, nLen},     {K_RM_LEN, nLen},     {K_EN_SHOW, nShow},   {K_BN_SHOW, nShow},
    {K_RM_SHOW, nShow},   {"copy", nCopy},
};
} // namespace

Err defineBuiltins(Vm& vm) {
    for (const Builtin& b : BUILTINS)
        if (Err e = vm.defineNative(b.name, b.fn); e != Err::None) return e;
    return Err::None;
}

} // namespace torvin
