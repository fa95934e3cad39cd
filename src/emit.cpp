// Emission: every byte goes to the end of the current function's code with
// the line of the token consumed last. Jumps are emitted with a placeholder
// operand and patched once their target is known.

#include "compiler.h"

#include "compile_errors.h"
#include "object.h"

namespace torvin {

Instruction& Compiler::ins() { return function->ins; }

Err Compiler::emitBt(uint8_t bt) { return ins().write(bt, InstPos::ofLine(parser->previous.line)); }

Err Compiler::emitTwoRaw(uint8_t hi, uint8_t lo) {
    if (Err e = emitBt(hi); e != Err::None) return e;
    return emitBt(lo);
}

bool Compiler::roomForConst() {
    if (ins().cons.len < MAX_CONSTANTS) return true;
    err(cmsg::TOO_MANY_CONSTS);
    return false;
}

Result<uint8_t> Compiler::makeConst(TValue v) {
    // A full pool has been reported; index 0 keeps the code well formed, and
    // the failed compile never hands the function out.
    if (!roomForConst()) return uint8_t{0};
    return ins().addConst(v);
}

Err Compiler::emitConst(TValue v) {
    if (Err e = emitBt(Op_Const); e != Err::None) return e;
    Result<uint8_t> idx = makeConst(v);
    if (!idx) return idx.error();
    return emitBt(*idx);
}

Result<uint32_t> Compiler::emitJump(uint8_t op) {
    if (Err e = emitBt(op); e != Err::None) return e;
    if (Err e = emitTwoRaw(0xFF, 0xFF); e != Err::None) return e;
    return static_cast<uint32_t>(ins().code.len - 2);
}

void Compiler::patchJump(uint32_t offset) {
    std::size_t dist = ins().code.len - offset - 2;
    if (dist > MAX_JUMP) {
        err(cmsg::LOOP_JUMP_TOO_BIG);
        return;
    }
    ins().code[offset] = static_cast<uint8_t>(dist >> 8);
    ins().code[offset + 1] = static_cast<uint8_t>(dist & 0xFF);
}

Err Compiler::emitLoop(std::size_t loopStart) {
    if (Err e = emitBt(Op_Loop); e != Err::None) return e;
    std::size_t dist = ins().code.len - loopStart + 2;
    if (dist > MAX_JUMP) err(cmsg::LOOP_TOO_BIG);
    return emitTwoRaw(static_cast<uint8_t>((dist >> 8) & 0xFF), static_cast<uint8_t>(dist & 0xFF));
}

void Compiler::patchBreaks() {
    for (uint32_t off : loop->breaks) patchJump(off);
}

LoopFlow* LoopFlow::init(Allocator& al, uint32_t depth) {
    auto* lf = static_cast<LoopFlow*>(al.alloc(sizeof(LoopFlow)));
    if (!lf) return nullptr;
    lf->breaks = {};
    lf->depth = depth;
    if (!lf->breaks.reserve(al, 1)) {
        al.release(lf, sizeof(LoopFlow));
        return nullptr;
    }
    return lf;
}

void LoopFlow::free(Allocator& al) {
    breaks.free(al);
    al.release(this, sizeof(LoopFlow));
}

} // namespace torvin
