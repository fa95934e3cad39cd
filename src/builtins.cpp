#include "builtins.h"

#include <ctime>

#include "copy.h"
#include "gc.h"
#include "printer.h"
#include "vm.h"

namespace torvin {

TValue nClock(Vm* /*vm*/, uint8_t /*argc*/, TValue* /*args*/) {
    return TValue::makeNumber(static_cast<double>(std::time(nullptr)));
}

// When the error object itself cannot be made (memory exhausted) these
// return nil: the call ends quietly rather than failing again.
TValue nLen(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return makeError(*vm->gc, "len(..) function only takes single argument");
    if (!args[0].isObj()) return NIL_VAL;
    std::optional<std::size_t> n = args[0].asObj()->getLen();
    if (!n) return NIL_VAL;
    return TValue::makeNumber(static_cast<double>(*n));
}

TValue nShow(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    ParentLink* path = ParentLink::create(gc.hal());
    if (path == nullptr) return NIL_VAL;
    // A failed write (a closed standard output) does not stop the others.
    for (uint8_t i = 0; i < argc; ++i) (void)printValForShow(args[i], gc, path);
    path->free(gc.hal());
    return NIL_VAL;
}

TValue nCopy(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 1) return makeError(gc, "copy(...) takes a single argument");
    ParentLink* path = ParentLink::create(gc.hal());
    if (path == nullptr) return NIL_VAL;
    CopyResult r = createCopy(args[0], gc, *path);
    path->free(gc.hal());
    // The copy is unrooted from here until the machine pushes it; nothing
    // between allocates through the counting allocator.
    if (r) return r.value;
    return makeComptimeError(gc, "copy(...) failed due to internal error : {s}",
                             {copyErrorToString(r.err)});
}

} // namespace torvin
