/*
 * Expands opcodes.def into two tables indexed by the opcode byte, and grows, patches and releases
 * a function's bytecode arrays. init must run before writeGrow or addConst, which take their
 * allocator from gc.
 */
#include "instruction.h"

#include "gc.h"

namespace torvin {

namespace {

constexpr const char* kOpNames[] = {
#define TORVIN_OP(name, layout) #name,
#include "opcodes.def"
#undef TORVIN_OP
};

constexpr OperandLayout kOpLayouts[] = {
#define TORVIN_OP(name, layout) OperandLayout::layout,
#include "opcodes.def"
#undef TORVIN_OP
};

} // namespace

const char* opName(uint8_t op) { return op < OP_COUNT ? kOpNames[op] : "Op_?"; }

OperandLayout opLayout(uint8_t op) { return op < OP_COUNT ? kOpLayouts[op] : OperandLayout::None; }

void Instruction::init(Gc* collector) {
    code = {};
    pos = {};
    cons = {};
    gc = collector;
}

Err Instruction::writeGrow(uint8_t bt, InstPos p) {
    Allocator& al = gc->hal();
    // Reserve both first: a failure must not leave a byte without its position.
    if (!code.reserve(al, code.len + 1) || !pos.reserve(al, pos.len + 1)) return Err::OutOfMemory;
    code.items[code.len++] = bt;
    pos.items[pos.len++] = p;
    return Err::None;
}

Result<uint8_t> Instruction::addConst(TValue v) {
    // Index 255 is the last one: a 257th constant would get index 256, which the cast below wraps
    // to 0.
    if (cons.len >= MAX_CONSTANTS) return Err::OutOfMemory;
    if (!cons.append(gc->hal(), v)) return Err::OutOfMemory;
    return static_cast<uint8_t>(cons.len - 1);
}

void Instruction::makeChangesForModule() {
    // One byte replaces another, so pos and the jump distances still fit.
    if (code.len > 0) code.items[code.len - 1] = Op_EndMod;
}

void Instruction::free() {
    // Without a collector there is no allocator to return the arrays to.
    if (!gc) return;
    Allocator& al = gc->hal();
    code.free(al);
    pos.free(al);
    cons.free(al);
}

} // namespace torvin
