#include "fuse.h"

#include "object.h"

namespace torvin {

namespace {

// Reads a function's code as the compiler wrote it. The pass below goes
// forward and writes only the opcode byte of the instruction it stands on,
// and every test looks at that instruction, later ones and forward jump
// targets, so it always reads original bytes.
struct Code {
    const Instruction& ins;
    const uint8_t* b;
    std::size_t n;

    explicit Code(const Instruction& i) : ins(i), b(i.code.items), n(i.code.len) {}

    // The length of the instruction at i, 0 when there is none or it does
    // not end inside the code.
    std::size_t length(std::size_t i) const {
        if (i >= n || b[i] >= OP_COUNT) return 0;
        std::size_t len = 1;
        switch (opLayout(b[i])) {
        case OperandLayout::None: break;
        case OperandLayout::Const:
        case OperandLayout::Byte: len = 2; break;
        case OperandLayout::U16: len = 3; break;
        case OperandLayout::Closure: {
            if (i + 1 >= n || b[i + 1] >= ins.cons.len) return 0;
            TValue f = ins.cons.items[b[i + 1]];
            if (!isObjType(f, Ot_Function)) return 0;
            len = 2 + 2 * static_cast<std::size_t>(f.asObj()->asFunction()->upvCount);
            break;
        }
        }
        return i + len <= n ? len : 0;
    }
    // The opcode at i, or a byte that matches no test when there is none.
    uint8_t op(std::size_t i) const { return length(i) != 0 ? b[i] : 0xFF; }
    bool numberConst(std::size_t i) const {
        return op(i) == Op_Const && b[i + 1] < ins.cons.len && ins.cons.items[b[i + 1]].isNumber();
    }
    // A number constant that is a whole index an array can have: its
    // handler converts it without the tests of a run-time index.
    bool indexConst(std::size_t i) const {
        if (!numberConst(i)) return false;
        double d = ins.cons.items[b[i + 1]].asNumber();
        return d >= 0 && d < 0x1p32 && static_cast<double>(static_cast<uint32_t>(d)) == d;
    }
    // A number constant that is a whole divisor the remainder's integer
    // path takes as it is.
    bool wholeDivisorConst(std::size_t i) const {
        if (!numberConst(i)) return false;
        double d = ins.cons.items[b[i + 1]].asNumber();
        return d > 0 && d < 0x1p32 && static_cast<double>(static_cast<uint32_t>(d)) == d;
    }
    bool anyConst(std::size_t i) const { return op(i) == Op_Const && b[i + 1] < ins.cons.len; }
    // An Op_JumpIfFalse at i whose fall-through and target both start with
    // Op_Pop, as every if and while condition is compiled.
    bool branchThatPops(std::size_t i) const {
        if (op(i) != Op_JumpIfFalse || op(i + 3) != Op_Pop) return false;
        std::size_t target = i + 3 + ((static_cast<std::size_t>(b[i + 1]) << 8) | b[i + 2]);
        return op(target) == Op_Pop;
    }
};

// Index of a comparison among Lt, Lte, Gt, Gte (the order of the Fo_Br
// groups), of an arithmetic among Add, Sub, Mul, Div (and Mod); -1 otherwise.
int comparison(uint8_t op) {
    switch (op) {
    case Op_Lt: return 0;
    case Op_Lte: return 1;
    case Op_Gt: return 2;
    case Op_Gte: return 3;
    default: return -1;
    }
}
int arithmetic(uint8_t op, bool withMod) {
    switch (op) {
    case Op_Add: return 0;
    case Op_Sub: return 1;
    case Op_Mul: return 2;
    case Op_Div: return 3;
    case Op_Mod: return withMod ? 4 : -1;
    default: return -1;
    }
}

uint8_t fo(int base, int k) { return static_cast<uint8_t>(base + k); }

// Whether the operation at i is followed by an Op_SetLocal and an Op_Pop (an
// assignment statement).
bool storesLocal(const Code& c, std::size_t i) {
    return c.op(i + 1) == Op_SetLocal && c.op(i + 3) == Op_Pop;
}

// The fused operation for a run starting with the Op_GetLocal at i, or 0.
uint8_t afterLocal(const Code& c, std::size_t i) {
    std::size_t j = i + 2;
    std::size_t k = j + c.length(j);
    uint8_t second = c.op(j);
    uint8_t third = c.op(k);
    if (second == Op_GetLocal) {
        if (int cmp = comparison(third); cmp >= 0 && c.branchThatPops(k + 1))
            return fo(Fo_BrLLLt, cmp);
        if (int ar = arithmetic(third, false); ar >= 0)
            return fo(storesLocal(c, k) ? Fo_ArLLAddSet : Fo_ArLLAdd, ar);
        if (third == Op_Index) return Fo_IndexLL;
        // a + b * k, a - b * k
        if (c.numberConst(k) && c.op(k + 2) == Op_Mul) {
            if (c.op(k + 3) == Op_Add) return Fo_ArLLKMulAdd;
            if (c.op(k + 3) == Op_Sub) return Fo_ArLLKMulSub;
        }
        return 0;
    }
    if (second == Op_Const) {
        if (c.numberConst(j)) {
            if (int cmp = comparison(third); cmp >= 0)
                return c.branchThatPops(k + 1) ? fo(Fo_BrLKLt, cmp) : 0;
            if (int ar = arithmetic(third, true); ar >= 0)
                return fo(storesLocal(c, k) ? Fo_ArLKAddSet : Fo_ArLKAdd, ar);
            if (third == Op_Index && c.indexConst(j)) {
                // Only on 64-bit builds: the 32-bit one, short of registers
                // for two arrays' words, ran n-body slower with it.
                std::size_t m = k + 1;
                if (UINTPTR_MAX > UINT32_MAX && c.op(m) == Op_GetLocal && c.indexConst(m + 2) &&
                    c.op(m + 4) == Op_Index && c.op(m + 5) == Op_Sub)
                    return Fo_IndexLKSub;
                return Fo_IndexLK;
            }
            // The compiler gives each use of a number a constant of its
            // own: the two indexes are equal numbers, not one constant.
            if (third == Op_GetLocal && c.b[k + 1] == c.b[i + 1] && c.indexConst(j) &&
                c.numberConst(k + 2) &&
                c.ins.cons.items[c.b[k + 3]].bits == c.ins.cons.items[c.b[j + 1]].bits &&
                c.op(k + 4) == Op_Index) {
                // a[k] = a[k] + x * y, a[k] = a[k] - x * y
                std::size_t e = k + 5;
                if (c.op(e) == Op_GetLocal && c.op(e + 2) == Op_GetLocal && c.op(e + 4) == Op_Mul &&
                    c.op(e + 6) == Op_SubAssign && c.op(e + 7) == Op_Pop) {
                    if (c.op(e + 5) == Op_Add) return Fo_ElemLLMulAdd;
                    if (c.op(e + 5) == Op_Sub) return Fo_ElemLLMulSub;
                }
                return Fo_PushIndexLK;
            }
        }
        return c.anyConst(j) ? static_cast<uint8_t>(Fo_PushLK) : 0;
    }
    if (int ar = arithmetic(second, false); ar >= 0) return fo(Fo_ArTLAdd, ar);
    if (second == Op_Return) return Fo_RetL;
    return 0;
}

uint8_t atPop(const Code& c, std::size_t i) {
    int run = 1;
    while (run < 4 && c.op(i + static_cast<std::size_t>(run)) == Op_Pop) ++run;
    if (run > 1) return fo(Fo_Pop2, run - 2);
    return c.op(i + 1) == Op_Loop ? static_cast<uint8_t>(Fo_PopLoop) : 0;
}

void fuseOne(Instruction& ins) {
    Code c(ins);
    uint8_t before = 0xFF; // the instruction before i, as compiled
    for (std::size_t i = 0; i < c.n;) {
        std::size_t len = c.length(i);
        if (len == 0) return; // not code as the compiler writes it: stop here
        uint8_t f = 0;
        switch (c.b[i]) {
        case Op_GetLocal: f = afterLocal(c, i); break;
        case Op_Pop:
            // The handlers of these take the pop after them themselves when
            // they find it in place.
            if (before != Op_SetLocal && before != Op_SetGlob && before != Op_JumpIfFalse)
                f = atPop(c, i);
            break;
        case Op_Const:
            if (c.numberConst(i)) {
                uint8_t next = c.op(i + 2);
                if (next == Op_Mod && c.wholeDivisorConst(i)) f = Fo_ArTKModW;
                else if (int ar = arithmetic(next, true); ar >= 0) f = fo(Fo_ArTKAdd, ar);
                else if (int cmp = comparison(next); cmp >= 0 && c.branchThatPops(i + 3))
                    f = fo(Fo_BrTKLt, cmp);
            }
            break;
        case Op_SubAssign:
            f = c.op(i + 1) == Op_Pop ? static_cast<uint8_t>(Fo_SubAssignPop) : 0;
            break;
        case Op_Add:
        case Op_Sub:
        case Op_Mul:
        case Op_Div:
            if (c.op(i + 1) == Op_SubAssign && c.op(i + 2) == Op_Pop)
                f = fo(Fo_AddSubAssignPop, arithmetic(c.b[i], false));
            break;
        default: break;
        }
        before = c.b[i];
        if (f != 0) ins.code.items[i] = f;
        i += len;
    }
}

} // namespace

void fuseCode(OFunction* fn) {
    if constexpr (!TORVIN_FUSION) return;
    fuseOne(fn->ins);
    for (std::size_t k = 0; k < fn->ins.cons.len; ++k) {
        TValue v = fn->ins.cons.items[k];
        if (isObjType(v, Ot_Function)) fuseCode(v.asObj()->asFunction());
    }
}

} // namespace torvin
