#pragma once
// Superinstructions made at load time. Once a script's or a module's code is
// compiled, fuseCode rewrites, in each of its functions, the opcode byte of
// the first instruction of every recognised run (fused_ops.def) into a fused
// operation. Nothing else changes: the operand bytes, the later instructions
// of the run and the positions stay, so a jump into the middle of a run runs
// the plain instructions from there, and a fused handler whose type or room
// check fails hands over to the plain handler of the first instruction,
// which goes on through the unchanged bytes exactly as unfused code would:
// the same results, reports, lines and collection points.
//
// The compiler never sees fused operations; builds without TORVIN_FUSION
// never make them.

#include <cstdint>

#include "instruction.h"

#ifndef TORVIN_FUSION
#define TORVIN_FUSION 1
#endif

namespace torvin {

struct OFunction;

enum FusedOp : uint8_t {
    Fo_BeforeFirst_ = OP_COUNT - 1,
#define TORVIN_FUSED(name, first) name,
#include "fused_ops.def"
#undef TORVIN_FUSED
    Fo_End_
};

inline constexpr int FUSED_COUNT = Fo_End_ - OP_COUNT;

// Rewrites fn's code and, through its constant pool, that of every function
// nested in it. Code it cannot decode to its end is left as it is from
// there on. Does nothing in a build without TORVIN_FUSION.
void fuseCode(OFunction* fn);

} // namespace torvin
