// The dispatch loop, and nothing else: every handler's fast path is here,
// its rare and failing paths are calls into vm_slow.cpp.
//
// Register discipline: the current frame, its ip, slots and constant pool and
// the stack top live in locals. The frame's ip and stack.top are written back
// (SAVE) before anything that can observe them: a call out of the loop, an
// allocation (which may collect and so walks the stack) and every report
// (which reads the line of the byte before ip). After a call out that may
// move the stack top, sp is read back (RELOAD_SP); after one that may change
// the current frame (calls, returns, imports, module ends) the frame is
// worked out again from cmod (LOAD_FRAME).
//
// Bounds: a byte that is no opcode and a constant index past the running
// function's pool are refused with a report, never read out of bounds. Stack
// depth is tested wherever an operation has a message for it.

#include <cmath>

#include "fuse.h"
#include "fuzz_budget.h"
#include "gc.h"
#include "instruction.h"
#include "module.h"
#include "object.h"
#include "runtime_errors.h"
#include "vm.h"

namespace torvin {

namespace {

// The fast case of indexing: an array and a whole number below its count.
// d < count also rules out NaN and infinity; -0 is index 0.
inline bool arrayIndex(TValue target, TValue index, std::size_t& i) {
    if (!isObjType(target, Ot_Array) || !index.isNumber()) return false;
    double d = index.asNumber();
    if (!(d >= 0 && d < static_cast<double>(target.asObj()->asArray()->count))) return false;
    i = static_cast<std::size_t>(d);
    return static_cast<double>(i) == d;
}

} // namespace

// GCC merges the identical dispatch tails of the handlers into one shared
// jump, which turns threaded dispatch back into a single indirect branch that
// predicts badly; keep every handler's own.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
IntrpResult
Vm::run() {
    CallFrame* frame;
    uint8_t* ip;
    TValue* slots;
    const TValue* consts;
    std::size_t constCount;
    TValue* sp;
    // The stack's first slot (stack.head never moves off it), taken as an
    // address inside this record, so the depth tests need no spilled local.
#define STACK_BASE (stack.stack)

#define LOAD_FRAME()                                                                               \
    do {                                                                                           \
        TORVIN_ASSERT(cmod->frameCount > 0 && cmod->frameCount <= FRAMES_MAX);                     \
        frame = &cmod->frames.stack[cmod->frameCount - 1];                                         \
        ip = frame->ip;                                                                            \
        slots = frame->slots;                                                                      \
        const Instruction& ins_ = frame->closure->function->ins;                                   \
        consts = ins_.cons.items;                                                                  \
        constCount = ins_.cons.len;                                                                \
    } while (0)
#define SAVE()                                                                                     \
    do {                                                                                           \
        frame->ip = ip;                                                                            \
        stack.top = sp;                                                                            \
        stack.count = static_cast<std::size_t>(sp - STACK_BASE);                                   \
    } while (0)
#define RELOAD_SP() (sp = stack.top)
#define FAIL(msg)                                                                                  \
    do {                                                                                           \
        SAVE();                                                                                    \
        throwRuntimeError(msg);                                                                    \
        return IntrpResult::RuntimeError;                                                          \
    } while (0)
#define READ_CONST(dst)                                                                            \
    do {                                                                                           \
        uint8_t k_ = *ip++;                                                                        \
        if (k_ >= constCount) [[unlikely]]                                                         \
            FAIL(rt::BAD_CONST_INDEX);                                                             \
        dst = consts[k_];                                                                          \
    } while (0)
#define READ_U16() readU16At(ip)
#define HAS(n) (sp >= STACK_BASE + (n))
#define FULL() (sp == STACK_BASE + VSTACK_MAX)
// An Op_Pop right after an operation that left a value on top (an assignment
// statement, a condition) is done here, saving its dispatch; it cannot fail,
// the value being there.
//
// Every such fusion sits behind TORVIN_FUSION: built without it, each
// instruction runs in its own handler, the reference the fused build must
// match output for output.
#if TORVIN_FUSION
#define TAKE_POP()                                                                                 \
    do {                                                                                           \
        if (*ip == Op_Pop) {                                                                       \
            ++ip;                                                                                  \
            --sp;                                                                                  \
        }                                                                                          \
    } while (0)
// An Op_SetLocal right after an arithmetic result, the number d now at
// sp[-1] (an assignment statement such as i = i + 1), is done here too, with
// the pop after it. On 64-bit builds d is stored from the register it was
// worked out in, not read back from the stack: a loop whose running value
// lives in a local then waits for no round trip through the stack slot. A
// 32-bit build, short of registers, runs the whole loop slower that way and
// reads the stack slot back.
#if UINTPTR_MAX > UINT32_MAX
#define SET_LOCAL_VALUE(d) TValue::makeNumber(d)
#else
#define SET_LOCAL_VALUE(d) sp[-1]
#endif
#define TAKE_SET_LOCAL(d)                                                                          \
    do {                                                                                           \
        if (*ip == Op_SetLocal) {                                                                  \
            slots[ip[1]] = SET_LOCAL_VALUE(d);                                                     \
            ip += 2;                                                                               \
            TAKE_POP();                                                                            \
        }                                                                                          \
    } while (0)
#else
#define TAKE_POP() ((void)0)
#define TAKE_SET_LOCAL(d) ((void)0)
#endif
#define BOTH_NUMBERS() (HAS(2) && sp[-1].isNumber() && sp[-2].isNumber())
// Every word that is no number reads as a NaN double, so an arithmetic
// result that is not NaN, or two operands that compare ordered, had two
// numbers: the kind tests wait until after the operation, and a NaN takes
// the slow way, which tells a NaN number from another kind.
#define ORDERED(a, b) (!std::isunordered(a, b))
// A two-number operation done in place: b is the top value, a the one below.
// Not for the power, which gives 1 for a NaN base and exponent 0.
#define BINARY_FAST(expr)                                                                          \
    if (HAS(2)) [[likely]] {                                                                       \
        double b = sp[-1].asNumber();                                                              \
        double a = sp[-2].asNumber();                                                              \
        double r_ = (expr);                                                                        \
        if (r_ == r_) [[likely]] {                                                                 \
            --sp;                                                                                  \
            sp[-1] = TValue::makeNumber(r_);                                                       \
            TAKE_SET_LOCAL(r_);                                                                    \
            NEXT();                                                                                \
        }                                                                                          \
    }
// A two-number comparison. When an Op_JumpIfFalse follows (the condition of
// an if or while), its jump and the pop after it are done here as well,
// saving their dispatch; the stack ends as the three instructions leave it.
#define COMPARE_FAST(expr)                                                                         \
    if (HAS(2) && ORDERED(sp[-1].asNumber(), sp[-2].asNumber())) [[likely]] {                      \
        double b = sp[-1].asNumber();                                                              \
        double a = sp[-2].asNumber();                                                              \
        --sp;                                                                                      \
        PUT_COMPARISON(expr);                                                                      \
    }
// Puts a comparison's result r at sp[-1], then takes a following
// Op_JumpIfFalse and the pop after it as COMPARE_FAST describes.
#define PUT_COMPARISON(r)                                                                          \
    do {                                                                                           \
        bool r_ = (r);                                                                             \
        if (TORVIN_FUSION && *ip == Op_JumpIfFalse) {                                              \
            uint16_t d_ = static_cast<uint16_t>((ip[1] << 8) | ip[2]);                             \
            ip += 3;                                                                               \
            if (!r_) ip += d_;                                                                     \
            if (*ip == Op_Pop) {                                                                   \
                ++ip;                                                                              \
                --sp;                                                                              \
                NEXT();                                                                            \
            }                                                                                      \
        }                                                                                          \
        sp[-1] = TValue::makeBool(r_);                                                             \
        NEXT();                                                                                    \
    } while (0)
// Leaves a function's frame, not the script's, for its caller's with result
// pushed where the callee was.
#define RETURN_TO_CALLER(result)                                                                   \
    do {                                                                                           \
        if (gc->openUps != nullptr && gc->openUps->location >= slots) closeUpv(slots);             \
        cmod->frameCount -= 1;                                                                     \
        sp = slots;                                                                                \
        *sp++ = (result);                                                                          \
        /* The caller's frame sits just below: stepping down spares working                        \
           it out again through the module. */                                                     \
        --frame;                                                                                   \
        TORVIN_ASSERT(frame == &cmod->frames.stack[cmod->frameCount - 1]);                         \
        ip = frame->ip;                                                                            \
        slots = frame->slots;                                                                      \
        const Instruction& ins_ = frame->closure->function->ins;                                   \
        consts = ins_.cons.items;                                                                  \
        constCount = ins_.cons.len;                                                                \
        NEXT();                                                                                    \
    } while (0)
#define BINARY_SLOW(routine, msg)                                                                  \
    SAVE();                                                                                        \
    if (!(routine)) [[unlikely]] {                                                                 \
        throwRuntimeError(msg);                                                                    \
        return IntrpResult::RuntimeError;                                                          \
    }                                                                                              \
    RELOAD_SP();                                                                                   \
    NEXT();

#if TORVIN_COMPUTED_GOTO
    // One entry per byte value, so a byte that is no opcode needs no test of
    // its own: it lands on the unknown-opcode report.
#define U1 &&L_unknown,
#define U4 U1 U1 U1 U1
#define U16 U4 U4 U4 U4
#define U64 U16 U16 U16 U16
    static const void* const kJump[256] = {
#define TORVIN_OP(name, layout) &&L_##name,
#include "opcodes.def"
#undef TORVIN_OP
#if TORVIN_FUSION
#define TORVIN_FUSED(name, first) &&L_##name,
#else
#define TORVIN_FUSED(name, first) &&L_unknown,
#endif
#include "fused_ops.def"
#undef TORVIN_FUSED
        // 256 - 43 - 59 = 154 = 2 * 64 + 16 + 2 * 4 + 2
        U64 U64 U16 U4 U4 U1 U1
    };
#undef U1
#undef U4
#undef U16
#undef U64
    static_assert(OP_COUNT == 43 && FUSED_COUNT == 59,
                  "the padding of kJump counts 43 + 59 operations");
#define CASE(name) L_##name:
#define FALLBACK_LABEL(name)
#define NEXT()                                                                                     \
    do {                                                                                           \
        goto* kJump[*ip++];                                                                        \
    } while (0)

    LOAD_FRAME();
    sp = stack.top;
    NEXT();
#else
#define CASE(name) case name:
#define NEXT() goto L_next
// The plain handlers that fused ones hand over to need a label of their own.
#if TORVIN_FUSION
#define FALLBACK_LABEL(name) L_##name:
#else
#define FALLBACK_LABEL(name)
#endif

    LOAD_FRAME();
    sp = stack.top;
L_next:
    switch (*ip++) {
#endif

    CASE(Op_Return) {
        TORVIN_ASSERT(cmod->frameCount > 0);
        bool scriptEnds = cmod->frameCount == 1;
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(scriptEnds ? rt::POP_RETURN : rt::POP_RETURN_RESULT);
        TValue result = *--sp;
        if (scriptEnds) {
            SAVE();
            // Only the default module's top level returns from its only
            // frame; a module's top level ends with Op_EndMod instead.
            if (!cmod->isDefault) [[unlikely]] {
                throwUnknownOpcode(Op_Return);
                return IntrpResult::RuntimeError;
            }
            return IntrpResult::Ok;
        }
        RETURN_TO_CALLER(result);
    }

    CASE(Op_Const) FALLBACK_LABEL(Op_Const) {
        TValue v;
        READ_CONST(v);
        if (FULL()) [[unlikely]] {
            SAVE();
            throwRuntimeError(rt::PUSH_CONST, Err::StackOverflow);
            return IntrpResult::RuntimeError;
        }
        // A number constant as the right operand of an arithmetic operator
        // or an ordering on a number (i + 1, n % 7, n < 2) is applied here,
        // saving its push and the operator's dispatch; the stack ends as the
        // two instructions leave it.
        if (TORVIN_FUSION && v.isNumber() && sp != STACK_BASE && sp[-1].isNumber()) {
            double a = sp[-1].asNumber();
            double b = v.asNumber();
            switch (*ip++) {
            case Op_Add: sp[-1] = TValue::makeNumber(a + b); break;
            case Op_Sub: sp[-1] = TValue::makeNumber(a - b); break;
            case Op_Mul: sp[-1] = TValue::makeNumber(a * b); break;
            case Op_Div: sp[-1] = TValue::makeNumber(a / b); break;
            case Op_Mod: sp[-1] = TValue::makeNumber(numMod(a, b)); break;
            case Op_Lt: PUT_COMPARISON(a < b);
            case Op_Gt: PUT_COMPARISON(a > b);
            case Op_Lte: PUT_COMPARISON(a <= b);
            case Op_Gte: PUT_COMPARISON(a >= b);
            default:
                --ip;
                *sp++ = v;
                NEXT();
            }
            // Stored in each case and read back: one result variable for
            // the five cases costs the 32-bit build's local loops some 8 %.
            TAKE_SET_LOCAL(sp[-1].asNumber());
            NEXT();
        }
        *sp++ = v;
        NEXT();
    }

    CASE(Op_Neg) {
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(rt::POP_NEG);
        if (!sp[-1].isNumber()) [[unlikely]] {
            --sp;
            FAIL(rt::NEG_NOT_NUMBER);
        }
        sp[-1] = TValue::fromBits(sp[-1].bits ^ SIGN_BIT);
        NEXT();
    }

    CASE(Op_Add) FALLBACK_LABEL(Op_Add) {
        BINARY_FAST(a + b)
        if (HAS(2) && sp[-1].isString() && gc->isStringOrLastJoin(sp[-2])) {
            const OString* sa = sp[-2].asObj()->asString();
            const OString* sb = sp[-1].asObj()->asString();
            // Off the stack while the join may collect, as in doBinaryOpAdd.
            sp -= 2;
            SAVE();
            Result<OString*> joined = gc->copyStringJoined(sa, sb); // may collect
            if (!joined) [[unlikely]] {
                throwRuntimeError(rt::BIN_ADD);
                return IntrpResult::RuntimeError;
            }
            *sp++ = (*joined)->asValue();
            NEXT();
        }
        BINARY_SLOW(doBinaryOpAdd(), rt::BIN_ADD)
    }

    CASE(Op_Sub) FALLBACK_LABEL(Op_Sub) {
        BINARY_FAST(a - b)
        SAVE();
        // Reports the kind mismatch itself; its other failures are silent.
        if (!doBinaryOpSub()) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Mul)
    FALLBACK_LABEL(Op_Mul){BINARY_FAST(a * b) BINARY_SLOW(doBinaryOpMul(), rt::BIN_MUL)}

    CASE(Op_Div)
        FALLBACK_LABEL(Op_Div){BINARY_FAST(a / b) BINARY_SLOW(doBinaryOpDiv(), rt::BIN_DIV)}

    CASE(Op_Mod){BINARY_FAST(numMod(a, b)) BINARY_SLOW(doBinaryOpMod(), rt::BIN_MOD)}

    CASE(Op_Nil) {
        if (FULL()) [[unlikely]]
            FAIL(rt::PUSH_NIL);
        *sp++ = NIL_VAL;
        NEXT();
    }

    CASE(Op_True) {
        if (FULL()) [[unlikely]]
            FAIL(rt::PUSH_TRUE);
        *sp++ = TRUE_VAL;
        NEXT();
    }

    CASE(Op_False) {
        if (FULL()) [[unlikely]]
            FAIL(rt::PUSH_FALSE);
        *sp++ = FALSE_VAL;
        NEXT();
    }

    CASE(Op_Not) {
        if (sp == STACK_BASE) [[unlikely]] {
            SAVE();
            return IntrpResult::RuntimeError; // no report for this one
        }
        sp[-1] = TValue::makeBool(sp[-1].isFalsy());
        NEXT();
    }

    CASE(Op_Eq) {
        if (HAS(2)) [[likely]] {
            TValue b = sp[-1];
            TValue a = sp[-2];
            bool eq = a.isNumber() && b.isNumber() ? a.asNumber() == b.asNumber()
                                                   : TValue::isEqual(a, b);
            --sp;
            sp[-1] = TValue::makeBool(eq);
            NEXT();
        }
        BINARY_SLOW(doValueComp(C_Eq), rt::BIN_EQ)
    }

    CASE(Op_Neq) {
        if (HAS(2)) [[likely]] {
            TValue b = sp[-1];
            TValue a = sp[-2];
            bool eq = a.isNumber() && b.isNumber() ? a.asNumber() == b.asNumber()
                                                   : TValue::isEqual(a, b);
            --sp;
            sp[-1] = TValue::makeBool(!eq);
            NEXT();
        }
        BINARY_SLOW(doValueComp(C_Neq), rt::BIN_NEQ)
    }

    CASE(Op_Gt){COMPARE_FAST(a > b) BINARY_SLOW(doBinaryOpComp(C_Gt), rt::BIN_GT)}

    CASE(Op_Gte){COMPARE_FAST(a >= b) BINARY_SLOW(doBinaryOpComp(C_Gte), rt::BIN_GTE)}

    CASE(Op_Lt){COMPARE_FAST(a < b) BINARY_SLOW(doBinaryOpComp(C_Lt), rt::BIN_LT)}

    CASE(Op_Lte){COMPARE_FAST(a <= b) BINARY_SLOW(doBinaryOpComp(C_Lte), rt::BIN_LTE)}

    CASE(Op_Pow) {
        if (BOTH_NUMBERS()) [[likely]] {
            double b = sp[-1].asNumber();
            double a = sp[-2].asNumber();
            --sp;
            double r = std::pow(a, b);
            sp[-1] = TValue::makeNumber(r);
            TAKE_SET_LOCAL(r);
            NEXT();
        }
        BINARY_SLOW(doBinaryOpPow(), rt::BIN_POW)
    }

    CASE(Op_Pop) FALLBACK_LABEL(Op_Pop) {
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(rt::POP_OP_POP);
        --sp;
        NEXT();
    }

    CASE(Op_DefGlob) {
        TValue name;
        READ_CONST(name);
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(rt::POP_DEF_GLOBAL);
        if (putGlobal(*frame->globals, name.asObj()->asString(), sp[-1]) != Err::None) [[unlikely]]
            FAIL(rt::PUT_GLOBAL);
        --sp;
        NEXT();
    }

    CASE(Op_GetGlob) {
        TValue nameV;
        READ_CONST(nameV);
        OString* name = nameV.asObj()->asString();
        if (TValue* v = globalSlot(frame->globals, name, ip)) [[likely]] {
            if (FULL()) [[unlikely]]
                FAIL(rt::PUSH_GET_GLOBAL);
            *sp++ = *v;
            NEXT();
        }
        if (TValue* b = builtinSlot(frame->globals, name, ip)) {
            if (FULL()) [[unlikely]]
                FAIL(rt::PUSH_BUILTIN);
            *sp++ = *b;
            NEXT();
        }
        SAVE();
        throwRuntimeError(rt::UNDEFINED_READ, name->view());
        return IntrpResult::RuntimeError;
    }

    CASE(Op_SetGlob) {
        TValue nameV;
        READ_CONST(nameV);
        OString* name = nameV.asObj()->asString();
        TValue* v = globalSlot(frame->globals, name, ip);
        if (v == nullptr) [[unlikely]] {
            // Built-ins are not consulted: their names cannot be assigned.
            SAVE();
            throwRuntimeError(rt::UNDEFINED_WRITE, name->view());
            return IntrpResult::RuntimeError;
        }
        TORVIN_ASSERT(HAS(1));
        *v = sp[-1];
        TAKE_POP();
        NEXT();
    }

    CASE(Op_GetLocal) FALLBACK_LABEL(Op_GetLocal) {
        uint8_t slot = *ip++;
        if (FULL()) [[unlikely]]
            FAIL(rt::PUSH_GET_LOCAL);
        *sp++ = slots[slot];
        // The second of two local reads in a row (a binary operation's
        // operands) is done here as well.
        if (TORVIN_FUSION && *ip == Op_GetLocal) {
            slot = ip[1];
            ip += 2;
            if (FULL()) [[unlikely]]
                FAIL(rt::PUSH_GET_LOCAL);
            *sp++ = slots[slot];
        }
        NEXT();
    }

    CASE(Op_SetLocal) {
        TORVIN_ASSERT(HAS(1));
        slots[*ip++] = sp[-1];
        TAKE_POP();
        NEXT();
    }

    CASE(Op_JumpIfFalse) {
        uint16_t d = READ_U16();
        TORVIN_ASSERT(HAS(1));
        // Falsy is nil or false, the two words just below true.
        if (sp[-1].bits - NIL_VAL.bits <= FALSE_VAL.bits - NIL_VAL.bits) ip += d;
        // Both ways of an if or while start by popping the condition.
        TAKE_POP();
        NEXT();
    }

    CASE(Op_Jump) {
        uint16_t d = READ_U16();
        ip += d;
        NEXT();
    }

    CASE(Op_Loop) FALLBACK_LABEL(Op_Loop) {
        if (fuzzBudgetSpent()) [[unlikely]]
            FAIL(FUZZ_BUDGET_SPENT);
        uint16_t d = READ_U16();
        ip -= d;
        NEXT();
    }

    CASE(Op_Call) {
        if (fuzzBudgetSpent()) [[unlikely]]
            FAIL(FUZZ_BUDGET_SPENT);
        uint8_t argc = *ip++;
        // The compiler pushes the callee, then every argument.
        TORVIN_ASSERT(HAS(std::size_t{argc} + 1));
        TValue callee = sp[-1 - static_cast<std::ptrdiff_t>(argc)];
        if (isObjType(callee, Ot_Closure)) [[likely]] {
            OClosure* cl = callee.asObj()->asClosure();
            if (cl->function->arity == argc && cmod->frameCount < FRAMES_MAX) [[likely]] {
                frame->ip = ip;
                ++frame;
                ++cmod->frameCount;
                TORVIN_ASSERT(frame == &cmod->frames.stack[cmod->frameCount - 1]);
                frame->closure = cl;
                frame->ip = cl->function->ins.code.items;
                frame->slots = sp - argc - 1;
                frame->globOwner = cl->globOwner;
                frame->globals = cl->globals;
                ip = frame->ip;
                slots = frame->slots;
                consts = cl->function->ins.cons.items;
                constCount = cl->function->ins.cons.len;
                NEXT();
            }
        }
        // A native function runs in this frame and leaves it as it was: no
        // frame to work out again afterwards. What callVal does, inline.
        if (isObjType(callee, Ot_NativeFunc)) {
            SAVE();
            NativeFn fn = callee.asObj()->asNative()->func;
            // It pops whatever it pushes, and its result takes the callee's
            // slot: sp drops to just past that slot (argc counted wide: it
            // may be 255) before the call, so that only sp lives across it.
            sp -= std::size_t{argc};
            TValue result = fn(this, argc, sp); // may collect
            if (result.isError()) [[unlikely]] {
                --sp;
                SAVE();
                writeOut(result.asObj()->asError()->message());
                throwRuntimeError(rt::FAILED_TO_CALL);
                return IntrpResult::RuntimeError;
            }
            sp[-1] = result;
            NEXT();
        }
        SAVE();
        if (!callVal(callee, argc)) [[unlikely]] {
            throwRuntimeError(rt::FAILED_TO_CALL);
            return IntrpResult::RuntimeError;
        }
        LOAD_FRAME();
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Closure) {
        TValue fn;
        READ_CONST(fn);
        SAVE();
        if (!makeClosure(frame, fn)) [[unlikely]]
            return IntrpResult::RuntimeError;
        ip = frame->ip; // past the upvalue pairs
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_GetUp) {
        uint8_t i = *ip++;
        if (FULL()) [[unlikely]]
            FAIL(rt::PUSH_UPVALUE);
        *sp++ = *frame->closure->upvalues[i]->location;
        NEXT();
    }

    CASE(Op_SetUp) {
        uint8_t i = *ip++;
        TORVIN_ASSERT(HAS(1));
        *frame->closure->upvalues[i]->location = sp[-1];
        NEXT();
    }

    CASE(Op_ClsUp) {
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(rt::POP_CLOSE_UPVALUE);
        if (gc->openUps != nullptr && gc->openUps->location >= sp - 1) closeUpv(sp - 1);
        --sp;
        NEXT();
    }

    CASE(Op_Import) {
        TValue name;
        READ_CONST(name);
        SAVE();
        if (!opImport(name)) [[unlikely]]
            return IntrpResult::RuntimeError;
        LOAD_FRAME();
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_GetModProp) {
        TValue name;
        READ_CONST(name);
        if (sp != STACK_BASE && sp[-1].isMod() && name.isString()) {
            const OModule* mo = sp[-1].asObj()->asModule();
            if (mo->name != nullptr) {
                if (const TValue* v = cachedMember(mo->name->hash, name.asObj()->asString(),
                                                   gc->modules.len)) {
                    sp[-1] = *v;
                    NEXT();
                }
            }
        }
        SAVE();
        if (!getModProp(name)) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_EndMod) {
        SAVE();
        if (!endModule()) [[unlikely]]
            return IntrpResult::RuntimeError;
        LOAD_FRAME();
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Array) {
        uint16_t n = READ_U16();
        SAVE();
        if (!buildArray(n)) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Hmap) {
        uint16_t n = READ_U16();
        SAVE();
        if (!buildHmap(n)) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Index) {
        std::size_t i;
        if (HAS(2) && arrayIndex(sp[-2], sp[-1], i)) [[likely]] {
            --sp;
            sp[-1] = sp[-1].asObj()->asArray()->values[i];
            NEXT();
        }
        // A key the map holds; a missing one is reported by the slow path.
        if (HAS(2) && isObjType(sp[-2], Ot_Hmap)) {
            if (const TValue* v = sp[-2].asObj()->asHmap()->values.getPtr(sp[-1],
                                                                          gc->mapHintOf(sp[-1]))) {
                --sp;
                sp[-1] = *v;
                NEXT();
            }
        }
        SAVE();
        if (!indexValue()) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_SubAssign) FALLBACK_LABEL(Op_SubAssign) {
        std::size_t i;
        if (HAS(3) && arrayIndex(sp[-3], sp[-2], i)) [[likely]] {
            sp[-3].asObj()->asArray()->values[i] = sp[-1];
            sp -= 2;
            sp[-1] = NIL_VAL;
            NEXT();
        }
        // Map storage lives on the handy allocator: storing never collects.
        // A store whose storage cannot grow takes the slow path below, which
        // collects to make room once the stack is saved.
        if (HAS(3) && isObjType(sp[-3], Ot_Hmap) &&
            sp[-3].asObj()->asHmap()->addPair(*gc, sp[-2], sp[-1], gc->mapHintOf(sp[-2]))) {
            sp -= 2;
            sp[-1] = NIL_VAL;
            NEXT();
        }
        SAVE();
        if (!subscriptAssign()) [[unlikely]]
            return IntrpResult::RuntimeError;
        RELOAD_SP();
        NEXT();
    }

    CASE(Op_Show) {
        if (sp == STACK_BASE) [[unlikely]]
            FAIL(rt::POP_SHOW);
        TValue v = *--sp;
        SAVE();
        printValue(v);
        NEXT();
    }

#if TORVIN_FUSION
    // The fused operations (fused_ops.def). Each tests everything its run
    // could fail on before it changes anything, and otherwise hands over to
    // the plain handler of the run's first instruction, with ip just past
    // the fused opcode byte exactly as there. ip[0] is the first operand.
#define ROOM(n) (sp + (n) <= STACK_BASE + VSTACK_MAX)
    // L, L|K, comparison, Op_JumpIfFalse d, Op_Pop; the jump's target holds
    // an Op_Pop too, which both ways skip. ip[1] L|K, ip[2] its operand,
    // ip[3] the comparison, ip[4..6] the jump, ip[7] the pop.
#define FUSED_BRANCH(name, second, cmp)                                                            \
    CASE(name) {                                                                                   \
        double a_ = slots[ip[0]].asNumber();                                                       \
        double b_ = (second).asNumber();                                                           \
        if (ROOM(2) && ORDERED(a_, b_)) [[likely]] {                                               \
            bool r_ = a_ cmp b_;                                                                   \
            ip += 8 + (r_ ? 0 : ((ip[5] << 8) | ip[6]));                                           \
            NEXT();                                                                                \
        }                                                                                          \
        goto L_Op_GetLocal;                                                                        \
    }
// The second operand: a local, or a constant the fusing found a number.
#define LOCAL2 slots[ip[2]]
#define CONST2 consts[ip[2]]
    FUSED_BRANCH(Fo_BrLLLt, LOCAL2, <)
    FUSED_BRANCH(Fo_BrLLLte, LOCAL2, <=)
    FUSED_BRANCH(Fo_BrLLGt, LOCAL2, >)
    FUSED_BRANCH(Fo_BrLLGte, LOCAL2, >=)
    FUSED_BRANCH(Fo_BrLKLt, CONST2, <)
    FUSED_BRANCH(Fo_BrLKLte, CONST2, <=)
    FUSED_BRANCH(Fo_BrLKGt, CONST2, >)
    FUSED_BRANCH(Fo_BrLKGte, CONST2, >=)

    // L, L|K, arithmetic: ip[3] is the operation. An Op_SetLocal and
    // Op_Pop after it are taken as after the plain operation.
#define FUSED_ARITH(name, second, expr)                                                            \
    CASE(name) {                                                                                   \
        double a = slots[ip[0]].asNumber();                                                        \
        double b = (second).asNumber();                                                            \
        double r_ = (expr);                                                                        \
        if (ROOM(2) && r_ == r_) [[likely]] {                                                      \
            ip += 4;                                                                               \
            *sp++ = TValue::makeNumber(r_);                                                        \
            TAKE_SET_LOCAL(r_);                                                                    \
            NEXT();                                                                                \
        }                                                                                          \
        goto L_Op_GetLocal;                                                                        \
    }
    FUSED_ARITH(Fo_ArLLAdd, LOCAL2, a + b)
    FUSED_ARITH(Fo_ArLLSub, LOCAL2, a - b)
    FUSED_ARITH(Fo_ArLLMul, LOCAL2, a * b)
    FUSED_ARITH(Fo_ArLLDiv, LOCAL2, a / b)
    FUSED_ARITH(Fo_ArLKAdd, CONST2, a + b)
    FUSED_ARITH(Fo_ArLKSub, CONST2, a - b)
    FUSED_ARITH(Fo_ArLKMul, CONST2, a * b)
    FUSED_ARITH(Fo_ArLKDiv, CONST2, a / b)
    FUSED_ARITH(Fo_ArLKMod, CONST2, numMod(a, b))

    // The same, then Op_SetLocal ip[5] and Op_Pop: nothing stays pushed.
#define FUSED_ARITH_SET(name, second, expr)                                                        \
    CASE(name) {                                                                                   \
        double a = slots[ip[0]].asNumber();                                                        \
        double b = (second).asNumber();                                                            \
        double r_ = (expr);                                                                        \
        if (ROOM(2) && r_ == r_) [[likely]] {                                                      \
            slots[ip[5]] = TValue::makeNumber(r_);                                                 \
            ip += 7;                                                                               \
            NEXT();                                                                                \
        }                                                                                          \
        goto L_Op_GetLocal;                                                                        \
    }
    FUSED_ARITH_SET(Fo_ArLLAddSet, LOCAL2, a + b)
    FUSED_ARITH_SET(Fo_ArLLSubSet, LOCAL2, a - b)
    FUSED_ARITH_SET(Fo_ArLLMulSet, LOCAL2, a * b)
    FUSED_ARITH_SET(Fo_ArLLDivSet, LOCAL2, a / b)
    FUSED_ARITH_SET(Fo_ArLKAddSet, CONST2, a + b)
    FUSED_ARITH_SET(Fo_ArLKSubSet, CONST2, a - b)
    FUSED_ARITH_SET(Fo_ArLKMulSet, CONST2, a * b)
    FUSED_ARITH_SET(Fo_ArLKDivSet, CONST2, a / b)
    FUSED_ARITH_SET(Fo_ArLKModSet, CONST2, numMod(a, b))

    // L or K, arithmetic on the value below it: top = top op L|K; ip[0] is
    // the local or the constant, ip[1] the operation. A failed check takes
    // the plain handler of the read, `plain`.
#define FUSED_TOP(name, operand, plain, expr)                                                      \
    CASE(name) {                                                                                   \
        if (HAS(1) && ROOM(1)) [[likely]] {                                                        \
            double a = sp[-1].asNumber();                                                          \
            double b = (operand).asNumber();                                                       \
            double r_ = (expr);                                                                    \
            if (r_ == r_) [[likely]] {                                                             \
                ip += 2;                                                                           \
                sp[-1] = TValue::makeNumber(r_);                                                   \
                TAKE_SET_LOCAL(r_);                                                                \
                NEXT();                                                                            \
            }                                                                                      \
        }                                                                                          \
        goto plain;                                                                                \
    }
#define LOCAL0 slots[ip[0]]
#define CONST0 consts[ip[0]]
    FUSED_TOP(Fo_ArTLAdd, LOCAL0, L_Op_GetLocal, a + b)
    FUSED_TOP(Fo_ArTLSub, LOCAL0, L_Op_GetLocal, a - b)
    FUSED_TOP(Fo_ArTLMul, LOCAL0, L_Op_GetLocal, a * b)
    FUSED_TOP(Fo_ArTLDiv, LOCAL0, L_Op_GetLocal, a / b)

    // L, L, K, Op_Mul, Op_Add|Op_Sub: ip[0] and ip[2] the locals, ip[4] the
    // constant. The plain run reaches three values above the stack top, so
    // without room for them it takes the plain way, and its report. A
    // remainder by a whole constant after it ((a + b * k) % m, as hashing
    // and random-number steps go) is taken here too, so the result stays
    // out of memory until it is stored; when that remainder is no number
    // its own handler runs next and takes the plain way.
#define FUSED_MUL_THEN(name, op)                                                                   \
    CASE(name) {                                                                                   \
        double a = slots[ip[0]].asNumber();                                                        \
        double b = slots[ip[2]].asNumber() * consts[ip[4]].asNumber();                             \
        double r_ = a op b;                                                                        \
        if (ROOM(3) && r_ == r_) [[likely]] {                                                      \
            ip += 7;                                                                               \
            if (*ip == Fo_ArTKModW) {                                                              \
                double m_ = numModWholeDivisor(r_, consts[ip[1]].asNumber());                      \
                if (m_ == m_) [[likely]] {                                                         \
                    r_ = m_;                                                                       \
                    ip += 3;                                                                       \
                }                                                                                  \
            }                                                                                      \
            *sp++ = TValue::makeNumber(r_);                                                        \
            TAKE_SET_LOCAL(r_);                                                                    \
            NEXT();                                                                                \
        }                                                                                          \
        goto L_Op_GetLocal;                                                                        \
    }
    FUSED_MUL_THEN(Fo_ArLLKMulAdd, +)
    FUSED_MUL_THEN(Fo_ArLLKMulSub, -)

    FUSED_TOP(Fo_ArTKAdd, CONST0, L_Op_Const, a + b)
    FUSED_TOP(Fo_ArTKSub, CONST0, L_Op_Const, a - b)
    FUSED_TOP(Fo_ArTKMul, CONST0, L_Op_Const, a * b)
    FUSED_TOP(Fo_ArTKDiv, CONST0, L_Op_Const, a / b)
    FUSED_TOP(Fo_ArTKMod, CONST0, L_Op_Const, numMod(a, b))
    FUSED_TOP(Fo_ArTKModW, CONST0, L_Op_Const, numModWholeDivisor(a, b))

    // K, comparison of the value below it with K, Op_JumpIfFalse d, Op_Pop:
    // ip[0] the constant, ip[1] the comparison, ip[2..4] the jump, ip[5]
    // the pop; the jump's target holds an Op_Pop too.
#define FUSED_TOP_BRANCH(name, cmp)                                                                \
    CASE(name) {                                                                                   \
        if (HAS(1) && ROOM(1)) [[likely]] {                                                        \
            double a_ = sp[-1].asNumber();                                                         \
            double b_ = consts[ip[0]].asNumber();                                                  \
            if (ORDERED(a_, b_)) [[likely]] {                                                      \
                bool r_ = a_ cmp b_;                                                               \
                --sp;                                                                              \
                ip += 6 + (r_ ? 0 : ((ip[3] << 8) | ip[4]));                                       \
                NEXT();                                                                            \
            }                                                                                      \
        }                                                                                          \
        goto L_Op_Const;                                                                           \
    }
    FUSED_TOP_BRANCH(Fo_BrTKLt, <)
    FUSED_TOP_BRANCH(Fo_BrTKLte, <=)
    FUSED_TOP_BRANCH(Fo_BrTKGt, >)
    FUSED_TOP_BRANCH(Fo_BrTKGte, >=)

    // L, L, Op_Index on an array and a whole number below its count.
    CASE(Fo_IndexLL) {
        std::size_t i;
        TValue t = slots[ip[0]];
        if (ROOM(2) && arrayIndex(t, slots[ip[2]], i)) [[likely]] {
            ip += 4;
            *sp++ = t.asObj()->asArray()->values[i];
            NEXT();
        }
        // A key the map holds, as Op_Index's own fast path; a missing one
        // goes the plain way to its report.
        if (ROOM(2) && isObjType(t, Ot_Hmap)) {
            TValue key = slots[ip[2]];
            if (const TValue* v = t.asObj()->asHmap()->values.getPtr(key, gc->mapHintOf(key))) {
                ip += 4;
                *sp++ = *v;
                NEXT();
            }
        }
        goto L_Op_GetLocal;
    }

    // An index constant: the fusing found it whole and below 2^32, so it
    // converts through 32 bits, without the range test of a conversion to
    // a 64-bit unsigned number.
#define CONST_INDEX(v) static_cast<std::size_t>(static_cast<uint32_t>((v).asNumber()))

    // L, K, Op_Index: the fusing found K a whole number below 2^32.
    CASE(Fo_IndexLK) {
        TValue t = slots[ip[0]];
        if (ROOM(2) && isObjType(t, Ot_Array)) [[likely]] {
            std::size_t i = CONST_INDEX(consts[ip[2]]);
            const OArray* arr = t.asObj()->asArray();
            if (i < arr->count) [[likely]] {
                ip += 4;
                *sp++ = arr->values[i];
                NEXT();
            }
        }
        goto L_Op_GetLocal;
    }

    // L, K, Op_Index, L, K, Op_Index, Op_Sub (a[j] - b[k]): ip[0] and
    // ip[2] the first array's slot and constant, ip[5] and ip[7] the
    // second's. The plain run reaches three values above the stack top.
    CASE(Fo_IndexLKSub) {
        TValue t = slots[ip[0]];
        if (ROOM(3) && isObjType(t, Ot_Array)) [[likely]] {
            const OArray* a = t.asObj()->asArray();
            std::size_t i = CONST_INDEX(consts[ip[2]]);
            TValue u = slots[ip[5]];
            if (i < a->count && isObjType(u, Ot_Array)) [[likely]] {
                const OArray* b = u.asObj()->asArray();
                std::size_t j = CONST_INDEX(consts[ip[7]]);
                if (j < b->count) [[likely]] {
                    double r_ = a->values[i].asNumber() - b->values[j].asNumber();
                    if (r_ == r_) [[likely]] {
                        ip += 10;
                        *sp++ = TValue::makeNumber(r_);
                        NEXT();
                    }
                }
            }
        }
        goto L_Op_GetLocal;
    }

    CASE(Fo_PushLK) {
        if (ROOM(2)) [[likely]] {
            sp[0] = slots[ip[0]];
            sp[1] = consts[ip[2]];
            sp += 2;
            ip += 3;
            NEXT();
        }
        goto L_Op_GetLocal;
    }

    // L K L K Index with the same L and K: ip[0] the slot, ip[2] the
    // constant, the Op_Index at ip[7].
    CASE(Fo_PushIndexLK) {
        TValue t = slots[ip[0]];
        if (ROOM(4) && isObjType(t, Ot_Array)) [[likely]] {
            TValue k = consts[ip[2]];
            std::size_t i = CONST_INDEX(k);
            const OArray* arr = t.asObj()->asArray();
            if (i < arr->count) [[likely]] {
                sp[0] = t;
                sp[1] = k;
                sp[2] = arr->values[i];
                sp += 3;
                ip += 8;
                NEXT();
            }
        }
        goto L_Op_GetLocal;
    }

    // a[k] = a[k] op x * y in one: ip[0] the array's slot, ip[2] the
    // constant, ip[9] and ip[11] the slots of x and y. The plain run
    // reaches five values above the stack top; the element is stored only
    // once everything is known to be numbers, and otherwise nothing has
    // changed when the plain way takes over.
#define FUSED_ELEM_UPDATE(name, op)                                                                \
    CASE(name) {                                                                                   \
        TValue t = slots[ip[0]];                                                                   \
        if (ROOM(5) && isObjType(t, Ot_Array)) [[likely]] {                                        \
            std::size_t i = CONST_INDEX(consts[ip[2]]);                                            \
            OArray* arr = t.asObj()->asArray();                                                    \
            if (i < arr->count) [[likely]] {                                                       \
                double p_ = slots[ip[9]].asNumber() * slots[ip[11]].asNumber();                    \
                double r_ = arr->values[i].asNumber() op p_;                                       \
                if (r_ == r_) [[likely]] {                                                         \
                    arr->values[i] = TValue::makeNumber(r_);                                       \
                    ip += 16;                                                                      \
                    NEXT();                                                                        \
                }                                                                                  \
            }                                                                                      \
        }                                                                                          \
        goto L_Op_GetLocal;                                                                        \
    }
    FUSED_ELEM_UPDATE(Fo_ElemLLMulAdd, +)
    FUSED_ELEM_UPDATE(Fo_ElemLLMulSub, -)

    // An arithmetic operation on two numbers whose result is stored into an
    // array element (ip[0] the Op_SubAssign, ip[1] the Op_Pop).
#define FUSED_ARITH_STORE(name, plain, expr)                                                       \
    CASE(name) {                                                                                   \
        std::size_t i_;                                                                            \
        if (HAS(4) && arrayIndex(sp[-4], sp[-3], i_)) [[likely]] {                                 \
            double a = sp[-2].asNumber();                                                          \
            double b = sp[-1].asNumber();                                                          \
            double r_ = (expr);                                                                    \
            if (r_ == r_) [[likely]] {                                                             \
                sp[-4].asObj()->asArray()->values[i_] = TValue::makeNumber(r_);                    \
                sp -= 4;                                                                           \
                ip += 2;                                                                           \
                NEXT();                                                                            \
            }                                                                                      \
        }                                                                                          \
        goto L_##plain;                                                                            \
    }
    FUSED_ARITH_STORE(Fo_AddSubAssignPop, Op_Add, a + b)
    FUSED_ARITH_STORE(Fo_SubSubAssignPop, Op_Sub, a - b)
    FUSED_ARITH_STORE(Fo_MulSubAssignPop, Op_Mul, a * b)
    FUSED_ARITH_STORE(Fo_DivSubAssignPop, Op_Div, a / b)

    // ip[0] is the Op_Pop.
    CASE(Fo_SubAssignPop) {
        std::size_t i;
        if (HAS(3) && arrayIndex(sp[-3], sp[-2], i)) [[likely]] {
            sp[-3].asObj()->asArray()->values[i] = sp[-1];
            sp -= 3;
            ip += 1;
            NEXT();
        }
        goto L_Op_SubAssign;
    }

#define FUSED_POPS(name, n)                                                                        \
    CASE(name) {                                                                                   \
        if (HAS(n)) [[likely]] {                                                                   \
            sp -= (n);                                                                             \
            ip += (n)-1;                                                                           \
            NEXT();                                                                                \
        }                                                                                          \
        goto L_Op_Pop;                                                                             \
    }
    FUSED_POPS(Fo_Pop2, 2)
    FUSED_POPS(Fo_Pop3, 3)
    FUSED_POPS(Fo_Pop4, 4)

    // ip[0] is the Op_Loop.
    CASE(Fo_PopLoop) {
        if (HAS(1)) [[likely]] {
            --sp;
            ++ip;
            goto L_Op_Loop;
        }
        goto L_Op_Pop;
    }

    // L, Op_Return from a function (ip[1] the return): the local goes
    // straight to the caller. The script's own end takes the plain way.
    CASE(Fo_RetL) {
        if (ROOM(1) && cmod->frameCount > 1) [[likely]] {
            TValue result = slots[ip[0]];
            RETURN_TO_CALLER(result);
        }
        goto L_Op_GetLocal;
    }
#undef ROOM
#undef FUSED_BRANCH
#undef LOCAL2
#undef CONST2
#undef FUSED_ARITH
#undef FUSED_TOP
#undef LOCAL0
#undef CONST0
#undef FUSED_MUL_THEN
#undef FUSED_ARITH_SET
#undef FUSED_TOP_BRANCH
#undef FUSED_ARITH_STORE
#undef FUSED_ELEM_UPDATE
#undef CONST_INDEX
#undef FUSED_POPS
#endif

    // Part of the instruction set but never emitted: they have no handler.
    CASE(Op_SetModProp)
    CASE(Op_Err) { goto L_unknown; }

#if !TORVIN_COMPUTED_GOTO
default: goto L_unknown;
}
#endif

L_unknown : SAVE();
throwUnknownOpcode(ip[-1]);
return IntrpResult::RuntimeError;

#undef STACK_BASE
#undef LOAD_FRAME
#undef SAVE
#undef RELOAD_SP
#undef FAIL
#undef READ_CONST
#undef READ_U16
#undef HAS
#undef FULL
#undef TAKE_POP
#undef TAKE_SET_LOCAL
#undef SET_LOCAL_VALUE
#undef BOTH_NUMBERS
#undef ORDERED
#undef BINARY_FAST
#undef COMPARE_FAST
#undef PUT_COMPARISON
#undef RETURN_TO_CALLER
#undef BINARY_SLOW
#undef CASE
#undef FALLBACK_LABEL
#undef NEXT
}

} // namespace torvin
