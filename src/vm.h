#pragma once
// The virtual machine: one record per run, made, booted, interpreted and
// freed once each, in that order (newVm, bootVm, interpret, freeVm).
//
// Who owns what: the record and the module records come from the handy
// allocator; every object belongs to the collector. The value stack lives
// inside the record and is a collector root from boot on (Gc.stack).
//
// When a collection can run: inside any counted allocation (objects, string
// bytes, closure upvalue arrays, compiler records) and so inside every native
// function. The dispatch loop keeps ip and the stack top in locals and writes
// both back (frame->ip, stack.top) before anything that can collect, call out
// or report; anything new stays on the value stack until it is linked into a
// reachable place.
//
// The current frame is always the top frame of the current module (cmod). It
// is worked out again after Op_Call, after an Op_Return that does not end the
// run, and after Op_Import and Op_EndMod (which change cmod).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "common.h"
#include "object.h"
#include "stack.h"
#include "value.h"

namespace torvin {

struct Compiler;
struct Gc;
struct Module;

enum class IntrpResult : uint8_t { Ok = 0, CompileError = 1, RuntimeError = 2 };

// The remainder of two numbers: the sign follows the divisor.
inline double numMod(double a, double b) {
    // Whole positive operands (the common case) need no fmod: the integer
    // remainder is exact and has the same sign. Below 2^32 the narrower
    // division is the quicker one.
    if (a > 0 && b > 0 && a < 0x1p32 && b < 0x1p32 &&
        static_cast<double>(static_cast<uint32_t>(a)) == a &&
        static_cast<double>(static_cast<uint32_t>(b)) == b)
        return static_cast<double>(static_cast<uint32_t>(a) % static_cast<uint32_t>(b));
    if (a > 0 && b > 0 && a < 0x1p62 && b < 0x1p62 &&
        static_cast<double>(static_cast<int64_t>(a)) == a &&
        static_cast<double>(static_cast<int64_t>(b)) == b)
        return static_cast<double>(static_cast<int64_t>(a) % static_cast<int64_t>(b));
    double r = std::fmod(a, b);
    // For a negative dividend (tested on a, not on r; NaN and -0 do not count
    // as negative).
    if (a < 0) r = std::fmod(r + b, b);
    return r;
}

// Whether the processor rounds a double down in one instruction (SSE4.1,
// which the x86-64 baseline does not promise), read once at start-up.
extern bool CPU_FLOORS_DOUBLES;

// floor(x), for callers that have checked CPU_FLOORS_DOUBLES.
inline double floorByCpu(double x) {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
    double r;
    asm("roundsd $9, %1, %0" : "=x"(r) : "x"(x)); // 9: toward -inf, inexact not signalled
    return r;
#else
    return std::floor(x);
#endif
}

// numMod where b is known to be a whole number above 0 and below 2^32 (a
// constant divisor): only a needs the tests of the integer path.
//
// A loop whose running value goes through the remainder (s = (s + x) % k)
// waits for it every pass, and a double's trip through an integer division
// (two conversions and the division) is the longest wait of such a pass.
// Where the processor floors doubles, a below 2^51 takes the quotient from a
// multiplication by 1 / b instead, which does not wait for a. The product,
// rounded twice, is within (a / b) * 2^-52 of a / b, less than 1 / b for
// such an a, and a / b is either whole or at least 1 / b above and below
// the whole numbers around it, so the product's floor q is floor(a / b) or
// one less. q * b and a - q * b are exact, the remainder then lies in
// [0, 2b), and one subtraction of b settles it.
inline double numModWholeDivisor(double a, double b) {
    if (CPU_FLOORS_DOUBLES && a > 0 && a < 0x1p51 && floorByCpu(a) == a) {
        double q = floorByCpu(a * (1.0 / b));
        double r = a - q * b;
        return r >= b ? r - b : r;
    }
    if (a > 0 && a < 0x1p32 && static_cast<double>(static_cast<uint32_t>(a)) == a)
        return static_cast<double>(static_cast<uint32_t>(a) % static_cast<uint32_t>(b));
    return numMod(a, b);
}

// Selectors of doBinaryOpComp and doValueComp.
enum BinaryComp : uint8_t { C_Gt = 0, C_Lt = 1, C_Gte = 2, C_Lte = 3 };
enum ValueComp : uint8_t { C_Eq = 0, C_Neq = 1 };

// The outcome of a machine step that reports its own failure: false means
// the report is written (or, where the step says so, that none is due), and
// the caller only ends the run or adds its own line after it.
struct [[nodiscard]] SelfReported {
    bool ok;
    constexpr SelfReported(bool b) : ok(b) {}
    constexpr explicit operator bool() const { return ok; }
};
// The outcome of a step whose failure the caller reports: false means nothing
// is written yet.
struct [[nodiscard]] CallerReports {
    bool ok;
    constexpr CallerReports(bool b) : ok(b) {}
    constexpr explicit operator bool() const { return ok; }
};

struct Vm {
    Compiler* compiler; // the main script's; null until interpret made one
    VStack stack;
    Gc* gc;
    Module* cmod; // the module whose frames the loop runs

    // Where global names were last found, by the address of the instruction
    // that looked: the name, the table storage it was found in and its value
    // there. Spares the dispatch loop a probe, and keying by the instruction
    // rather than the name keeps the name's own record off the way to the
    // value.
    //
    // A name is never removed from a globals table, so while a storage block
    // lives its slots keep their names and an entry for it stays true. A
    // block is only released when its table grows (or at teardown); every
    // insertion into a globals table therefore goes through putGlobal,
    // which forgets every entry when the storage moved, so that a later block
    // at a released one's address is never taken for it.
    //
    // A read may also find a built-in: the table did not hold the name. Its
    // entry holds the built-in's value and the table's storage with the low
    // bit set (BUILTIN_ENTRY), which no write's test matches, and it stays
    // true until the table gains that name: putGlobal forgets every entry
    // when a table gains any name. The built-ins are all defined at boot.
    struct GlobalSlot {
        const OString* name;
        uintptr_t storage;
        TValue* value;
    };
    static constexpr uintptr_t BUILTIN_ENTRY = 1; // storage blocks are 8-aligned
    static uintptr_t storageKey(const StringTable* globals) {
        return reinterpret_cast<uintptr_t>(globals->storageId());
    }
    static bool holdsBuiltin(const GlobalSlot& c, const StringTable* globals, const OString* name) {
        return c.name == name && c.storage == (storageKey(globals) | BUILTIN_ENTRY);
    }
    GlobalSlot& globalEntry(const uint8_t* site) {
        auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(site)) * 2654435761u;
        return globalCache[at >> 24];
    }
    static constexpr std::size_t GLOBAL_CACHE_SIZE = 256; // indexed by 8 bits
    GlobalSlot globalCache[GLOBAL_CACHE_SIZE] = {};
    // Standard-module members found by getModProp. Such a member depends on
    // the module object's name hash, the member name (whose interned string
    // the member table keeps alive), the current module's proxies and the
    // loaded script modules, which are only ever added to: a hit needs the
    // same name hash, member, current module and module count.
    struct MemberSlot {
        const OString* member;
        uint32_t modHash;
        const Module* cmod;
        std::size_t modules;
        TValue value;
    };
    // Two ways a set, the one found last first, so that two members a loop
    // takes by turns stay side by side even when they share a set.
    static constexpr unsigned MEMBER_CACHE_BITS = 7;
    MemberSlot memberCache[std::size_t{1} << MEMBER_CACHE_BITS][2] = {};
    // The multiplies draw every bit of both hashes into the top bits, which
    // pick the set.
    static std::size_t memberCacheSet(uint32_t modHash, const OString* member) {
        uint32_t k = ((modHash * 0x9E3779B1u) ^ member->hash) * 0x85EBCA6Bu;
        return k >> (32 - MEMBER_CACHE_BITS);
    }
    // The member remembered for these keys; null when none is.
    const TValue* cachedMember(uint32_t modHash, const OString* member, std::size_t modules) const {
        for (const MemberSlot& c : memberCache[memberCacheSet(modHash, member)]) {
            if (c.member == member && c.modHash == modHash && c.cmod == cmod &&
                c.modules == modules)
                return &c.value;
        }
        return nullptr;
    }
    void rememberMember(uint32_t modHash, const OString* member, std::size_t modules,
                        TValue value) {
        MemberSlot* set = memberCache[memberCacheSet(modHash, member)];
        set[1] = set[0];
        set[0] = MemberSlot{member, modHash, cmod, modules, value};
    }

    // The value of name in globals, remembered in the cache; null when the
    // table does not hold it.
    TValue* globalSlot(StringTable* globals, OString* name, const uint8_t* site) {
        GlobalSlot& c = globalEntry(site);
        if (c.name == name && c.storage == storageKey(globals)) [[likely]]
            return c.value;
        return findGlobal(globals, name, c);
    }
    // StringTable::put into a globals table, forgetting the cache when the
    // table's storage moved or the name is new to it. The table lives on the
    // handy allocator: growing it never collects.
    [[nodiscard]] Err putGlobal(StringTable& globals, OString* name, TValue value);
    void forgetGlobalSlots() {
        std::fill(std::begin(globalCache), std::end(globalCache), GlobalSlot{});
    }
    // The built-in named name, for a read of globals at site that
    // globalSlot did not find, remembered in the cache; null when there is
    // none.
    TValue* builtinSlot(const StringTable* globals, OString* name, const uint8_t* site);
    // The miss: a probe, kept out of the dispatch loop's registers. None when
    // the entry holds the built-in of that name: the table does not hold it.
    TValue* findGlobal(StringTable* globals, OString* name, GlobalSlot& c);

    // --- life cycle (vm.cpp) ---
    // The record from the handy allocator, fields empty; OutOfMemory.
    static Result<Vm*> newVm(Allocator& handy);
    // The default module "_d_", the value stack as a root, the ten built-in
    // names. A failure (only when memory runs out) stops at the failing step
    // and is returned; the run must not go on then.
    [[nodiscard]] Err bootVm(Gc* collector); // may collect
    // Compiles the whole source and runs it. Compile errors give
    // RuntimeError; CompileError means the compiler failed internally.
    IntrpResult interpret(std::string_view src); // may collect
    // The main compiler, every object, table and module, then the record.
    void freeVm();
    // Enters one built-in name bound to a new native-function object.
    [[nodiscard]] Err defineNative(std::string_view name, NativeFn fn); // may collect

    // --- the dispatch loop (vm_run.cpp) ---
    IntrpResult run(); // may collect

    // The value dist places below the top (0 is the top). No bound test:
    // only where the compiled code guarantees the value is there.
    TValue peek(std::size_t dist) const {
        TORVIN_ASSERT(dist < stack.presentcount());
        return stack.top[-1 - static_cast<std::ptrdiff_t>(dist)];
    }
    // Empties the value stack; frames and modules stay as they are.
    void resetStack() {
        stack.top = stack.head;
        stack.count = 0;
    }

    // --- cold paths of the loop (vm_slow.cpp) ---
    // Each pops its operands, pushes its one result and returns true, or
    // returns false for the loop to report the operation's message.
    CallerReports doBinaryOpAdd(); // may collect (joining strings)
    CallerReports doBinaryOpMul();
    CallerReports doBinaryOpDiv();
    CallerReports doBinaryOpMod();
    CallerReports doBinaryOpPow();
    CallerReports doBinaryOpComp(BinaryComp op);
    CallerReports doValueComp(ValueComp op);
    // Reports the kind mismatch itself; false with no report when the stack
    // or an operand's text fails.
    SelfReported doBinaryOpSub();

    // Calls the value argc places below the top. False after a failure whose
    // own report (or message) is written; the caller then reports
    // "Failed to call".
    SelfReported callVal(TValue callee, uint8_t argc); // may collect
    // Checks the arity and the frame room, then pushes the frame.
    SelfReported call(OClosure* closure, uint8_t argc);
    // The open upvalue of the slot, made when there is none. // may collect
    Result<OUpValue*> captureUpval(TValue* local);
    // Closes every open upvalue of the slot last and the slots above it.
    void closeUpv(TValue* last);
    // Op_Closure: the function constant is read; the upvalue pairs follow at
    // frame->ip. Writes its own report on failure. // may collect
    SelfReported makeClosure(CallFrame* frame, TValue fnConst);

    // Arrays, maps and indexing: each writes its own report on failure.
    SelfReported buildArray(uint16_t count); // may collect
    SelfReported buildHmap(uint16_t count);  // may collect
    SelfReported indexValue();               // may collect (indexing a string)
    SelfReported subscriptAssign();
    // Op_Show: writes the value (no container path), ignoring a failed write.
    void printValue(TValue v);
    // The globals of the first loaded module whose hash is owner, or null.
    StringTable* globalsOf(uint32_t owner) const;

    // --- modules (import.cpp) ---
    // Op_Import with its name constant read; the path value is on top.
    // Runs every check and report of the import, "Failed to import module"
    // included. True: go on in the top frame of cmod, which is the imported
    // module's frame 0 for a script import (the path stays beneath it) or the
    // importer's frame with the path popped for a standard import.
    SelfReported opImport(TValue nameConst); // may collect
    // Reads and runs an import; false after its own report (none when the
    // file cannot be read). // may collect
    SelfReported importModule(std::string_view name, std::string_view path);
    // Op_GetModProp with its member-name constant read: replaces the module
    // object on top by the member. False after its report.
    SelfReported getModProp(TValue nameConst);
    // Op_EndMod: drops the module's frame and path value and makes its origin
    // current. False ends the run (no report for an empty stack).
    SelfReported endModule();
    // Teardown: frees the compilers of script modules whose code had not
    // ended (a run-time error inside a module). freeVm calls it first.
    void freeImportCompilers();

    // --- run-time error reports (runtime_errors.cpp) ---
    // One report: header, the message pieces back to back, the frame lines
    // of cmod; then the value stack is emptied. A failed write stops the
    // report there (and the stack is left as it was). Allocates nothing.
    void throwRuntimeError(std::string_view msg);
    void throwRuntimeError(std::string_view msg, std::string_view arg);
    // msg followed by "error." and the error's name.
    void throwRuntimeError(std::string_view msg, Err e);
    // The Bengali subtraction message with the operands' texts and type names.
    void throwSubTypeMismatch(std::string_view leftText, std::string_view leftType,
                              std::string_view rightText, std::string_view rightType);
    // The unknown-opcode report and the "OPCODE -> ..." text after it.
    void throwUnknownOpcode(uint8_t op);
    // Writes a text straight to standard output, ignoring a failed write.
    void writeOut(std::string_view text);

private:
    void report(const std::string_view* pieces, std::size_t n);
    // Reports msg; false, for the cold paths' early exits.
    SelfReported fail(std::string_view msg) {
        throwRuntimeError(msg);
        return false;
    }
};

} // namespace torvin
