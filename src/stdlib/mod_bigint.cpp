#include "stdlib/mod_bigint.h"

// A big integer's Bnum lives on the handy allocator and belongs to its object
// alone; the collector frees it with the object. New objects are made only
// after the arithmetic, so a collection there finds the operands still on the
// value stack as arguments and the fresh Bnum (no object) needs no rooting.

#include <charconv>
#include <cmath>
#include <string_view>

#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "object.h"
#include "stdlib/messages.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

bool isBig(TValue v) { return v.isObj() && v.asObj()->isBigInt(); }

// The number truncated toward zero. Within the signed 64-bit range through
// seti64; beyond it every double is a whole number, and its exact decimal
// digits are read instead of an overflowing conversion. NaN and the
// infinities have no integer: false.
bool setFromNumber(Bnum& b, Allocator& al, double d) {
    if (!std::isfinite(d)) return false;
    double t = std::trunc(d);
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0) {
        return b.seti64(al, static_cast<int64_t>(t));
    }
    char buf[400]; // a sign and at most 309 digits
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 0);
    if (r.ec != std::errc()) return false;
    return b.setstr(al, std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

TValue bigArith(Vm* vm, uint8_t argc, const TValue* args, bool add, std::string_view countMsg,
                std::string_view kindMsg) {
    Gc& gc = *vm->gc;
    if (argc != 2) return makeError(gc, countMsg);
    if (!isBig(args[0]) || !isBig(args[1])) {
        return makeError(gc, kindMsg);
    }
    const Bnum* a = args[0].asObj()->asBigInt()->ival;
    const Bnum* b = args[1].asObj()->asBigInt()->ival;
    if (!a || !b) return NIL_VAL; // only a half-made object has none, and none is handed out
    Allocator& hal = gc.hal();
    Bnum* r = add ? a->add(*b, hal) : a->sub(*b, hal);
    if (!r) return NIL_VAL;
    Result<OBigInt*> made = gc.newObj<OBigInt>(); // may collect
    if (!made) {
        r->free(hal);
        return NIL_VAL;
    }
    (*made)->ival = r;
    return (*made)->asValue();
}

} // namespace

TValue big_New(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 1) return makeError(gc, BIG_NEW_ARG_COUNT);
    TValue arg = args[0];
    if (!arg.isString() && !arg.isNumber()) return makeError(gc, BIG_NEW_NOT_NUM_OR_STR);
    Result<OBigInt*> made = gc.newObj<OBigInt>(); // may collect; arg stays on the stack
    if (!made) return NIL_VAL;
    OBigInt* big = *made;
    Allocator& hal = gc.hal();
    if (!big->initInt(hal)) return NIL_VAL;
    if (vm->stack.push(big->asValue()) != Err::None) return NIL_VAL;
    bool ok = arg.isString() ? big->ival->setstr(hal, arg.asObj()->asString()->view())
                             : setFromNumber(*big->ival, hal, arg.asNumber());
    (void)vm->stack.pop();
    return ok ? big->asValue() : NIL_VAL;
}

TValue big_Add(Vm* vm, uint8_t argc, TValue* args) {
    return bigArith(vm, argc, args, true, BIG_ADD_ARG_COUNT, BIG_ADD_NOT_BIGINT);
}

TValue big_Sub(Vm* vm, uint8_t argc, TValue* args) {
    return bigArith(vm, argc, args, false, BIG_SUB_ARG_COUNT, BIG_SUB_NOT_BIGINT);
}

} // namespace torvin
