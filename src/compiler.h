#pragma once
// The single-pass compiler: tokens go straight to bytecode, with no syntax
// tree. One Compiler exists per function whose body is being compiled; the
// records of nested functions form a chain through `enclosing`, and all of
// them share the one Parser of their source text.
//
// Rooting: Compiler and Parser records come from the counting allocator, so
// taking one may collect. The function being built is a collector root only
// while its compiler is on the chain that starts at Gc.compiler; newEnclosed
// makes the new compiler current before it interns anything, and
// endCompiler hands the finished function to the enclosing compiler, which
// puts it into its constant pool (a handy, never-collecting allocation)
// before anything counted happens again. Constants are appended right after
// they are interned, with no counted allocation in between.
//
// Source faults are reported (Parser::errorAt) and compiling goes on; only
// internal failures (out of memory, a failed write of nothing) travel up as
// Err values.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "common.h"
#include "instruction.h"
#include "lexer/lexer.h"
#include "value.h"

namespace torvin {

struct Gc;
struct OFunction;

enum FnType : uint8_t { Ft_FUNC = 0, Ft_SCRIPT = 1 };

enum Precedence : uint8_t {
    P_None = 0,
    P_Assignment,
    P_Or,
    P_And,
    P_Eq,
    P_Comp,
    P_Term,
    P_Fact,
    P_Unary,
    P_Call,
    P_Pry,
};

// Local slots per function, slot 0 included; captured variables per function.
inline constexpr uint32_t MAX_LOCALS = 255;
inline constexpr uint32_t MAX_UPVALUES = 255;
inline constexpr uint32_t MAX_ARGS = 255;
inline constexpr uint32_t MAX_ITEMS = 65535;
inline constexpr uint32_t MAX_JUMP = 65535;
// How deep statements and expressions may nest, counted together. Each level
// costs a few native frames; this keeps the sanitizer build, whose frames are
// the largest, well inside an 8 MiB stack.
inline constexpr uint32_t MAX_NESTING = 1000;

struct Local {
    Token name;
    int32_t depth; // -1 while declared but not yet initialised
    bool isCaptured;
};

struct UpValue {
    uint8_t index;
    bool isLocal;
};

// The pending break jumps of one while loop. `depth` is the scope depth the
// while statement stands at, so a break knows which locals to drop.
struct LoopFlow {
    List<uint32_t> breaks;
    uint32_t depth;

    static LoopFlow* init(Allocator& al, uint32_t depth); // null when out of memory
    void free(Allocator& al);
};

struct Parser {
    Gc* gc;
    Token current;
    Token previous;
    Lexer lexer;
    bool hadErr;
    bool panicMode;
    // Set once nesting went past MAX_NESTING: the rest of the source is
    // skipped and no further report is printed.
    bool abandoned;
    uint32_t nesting; // statements and expressions open right now

    static Result<Parser*> create(Gc* gc, std::string_view src); // may collect
    void init(Gc* collector, std::string_view src);
    void advance();
    // Prints one report unless a report of this statement was printed already.
    void errorAt(const Token& tok, std::string_view message);
    // Reports nesting past MAX_NESTING at the current token and skips to the
    // end of the source, so every open statement and expression unwinds.
    void abandon();
    void free(Allocator& al);
};

// Counts one level of statement or expression nesting for as long as it lives.
struct NestGuard {
    Parser* p;
    explicit NestGuard(Parser* parser) : p(parser) { ++p->nesting; }
    ~NestGuard() { --p->nesting; }
    NestGuard(const NestGuard&) = delete;
    NestGuard& operator=(const NestGuard&) = delete;
    // True, after reporting it, when this level is one too many.
    bool tooDeep() const {
        if (p->nesting <= MAX_NESTING) return false;
        p->abandon();
        return true;
    }
};

struct Compiler;
using ParseFn = Err (Compiler::*)(bool canAssign);

struct ParseRule {
    ParseFn prefix;
    ParseFn infix;
    Precedence prec;
};

struct Compiler {
    Parser* parser;
    Gc* gc;
    Local locals[MAX_LOCALS];
    OFunction* function;
    Compiler* enclosing;
    LoopFlow* loop;
    uint32_t localCount;
    uint32_t scopeDepth;
    FnType ftype;
    UpValue upvalues[MAX_UPVALUES];

    // --- records (compiler.cpp) ---
    // A top-level compiler and its parser. Does not make it Gc.compiler.
    static Result<Compiler*> create(std::string_view src, Gc* gc, FnType ftype); // may collect
    // The compiler of a declared function; becomes Gc.compiler.
    static Result<Compiler*> newEnclosed(Gc* gc, Compiler* enclosing, FnType ftype); // may collect
    // Releases a compiler made by create, its parser and a still attached loop.
    void free(Allocator& al);

    // --- driver (compiler.cpp) ---
    // The script function, or null when a compile error was reported.
    [[nodiscard]] Result<OFunction*> compile(std::string_view src); // may collect
    // The same for an imported file; the code ends in Op_Nil, Op_EndMod.
    [[nodiscard]] Result<OFunction*> compileModule(std::string_view src); // may collect
    // Marks the functions of this compiler and of every enclosing one.
    void markRoots(Gc* collector);

    // --- scopes and names (compiler.cpp) ---
    void beginScope() { ++scopeDepth; }
    [[nodiscard]] Err endScope();
    [[nodiscard]] Result<uint8_t> parseVariable(std::string_view message); // may collect
    void declareVariable();
    void addLocal(const Token& name);
    void markInit();
    [[nodiscard]] Err defineVar(uint8_t global);
    [[nodiscard]] Result<uint8_t> rIdentConst(const Token& name); // may collect
    static bool idEqual(const Token& a, const Token& b);
    // The slot, or -1 (not a local of this function).
    int32_t resolveLocal(const Token& name);
    // The upvalue index, or -1 (no enclosing function has it).
    int32_t resolveUpvalue(const Token& name);
    uint32_t addUpvalue(uint8_t index, bool isLocal);
    bool check(TokenType t) const { return parser->current.toktype == t; }
    bool match(TokenType t);
    void eat(TokenType t, std::string_view message);
    void skipSemicolon();
    [[nodiscard]] Err emitReturn();
    [[nodiscard]] Result<OFunction*> endCompiler();
    void err(std::string_view message);
    void errCur(std::string_view message);

    // --- emission (emit.cpp) ---
    [[nodiscard]] Err emitBt(uint8_t bt);
    [[nodiscard]] Err emitTwoRaw(uint8_t hi, uint8_t lo);
    [[nodiscard]] Result<uint8_t> makeConst(TValue v);
    [[nodiscard]] Err emitConst(TValue v);
    [[nodiscard]] Result<uint32_t> emitJump(uint8_t op);
    void patchJump(uint32_t offset);
    [[nodiscard]] Err emitLoop(std::size_t loopStart);
    void patchBreaks();
    // False after reporting that the function's constant pool is full.
    bool roomForConst();
    Instruction& ins();

    // --- expressions (expr.cpp) ---
    [[nodiscard]] Err parseExpression();
    [[nodiscard]] Err parsePrec(Precedence prec);
    static const ParseRule& getRule(TokenType t);
    [[nodiscard]] Err rBinary(bool canAssign);
    [[nodiscard]] Err rUnary(bool canAssign);
    [[nodiscard]] Err rGroup(bool canAssign);
    [[nodiscard]] Err rCall(bool canAssign);
    [[nodiscard]] Err rArray(bool canAssign);
    [[nodiscard]] Err rHmap(bool canAssign);
    [[nodiscard]] Err rIndexExpr(bool canAssign);
    [[nodiscard]] Err rDot(bool canAssign);
    [[nodiscard]] Err rNumber(bool canAssign);
    [[nodiscard]] Err rVariable(bool canAssign);
    [[nodiscard]] Err rString(bool canAssign);
    [[nodiscard]] Err rAnd(bool canAssign);
    [[nodiscard]] Err rOr(bool canAssign);
    [[nodiscard]] Err rLiteral(bool canAssign);
    [[nodiscard]] Err namedVariable(const Token& name, bool canAssign);
    [[nodiscard]] Result<uint32_t> readArgumentList();
    // Comma-separated expressions up to `close` (not consumed): their count.
    [[nodiscard]] Result<uint32_t> readList(TokenType close, uint32_t max,
                                            std::string_view tooMany);

    // --- statements (stmt.cpp) ---
    [[nodiscard]] Err rDeclaration();
    [[nodiscard]] Err rStatement();
    [[nodiscard]] Err readToEnd();
    [[nodiscard]] Err readIfBlock();
    // Declarations until `stop`, `alsoStop` or the end of the source.
    [[nodiscard]] Err readUntil(TokenType stop, TokenType alsoStop);
    [[nodiscard]] Err rBlock();
    void syncErrors();
    [[nodiscard]] Err rLetDeclaration();
    [[nodiscard]] Err rFuncDeclaration();
    [[nodiscard]] Err rFunc(FnType ft);
    [[nodiscard]] Err rIfStatement();
    [[nodiscard]] Err rWhileStatement();
    [[nodiscard]] Err rReturnStatement();
    [[nodiscard]] Err rImportStatement();
    [[nodiscard]] Err rBreakStatement();
    [[nodiscard]] Err rExprStatement();

private:
    [[nodiscard]] Result<OFunction*> compileAll(std::string_view src);
};

} // namespace torvin
