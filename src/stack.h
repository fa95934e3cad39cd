#pragma once
// The value stack and the call frames.
//
// VStack is one fixed array inside the machine record, shared by every module
// and call, and a collector root (Gc.stack): every value from head up to, not
// including, top is marked. Pushing and popping never allocate and never
// collect. Slots at and above top are stale and never read. count is
// bookkeeping only (the machine lowers top directly when it drops a frame's
// slots); no result depends on it.
//
// Every module has its own CallStack of FRAMES_MAX frames (Module.frames);
// frames 0 .. Module.frameCount-1 are in use and their closures are roots.
// The operand readers trust the compiler: the bytes they read are there.

#include <cstddef>
#include <cstdint>

#include "common.h"
#include "instruction.h"
#include "object.h"
#include "table.h"
#include "value.h"

namespace torvin {

inline constexpr std::size_t VSTACK_MAX = 16320;
inline constexpr std::size_t FRAMES_MAX = 64;

struct VStack {
    TValue stack[VSTACK_MAX];
    TValue* head;
    TValue* top;
    std::size_t count;

    // Empty: slot 0 holds nil, head and top at slot 0.
    void reset() {
        stack[0] = NIL_VAL;
        head = stack;
        top = stack;
        count = 0;
    }
    std::size_t presentcount() const { return static_cast<std::size_t>(top - head); }

    [[nodiscard]] Err push(TValue v) {
        if (presentcount() == VSTACK_MAX) [[unlikely]]
            return Err::StackOverflow;
        *top++ = v;
        ++count;
        return Err::None;
    }
    Result<TValue> pop() {
        if (top == head) [[unlikely]]
            return Err::StackUnderflow;
        --count;
        return *--top;
    }
    // For callers that have just checked the depth (the dispatch loop's fast paths).
    void pushUnchecked(TValue v) {
        *top++ = v;
        ++count;
    }
    TValue popUnchecked() {
        --count;
        return *--top;
    }
};

// The operand readers over a code pointer, each advancing it past what it
// reads: the frame's readers below apply them to frame->ip, the dispatch
// loop, which keeps ip in a local, to that.
inline uint8_t readRawByteAt(uint8_t*& ip) { return *ip++; }
inline uint16_t readU16At(uint8_t*& ip) {
    uint16_t hi = ip[0];
    uint16_t lo = ip[1];
    ip += 2;
    return static_cast<uint16_t>((hi << 8) | lo);
}

struct CallFrame {
    OClosure* closure;
    uint8_t* ip;
    TValue* slots;
    StringTable* globals;
    uint32_t globOwner;

    uint8_t readRawByte() { return readRawByteAt(ip); }
    OpCode readByte() { return static_cast<OpCode>(readRawByteAt(ip)); }
    uint16_t readU16() { return readU16At(ip); }
    TValue readConst() { return closure->function->ins.cons[readRawByte()]; }
    OString* readStringConst() { return readConst().asObj()->asString(); }
};

struct CallStack {
    CallFrame stack[FRAMES_MAX];
};

} // namespace torvin
