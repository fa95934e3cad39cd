// The cold paths of the dispatch loop: operands of the wrong kind, calls
// that are not plain closure calls, closures and upvalues, containers and
// indexing. The loop has written frame->ip and stack.top back before it
// calls any of these, so each works on the machine's own stack and can
// allocate (and so collect) or report.
//
// Rooting: whatever a routine makes stays on the value stack, or on the open
// upvalue list, before the next counted allocation; items and map storage
// live on the handy allocator, so filling a container never collects.

#include <cmath>
#include <cstring>

#include "bengali/typenames.h"
#include "gc.h"
#include "module.h"
#include "object.h"
#include "printer.h"
#include "runtime_errors.h"
#include "vm.h"

namespace torvin {

namespace {

// Whole and not negative; -0 counts as 0, NaN is excluded.
bool isIndex(double d) { return d >= 0 && std::floor(d) == d; }

} // namespace

// ------------------------------------------------------------- operators

CallerReports Vm::doBinaryOpAdd() {
    Result<TValue> rb = stack.pop();
    if (!rb) return false;
    Result<TValue> ra = stack.pop();
    if (!ra) return false;
    TValue a = *ra;
    TValue b = *rb;
    if (a.isNumber() && b.isNumber())
        return stack.push(TValue::makeNumber(a.asNumber() + b.asNumber())) == Err::None;
    if (!a.isString() || !b.isString()) return false;

    // Both operands are off the stack now; copyStringJoined reads their
    // bytes before it can collect, so a collection there is harmless.
    Result<OString*> joined = gc->copyStringJoined(a.asObj()->asString(), b.asObj()->asString());
    if (!joined) return false;
    return stack.push((*joined)->asValue()) == Err::None;
}

SelfReported Vm::doBinaryOpSub() {
    Result<TValue> rb = stack.pop();
    if (!rb) return false;
    Result<TValue> ra = stack.pop();
    if (!ra) return false;
    TValue a = *ra;
    TValue b = *rb;
    if (a.isNumber() && b.isNumber())
        return stack.push(TValue::makeNumber(a.asNumber() - b.asNumber())) == Err::None;

    // No collection may make room for the texts: the operands are off the
    // stack, and a string operand's bytes are read as its text.
    Allocator& handy = gc->hal();
    Result<TextBuf> lt = toString(a, handy);
    if (!lt) return false;
    Result<TextBuf> rt = toString(b, handy);
    if (!rt) {
        lt->free(handy);
        return false;
    }
    throwSubTypeMismatch(lt->view(), getTypeAsSimpleStr(a), rt->view(), getTypeAsSimpleStr(b));
    lt->free(handy);
    rt->free(handy);
    return false;
}

namespace {

// Pops right then left; true with both numbers.
bool popNumbers(VStack& stack, double& a, double& b) {
    Result<TValue> rb = stack.pop();
    if (!rb) return false;
    Result<TValue> ra = stack.pop();
    if (!ra) return false;
    if (!ra->isNumber() || !rb->isNumber()) return false;
    a = ra->asNumber();
    b = rb->asNumber();
    return true;
}

} // namespace

CallerReports Vm::doBinaryOpMul() {
    double a, b;
    return popNumbers(stack, a, b) && stack.push(TValue::makeNumber(a * b)) == Err::None;
}

CallerReports Vm::doBinaryOpDiv() {
    double a, b;
    return popNumbers(stack, a, b) && stack.push(TValue::makeNumber(a / b)) == Err::None;
}

CallerReports Vm::doBinaryOpMod() {
    double a, b;
    if (!popNumbers(stack, a, b)) return false;
    return stack.push(TValue::makeNumber(numMod(a, b))) == Err::None;
}

CallerReports Vm::doBinaryOpPow() {
    double a, b;
    return popNumbers(stack, a, b) && stack.push(TValue::makeNumber(std::pow(a, b))) == Err::None;
}

CallerReports Vm::doBinaryOpComp(BinaryComp op) {
    double a, b;
    if (!popNumbers(stack, a, b)) return false;
    bool r = false;
    switch (op) {
    case C_Gt: r = a > b; break;
    case C_Lt: r = a < b; break;
    case C_Gte: r = a >= b; break;
    case C_Lte: r = a <= b; break;
    }
    return stack.push(TValue::makeBool(r)) == Err::None;
}

CallerReports Vm::doValueComp(ValueComp op) {
    Result<TValue> rb = stack.pop();
    if (!rb) return false;
    Result<TValue> ra = stack.pop();
    if (!ra) return false;
    bool eq = TValue::isEqual(*ra, *rb);
    return stack.push(TValue::makeBool(op == C_Eq ? eq : !eq)) == Err::None;
}

void Vm::printValue(TValue v) { (void)printVal(v, *gc, nullptr); }

// ------------------------------------------------------------------ calls

SelfReported Vm::callVal(TValue callee, uint8_t argc) {
    // The callee's slot and its arguments are on the stack.
    TORVIN_ASSERT(stack.presentcount() > argc);
    TORVIN_ASSERT(cmod->frameCount > 0);
    if (callee.isObj()) {
        TObj* o = callee.asObj();
        if (o->is(Ot_Closure)) return call(o->asClosure(), argc);
        if (o->is(Ot_NativeFunc)) {
            NativeFn fn = o->asNative()->func;
            TValue result = fn(this, argc, stack.top - argc);
            // The native has popped whatever it pushed; drop the callee and
            // the arguments (argc + 1 counted wide: argc may be 255).
            stack.top -= std::size_t{argc} + 1;
            stack.count = stack.presentcount();
            if (result.isError()) {
                writeOut(result.asObj()->asError()->message());
                return false;
            }
            return stack.push(result) == Err::None;
        }
    }
    printValue(callee);
    throwRuntimeError(rt::NOT_CALLABLE);
    return false;
}

SelfReported Vm::call(OClosure* closure, uint8_t argc) {
    if (closure->function->arity != argc) return fail(rt::ARITY);
    TORVIN_ASSERT(stack.presentcount() > argc);
    if (cmod->frameCount >= FRAMES_MAX) return fail(rt::FRAMES_FULL);
    CallFrame& f = cmod->frames.stack[cmod->frameCount++];
    f.closure = closure;
    f.ip = closure->function->ins.code.items;
    f.slots = stack.top - argc - 1;
    f.globOwner = closure->globOwner;
    f.globals = closure->globals;
    return true;
}

// --------------------------------------------------- closures, upvalues

Result<OUpValue*> Vm::captureUpval(TValue* local) {
    OUpValue* prev = nullptr;
    OUpValue* up = gc->openUps;
    while (up != nullptr && up->location > local) {
        prev = up;
        up = up->next;
    }
    if (up != nullptr && up->location == local) return up;
    // prev and up are on the open list, a root, through this allocation.
    Result<OUpValue*> made = gc->newObj<OUpValue>();
    if (!made) return made.error();
    OUpValue* fresh = *made;
    fresh->init(local);
    fresh->next = up;
    if (prev != nullptr) prev->next = fresh;
    else gc->openUps = fresh;
    return fresh;
}

void Vm::closeUpv(TValue* last) {
    while (gc->openUps != nullptr && gc->openUps->location >= last) {
        OUpValue* up = gc->openUps;
        up->closed = *up->location;
        up->location = &up->closed;
        gc->openUps = up->next;
    }
}

StringTable* Vm::globalsOf(uint32_t owner) const {
    for (Module* m : gc->modules)
        if (m->hash == owner) return &m->globals;
    return nullptr;
}

SelfReported Vm::makeClosure(CallFrame* frame, TValue fnConst) {
    // The function is reachable through the running closure's constants.
    OFunction* fn = fnConst.asObj()->asFunction();
    Result<OClosure*> made = OClosure::create(*gc, fn);
    if (!made) return fail(rt::NEW_CLOSURE);
    OClosure* cl = *made;
    // On the stack before any capture allocates: its filled entries survive.
    if (stack.push(cl->asValue()) != Err::None) return fail(rt::PUSH_CLOSURE);
    cl->globOwner = frame->globOwner;
    cl->globals = globalsOf(cl->globOwner);
    if (cl->globals == nullptr) return fail(rt::NO_GLOBALS_OWNER);
    for (uint32_t i = 0; i < cl->upc; ++i) {
        uint8_t isLocal = frame->readRawByte();
        uint8_t index = frame->readRawByte();
        if (isLocal == 1) {
            Result<OUpValue*> up = captureUpval(frame->slots + index);
            if (!up) return fail(rt::CAPTURE_UPVALUE);
            cl->upvalues[i] = *up;
        } else {
            cl->upvalues[i] = frame->closure->upvalues[index];
        }
    }
    return true;
}

// ------------------------------------------------------- arrays and maps

SelfReported Vm::buildArray(uint16_t count) {
    Result<OArray*> made = gc->newObj<OArray>();
    if (!made) return fail(rt::NEW_ARRAY);
    OArray* arr = *made;
    if (stack.push(arr->asValue()) != Err::None) return fail(rt::ARRAY_PUSH);
    arr->init();
    if (!stack.pop()) return fail(rt::ARRAY_POP);
    // From here to the final push the array is on no stack: nothing below
    // collects (item storage is on the handy allocator), except the
    // collection that makes room for the storage, which keeps the array as
    // an extra root and finds the items still on the stack.
    if (count != 0 && !arr->values.reserve(gc->hal(), count) &&
        !(gc->collectForRoom(&arr->obj) && arr->values.reserve(gc->hal(), count)))
        return fail(rt::ARRAY_ADD_ITEM);
    if (stack.presentcount() >= count) {
        // The items lie in order below the top, item 1 deepest: one copy
        // into the room reserved above.
        TValue* first = stack.top - count;
        for (uint16_t i = 0; i < count; ++i) arr->values.items[i] = first[i];
        arr->values.len = count;
        arr->count = count;
        stack.top = first;
        stack.count -= count;
        if (stack.push(arr->asValue()) != Err::None) return fail(rt::ARRAY_PUSH_DONE);
        return true;
    }
    // The items arrive last first; reversed below, item 1 is element 0.
    for (uint16_t i = 0; i < count; ++i) {
        Result<TValue> item = stack.pop();
        if (!item) return fail(rt::ARRAY_POP_ITEM);
        if (!arr->addItem(*gc, *item)) return fail(rt::ARRAY_ADD_ITEM);
    }
    arr->reverseItems();
    if (stack.push(arr->asValue()) != Err::None) return fail(rt::ARRAY_PUSH_DONE);
    return true;
}

SelfReported Vm::buildHmap(uint16_t count) {
    Result<OHmap*> made = gc->newObj<OHmap>();
    if (!made) return fail(rt::NEW_MAP);
    OHmap* map = *made;
    map->init();
    if (stack.push(map->asValue()) != Err::None) return fail(rt::MAP_PUSH);
    std::size_t pairValues = std::size_t{count} * 2;
    // Compiled code always provides the pairs; never read below the stack.
    if (stack.presentcount() < pairValues + 1) return fail(rt::MAP_ADD_PAIR);
    // Pair 1 lies deepest; a repeated key keeps its place and takes the
    // later value.
    TValue* first = stack.top - 1 - pairValues;
    for (std::size_t i = 0; i < pairValues; i += 2) {
        // The map and the pairs are on the stack, so a collection may make room.
        if (!map->addPair(*gc, first[i], first[i + 1]) &&
            !(gc->collectForRoom() && map->addPair(*gc, first[i], first[i + 1])))
            return fail(rt::MAP_ADD_PAIR);
    }
    stack.top = first;
    stack.count = stack.presentcount();
    if (stack.push(map->asValue()) != Err::None) return fail(rt::MAP_PUSH);
    return true;
}

namespace {

// Pops n values; false when the stack holds fewer.
bool popN(VStack& stack, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!stack.pop()) return false;
    return true;
}

} // namespace

SelfReported Vm::indexValue() {
    if (stack.presentcount() < 2) return fail(rt::INDEX_POP);
    TValue target = peek(1);
    TValue index = peek(0);
    if (!target.isObj()) return fail(rt::INDEX_TARGET);
    TObj* obj = target.asObj();
    if (obj->isArray() || obj->isString()) {
        if (!index.isNumber()) return fail(rt::INDEX_NOT_NUMBER);
        double d = index.asNumber();
        if (!isIndex(d)) return fail(rt::INDEX_NOT_WHOLE);
        TValue element;
        if (obj->isArray()) {
            OArray* arr = obj->asArray();
            if (d >= static_cast<double>(arr->count)) return fail(rt::INDEX_RANGE);
            element = arr->values[static_cast<std::size_t>(d)];
        } else {
            // The code-point bound first, in constant time; then the walk.
            OString* str = obj->asString();
            if (d >= static_cast<double>(str->utlen)) return fail(rt::INDEX_RANGE);
            std::optional<std::string_view> cp = str->getU21Index(static_cast<std::size_t>(d));
            if (!cp) return fail(rt::INDEX_STRING);
            // Target and index stay on the stack while the piece is interned.
            Result<OString*> piece = gc->copyString(*cp);
            if (!piece) return fail(rt::INDEX_NEW_STRING);
            element = (*piece)->asValue();
        }
        if (!popN(stack, 2)) return fail(rt::INDEX_POP);
        if (stack.push(element) != Err::None) return fail(rt::INDEX_PUSH);
        return true;
    }
    if (obj->isHmap()) {
        std::optional<TValue> found = obj->asHmap()->getValue(index);
        if (!found) {
            throwRuntimeError(rt::MAP_NO_KEY);
            // Written even when the report could not be: the key says which.
            (void)printVal(index, *gc, nullptr);
            writeOut("\n");
            return false;
        }
        if (!popN(stack, 2)) return fail(rt::INDEX_POP);
        if (stack.push(*found) != Err::None) return fail(rt::INDEX_PUSH);
        return true;
    }
    throwRuntimeError(rt::INDEX_TARGET);
    return false;
}

SelfReported Vm::subscriptAssign() {
    if (stack.presentcount() < 3) return fail(rt::INDEX_POP);
    TValue target = peek(2);
    TValue index = peek(1);
    TValue value = peek(0);
    if (!target.isObj()) return fail(rt::SUBSCRIPT_TARGET);
    TObj* obj = target.asObj();
    if (obj->isHmap()) {
        // All three are still on the stack, so a collection may make room.
        if (!obj->asHmap()->addPair(*gc, index, value) &&
            !(gc->collectForRoom() && obj->asHmap()->addPair(*gc, index, value)))
            return fail(rt::SUBSCRIPT_MAP_SET);
    } else if (obj->isArray()) {
        if (!index.isNumber()) return fail(rt::SUBSCRIPT_NOT_NUMBER);
        double d = index.asNumber();
        if (!isIndex(d)) return fail(rt::SUBSCRIPT_NOT_WHOLE);
        OArray* arr = obj->asArray();
        // An array never grows by assignment.
        if (d >= static_cast<double>(arr->count)) return fail(rt::INDEX_RANGE);
        arr->values[static_cast<std::size_t>(d)] = value;
    } else return fail(rt::SUBSCRIPT_TARGET);
    if (!popN(stack, 3)) return fail(rt::INDEX_POP);
    if (stack.push(NIL_VAL) != Err::None) return fail(rt::SUBSCRIPT_PUSH);
    return true;
}

} // namespace torvin
