#include "runtime_errors.h"

#include "gc.h"
#include "instruction.h"
#include "module.h"
#include "numtext.h"
#include "object.h"
#include "vm.h"

// Every piece of a report is one write to the collector's writer, and the
// numbers are formatted on the native stack: a report must work when memory
// is exhausted, so nothing here allocates or collects.

namespace torvin {

namespace {

// The source line of the last byte a frame has read. A frame that has read
// nothing yet (only possible for a frame just pushed) shows its first byte.
std::size_t frameLine(const CallFrame& f) {
    const Instruction& ins = f.closure->function->ins;
    std::size_t i = static_cast<std::size_t>(f.ip - ins.code.items);
    i = i == 0 ? 0 : i - 1;
    return i < ins.pos.len ? ins.pos[i].line : 0;
}

} // namespace

void Vm::report(const std::string_view* pieces, std::size_t n) {
    const Writer& out = gc->tstdout;
    bool haveFrame = cmod != nullptr && cmod->frameCount > 0;
    // Before frame 0 exists (only when memory ran out while starting the run)
    // there is no line to show; the header then says line 0.
    IntText line(haveFrame ? frameLine(cmod->frames.stack[cmod->frameCount - 1]) : 0);
    if (out.write(line.view()) != Err::None) return;
    if (out.write(" ") != Err::None) return;
    if (out.write(rt::NONG_LINE) != Err::None) return;
    if (out.write(" ") != Err::None) return;
    if (out.write(rt::RUNTIME_ERROR) != Err::None) return;
    if (out.write(" : \n") != Err::None) return;
    for (std::size_t i = 0; i < n; ++i)
        if (!pieces[i].empty() && out.write(pieces[i]) != Err::None) return;
    if (out.write("\n") != Err::None) return;
    if (haveFrame) {
        for (uint32_t k = cmod->frameCount; k-- > 0;) {
            const CallFrame& f = cmod->frames.stack[k];
            IntText fl(frameLine(f));
            if (out.write("[") != Err::None) return;
            if (out.write(fl.view()) != Err::None) return;
            if (out.write(rt::NONG_LINE) != Err::None) return;
            if (out.write("] ") != Err::None) return;
            const OString* name = f.closure->function->name;
            if (name != nullptr) {
                if (out.write(name->view()) != Err::None) return;
                if (out.write("()\n") != Err::None) return;
            } else {
                if (out.write(rt::SCRIPT_FRAME) != Err::None) return;
                if (out.write("\n") != Err::None) return;
            }
        }
    }
    resetStack();
}

void Vm::throwRuntimeError(std::string_view msg) { report(&msg, 1); }

void Vm::throwRuntimeError(std::string_view msg, std::string_view arg) {
    const std::string_view pieces[] = {msg, arg};
    report(pieces, 2);
}

void Vm::throwRuntimeError(std::string_view msg, Err e) {
    const std::string_view pieces[] = {msg, "error.", errName(e)};
    report(pieces, 3);
}

void Vm::throwSubTypeMismatch(std::string_view leftText, std::string_view leftType,
                              std::string_view rightText, std::string_view rightType) {
    const std::string_view pieces[] = {leftText,  rt::SUB_OPEN, leftType,  rt::SUB_AND,
                                       rightText, rt::SUB_OPEN, rightType, rt::SUB_TAIL};
    report(pieces, sizeof pieces / sizeof pieces[0]);
}

void Vm::throwUnknownOpcode(uint8_t op) {
    throwRuntimeError(rt::UNKNOWN_OPCODE);
    // A byte that is no opcode at all is shown by its number.
    IntText num(op);
    std::string_view name = op < OP_COUNT ? std::string_view(opName(op)) : num.view();
    const Writer& out = gc->tstdout;
    if (out.write(rt::OPCODE_ARROW) != Err::None) return;
    if (out.write(rt::OPCODE_ENUM) != Err::None) return;
    if (out.write(".") != Err::None) return;
    (void)out.write(name);
}

void Vm::writeOut(std::string_view text) {
    if (!text.empty()) (void)gc->tstdout.write(text);
}

} // namespace torvin
