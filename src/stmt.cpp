// Statements and declarations, and the recovery between them after a
// reported fault. Only internal failures come back as Err; faults in the
// source are reported and compiling goes on.

#include "compiler.h"

#include "compile_errors.h"
#include "gc.h"
#include "object.h"

namespace torvin {

// Compiles one declaration or statement and is the single place where panic mode is ended. An
// internal failure returns before that, as the compilation is given up anyway.
Err Compiler::rDeclaration() {
    NestGuard guard(parser);
    Err e = Err::None;
    if (guard.tooDeep()) {
        // Nothing left to read: the source was skipped to its end.
    } else if (match(TokenType::Let)) {
        e = rLetDeclaration();
    } else if (match(TokenType::Func)) {
        e = rFuncDeclaration();
    } else {
        e = rStatement();
    }
    if (e != Err::None) return e;
    if (parser->panicMode) syncErrors();
    return Err::None;
}

// match consumes the keyword, so each method called here starts at the token after it. Whatever
// begins with none of these keywords is taken as an expression.
Err Compiler::rStatement() {
    if (match(TokenType::Lbrace)) {
        beginScope();
        if (Err e = rBlock(); e != Err::None) return e;
        return endScope();
    }
    if (match(TokenType::If)) return rIfStatement();
    if (match(TokenType::TWhile)) return rWhileStatement();
    if (match(TokenType::Return)) return rReturnStatement();
    if (match(TokenType::Import)) return rImportStatement();
    if (match(TokenType::Break)) return rBreakStatement();
    return rExprStatement();
}

// Leaves the token it stops at unread, so that rDeclaration can match it next. Panic mode is
// cleared first, since it would otherwise carry over into the code that follows.
void Compiler::syncErrors() {
    parser->panicMode = false;
    while (!parser->lexer.atEnd()) {
        switch (parser->current.toktype) {
        case TokenType::Let:
        case TokenType::If:
        case TokenType::TWhile:
        case TokenType::Return:
        case TokenType::Func: return;
        default: parser->advance();
        }
    }
}

// Does not consume the stop token; the caller does. End of input also stops it, so a block that is
// never closed ends the loop and is then reported by the caller's eat. A caller with a single
// terminator passes it twice.
Err Compiler::readUntil(TokenType stop, TokenType alsoStop) {
    while (!check(stop) && !check(alsoStop) && !check(TokenType::Eof)) {
        if (Err e = rDeclaration(); e != Err::None) return e;
    }
    return Err::None;
}

Err Compiler::readToEnd() {
    if (Err e = readUntil(TokenType::End, TokenType::End); e != Err::None) return e;
    eat(TokenType::End, cmsg::EXPECTED_END);
    return Err::None;
}

// Which of the two tokens ended the block is left for rIfStatement to find out.
Err Compiler::readIfBlock() { return readUntil(TokenType::End, TokenType::Else); }

Err Compiler::rBlock() {
    if (Err e = readUntil(TokenType::Rbrace, TokenType::Rbrace); e != Err::None) return e;
    eat(TokenType::Rbrace, cmsg::EXPECTED_CURLY_R_BRACKET_AFTER_BLOCKS);
    return Err::None;
}

Err Compiler::rLetDeclaration() {
    Result<uint8_t> global = parseVariable(cmsg::EXPECTED_VAR_NAME);
    if (!global) return global.error();
    if (match(TokenType::Eq)) {
        // Both branches leave exactly one value on the stack for defineVar: the initialiser's
        // result or nil.
        if (Err e = parseExpression(); e != Err::None) return e;
    } else if (Err e = emitBt(Op_Nil); e != Err::None) {
        return e;
    }
    skipSemicolon();
    return defineVar(*global);
}

Err Compiler::rFuncDeclaration() {
    Result<uint8_t> global = parseVariable(cmsg::EXPECTED_FUNC_NAME);
    if (!global) return global.error();
    // Initialised before the body, so a local function can call itself.
    markInit();
    if (Err e = rFunc(Ft_FUNC); e != Err::None) return e;
    return defineVar(*global);
}

Err Compiler::rFunc(FnType ft) {
    Result<Compiler*> made = newEnclosed(gc, this, ft);
    if (!made) return made.error();
    Compiler* c = *made;
    Allocator& al = gc->getAlc();

    // Runs the body in the nested compiler; on an internal failure the
    // nested record is dropped and this compiler is current again.
    auto body = [c]() -> Err {
        // Puts the parameters in a scope of their own, so they are declared as locals rather than
        // globals. No endScope matches it; endCompiler finishes the function.
        c->beginScope();
        c->eat(TokenType::Lparen, cmsg::EXPECTED_LPAREN_AFTER_FUNCTION_NAME);
        if (!c->check(TokenType::Rparen)) {
            do {
                // Tested before the increment, so arity never passes MAX_ARGS: the parameter after
                // the last permitted one is reported and the list is left there.
                if (c->function->arity == MAX_ARGS) {
                    c->errCur(cmsg::MORE_THAN_255_ARGS);
                    break;
                }
                ++c->function->arity;
                Result<uint8_t> p = c->parseVariable(cmsg::EXPECTED_PARAM_NAME);
                if (!p) return p.error();
                if (Err e = c->defineVar(*p); e != Err::None) return e;
            } while (c->match(TokenType::Comma));
        }
        c->eat(TokenType::Rparen, cmsg::EXPECT_RPAREN_AFTER_PARAM_LIST);
        return c->readToEnd();
    };
    Err e = body();
    // A failed body skips endCompiler but is wrapped in the same result type, so both kinds of
    // failure share the cleanup below.
    Result<OFunction*> fn = e == Err::None ? c->endCompiler() : Result<OFunction*>(e);
    if (!fn) {
        // The collector must not go on pointing at the record that is released here.
        gc->compiler = this;
        if (c->loop) c->loop->free(gc->hal());
        al.release(c, sizeof(Compiler));
        return fn.error();
    }

    // The finished function is rooted only once it is in this pool; nothing
    // between here and makeConst allocates from the counting allocator.
    e = emitBt(Op_Closure);
    // The instruction is Op_Closure, the pool index, then a pair of bytes per upvalue: isLocal and
    // index. Two upvalues, local 3 and enclosing upvalue 0, give Op_Closure, idx, 1, 3, 0, 0. The
    // pairs are read from c, so it is released only after the loop, which a failure ends early
    // without skipping that release.
    if (e == Err::None) {
        Result<uint8_t> idx = makeConst((*fn)->asValue());
        e = idx ? emitBt(*idx) : idx.error();
    }
    for (uint32_t i = 0; e == Err::None && i < (*fn)->upvCount; ++i) {
        e = emitBt(c->upvalues[i].isLocal ? 1 : 0);
        if (e == Err::None) e = emitBt(c->upvalues[i].index);
    }
    al.release(c, sizeof(Compiler));
    return e;
}

Err Compiler::rIfStatement() {
    if (Err e = parseExpression(); e != Err::None) return e;
    eat(TokenType::Then, cmsg::EXPECTED_THEN);

    // The jump leaves the condition on the stack, so each path starts with its own Op_Pop: one
    // right here, one where thenJump lands.
    Result<uint32_t> thenJump = emitJump(Op_JumpIfFalse);
    if (!thenJump) return thenJump.error();
    if (Err e = emitBt(Op_Pop); e != Err::None) return e;
    beginScope();
    if (Err e = readIfBlock(); e != Err::None) return e;
    if (Err e = endScope(); e != Err::None) return e;

    // Needed even without an else branch, because the first path must skip the second Op_Pop.
    Result<uint32_t> elseJump = emitJump(Op_Jump);
    if (!elseJump) return elseJump.error();
    patchJump(*thenJump);
    if (Err e = emitBt(Op_Pop); e != Err::None) return e;

    if (match(TokenType::Else)) {
        beginScope();
        // Consumes the End that closes the whole statement. An if directly after else is an
        // ordinary nested statement with its own End, so a chain of two ifs needs two.
        if (Err e = readToEnd(); e != Err::None) return e;
        if (Err e = endScope(); e != Err::None) return e;
    } else {
        eat(TokenType::End, cmsg::EXPECTED_END_AFTER_IF_WITH_NO_ELSE);
    }
    patchJump(*elseJump);
    return Err::None;
}

Err Compiler::rWhileStatement() {
    LoopFlow* outer = loop;
    // Records the scope depth outside the body, which rBreakStatement compares locals against. The
    // body runs as a lambda so that every exit from it, failures included, frees this record and
    // restores the outer loop.
    LoopFlow* flow = LoopFlow::init(gc->hal(), scopeDepth);
    if (!flow) return Err::OutOfMemory;
    loop = flow;

    auto body = [this]() -> Err {
        // Taken before the condition, so that each round evaluates it again.
        std::size_t loopStart = ins().code.len;
        if (Err e = parseExpression(); e != Err::None) return e;
        eat(TokenType::Do, cmsg::EXPECTED_DO_AFTER_WHILE);

        Result<uint32_t> exitJump = emitJump(Op_JumpIfFalse);
        if (!exitJump) return exitJump.error();
        if (Err e = emitBt(Op_Pop); e != Err::None) return e;
        beginScope();
        if (Err e = readToEnd(); e != Err::None) return e;
        if (Err e = endScope(); e != Err::None) return e;
        if (Err e = emitLoop(loopStart); e != Err::None) return e;

        // A false condition lands on the Op_Pop that drops it. Breaks are patched after that pop,
        // since the body they leave has already dropped the condition.
        patchJump(*exitJump);
        if (Err e = emitBt(Op_Pop); e != Err::None) return e;
        patchBreaks();
        return Err::None;
    };
    Err e = body();
    flow->free(gc->hal());
    loop = outer;
    return e;
}

Err Compiler::rBreakStatement() {
    if (!loop) {
        err(cmsg::BREAK_OUTSIDE_LOOP);
        return Err::None;
    }
    // Drop what the loop's body holds, as its scopes' ends would; the
    // locals stay declared for the code that follows in the same body.
    for (uint32_t i = localCount; i-- > 0;) {
        const Local& l = locals[i];
        // Locals are walked from the newest back. For a loop at depth 1, those at depth 2 and
        // deeper are dropped, and the first one at depth 1 ends the walk.
        if (l.depth <= static_cast<int32_t>(loop->depth)) break;
        if (Err e = emitBt(l.isCaptured ? Op_ClsUp : Op_Pop); e != Err::None) return e;
    }
    Result<uint32_t> jump = emitJump(Op_Jump);
    if (!jump) return jump.error();
    if (!loop->breaks.append(gc->hal(), *jump)) return Err::OutOfMemory;
    return Err::None;
}

Err Compiler::rReturnStatement() {
    // Reported, yet still compiled, so the rest of the statement is read as usual.
    if (ftype == Ft_SCRIPT) err(cmsg::RETURN_FROM_SCRIPT);
    // A return without a value needs its semicolon; otherwise whatever follows is parsed as the
    // value.
    if (match(TokenType::Semicolon)) return emitReturn();
    if (Err e = parseExpression(); e != Err::None) return e;
    skipSemicolon();
    return emitBt(Op_Return);
}

Err Compiler::rImportStatement() {
    uint8_t name = 0;
    if (scopeDepth > 0) {
        // A module binds into its importer's globals; an import inside a
        // block or a function body would bind a name that scope never sees.
        err(cmsg::IMPORT_NOT_TOP_LEVEL);
        // Reads past the name so that the path expression after it can still be parsed; name stays
        // 0 as the operand.
        eat(TokenType::Identifer, cmsg::EXPECTED_IMPORT_NAME);
    } else {
        Result<uint8_t> global = parseVariable(cmsg::EXPECTED_IMPORT_NAME);
        if (!global) return global.error();
        name = *global;
    }
    // The path's value is on the stack when Op_Import runs; the operand byte carries the name to
    // bind, so no defineVar follows.
    if (Err e = parseExpression(); e != Err::None) return e;
    skipSemicolon();
    if (Err e = emitBt(Op_Import); e != Err::None) return e;
    return emitBt(name);
}

Err Compiler::rExprStatement() {
    // Unlike the other statements, this one turns a returned error into a reported fault and lets
    // compiling go on.
    if (parseExpression() != Err::None) {
        err(cmsg::FAILED_PARSE_EXPRESSION);
        return Err::None;
    }
    skipSemicolon();
    return emitBt(Op_Pop);
}

} // namespace torvin
