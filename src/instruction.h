#pragma once
// A function's bytecode: the code bytes, one source position per code byte
// (same index) and the constant pool. All three arrays come from the handy
// allocator, which never starts a collection, so emitting code can never free
// the function it is emitting into. The record grows only at its end while
// its function is compiled; afterwards only jump operands are rewritten in
// place and, for a module, the last byte. It is released with its function.

#include <cstddef>
#include <cstdint>

#include "alloc.h"
#include "common.h"
#include "value.h"

namespace torvin {

struct Gc;

// Operand layout of an opcode; see opcodes.def.
enum class OperandLayout : uint8_t { None, Const, Byte, U16, Closure };

enum OpCode : uint8_t {
#define TORVIN_OP(name, layout) name,
#include "opcodes.def"
#undef TORVIN_OP
};

inline constexpr int OP_COUNT = 0
#define TORVIN_OP(name, layout) +1
#include "opcodes.def"
#undef TORVIN_OP
    ;
static_assert(OP_COUNT == 43);

// "Op_Return" etc.; "Op_?" for a byte that is no opcode.
const char* opName(uint8_t op);
OperandLayout opLayout(uint8_t op);

// The most constants one function can hold: a constant operand is one byte.
inline constexpr std::size_t MAX_CONSTANTS = 256;

struct InstPos {
    std::size_t line;
    uint32_t colpos;
    uint32_t length;
    bool isVirtual;

    // The only form the compiler writes: just the line.
    static InstPos ofLine(std::size_t l) { return InstPos{l, 0, 0, true}; }
};

struct Instruction {
    List<uint8_t> code;
    List<InstPos> pos; // pos[i] is the position of code[i]
    List<TValue> cons;
    Gc* gc = nullptr;

    void init(Gc* collector);
    // Appends the byte and its position; OutOfMemory leaves both arrays as
    // they were, so pos stays exactly as long as code.
    [[nodiscard]] Err write(uint8_t bt, InstPos p) {
        if (code.len < code.cap && pos.len < pos.cap) [[likely]] {
            code.items[code.len++] = bt;
            pos.items[pos.len++] = p;
            return Err::None;
        }
        return writeGrow(bt, p);
    }
    // The new constant's index. Never searches for an equal value. A full pool
    // (MAX_CONSTANTS) is refused with OutOfMemory; the compiler reports that
    // case itself before it gets here.
    [[nodiscard]] Result<uint8_t> addConst(TValue v);
    // Turns the final Op_Return of a module's code into Op_EndMod.
    void makeChangesForModule();
    void free();

private:
    [[nodiscard]] Err writeGrow(uint8_t bt, InstPos p);
};

} // namespace torvin
