// The compiler: emitted bytes, constants and lines, the compile-error reports
// (exact stdout), recovery, limits, deep nesting and rooting during a compile.

#include "compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "alloc.h"
#include "compile_errors.h"
#include "gc.h"
#include "object.h"

namespace torvin {
namespace {

// One collector and one top-level compiler, torn down with leak checks.
class Env {
public:
    // Both allocators are ready before this body runs, as members are initialised first. Writer{1}
    // is the standard output, which CaptureStdout can catch during compile; a test may swap the
    // writer later, as FailedWritesStillFailTheCompile does.
    Env() : internal_("internal"), handy_("handy") {
        Result<Gc*> g = Gc::create(internal_, handy_);
        EXPECT_TRUE(g.ok());
        gc = *g;
        gc->boot(Writer{1}, Writer{2});
    }
    // The order matters. The compiler gives its memory back through the collector, so it goes
    // first. The collector's pointer to it is then cleared, because it would refer to a freed
    // record while gc->free runs. The collector's own record came from internal_ and goes last,
    // and only then can both counts be zero.
    ~Env() {
        if (comp) comp->free(gc->getAlc());
        gc->compiler = nullptr;
        gc->free();
        gc->freeGc(internal_);
        EXPECT_EQ(internal_.liveBlocks(), 0u);
        EXPECT_EQ(handy_.liveBlocks(), 0u);
    }

    // The function, or null on a reported fault; stdout lands in `out`.
    OFunction* compile(std::string_view src, bool module = false) {
        // The copy lives as long as the Env, so a temporary passed as src cannot vanish while comp
        // is still in use. Call compile once for each Env: a second call would replace comp, and
        // the destructor frees only the one it finds there.
        source = std::string(src);
        Result<Compiler*> c = Compiler::create(source, gc, Ft_SCRIPT);
        EXPECT_TRUE(c.ok());
        comp = *c;
        // Set before compiling, because a collection can run in the middle of a compile and has to
        // find the functions being built through this pointer.
        gc->compiler = comp;
        testing::internal::CaptureStdout();
        Result<OFunction*> fn = module ? comp->compileModule(source) : comp->compile(source);
        out = testing::internal::GetCapturedStdout();
        // A fault in the source is not an error result: the result is ok and holds null, with the
        // report in out. An error result stands for a failure such as exhausted memory, which
        // these tests do not expect.
        EXPECT_TRUE(fn.ok());
        return fn.ok() ? *fn : nullptr;
    }

    Gc* gc = nullptr;
    Compiler* comp = nullptr;
    std::string source;
    std::string out;

private:
    // The collector works on both allocators, so they must outlive it. They do, although they are
    // declared last, because the destructor's body frees the collector before any member is
    // destroyed.
    HeapAllocator internal_;
    HeapAllocator handy_;
};

// Opcodes and operands come back as one run of bytes, and an operand can have the same value as an
// opcode; opcodeOffsets tells the two apart.
std::vector<uint8_t> codeOf(const OFunction* fn) {
    return std::vector<uint8_t>(fn->ins.code.begin(), fn->ins.code.end());
}

// A constant of another kind gives a marker text, so the comparison fails with a readable message
// instead of reading a wrong object. The index must lie inside the pool.
std::string strConst(const OFunction* fn, std::size_t i) {
    TValue v = fn->ins.cons[i];
    if (!v.isObj() || v.asObj()->objtype != Ot_String) return "<not a string>";
    return std::string(v.asObj()->asString()->view());
}

// The report line: "[" line NONG_LINE "] " ERR, the place, ": " message.
std::string reportLine(int line, std::string_view place, std::string_view msg) {
    // Built from the cmsg constants that the compiler's messages are named by, so rewording one of
    // them needs no change in the tables; the brackets, spaces and order are fixed here.
    std::string r = "[";
    r += std::to_string(line);
    r += cmsg::NONG_LINE;
    r += "] ";
    r += cmsg::ERR;
    r += place;
    r += ": ";
    r += msg;
    r += "\n";
    return r;
}
// At an ordinary token, and at the end of the source.
std::string at(int line, std::string_view lexeme, std::string_view msg) {
    // The place ends in a space after the closing quote, which comes out before the colon; atEnd
    // adds no such space. The lexeme is the source text of the token, so a string keeps its quotes
    // and its escapes undecoded.
    std::string place = " ";
    place += cmsg::ERR_AT;
    place += " ''";
    place += lexeme;
    place += "' ";
    return reportLine(line, place, msg);
}
std::string atEnd(int line, std::string_view msg) {
    std::string place = " ";
    place += cmsg::ERR_AT_END;
    return reportLine(line, place, msg);
}

// prefix0 suffix prefix1 suffix ... (pieces appended one by one: g++ 12
// warns falsely on chains of string + to_string).
std::string numbered(std::string_view first, std::string_view prefix, int n,
                     std::string_view suffix) {
    // The first piece has its own prefix so that a list does not start with a separator:
    // numbered("p", ", p", 3, "") gives "p0, p1, p2". The count starts at 0, so the last name
    // carries n - 1.
    std::string r;
    for (int i = 0; i < n; ++i) {
        r += i ? prefix : first;
        r += std::to_string(i);
        r += suffix;
    }
    return r;
}

std::string repeat(std::string_view s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// ------------------------------------------------------------ emitted bytes

struct BytesCase {
    const char* name;
    std::string_view src;
    // The whole code of the script, with the Op_Nil and Op_Return that end each one.
    std::vector<uint8_t> code;
};

// Names and numbers enter the constant pool in the order they are read, so in "a = b = 1" a is 0,
// b is 1 and the number is 2. Jump operands take two bytes, high byte first, and count from the
// byte after the operand. In "while c do end" Op_JumpIfFalse ends before offset 5 and goes 4 on to
// the Op_Pop at 9; Op_Loop ends before 9 and goes 9 back to the condition at 0. Locals start at
// slot 1, since slot 0 is reserved.
const BytesCase kBytes[] = {
    {"assign global", "x = 1", {Op_Const, 1, Op_SetGlob, 0, Op_Pop, Op_Nil, Op_Return}},
    {"and skips pop and right operand",
     "a and b",
     {Op_GetGlob, 0, Op_JumpIfFalse, 0, 3, Op_Pop, Op_GetGlob, 1, Op_Pop, Op_Nil, Op_Return}},
    {"or",
     "a or b",
     {Op_GetGlob, 0, Op_JumpIfFalse, 0, 3, Op_Jump, 0, 3, Op_Pop, Op_GetGlob, 1, Op_Pop, Op_Nil,
      Op_Return}},
    {"empty source", "", {Op_Nil, Op_Return}},
    {"blanks and comments", "  # nothing here\n\t\n# more", {Op_Nil, Op_Return}},
    {"unary minus before power",
     "-2 ** 2",
     {Op_Const, 0, Op_Neg, Op_Const, 1, Op_Pow, Op_Pop, Op_Nil, Op_Return}},
    {"power is left-associative",
     "2 ** 3 ** 2",
     {Op_Const, 0, Op_Const, 1, Op_Pow, Op_Const, 2, Op_Pow, Op_Pop, Op_Nil, Op_Return}},
    {"minus is left-associative",
     "1 - 2 - 3",
     {Op_Const, 0, Op_Const, 1, Op_Sub, Op_Const, 2, Op_Sub, Op_Pop, Op_Nil, Op_Return}},
    {"not binds before equals",
     "!a == b",
     {Op_GetGlob, 0, Op_Not, Op_GetGlob, 1, Op_Eq, Op_Pop, Op_Nil, Op_Return}},
    {"assignment chain",
     "a = b = 1",
     {Op_Const, 2, Op_SetGlob, 1, Op_SetGlob, 0, Op_Pop, Op_Nil, Op_Return}},
    {"nested index assignment",
     "a[b][c] = d",
     {Op_GetGlob, 0, Op_GetGlob, 1, Op_Index, Op_GetGlob, 2, Op_GetGlob, 3, Op_SubAssign, Op_Pop,
      Op_Nil, Op_Return}},
    {"chained calls", "f()()", {Op_GetGlob, 0, Op_Call, 0, Op_Call, 0, Op_Pop, Op_Nil, Op_Return}},
    {"call arguments",
     "f(1, 2)",
     {Op_GetGlob, 0, Op_Const, 1, Op_Const, 2, Op_Call, 2, Op_Pop, Op_Nil, Op_Return}},
    {"empty array", "[]", {Op_Array, 0, 0, Op_Pop, Op_Nil, Op_Return}},
    {"empty map as initialiser", "let m = {}", {Op_Hmap, 0, 0, Op_DefGlob, 0, Op_Nil, Op_Return}},
    {"map literal",
     "let m = {1: 2, 3: 4}",
     {Op_Const, 1, Op_Const, 2, Op_Const, 3, Op_Const, 4, Op_Hmap, 0, 2, Op_DefGlob, 0, Op_Nil,
      Op_Return}},
    {"let without initialiser", "let x", {Op_Nil, Op_DefGlob, 0, Op_Nil, Op_Return}},
    {"member access", "m.f", {Op_GetGlob, 0, Op_GetModProp, 1, Op_Pop, Op_Nil, Op_Return}},
    {"literals",
     "nil true false",
     {Op_Nil, Op_Pop, Op_True, Op_Pop, Op_False, Op_Pop, Op_Nil, Op_Return}},
    {"comparisons",
     "a < b <= c > d >= e != f",
     {Op_GetGlob, 0,          Op_GetGlob, 1,      Op_Lt,      Op_GetGlob, 2,
      Op_Lte,     Op_GetGlob, 3,          Op_Gt,  Op_GetGlob, 4,          Op_Gte,
      Op_GetGlob, 5,          Op_Neq,     Op_Pop, Op_Nil,     Op_Return}},
    {"arithmetic",
     "a * b / c % d + e",
     {Op_GetGlob, 0, Op_GetGlob, 1, Op_Mul, Op_GetGlob, 2, Op_Div, Op_GetGlob, 3, Op_Mod,
      Op_GetGlob, 4, Op_Add, Op_Pop, Op_Nil, Op_Return}},
    {"block pops its locals",
     "{ let a = 1 let b = 2 }",
     {Op_Const, 0, Op_Const, 1, Op_Pop, Op_Pop, Op_Nil, Op_Return}},
    {"locals are read by slot",
     "{ let a = 1 a = a }",
     {Op_Const, 0, Op_GetLocal, 1, Op_SetLocal, 1, Op_Pop, Op_Pop, Op_Nil, Op_Return}},
    {"if without else",
     "if c then end",
     {Op_GetGlob, 0, Op_JumpIfFalse, 0, 4, Op_Pop, Op_Jump, 0, 1, Op_Pop, Op_Nil, Op_Return}},
    {"if with else",
     "if c then 1 else 2 end",
     {Op_GetGlob, 0, Op_JumpIfFalse, 0, 7, Op_Pop, Op_Const, 1, Op_Pop, Op_Jump, 0, 4, Op_Pop,
      Op_Const, 2, Op_Pop, Op_Nil, Op_Return}},
    {"while loops back to its condition",
     "while c do end",
     {Op_GetGlob, 0, Op_JumpIfFalse, 0, 4, Op_Pop, Op_Loop, 0, 9, Op_Pop, Op_Nil, Op_Return}},
    {"return in a function",
     "func f() return 1 end",
     {Op_Closure, 1, Op_DefGlob, 0, Op_Nil, Op_Return}},
    {"import at the top level",
     "import m \"m.trv\"",
     {Op_Const, 1, Op_Import, 0, Op_Nil, Op_Return}},
    {"semicolons are optional",
     "let x = 1; x; return_ = 2;",
     {Op_Const, 1, Op_DefGlob, 0, Op_GetGlob, 2, Op_Pop, Op_Const, 4, Op_SetGlob, 3, Op_Pop, Op_Nil,
      Op_Return}},
};

TEST(CompilerBytes, Table) {
    for (const BytesCase& c : kBytes) {
        SCOPED_TRACE(c.name);
        // A fresh Env for each case, so that the constant indexes start at 0 again.
        Env env;
        OFunction* fn = env.compile(c.src);
        ASSERT_NE(fn, nullptr) << env.out;
        EXPECT_EQ(env.out, "");
        EXPECT_EQ(codeOf(fn), c.code);
        // Each code byte, operands included, has its own source position, so the two arrays must
        // grow together.
        EXPECT_EQ(fn->ins.pos.len, fn->ins.code.len);
    }
}

TEST(CompilerBytes, AssignGlobalConstants) {
    Env env;
    OFunction* fn = env.compile("x = 1");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->ins.cons.len, 2u);
    EXPECT_EQ(strConst(fn, 0), "x");
    EXPECT_EQ(fn->ins.cons[1].asNumber(), 1.0);
}

// The pool does not look for an equal name already in it. That is why 257 uses of one global are
// enough to overflow it in the limit cases.
TEST(CompilerBytes, EveryGlobalUseAddsAConstant) {
    Env env;
    OFunction* fn = env.compile("g\ng\ng\n");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->ins.cons.len, 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(strConst(fn, i), "g");
}

// A module ends in Op_EndMod where a script has Op_Return; the Op_Nil before it is the same in
// both.
TEST(CompilerBytes, EmptyModuleEndsInEndMod) {
    Env env;
    OFunction* fn = env.compile("", true);
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(codeOf(fn), (std::vector<uint8_t>{Op_Nil, Op_EndMod}));
    EXPECT_EQ(fn->ins.cons.len, 0u);
}

TEST(CompilerBytes, ModuleLastByteIsEndMod) {
    Env env;
    OFunction* fn = env.compile("let a = 1\nfunc f() return a end\n", true);
    ASSERT_NE(fn, nullptr);
    std::vector<uint8_t> code = codeOf(fn);
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(code[code.size() - 2], Op_Nil);
    EXPECT_EQ(code.back(), Op_EndMod);
    // The nested function still ends in an ordinary return.
    OFunction* inner = fn->ins.cons[fn->ins.cons.len - 1].asObj()->asFunction();
    // The function is the last constant because its name joins the pool before it does.
    EXPECT_EQ(inner->ins.code[inner->ins.code.len - 1], Op_Return);
}

TEST(CompilerBytes, WhileLoopLandsOnCondition) {
    Env env;
    OFunction* fn = env.compile("let i = 0\nwhile i < 3 do i = i + 1 end\n");
    ASSERT_NE(fn, nullptr);
    std::vector<uint8_t> code = codeOf(fn);
    // The condition starts right after the let: Op_Const, Op_DefGlob.
    const std::size_t loopStart = 4;
    EXPECT_EQ(code[loopStart], Op_GetGlob);
    std::size_t loopAt = 0;
    for (std::size_t i = 0; i < code.size(); ++i)
        if (code[i] == Op_Loop) loopAt = i;
    ASSERT_NE(loopAt, 0u);
    // Backward distances also count from the byte after the operand. Here Op_Loop stands at offset
    // 21, so after is 24 and the distance must be 20 to reach 4.
    std::size_t after = loopAt + 3;
    std::size_t dist = code[loopAt + 1] * 256u + code[loopAt + 2];
    EXPECT_EQ(after - dist, loopStart);
    // The exit jump lands on the Op_Pop right after the loop.
    std::size_t exitAt = loopStart + 5;
    // The condition i < 3 takes five bytes: two for Op_GetGlob, two for Op_Const and one for
    // Op_Lt. The exit jump therefore stands at 9, and from 12 it must go 12 on to 24.
    ASSERT_EQ(code[exitAt], Op_JumpIfFalse);
    std::size_t exitDist = code[exitAt + 1] * 256u + code[exitAt + 2];
    EXPECT_EQ(exitAt + 3 + exitDist, after);
    EXPECT_EQ(code[after], Op_Pop);
}

// The jump of a break skips the Op_Pop at the end of the body, so the break has to drop the body's
// locals itself. Locals are found by slot: if a stayed on the stack, z would not lie in the slot
// the compiler gives it. Both ways out, the false condition and the break, must leave the same
// stack height at offset 26.
TEST(CompilerBytes, BreakPopsTheBodysLocals) {
    Env env;
    OFunction* fn = env.compile("{ while true do let a = 1 if a then break end end let z = 3 }");
    ASSERT_NE(fn, nullptr) << env.out;
    const std::vector<uint8_t> want = {
        Op_True,
        Op_JumpIfFalse,
        0,
        21,
        Op_Pop, // 0     condition, exit to 25
        Op_Const,
        0, // 5     let a = 1 (slot 1)
        Op_GetLocal,
        1,
        Op_JumpIfFalse,
        0,
        8,
        Op_Pop, // 7     if a then
        Op_Pop,
        Op_Jump,
        0,
        9, // 13    break: pop a, jump to 26
        Op_Jump,
        0,
        1,
        Op_Pop, // 17    end of if
        Op_Pop, // 21    end of body: pop a
        Op_Loop,
        0,
        25,     // 22    back to 0
        Op_Pop, // 25    exit
        Op_Const,
        1, // 26    break lands here; let z
        Op_Pop,
        Op_Nil,
        Op_Return,
    };
    EXPECT_EQ(codeOf(fn), want);
}

// A variable that a closure has captured must outlive the loop body, so leaving it takes Op_ClsUp
// where a plain local takes Op_Pop. The newest local goes first, which puts f before a.
TEST(CompilerBytes, BreakClosesACapturedLocal) {
    Env env;
    OFunction* fn = env.compile("while true do let a = 1 func f() return a end break end");
    ASSERT_NE(fn, nullptr) << env.out;
    std::vector<uint8_t> code = codeOf(fn);
    // break: the closure f (slot 2) is popped, the captured a (slot 1) closed.
    std::size_t jumpAt = 0;
    for (std::size_t i = 0; i + 2 < code.size(); ++i)
        if (code[i] == Op_Pop && code[i + 1] == Op_ClsUp && code[i + 2] == Op_Jump) jumpAt = i;
    // Zero can stand for not found, as the code starts with the loop's condition.
    EXPECT_NE(jumpAt, 0u);
}

// The offset of every opcode of a function's code, walked by operand layout;
// the walk stops after a byte that is no opcode.
std::vector<std::size_t> opcodeOffsets(const OFunction* fn) {
    // Stepping by operand layout is what keeps an operand byte from being taken for an opcode. The
    // code must be whole, since an operand cut off at the end would not be noticed here.
    std::vector<std::size_t> at;
    const Instruction& ins = fn->ins;
    for (std::size_t ip = 0; ip < ins.code.len;) {
        at.push_back(ip);
        uint8_t op = ins.code[ip];
        // The length of an unknown byte cannot be told, so the walk ends. Its offset is already in
        // the list, which lets a caller see it and fail, as NeverEmitsUnusedOpcodes does.
        if (op >= OP_COUNT) break;
        switch (opLayout(op)) {
        case OperandLayout::None: ip += 1; break;
        case OperandLayout::Const:
        case OperandLayout::Byte: ip += 2; break;
        case OperandLayout::U16: ip += 3; break;
        // The one layout whose length is not fixed: a constant index, then two bytes for each
        // captured variable. The count is taken from the function in the pool, so two captures
        // make 2 + 2 * 2 = 6 bytes.
        case OperandLayout::Closure:
            ip += 2 + 2 * ins.cons[ins.code[ip + 1]].asObj()->asFunction()->upvCount;
            break;
        }
    }
    return at;
}

TEST(CompilerBytes, EveryBreakLandsAfterItsOwnLoop) {
    // "if <global> then break end" leaves Op_GetGlob, Op_JumpIfFalse, Op_Pop
    // and then the break's Op_Jump: a break with no locals to drop. The first
    // loop has more breaks than its record starts with room for; in the
    // second, the inner loop's break must not reach the outer loop's end.
    struct Case {
        std::string src;
        std::vector<std::size_t> loopOfBreak; // per break, in order: 0 the outer loop, 1 the inner
    };
    // The first source puts 12 breaks in one loop. The second has a break before, inside and after
    // an inner loop, so a break list shared between loops would send one of them to the wrong end.
    const Case cases[] = {
        {"while a do " + repeat("if c then break end ", 12) + "end",
         std::vector<std::size_t>(12, 0)},
        {"while a do if c then break end while b do if c then break end end if c then break end end",
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        Env env;
        OFunction* fn = env.compile(c.src);
        ASSERT_NE(fn, nullptr) << env.out;
        const std::vector<uint8_t> code = codeOf(fn);
        std::vector<std::size_t> ops = opcodeOffsets(fn);
        // A loop ends right after the Op_Pop that follows its Op_Loop; an
        // inner loop's Op_Loop comes before the outer one's.
        std::vector<std::size_t> loopEnds;
        std::vector<std::size_t> breakTargets;
        for (std::size_t k = 0; k < ops.size(); ++k) {
            std::size_t ip = ops[k];
            // Op_Loop takes three bytes and the Op_Pop for the condition one more, so a break must
            // land at ip + 4, beyond that Op_Pop. A break has already dropped the condition, and
            // landing on the Op_Pop would drop one value too many.
            if (code[ip] == Op_Loop) {
                ASSERT_EQ(code[ip + 3], Op_Pop);
                loopEnds.push_back(ip + 4);
            }
            // The jump that closes the "if" does not match, because the opcode just before it is
            // the break's own Op_Jump and not an Op_Pop. Without this the "if" jumps would be
            // counted as breaks.
            if (code[ip] == Op_Jump && k >= 3 && code[ops[k - 1]] == Op_Pop &&
                code[ops[k - 2]] == Op_JumpIfFalse && code[ops[k - 3]] == Op_GetGlob)
                breakTargets.push_back(ip + 3 + code[ip + 1] * 256u + code[ip + 2]);
        }
        ASSERT_EQ(breakTargets.size(), c.loopOfBreak.size());
        // After turning the list round, index 0 is the outer loop and 1 the inner, as loopOfBreak
        // expects.
        std::reverse(loopEnds.begin(), loopEnds.end());
        for (std::size_t b = 0; b < breakTargets.size(); ++b) {
            ASSERT_LT(c.loopOfBreak[b], loopEnds.size());
            EXPECT_EQ(breakTargets[b], loopEnds[c.loopOfBreak[b]]) << "break " << b;
        }
    }
}

// Each capture is a pair of bytes. The first is 1 for a local of the enclosing function and 0 for
// one of that function's own upvalues; the second is the slot or upvalue index. Captures are
// listed in the order of first use, not of declaration.
TEST(CompilerBytes, ClosureUpvalueOperands) {
    Env env;
    // f captures b (first used inside g) and then a, both locals of the
    // block; g captures f's upvalue b and f's local c.
    OFunction* fn = env.compile(
        "{ let a = 1 let b = 2\n"
        "  func f() let c = 3 func g() return b + c end return a + b end }");
    ASSERT_NE(fn, nullptr) << env.out;
    std::vector<uint8_t> code = codeOf(fn);
    // a, b, then f's closure: constant 2, captures (1, 2) b and (1, 1) a.
    const std::vector<uint8_t> closure = {Op_Closure, 2, 1, 2, 1, 1};
    // The two lets take the first four bytes, an Op_Const with its operand each, so the closure
    // starts at offset 4.
    ASSERT_GE(code.size(), 4 + closure.size());
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 4, code.begin() + 10), closure);
    // The block end closes the captured locals and pops f: newest first.
    EXPECT_EQ(std::vector<uint8_t>(code.begin() + 10, code.end()),
              (std::vector<uint8_t>{Op_Pop, Op_ClsUp, Op_ClsUp, Op_Nil, Op_Return}));

    // The numbers 1 and 2 are constants 0 and 1. A function declared in a block is a local and
    // puts no name in the pool, so f itself is constant 2.
    OFunction* f = fn->ins.cons[2].asObj()->asFunction();
    EXPECT_EQ(f->upvCount, 2u);
    ASSERT_NE(f->name, nullptr);
    EXPECT_EQ(f->name->view(), "f");
    // Inside f: let c (slot 1), then g's closure: b through f's upvalue 0,
    // c as f's local slot 1.
    std::vector<uint8_t> fcode = codeOf(f);
    // Skips the Op_Const and operand of "let c = 3". The pair 0, 0 reaches b through f, which had
    // to capture it for g; 1, 1 is c in f's slot 1.
    EXPECT_EQ(std::vector<uint8_t>(fcode.begin() + 2, fcode.begin() + 8),
              (std::vector<uint8_t>{Op_Closure, 1, 0, 0, 1, 1}));
    OFunction* g = f->ins.cons[1].asObj()->asFunction();
    EXPECT_EQ(g->upvCount, 2u);
}

// Unlike global names, captured variables are looked up first, so the second use of a finds the
// existing upvalue.
TEST(CompilerBytes, SameOuterVariableTwiceIsOneUpvalue) {
    Env env;
    OFunction* fn = env.compile("{ let a = 1 func f() return a + a end }");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->ins.cons[1].asObj()->asFunction()->upvCount, 1u);
}

// A function that calls on its own name finds it in two ways. At the top level the name is global
// and is read by Op_GetGlob; in a block the function is a local of the enclosing code, so g
// captures itself as upvalue 0.
TEST(CompilerBytes, FunctionAtTopLevelIsGlobalInBlockIsLocal) {
    Env env;
    OFunction* fn = env.compile("func f() return f end { func g() return g end }");
    ASSERT_NE(fn, nullptr) << env.out;
    OFunction* f = fn->ins.cons[1].asObj()->asFunction();
    // The ending Op_Nil and Op_Return are emitted even after an explicit return, where control
    // does not reach them.
    EXPECT_EQ(codeOf(f), (std::vector<uint8_t>{Op_GetGlob, 0, Op_Return, Op_Nil, Op_Return}));
    EXPECT_EQ(f->arity, 0);
    OFunction* g = fn->ins.cons[2].asObj()->asFunction();
    EXPECT_EQ(codeOf(g), (std::vector<uint8_t>{Op_GetUp, 0, Op_Return, Op_Nil, Op_Return}));
}

// Slot 0 of f is reserved and must survive the end of a block inside f. Just x is dropped, so a
// single Op_Pop stands before the ending, however deep the blocks around f are.
TEST(CompilerBytes, NestedBlockInFunctionNeverPopsSlotZero) {
    Env env;
    OFunction* fn = env.compile("{ { func f() { let x = 1 } end } }");
    ASSERT_NE(fn, nullptr) << env.out;
    ASSERT_EQ(fn->ins.cons.len, 1u); // a local function has no name constant
    OFunction* f = fn->ins.cons[0].asObj()->asFunction();
    EXPECT_EQ(codeOf(f), (std::vector<uint8_t>{Op_Const, 0, Op_Pop, Op_Nil, Op_Return}));
}

// Parameters fill the slots from 1 on in the order written, so b is slot 2.
TEST(CompilerBytes, ParametersAndArity) {
    Env env;
    OFunction* fn = env.compile("func f(a, b) return b end");
    ASSERT_NE(fn, nullptr) << env.out;
    OFunction* f = fn->ins.cons[1].asObj()->asFunction();
    EXPECT_EQ(f->arity, 2);
    EXPECT_EQ(codeOf(f), (std::vector<uint8_t>{Op_GetLocal, 2, Op_Return, Op_Nil, Op_Return}));
}

TEST(CompilerBytes, LinesFollowThePreviousToken) {
    Env env;
    OFunction* fn = env.compile("x =\n\n1\n");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->ins.pos.len, fn->ins.code.len);
    // Op_Const 1 and its operand are emitted after reading "1" (line 3);
    // the ending carries the line of the Eof token.
    std::vector<std::size_t> lines;
    for (const InstPos& p : fn->ins.pos) lines.push_back(p.line);
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 3, 3, 3, 3, 4, 4}));
}

// The third number mixes both kinds of digit in one literal, so each digit has to be converted by
// itself and not the literal as a whole.
TEST(CompilerBytes, BengaliDigitsGiveTheSameNumber) {
    Env env;
    OFunction* fn = env.compile("১২.৫০ 12.50 ১2.5");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->ins.cons.len, 3u);
    EXPECT_EQ(fn->ins.cons[0].asNumber(), 12.5);
    EXPECT_EQ(fn->ins.cons[1].asNumber(), 12.5);
    EXPECT_EQ(fn->ins.cons[2].asNumber(), 12.5);
}

// Literals of two million digits: the leading and trailing zeros move the
// exponent by millions without losing the value.
TEST(CompilerBytes, LiteralsOfMillionsOfDigits) {
    const std::string zeros(2097152, '0');
    std::string bnZeros;
    // Each Bengali digit takes three bytes in UTF-8, so a digit count and a byte count differ
    // here.
    for (std::size_t i = 0; i < 1000000; ++i) bnZeros += "০";
    Env env;
    OFunction* fn = env.compile("0." + zeros + "1 1" + zeros + " 1." + zeros + "5 " + zeros +
                                "1.5 ১" + bnZeros + " ০." + bnZeros + "২৫");
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->ins.cons.len, 6u);
    const double inf = std::numeric_limits<double>::infinity();
    // In source order: a 1 after millions of zeros is too small and becomes 0; a 1 with millions
    // of zeros behind it is infinite; a 5 far behind the point leaves 1.0; leading zeros do not
    // change 1.5. The two Bengali literals repeat the infinite and the vanishing case.
    const double want[] = {0.0, inf, 1.0, 1.5, inf, 0.0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(fn->ins.cons[i].asNumber(), want[i]) << i;
}

struct StringCase {
    std::string_view src;
    std::string_view text;
    // Counts code points, not bytes or visible characters: the case with two u escapes has 2 of
    // them in five bytes.
    std::size_t codePoints;
};

// The raw literals hand the backslashes to the compiler under test instead of to C++. The NUL case
// needs a view with an explicit length, since a plain literal would give an empty one.
const StringCase kStrings[] = {
    {R"("plain")", "plain", 5},
    {R"("\u0041")", "A", 1},
    {R"("\U0001F600")", "\xF0\x9F\x98\x80", 1},
    {R"("\u00e9\u09A4")", "\xC3\xA9\xE0\xA6\xA4", 2},
    {R"("a\\b\n\t\r\a\b\e\f\v")", "a\\b\n\t\r\a\b\x1b\f\v", 11},
    {R"("\u0000")", std::string_view("\0", 1), 1},
    {R"("")", "", 0},
    {"\"ক্ষি\"", "ক্ষি", 4}, // consonant, virama, consonant, vowel sign
    {"\"line\none\"", "line\none", 8},
};

TEST(CompilerStrings, EscapesAndCodePoints) {
    for (const StringCase& c : kStrings) {
        SCOPED_TRACE(c.src);
        Env env;
        OFunction* fn = env.compile(c.src);
        ASSERT_NE(fn, nullptr) << env.out;
        ASSERT_EQ(fn->ins.cons.len, 1u);
        OString* s = fn->ins.cons[0].asObj()->asString();
        EXPECT_EQ(s->view(), c.text);
        EXPECT_EQ(s->utlen, c.codePoints);
    }
}

// emitJump returns the place that patchJump later fills with the distance to the current end of
// the code. Patched at once, nothing lies between the operand and that end, so both bytes are 0.
// The jump is appended to a function that is already finished, hence the look at the last three
// bytes.
TEST(CompilerEmit, JumpPatchedAtOnceHasDistanceZero) {
    Env env;
    ASSERT_NE(env.compile(""), nullptr);
    Compiler* c = env.comp;
    Result<uint32_t> off = c->emitJump(Op_Jump);
    ASSERT_TRUE(off.ok());
    c->patchJump(*off);
    std::vector<uint8_t> code = codeOf(c->function);
    EXPECT_EQ(std::vector<uint8_t>(code.end() - 3, code.end()),
              (std::vector<uint8_t>{Op_Jump, 0, 0}));
}

TEST(CompilerEmit, NeverEmitsUnusedOpcodes) {
    // A source that uses every statement and expression form.
    Env env;
    OFunction* fn = env.compile(
        "import m \"m.trv\"\n"
        "let a = [1, 2] let h = {\"k\": a}\n"
        "func f(x) { let y = x while y do if y then break else y = !y end end return -y } end\n"
        "a[0] = f(a[1]) ** 2 % 3 / 4 * 5 + m.v - 1\n"
        "a = a == a != a < a <= a > a >= a and nil or true or false\n");
    ASSERT_NE(fn, nullptr) << env.out;
    // A work list: nested functions are added while it is walked, so the loop goes by index.
    // push_back may move the vector's storage, which would break an iterator, but ins refers to
    // the function itself and stays valid.
    std::vector<const OFunction*> fns = {fn};
    for (std::size_t i = 0; i < fns.size(); ++i) {
        const Instruction& ins = fns[i]->ins;
        for (std::size_t k = 0; k < ins.cons.len; ++k)
            if (ins.cons[k].isObj() && ins.cons[k].asObj()->objtype == Ot_Function)
                fns.push_back(ins.cons[k].asObj()->asFunction());
        // Walked by operand layout, so operand bytes are not taken for
        // opcodes.
        for (std::size_t ip : opcodeOffsets(fns[i])) {
            // An unknown opcode ends the walk with its offset in the list, so this check catches
            // it before the comparisons.
            uint8_t op = ins.code[ip];
            ASSERT_LT(op, OP_COUNT);
            EXPECT_NE(op, Op_SetModProp);
            EXPECT_NE(op, Op_Err);
            EXPECT_NE(op, Op_Show);
        }
        // Nested functions too carry one position per code byte.
        EXPECT_EQ(ins.pos.len, ins.code.len);
    }
    // The script and f. Without this count the checks could pass having missed the nested code.
    EXPECT_EQ(fns.size(), 2u);
}

// ------------------------------------------------------------ reports

struct ErrCase {
    const char* name;
    // Every source here must be refused, and the report beside it is the whole output expected.
    std::string src;
    std::string out;
};

std::vector<ErrCase> errorCases() {
    using namespace cmsg;
    return {
        {"let without name", "let 5\n", at(1, "5", EXPECTED_VAR_NAME)},
        {"func without name", "func (a) end\n", at(1, "(", EXPECTED_FUNC_NAME)},
        {"import without name", "import \"x\"\n", at(1, "\"x\"", EXPECTED_IMPORT_NAME)},
        {"parameter not a name", "func f(a,) end", at(1, ")", EXPECTED_PARAM_NAME)},
        {"no paren after function name", "func f a) end",
         at(1, "a", EXPECTED_LPAREN_AFTER_FUNCTION_NAME)},
        {"no paren after parameters", "func f(a b end", at(1, "b", EXPECT_RPAREN_AFTER_PARAM_LIST)},
        {"no paren after arguments", "f(1, 2", atEnd(1, EXPECT_RPAREN_AFTER_LIST)},
        {"function not closed", "func f()\n  let a = 1\n", atEnd(3, EXPECTED_END)},
        {"while not closed", "while a do\n", atEnd(2, EXPECTED_END)},
        {"else not closed", "if a then x = 1 else if b then x = 2 end", atEnd(1, EXPECTED_END)},
        {"if not closed", "if a then x = 1", atEnd(1, EXPECTED_END_AFTER_IF_WITH_NO_ELSE)},
        {"no then", "if a x = 1 end", at(1, "x", EXPECTED_THEN)},
        {"no do", "while a x = 1 end", at(1, "x", EXPECTED_DO_AFTER_WHILE)},
        {"block not closed", "{ let a = 1\n", atEnd(2, EXPECTED_CURLY_R_BRACKET_AFTER_BLOCKS)},
        {"return from script", "return 1", at(1, "return", RETURN_FROM_SCRIPT)},
        {"return from script, Bengali", "ফেরাও ১", at(1, "ফেরাও", RETURN_FROM_SCRIPT)},
        {"leading plus", "+1", at(1, "+", EXPECTED_EXPR)},
        {"panic keyword", "panic(1)\n", at(1, "panic", EXPECTED_EXPR)},
        {"panic, Bengali", "প্যানিক(1)\n", at(1, "প্যানিক", EXPECTED_EXPR)},
        {"second semicolon", "let x = 1;;", at(1, ";", EXPECTED_EXPR)},
        {"break leaves its semicolon", "while true do break; end", at(1, ";", EXPECTED_EXPR)},
        {"map at statement start is a block", "{1: 2}", at(1, ":", EXPECTED_EXPR)},
        {"trailing comma in call", "f(1,)", at(1, ")", EXPECTED_EXPR)},
        {"trailing comma in array", "let a = [1,]", at(1, "]", EXPECTED_EXPR)},
        {"trailing comma in map", "let a = {1: 2,}", at(1, "}", EXPECTED_EXPR)},
        {"unknown character", "let a = @", at(1, "@", EXPECTED_EXPR)},
        {"unknown multibyte character", "let a = ।", at(1, "।", EXPECTED_EXPR)},
        {"assign to number", "1 = 2", at(1, "=", INVALID_ASSIGN)},
        {"assign to call", "f() = 2", at(1, "=", INVALID_ASSIGN)},
        {"assign to group", "(a) = 2", at(1, "=", INVALID_ASSIGN)},
        {"assign to member", "m.a = 2", at(1, "=", INVALID_ASSIGN)},
        {"assign to sum", "a + b = 2", at(1, "=", INVALID_ASSIGN)},
        {"assign to negation", "-a = 2", at(1, "=", INVALID_ASSIGN)},
        {"group not closed", "(a", atEnd(1, EXPECTED_RPAREN_AFTER_GROUP)},
        {"map key without colon", "let m = {1}", at(1, "}", EXPECTED_COLON_AFTER_MAP_KEY)},
        {"map not closed", "let m = {1: 2", atEnd(1, EXPECTED_CURLY_R_BRACKET_AFTER_MAP)},
        {"array not closed", "let a = [1, 2", atEnd(1, EXPECTED_S_BRACKET_R_AFTER_ARRAY)},
        {"index not closed", "a[1", atEnd(1, EXPECTED_S_BRAC_R_AFTER_ARR_INDEX)},
        {"dot without name", "m.1", at(1, "1", EXPECTED_MOD_NAME)},
        {"local declared twice", "{ let a = 1 let a = 2 }", at(1, "a", VAR_ALREADY_EXISTS)},
        {"parameter and local", "func f(a) let a = 1 end", at(1, "a", VAR_ALREADY_EXISTS)},
        {"local in its own initialiser", "{ let x = x }", at(1, "x", LOCAL_VAR_OWN_INIT)},
        {"break outside loop", "break", at(1, "break", BREAK_OUTSIDE_LOOP)},
        {"break in function inside loop", "while true do\nfunc f()\nbreak\nlet x = 1\nend\nend\n",
         at(3, "break", BREAK_OUTSIDE_LOOP)},
        {"unknown escape", R"(let s = "a\qb")", at(1, R"("a\qb")", STRING_INVALID_ESCAPE)},
        {"escaped quote", R"(let s = "\"")", at(1, R"("\"")", STRING_INVALID_ESCAPE)},
        {"escaped zero", R"("\0")", at(1, R"("\0")", STRING_INVALID_ESCAPE)},
        {"short u escape", R"("\u41")", at(1, R"("\u41")", STRING_U4_NOT_4)},
        {"short U escape", R"("\U0001F60")", at(1, R"("\U0001F60")", STRING_U4_NOT_4)},
        {"surrogate", R"("\uD800")", at(1, R"("\uD800")", STRING_INVALID_CP)},
        {"above U+10FFFF", R"("\U00110000")", at(1, R"("\U00110000")", STRING_INVALID_CP)},
        {"far above U+10FFFF", R"("\U00200000")", at(1, R"("\U00200000")", STRING_INVALID_CP)},
        {"non-hex digit", R"("\u00G1")", at(1, R"("\u00G1")", STRING_INVALID_CP)},
        {"multibyte in u escape", "\"\\u০০\"", at(1, "\"\\u০০\"", STRING_INVALID_CP)},
        {"string fault reported at its first line", "let s = \"one\ntwo\\q\"\n",
         at(1, "\"one\ntwo\\q\"", STRING_INVALID_ESCAPE)},
        {"unterminated string", "let s = \"abc", at(1, "\"abc", STRING_UNTERMINATED)},
        {"unterminated after escaped quote", "let s = \"abc\\\"",
         at(1, "\"abc\\\"", STRING_INVALID_CODEPOINT)},
        {"lone quote", "\"", at(1, "\"", STRING_UNTERMINATED)},
        {"import inside block", "{ import m \"m\" }", at(1, "import", IMPORT_NOT_TOP_LEVEL)},
        {"import inside function", "func f() import m \"m\" end",
         at(1, "import", IMPORT_NOT_TOP_LEVEL)},

        // One report per statement; the next statement reports again.
        {"two faults in one statement", "let 1 2 = = 3", at(1, "1", EXPECTED_VAR_NAME)},
        {"two statements", "let 1\nlet 2\n",
         at(1, "1", EXPECTED_VAR_NAME) + at(2, "2", EXPECTED_VAR_NAME)},
        {"recovery stops at while and return", "a = )\nwhile 1 do end\nreturn 2\n",
         at(1, ")", EXPECTED_EXPR) + at(3, "return", RETURN_FROM_SCRIPT)},
        {"recovery stops at if", "+\nx\nif then end",
         at(1, "+", EXPECTED_EXPR) + at(3, "then", EXPECTED_EXPR)},
        {"recovery stops at func", "+ 1 2\nfunc (",
         at(1, "+", EXPECTED_EXPR) + at(2, "(", EXPECTED_FUNC_NAME)},
        {"recovery skips import and blocks", "+ import { } end\nlet 3",
         at(1, "+", EXPECTED_EXPR) + at(2, "3", EXPECTED_VAR_NAME)},
        // The missing value takes the "end"; the body then misses it.
        {"return right before end", "func f() return end",
         at(1, "end", EXPECTED_EXPR) + atEnd(1, EXPECTED_END)},
        // Recovery skips the body's end too.
        {"recovery skips past a body's end", "func f() let 1 end\nx = 2\n",
         at(1, "1", EXPECTED_VAR_NAME) + atEnd(3, EXPECTED_END)},
        // When the lexer has read the whole source, recovery stops on the
        // token that is current then, and the next statement starts there.
        {"recovery stops at the last token", "let 1 2 +",
         at(1, "1", EXPECTED_VAR_NAME) + at(1, "+", EXPECTED_EXPR)},
        {"recovery reaches the end", "let 1 2 +\n", at(1, "1", EXPECTED_VAR_NAME)},
        {"errors in every later statement", "let 1\nlet a = 1\nlet 2\n",
         at(1, "1", EXPECTED_VAR_NAME) + at(3, "2", EXPECTED_VAR_NAME)},
    };
}

TEST(CompilerReports, Table) {
    for (const ErrCase& c : errorCases()) {
        SCOPED_TRACE(c.name);
        Env env;
        OFunction* fn = env.compile(c.src);
        EXPECT_EQ(fn, nullptr);
        // The whole output is compared, so an extra report that follows from the first fault fails
        // the case as well.
        EXPECT_EQ(env.out, c.out);
        EXPECT_TRUE(env.comp->parser->hadErr);
    }
}

TEST(CompilerReports, FailedWritesStillFailTheCompile) {
    Env env;
    // Changed after boot and before the compile. The fault must be recorded in hadErr even though
    // its report cannot be written; otherwise broken source would pass as compiled.
    env.gc->tstdout = Writer{-1}; // every write fails, as on a closed stdout
    EXPECT_EQ(env.compile("let 1\nlet 2\n"), nullptr);
    EXPECT_EQ(env.out, "");
    EXPECT_TRUE(env.comp->parser->hadErr);
}

// The top level of a module refuses return just as a script does, and the report goes the same
// way.
TEST(CompilerReports, ModuleWithFaultGivesNoFunction) {
    Env env;
    EXPECT_EQ(env.compile("let a = 1\nreturn a\n", true), nullptr);
    EXPECT_EQ(env.out, at(2, "return", cmsg::RETURN_FROM_SCRIPT));
}

// Close neighbours of the refused sources. "let x = x" passes at the top level because x is a
// global there, while in a block it names a local in its own initialiser. Declaring a name twice
// is likewise allowed for globals and across nested blocks. The last two write the same keywords
// in Bengali script and in Latin letters.
TEST(CompilerReports, ValidEdgeFormsCompile) {
    const char* ok[] = {
        "{ }",
        "if c then end",
        "while c do end",
        "if c then x = 1 end",
        "if c then x = 1 else x = 2 end",
        "if a then x = 1 else if b then x = 2 end end",
        "let x = x",
        "let a = 1 let a = 2",
        "{ let a = 1 { let a = 2 } }",
        "func f() return; end",
        "func f() end",
        "(a = 1)",
        "while true do { let a = 1 break } end",
        "যদি ক তাহলে খ = ১ নাহলে খ = ২ শেষ",
        "jodi k tahole kh = 1 nahole kh = 2 sesh",
    };
    for (const char* src : ok) {
        SCOPED_TRACE(src);
        Env env;
        EXPECT_NE(env.compile(src), nullptr);
        EXPECT_EQ(env.out, "");
    }
}

// ------------------------------------------------------------ limits

// n copies of item, comma-separated.
std::string joined(std::string_view item, int n) {
    // The separator comes before every item but the first, so there is no trailing comma, which
    // the parser would refuse.
    std::string r;
    for (int i = 0; i < n; ++i) {
        if (i) r += ", ";
        r += item;
    }
    return r;
}

struct LimitCase {
    const char* name;
    std::string src;
    std::string out; // empty: the source compiles
};

std::vector<LimitCase> limitCases() {
    using namespace cmsg;
    // Counting starts at 0, so p254 is the 255th parameter. With slot 0 reserved, p0 to p253 fill
    // the slots 1 to 254.
    const std::string tooManyLocals = at(1, "p254", TOO_MANY_LOCAL_VARS);
    // Items are mostly nil because it has an opcode of its own and needs no constant, so long
    // lists can reach their own limit before the pool is full. The pool holds 256 entries: a name
    // and 255 numbers fit, and one more number is refused. Each function has a pool to itself, so
    // 256 uses of g fit inside f. Arrays and maps stop at 65535, the largest count their two-byte
    // operand can hold.
    return {
        // Slot 0 is reserved, so the 255th parameter meets the local-slot
        // limit, whose report silences the parameter limit.
        {"254 parameters", "func f(" + numbered("p", ", p", 254, "") + ") end", ""},
        {"255 parameters", "func f(" + numbered("p", ", p", 255, "") + ") end", tooManyLocals},
        {"300 parameters", "func f(" + numbered("p", ", p", 300, "") + ") end", tooManyLocals},
        {"255 arguments", "f(" + joined("nil", 255) + ")", ""},
        {"256 arguments", "f(" + joined("nil", 256) + ")", at(1, "nil", MORE_THAN_255_ARGS)},
        // f's name and 255 numbers fill the pool before the argument limit.
        {"256 number arguments", "f(" + joined("0", 256) + ")", at(1, "0", TOO_MANY_CONSTS)},
        {"a name and 255 numbers", "let a = [" + numbered("", ", ", 255, "") + "]", ""},
        {"a name and 256 numbers", "let a = [" + numbered("", ", ", 256, "") + "]",
         at(1, "255", TOO_MANY_CONSTS)},
        {"257 global references", repeat("g\n", 257), at(257, "g", TOO_MANY_CONSTS)},
        {"a function's own pool", "func f() " + repeat("g ", 256) + "end", ""},
        {"65535 array items", "let a = [" + joined("nil", 65535) + "]", ""},
        {"65536 array items", "let a = [" + joined("nil", 65536) + "]",
         at(1, "nil", TOO_MANY_ITEMS_IN_ARRAY)},
        {"65535 map pairs", "let a = {" + joined("nil: nil", 65535) + "}", ""},
        // The literal is abandoned at the comma; the newline lets recovery
        // run to the end.
        {"65536 map pairs", "let a = {" + joined("nil: nil", 65536) + "}\n",
         at(1, ",", TOO_MANY_MAP_ITEMS)},
    };
}

TEST(CompilerLimits, Table) {
    for (const LimitCase& c : limitCases()) {
        SCOPED_TRACE(c.name);
        Env env;
        OFunction* fn = env.compile(c.src);
        EXPECT_EQ(fn == nullptr, !c.out.empty());
        EXPECT_EQ(env.out, c.out);
        // Also holds for the refused sources: a constant that no longer fits must not be added
        // before the report.
        EXPECT_LE(env.comp->function->ins.cons.len, MAX_CONSTANTS);
    }
}

// At the limit a count must fill its operand exactly: 255 in the single byte of Op_Call, 65535 in
// the two bytes of Op_Array and Op_Hmap. A count cut short would still compile, so the bytes
// themselves are checked.
TEST(CompilerLimits, CountsAtTheLimitAreEmittedInFull) {
    struct Case {
        std::string src;
        uint8_t op;
        std::vector<uint8_t> operand;
    };
    const Case cases[] = {
        {"f(" + joined("nil", 255) + ")", Op_Call, {255}},
        {"[" + joined("nil", 65535) + "]", Op_Array, {0xFF, 0xFF}},
        {"({" + joined("nil: nil", 65535) + "})", Op_Hmap, {0xFF, 0xFF}}, // not a block
    };
    for (const Case& c : cases) {
        Env env;
        OFunction* fn = env.compile(c.src);
        ASSERT_NE(fn, nullptr);
        // The operation, its operand, then Op_Pop, Op_Nil, Op_Return.
        std::vector<uint8_t> code = codeOf(fn);
        std::vector<uint8_t> want = {c.op};
        want.insert(want.end(), c.operand.begin(), c.operand.end());
        want.insert(want.end(), {Op_Pop, Op_Nil, Op_Return});
        // The tail is cut off by its length below, so the code has to be at least that long.
        ASSERT_GE(code.size(), want.size());
        EXPECT_EQ(
            std::vector<uint8_t>(code.end() - static_cast<std::ptrdiff_t>(want.size()), code.end()),
            want);
    }
}

TEST(CompilerLimits, CapturedVariables) {
    // An outer function with 200 locals and a middle one with 100; the inner
    // function captures all 300, so its 256th capture is refused.
    std::string src = "func outer()\n";
    // The variables have no initialiser and the assignments use nil, so no constants are needed
    // for them and the pool limit cannot be met before the capture limit.
    src += numbered("let a", "let a", 200, "\n");
    src += "func middle()\n";
    src += numbered("let b", "let b", 100, "\n");
    src += "func inner()\n";
    src += numbered("a", "a", 200, " = nil\n");
    src += numbered("b", "b", 100, " = nil\n");
    src += "let z = nil\nend end end\n"; // recovery stops at the let
    Env env;
    EXPECT_EQ(env.compile(src), nullptr);
    // inner's captures: a0..a199 (200), then b0..b54 (255); b55 is the 256th.
    EXPECT_EQ(env.out, at(200 + 1 + 100 + 1 + 1 + 200 + 56, "b55", cmsg::TOO_MANY_CLOSURE_VARS));
}

// A jump distance has two bytes, so 65535 is the most it can hold, and 33000 statements of two
// bytes make 66000.
TEST(CompilerLimits, LongJumps) {
    // Each "nil" statement is two bytes (Op_Nil, Op_Pop).
    std::string body = repeat("nil ", 33000);
    {
        Env env;
        // The backward jump is emitted before the exit jump is patched, since the exit lands
        // behind it. Its report therefore comes first and silences the other.
        EXPECT_EQ(env.compile("while c do " + body + "end"), nullptr);
        EXPECT_EQ(env.out, at(1, "end", cmsg::LOOP_TOO_BIG));
    }
    {
        Env env;
        // The then-jump is patched before "end" is read.
        EXPECT_EQ(env.compile("if c then " + body + "end"), nullptr);
        EXPECT_EQ(env.out, at(1, "nil", cmsg::LOOP_JUMP_TOO_BIG));
    }
    {
        // Not only loops: the jump of "and" over a long right operand.
        Env env;
        // Each "-nil" is an Op_Nil and an Op_Neg, again two bytes. The jump is patched when the
        // right operand is complete, so the report stands at the closing bracket.
        EXPECT_EQ(env.compile("a and [" + repeat("-nil, ", 33000) + "nil]"), nullptr);
        EXPECT_EQ(env.out, at(1, "]", cmsg::LOOP_JUMP_TOO_BIG));
    }
    {
        // Just inside the limit: Op_Pop, 65530 bytes of body, Op_Jump and
        // its operand make 65534.
        Env env;
        EXPECT_NE(env.compile("if c then " + repeat("nil ", 32765) + "end"), nullptr)
            << env.out.substr(0, 200);
    }
}

// ------------------------------------------------------------ nesting

TEST(CompilerNesting, DeepInputIsRefusedNotCrashed) {
    // Deep enough that a parser recursing without a limit would exhaust its stack. The sources
    // take different ways into the recursion: groups, prefix operators, array and map literals,
    // indexes, calls, assignment chains, blocks, statements and function bodies.
    const int n = 100000;
    const std::string cases[] = {
        repeat("(", n) + "1" + repeat(")", n),
        repeat("-", n) + "1",
        repeat("!", n) + "1",
        repeat("[", n) + repeat("]", n),
        "let m = " + repeat("{nil: ", n) + "nil" + repeat("}", n),
        repeat("nil[", n) + "nil" + repeat("]", n),
        "{ let a = nil " + repeat("a = ", n) + "nil }",
        repeat("nil(", n) + repeat(")", n),
        repeat("{", n) + repeat("}", n),
        repeat("if true then ", n) + repeat("end ", n),
        repeat("while true do ", n) + repeat("end ", n),
        repeat("func f() ", n) + repeat("end ", n),
        repeat("true and (", n) + "nil" + repeat(")", n),
    };
    for (const std::string& src : cases) {
        // Only the start is traced, as the sources run to hundreds of thousands of characters.
        SCOPED_TRACE(src.substr(0, 20));
        Env env;
        EXPECT_EQ(env.compile(src), nullptr);
        // Exactly one report, the nesting one.
        EXPECT_NE(env.out.find(std::string(cmsg::TOO_DEEP_NESTING)), std::string::npos)
            << env.out.substr(0, 300);
        // Each report ends in a newline and these sources contain none, so the newlines count the
        // reports. Closing brackets left over after the refusal must not add more.
        EXPECT_EQ(std::count(env.out.begin(), env.out.end(), '\n'), 1) << env.out.substr(0, 600);
    }
}

// The counterpart to the refusal: 400 levels of groups and then of blocks have to be accepted, so
// the limit may not be set below that.
TEST(CompilerNesting, ModerateNestingCompiles) {
    Env env;
    EXPECT_NE(env.compile(repeat("(", 400) + "1" + repeat(")", 400) + "\n" + repeat("{", 400) +
                          repeat("}", 400)),
              nullptr)
        << env.out.substr(0, 300);
}

// ------------------------------------------------------------ rooting

TEST(CompilerGc, CollectionsDuringCompileKeepEnclosingFunctions) {
    // STRESS_GC is a global that other tests see too, so its value is kept and put back at the
    // end. The inner braces make the Env go away, with its leak checks, before that happens.
    bool was = STRESS_GC;
    {
        Env env;
        STRESS_GC = true; // after the collector read the environment
        std::size_t before = env.gc->collections;
        OFunction* fn = env.compile("let s1 = \"one\"\n"
                                    "func outer(p) let t = \"two\" + p\n"
                                    "  func inner() return \"three\" + \"\\u0041\" + t end\n"
                                    "  return inner\n"
                                    "end\n"
                                    "let s2 = \"four\"\n");
        ASSERT_NE(fn, nullptr) << env.out;
        // Shows that collections really ran during the compile; without them the checks below
        // would prove nothing about rooting.
        EXPECT_GT(env.gc->collections, before);
        // Everything the functions refer to is still there and intact.
        env.gc->collect();
        // The compiler is still set in the collector, so fn is reachable and can be read after the
        // extra collection. The script's constants are s1, "one", outer's name, outer itself, s2
        // and "four", which makes six.
        EXPECT_EQ(strConst(fn, 0), "s1");
        EXPECT_EQ(strConst(fn, 1), "one");
        OFunction* outer = fn->ins.cons[3].asObj()->asFunction();
        EXPECT_EQ(outer->name->view(), "outer");
        EXPECT_EQ(strConst(outer, 0), "two");
        // The parameter p and the local t are found by slot or upvalue and add no constants, so
        // outer holds just "two" and then inner.
        OFunction* inner = outer->ins.cons[1].asObj()->asFunction();
        EXPECT_EQ(inner->name->view(), "inner");
        EXPECT_EQ(strConst(inner, 0), "three");
        // This string has an escape, so its text is decoded and not taken straight from the
        // source; the result has to survive the collections as well.
        EXPECT_EQ(strConst(inner, 1), "A");
        ASSERT_EQ(fn->ins.cons.len, 6u);
        EXPECT_EQ(strConst(fn, 4), "s2");
        EXPECT_EQ(strConst(fn, 5), "four");
    }
    STRESS_GC = was;
}

// ------------------------------------------------------------ failures

// One compile of src on a fresh collector whose internal and/or handy
// allocator fails after n more allocations; the teardown checks for leaks.
struct FailedCompile {
    bool started = false;  // the compiler record could be made
    bool function = false; // a function came back
    std::string out;
};

FailedCompile compileFailingAfter(const std::string& src, long n, bool failInternal,
                                  bool failHandy) {
    FailedCompile r;
    HeapAllocator internal("internal"), handy("handy");
    Result<Gc*> g = Gc::create(internal, handy);
    EXPECT_TRUE(g.ok());
    if (!g) return r;
    Gc* gc = *g;
    gc->boot(Writer{1}, Writer{2});
    // Failing starts only after the collector is made and booted, so n counts the allocations of
    // the compiler alone. With both flags set, each allocator counts its own n.
    if (failInternal) internal.failAfter(n);
    if (failHandy) handy.failAfter(n);
    Result<Compiler*> c = Compiler::create(src, gc, Ft_SCRIPT);
    // If not even the compiler record could be made, there is nothing to compile or free, but the
    // teardown and its leak checks still run.
    if (c) {
        r.started = true;
        gc->compiler = *c;
        testing::internal::CaptureStdout();
        Result<OFunction*> fn = (*c)->compile(src);
        r.out = testing::internal::GetCapturedStdout();
        // Both an error result and a reported fault count as no function; the caller tells them
        // apart by whether out is empty.
        r.function = fn.ok() && *fn != nullptr;
        (*c)->free(gc->getAlc());
    }
    // Failing is turned off before the teardown, so that the leak checks are about the compile and
    // not about a failure while cleaning up.
    internal.failAfter(-1);
    handy.failAfter(-1);
    // The compiler was freed above, so the collector must not find it while it frees its objects.
    gc->compiler = nullptr;
    gc->free();
    gc->freeGc(internal);
    EXPECT_EQ(internal.liveBlocks(), 0u) << n;
    EXPECT_EQ(handy.liveBlocks(), 0u) << n;
    return r;
}

TEST(CompilerOom, EveryAllocationFailureIsAnErrorNotACrash) {
    // Brings together an array, a map, an escaped string, a function with a parameter, a loop with
    // a break, and an import, so that failures strike in many different parts of the compiler.
    const std::string src =
        "let a = [1, \"x\\n\", {2: 3}]\n"
        "func f(p) { let q = p while q do if q then break end q = nil end } return \"s\" end\n"
        "import m \"m\"\n";
    long n = 0;
    bool done = false;
    // Each round lets one more allocation through, until a run succeeds without output. The bound
    // of 2000 ends the loop if that does not happen, and done then fails the test.
    for (; n < 2000 && !done; ++n) {
        FailedCompile r = compileFailingAfter(src, n, true, true);
        done = r.function && r.out.empty();
    }
    // Some allocations failed before the compile got through.
    EXPECT_TRUE(done);
    // n has been raised once more after the run that succeeded, so more than 10 means that at
    // least the runs 0 to 9 failed.
    EXPECT_GT(n, 10);
}

// An allocation failure inside an expression statement is reported at the
// expression's last token instead of being passed up, and the compile goes
// on; a string literal whose decoding buffer cannot be had is reported with
// its own text. A later failure may still end the compile with an error, but
// the report stays printed. Every failure point is tried on each allocator.
TEST(CompilerOom, ExpressionStatementFailuresAreReported) {
    struct Case {
        const char* name;
        std::string src;
        std::string token;       // the expression's last token
        std::string_view report; // the report of the failure
        bool internalToo;        // the internal allocator can cause it as well
    };
    const Case cases[] = {
        {"global read", "x\n", "x", cmsg::FAILED_PARSE_EXPRESSION, true},
        {"escaped string", "\"a\\n\"\n", "\"a\\n\"", cmsg::STRING_BUFFER_FAIL, false},
    };
    // Both texts name the same token. For the plain global they are the same report; for the
    // escaped string, wanted is the message about the decoding buffer, and the general one may
    // also appear at other failure points.
    for (const Case& c : cases) {
        const std::string failed = at(1, c.token, cmsg::FAILED_PARSE_EXPRESSION);
        const std::string wanted = at(1, c.token, c.report);
        for (bool failHandy : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (failHandy ? ", handy" : ", internal"));
            bool seen = false;
            bool done = false;
            for (long n = 0; n < 200 && !done; ++n) {
                // Arms exactly one of the two allocators, so that a report can be traced to the
                // one that ran out.
                FailedCompile r = compileFailingAfter(c.src, n, !failHandy, failHandy);
                // Without a compiler nothing could be reported, so this round says nothing about
                // the messages.
                if (!r.started) continue;
                // An empty output is allowed too: the failure may have been passed up as an error,
                // or the compile may have succeeded.
                EXPECT_TRUE(r.out.empty() || r.out == failed || r.out == wanted)
                    << n << ": " << r.out;
                // A report never comes with a function.
                if (r.function) {
                    EXPECT_EQ(r.out, "") << n;
                }
                // Which n strikes the wanted place depends on the allocation order, so it is
                // enough that one round shows the report.
                seen = seen || r.out == wanted;
                done = r.function;
            }
            EXPECT_TRUE(done);
            // For the escaped string the internal allocator is not required to cause the report,
            // so there only the eventual success is checked.
            if (failHandy || c.internalToo) {
                EXPECT_TRUE(seen);
            }
        }
    }
}

} // namespace
} // namespace torvin
