// Compiler records, scopes, name resolution, error reports and the driver.

#include "compiler.h"

#include <new>
#include <type_traits>

#include "compile_errors.h"
#include "gc.h"
#include "numtext.h"
#include "object.h"

namespace torvin {

namespace {

// What current and previous hold until the first token is read.
Token placeholderToken() {
    // Type Err makes errorAt leave out the place, so a report made before any token is read
    // doesn't quote the "_" as source text.
    Token t{};
    t.lexeme = std::string_view("_", 1);
    t.length = 1;
    t.colpos = 1;
    t.line = 1;
    t.toktype = TokenType::Err;
    return t;
}

// The function object of a new compiler: no name, empty code. // may collect
Result<OFunction*> newFunction(Gc* gc) {
    // No root holds the new function yet. The caller must store it in a compiler and take no
    // counted memory until that compiler is on the root chain.
    Result<OFunction*> fn = gc->newObj<OFunction>();
    if (!fn) return fn.error();
    (*fn)->init(*gc);
    return *fn;
}

// Slot 0 belongs to the callee; its empty name matches no identifier.
void reserveSlotZero(Compiler* c) {
    // Depth 0 keeps this slot alive: endScope drops only locals deeper than the remaining scope,
    // and declareVariable stops its search here.
    Local& l = c->locals[0];
    l.name = Token{};
    l.name.lexeme = std::string_view();
    l.name.length = 0;
    l.name.toktype = TokenType::Err;
    l.depth = 0;
    l.isCaptured = false;
    c->localCount = 1;
}

} // namespace

// ---------------------------------------------------------------- parser

// Both records are made with placement new on counted memory and given back
// with a plain release, which ends a trivially destructible record's life.
static_assert(std::is_trivially_destructible_v<Parser>);
static_assert(std::is_trivially_destructible_v<Compiler>);

Result<Parser*> Parser::create(Gc* gc, std::string_view src) {
    void* mem = gc->getAlc().alloc(sizeof(Parser));
    if (!mem) return Err::OutOfMemory;
    auto* p = new (mem) Parser;
    p->init(gc, src);
    return p;
}

// Runs twice for a top-level compiler, in create and again in compileAll, so every flag is reset
// here. A leftover hadErr would turn a good compile into a null result.
void Parser::init(Gc* collector, std::string_view src) {
    gc = collector;
    current = placeholderToken();
    previous = placeholderToken();
    lexer.init(src);
    hadErr = false;
    panicMode = false;
    abandoned = false;
    nesting = 0;
}

// Keeps one token of lookahead. After a successful match or eat, previous is the token just
// consumed, which parseVariable and newEnclosed then read as a name.
void Parser::advance() {
    previous = current;
    current = lexer.getToken();
}

void Parser::abandon() {
    if (abandoned) return;
    errorAt(current, cmsg::TOO_DEEP_NESTING);
    // Set only after the report, because errorAt stays silent once this flag is up. If panicMode
    // silenced it already, the earlier report has set hadErr, so the compile still fails.
    abandoned = true;
    while (current.toktype != TokenType::Eof) advance();
}

void Parser::errorAt(const Token& tok, std::string_view message) {
    // One fault often causes others in the same statement; panicMode lets only the first through.
    if (panicMode || abandoned) return;
    panicMode = true;
    // Set before any output, so a failed write can shorten the report but can't make the compile
    // look successful.
    hadErr = true;

    const Writer& out = gc->tstdout;
    IntText lineText(tok.line);
    std::string_view line = lineText.view();

    // One write per piece; the first failure cuts the rest of the report.
    auto put = [&out](std::string_view s) { return out.write(s) == Err::None; };
    if (!put("[") || !put(line) || !put(cmsg::NONG_LINE) || !put("] ") || !put(cmsg::ERR)) return;
    if (tok.toktype == TokenType::Eof) {
        if (!put(" ") || !put(cmsg::ERR_AT_END)) return;
    } else if (tok.toktype != TokenType::Err) {
        if (!put(" ") || !put(cmsg::ERR_AT) || !put(" ''") || !put(tok.lexeme) || !put("' "))
            return;
    }
    if (!put(": ") || !put(message)) return;
    (void)put("\n");
}

// The size must equal the one passed to alloc in create, because the allocator keeps count of
// bytes.
void Parser::free(Allocator& al) { al.release(this, sizeof(Parser)); }

// ---------------------------------------------------------------- records

Result<Compiler*> Compiler::create(std::string_view src, Gc* gc, FnType ftype) {
    Allocator& al = gc->getAlc();
    void* mem = al.alloc(sizeof(Compiler));
    if (!mem) return Err::OutOfMemory;
    auto* c = new (mem) Compiler;
    c->parser = nullptr;
    c->function = nullptr;
    Result<Parser*> p = Parser::create(gc, src);
    if (!p) {
        al.release(c, sizeof(Compiler));
        return p.error();
    }
    c->parser = *p;
    c->gc = gc;
    c->enclosing = nullptr;
    c->loop = nullptr;
    c->localCount = 0;
    c->scopeDepth = 0;
    c->ftype = ftype;
    // The compiler is not on the root chain yet, but nothing it holds needs
    // to survive: the function is made last.
    Result<OFunction*> fn = newFunction(gc);
    if (!fn) {
        c->parser->free(al);
        al.release(c, sizeof(Compiler));
        return fn.error();
    }
    c->function = *fn;
    reserveSlotZero(c);
    return c;
}

Result<Compiler*> Compiler::newEnclosed(Gc* gc, Compiler* enclosing, FnType ftype) {
    Allocator& al = gc->getAlc();
    void* mem = al.alloc(sizeof(Compiler));
    if (!mem) return Err::OutOfMemory;
    auto* c = new (mem) Compiler;
    c->gc = gc;
    c->enclosing = enclosing;
    c->scopeDepth = 0;
    c->ftype = ftype;
    // Borrowed from the enclosing compiler. The failure paths below therefore release only this
    // record; Compiler::free would take the shared parser away from the whole chain.
    c->parser = enclosing->parser;
    c->loop = nullptr;
    c->function = nullptr;
    Result<OFunction*> fn = newFunction(gc);
    if (!fn) {
        al.release(c, sizeof(Compiler));
        return fn.error();
    }
    c->function = *fn;
    reserveSlotZero(c);
    // From here the new function and every enclosing one are roots, so the
    // name may be interned.
    gc->compiler = c;
    // The caller must have just consumed the function's name. With any other token in previous,
    // the function stays unnamed.
    const Token& name = c->parser->previous;
    if (name.toktype == TokenType::Identifer) {
        Result<OString*> s = gc->copyString(name.lexeme);
        if (!s) {
            // The chain must step back before the record is released, or the next collection would
            // walk through freed memory.
            gc->compiler = enclosing;
            al.release(c, sizeof(Compiler));
            return s.error();
        }
        c->function->name = *s;
    }
    return c;
}

void Compiler::free(Allocator& al) {
    // Parser and loop go back to different allocators, counting and handy. The function isn't
    // released here, since it belongs to the collector.
    if (parser) parser->free(gc->getAlc());
    if (loop) loop->free(gc->hal());
    al.release(this, sizeof(Compiler));
}

// ---------------------------------------------------------------- driver

Result<OFunction*> Compiler::compileAll(std::string_view src) {
    // Starts over on this src, whatever text create was given. The advance after it loads the
    // first token, which match needs to look at.
    parser->init(gc, src);
    parser->advance();
    while (!match(TokenType::Eof)) {
        if (Err e = rDeclaration(); e != Err::None) return e;
    }
    return endCompiler();
}

Result<OFunction*> Compiler::compile(std::string_view src) {
    Result<OFunction*> fn = compileAll(src);
    if (!fn) return fn;
    // A source fault is a successful Result holding null, while Err means an internal failure.
    // Callers must test both before using the function.
    if (parser->hadErr) return static_cast<OFunction*>(nullptr);
    return fn;
}

Result<OFunction*> Compiler::compileModule(std::string_view src) {
    Result<OFunction*> fn = compileAll(src);
    if (!fn) return fn;
    markRoots(gc);
    if (parser->hadErr) return static_cast<OFunction*>(nullptr);
    (*fn)->ins.makeChangesForModule();
    return fn;
}

void Compiler::markRoots(Gc* collector) {
    // Each function on the chain needs its own mark: an inner one isn't in its encloser's constant
    // pool until it is finished.
    for (Compiler* c = this; c; c = c->enclosing)
        if (c->function) collector->markObject(&c->function->obj);
}

// ---------------------------------------------------------------- reports

void Compiler::err(std::string_view message) { parser->errorAt(parser->previous, message); }

void Compiler::errCur(std::string_view message) { parser->errorAt(parser->current, message); }

bool Compiler::match(TokenType t) {
    if (!check(t)) return false;
    parser->advance();
    return true;
}

// A missing token is reported but not consumed, and nothing is returned, so the caller carries on
// as if it had been there.
void Compiler::eat(TokenType t, std::string_view message) {
    if (check(t)) {
        parser->advance();
        return;
    }
    errCur(message);
}

void Compiler::skipSemicolon() {
    if (check(TokenType::Semicolon)) parser->advance();
}

// ---------------------------------------------------------------- scopes

Err Compiler::endScope() {
    // Leaving scope 2 with local depths 0, 1, 2, 2 lowers scopeDepth to 1, emits two instructions
    // and brings localCount from 4 to 2.
    --scopeDepth;
    while (localCount > 0 && locals[localCount - 1].depth > static_cast<int32_t>(scopeDepth)) {
        // A captured local gets Op_ClsUp because a closure may still use the variable after its
        // stack slot is gone.
        if (Err e = emitBt(locals[localCount - 1].isCaptured ? Op_ClsUp : Op_Pop); e != Err::None)
            return e;
        --localCount;
    }
    return Err::None;
}

Err Compiler::emitReturn() {
    // Ends every function, even one whose last statement already returned; execution then never
    // gets this far.
    if (Err e = emitBt(Op_Nil); e != Err::None) return e;
    return emitBt(Op_Return);
}

Result<OFunction*> Compiler::endCompiler() {
    if (Err e = emitReturn(); e != Err::None) return e;
    // A top-level compiler has no encloser and leaves Gc.compiler alone, just as create never set
    // it.
    if (enclosing) gc->compiler = enclosing;
    return function;
}

// ---------------------------------------------------------------- names

Result<uint8_t> Compiler::parseVariable(std::string_view message) {
    if (check(TokenType::Identifer)) parser->advance();
    else errCur(message);
    declareVariable();
    // Locals are addressed by slot and need no name constant. The 0 is a filler that defineVar
    // ignores inside a scope.
    if (scopeDepth > 0) return uint8_t{0};
    return rIdentConst(parser->previous);
}

void Compiler::declareVariable() {
    if (scopeDepth == 0) return;
    const Token& name = parser->previous;
    // Walks down from the newest local and stops at the first one of an outer scope. Depth -1
    // counts as the current scope, so an unfinished declaration is compared too.
    for (uint32_t i = localCount; i-- > 0;) {
        const Local& l = locals[i];
        if (l.depth != -1 && l.depth < static_cast<int32_t>(scopeDepth)) break;
        if (idEqual(name, l.name)) err(cmsg::VAR_ALREADY_EXISTS);
    }
    addLocal(name);
}

void Compiler::addLocal(const Token& name) {
    if (localCount == MAX_LOCALS) {
        err(cmsg::TOO_MANY_LOCAL_VARS);
        return;
    }
    Local& l = locals[localCount++];
    l.name = name;
    // Stays -1 until markInit, so that reading the variable inside its own initialiser can be
    // noticed.
    l.depth = -1;
    l.isCaptured = false;
}

void Compiler::markInit() {
    if (scopeDepth == 0) return;
    // Acts on the newest local, so it must run before another one is declared.
    locals[localCount - 1].depth = static_cast<int32_t>(scopeDepth);
}

Err Compiler::defineVar(uint8_t global) {
    // A local needs no instruction: the value its initialiser left on the stack already sits in
    // its slot.
    if (scopeDepth > 0) {
        markInit();
        return Err::None;
    }
    if (Err e = emitBt(Op_DefGlob); e != Err::None) return e;
    return emitBt(global);
}

Result<uint8_t> Compiler::rIdentConst(const Token& name) {
    // Refuse before interning: a full pool has nothing to keep the text alive.
    if (!roomForConst()) return uint8_t{0};
    Result<OString*> s = gc->copyString(name.lexeme);
    if (!s) return s.error();
    // Straight into the pool: the handy allocator never collects, so the
    // string is rooted through the function before anything can free it.
    return ins().addConst((*s)->asValue());
}

bool Compiler::idEqual(const Token& a, const Token& b) {
    return a.toktype == b.toktype && a.length == b.length && a.lexeme == b.lexeme;
}

int32_t Compiler::resolveLocal(const Token& name) {
    // Newest first, so an inner variable hides an outer one of the same name.
    for (uint32_t i = localCount; i-- > 0;) {
        if (idEqual(name, locals[i].name)) {
            // The slot is still returned after the report, which keeps the name from being looked
            // up further out.
            if (locals[i].depth == -1) err(cmsg::LOCAL_VAR_OWN_INIT);
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Passes a capture inward one function at a time. If h inside g inside f uses f's local in slot 1,
// g records (1, true) as its upvalue 0 and h records (0, false), pointing at g's entry.
int32_t Compiler::resolveUpvalue(const Token& name) {
    if (!enclosing) return -1;
    int32_t slot = enclosing->resolveLocal(name);
    if (slot >= 0) {
        // Must be set while the owner's scope is still open, because endScope reads it to choose
        // the instruction.
        enclosing->locals[slot].isCaptured = true;
        return static_cast<int32_t>(addUpvalue(static_cast<uint8_t>(slot), true));
    }
    int32_t up = enclosing->resolveUpvalue(name);
    if (up >= 0) return static_cast<int32_t>(addUpvalue(static_cast<uint8_t>(up), false));
    return -1;
}

uint32_t Compiler::addUpvalue(uint8_t index, bool isLocal) {
    uint32_t count = function->upvCount;
    // Both fields identify an entry: (1, true) is a slot of the encloser, (1, false) one of its
    // upvalues. A repeated use gets the existing index.
    for (uint32_t i = 0; i < count; ++i)
        if (upvalues[i].index == index && upvalues[i].isLocal == isLocal) return i;
    if (count == MAX_UPVALUES) {
        err(cmsg::TOO_MANY_CLOSURE_VARS);
        // Only fills the return value; the report has set hadErr, so this code is never handed
        // out.
        return 0;
    }
    upvalues[count].index = index;
    upvalues[count].isLocal = isLocal;
    // The count lives in the function object, so it outlasts this compiler record.
    function->upvCount = count + 1;
    return count;
}

} // namespace torvin
