// Expressions: a Pratt parser over a table with one row per token type. Each
// rule is entered with the token that selected it already consumed
// (`previous`) and emits its code at once.

#include "compiler.h"

#include <array>

#include "bengali/digits.h"
#include "compile_errors.h"
#include "gc.h"
#include "lexer/utf8.h"
#include "numparse.h"
#include "object.h"

namespace torvin {

namespace {

constexpr std::size_t idx(TokenType t) { return static_cast<std::size_t>(t); }

// Built at compile time. A token type given no row here keeps null rules and P_None: it cannot
// start an expression, and it ends one as long as P_None ranks below every level parsePrec is
// called with. A new operator needs both an infix rule and a level.
constexpr std::array<ParseRule, TOKEN_TYPE_COUNT> makeRules() {
    std::array<ParseRule, TOKEN_TYPE_COUNT> r{};
    for (auto& row : r) row = {nullptr, nullptr, P_None};
    using C = Compiler;
    r[idx(TokenType::Plus)] = {nullptr, &C::rBinary, P_Term};
    r[idx(TokenType::Minus)] = {&C::rUnary, &C::rBinary, P_Term};
    r[idx(TokenType::Astr)] = {nullptr, &C::rBinary, P_Fact};
    // Power shares the level of the multiplying operators, so a mixed run of them groups from left
    // to right.
    r[idx(TokenType::PowAstr)] = {nullptr, &C::rBinary, P_Fact};
    r[idx(TokenType::Slash)] = {nullptr, &C::rBinary, P_Fact};
    r[idx(TokenType::Mod)] = {nullptr, &C::rBinary, P_Fact};
    // The same token groups when it starts an operand and calls when it follows one; parsePrec
    // picks the column by position.
    r[idx(TokenType::Lparen)] = {&C::rGroup, &C::rCall, P_Call};
    r[idx(TokenType::Lbrace)] = {&C::rHmap, nullptr, P_None};
    r[idx(TokenType::LsBracket)] = {&C::rArray, &C::rIndexExpr, P_Call};
    r[idx(TokenType::Dot)] = {nullptr, &C::rDot, P_Call};
    r[idx(TokenType::Bang)] = {&C::rUnary, nullptr, P_None};
    r[idx(TokenType::EqEq)] = {nullptr, &C::rBinary, P_Eq};
    r[idx(TokenType::NotEqual)] = {nullptr, &C::rBinary, P_Eq};
    r[idx(TokenType::Gt)] = {nullptr, &C::rBinary, P_Comp};
    r[idx(TokenType::Gte)] = {nullptr, &C::rBinary, P_Comp};
    r[idx(TokenType::Lt)] = {nullptr, &C::rBinary, P_Comp};
    r[idx(TokenType::Lte)] = {nullptr, &C::rBinary, P_Comp};
    r[idx(TokenType::Number)] = {&C::rNumber, nullptr, P_None};
    r[idx(TokenType::Identifer)] = {&C::rVariable, nullptr, P_None};
    r[idx(TokenType::String)] = {&C::rString, nullptr, P_None};
    r[idx(TokenType::And)] = {nullptr, &C::rAnd, P_And};
    r[idx(TokenType::Or)] = {nullptr, &C::rOr, P_Or};
    r[idx(TokenType::Nil)] = {&C::rLiteral, nullptr, P_None};
    r[idx(TokenType::True)] = {&C::rLiteral, nullptr, P_None};
    r[idx(TokenType::False)] = {&C::rLiteral, nullptr, P_None};
    return r;
}

constexpr std::array<ParseRule, TOKEN_TYPE_COUNT> kRules = makeRules();

// The report for a fault of the escape decoding (never None).
std::string_view escapeFaultText(EscapeFault f) {
    switch (f) {
    case EscapeFault::BackslashAtEnd: return cmsg::STRING_INVALID_CODEPOINT;
    case EscapeFault::UnknownEscape: return cmsg::STRING_INVALID_ESCAPE;
    case EscapeFault::ShortCodePoint: return cmsg::STRING_U4_NOT_4;
    case EscapeFault::InvalidCodePoint: return cmsg::STRING_INVALID_CP;
    case EscapeFault::None: break;
    }
    return cmsg::STRING_INVALID_CP;
}

} // namespace

const ParseRule& Compiler::getRule(TokenType t) { return kRules[idx(t)]; }

Err Compiler::parseExpression() { return parsePrec(P_Assignment); }

// Consumes one token, runs its prefix rule, then lets infix rules extend the result while the next
// token's level is at least prec. In 1 - 2 - 3 the first minus reads its right side one level
// higher, so that inner call stops at the second minus and the outer loop takes it, giving (1 - 2)
// - 3. Syntax faults go through err() and return Err::None; any other Err unwinds through all the
// rules at once.
Err Compiler::parsePrec(Precedence prec) {
    NestGuard guard(parser);
    if (guard.tooDeep()) return Err::None;
    parser->advance();
    ParseFn prefix = getRule(parser->previous.toktype).prefix;
    if (!prefix) {
        err(cmsg::EXPECTED_EXPR);
        return Err::None;
    }
    // Only a target read at the lowest level may take an assignment. In a + b = 3, b is read at a
    // higher level and leaves the '=' alone; the outer call, where canAssign is true, then finds
    // it below and reports it.
    bool canAssign = prec <= P_Assignment;
    if (Err e = (this->*prefix)(canAssign); e != Err::None) return e;
    while (prec <= getRule(parser->current.toktype).prec) {
        parser->advance();
        ParseFn infix = getRule(parser->previous.toktype).infix;
        // Every row with a level above also names an infix rule, so this catches a row added with
        // a level alone before a null member pointer is called.
        if (!infix) {
            err(cmsg::NO_INFIX_RULE);
            return Err::None;
        }
        if (Err e = (this->*infix)(canAssign); e != Err::None) return e;
    }
    if (canAssign && check(TokenType::Eq)) {
        // Steps over the '=' so that it does not stay behind as the current token.
        parser->advance();
        err(cmsg::INVALID_ASSIGN);
    }
    return Err::None;
}

// The left operand's code is already out, so emitting the right operand and then the operator
// gives postfix order. Asking for one level above the operator's own is what makes equal operators
// group to the left.
Err Compiler::rBinary(bool) {
    TokenType op = parser->previous.toktype;
    const ParseRule& rule = getRule(op);
    if (Err e = parsePrec(static_cast<Precedence>(rule.prec + 1)); e != Err::None) return e;
    switch (op) {
    case TokenType::Plus: return emitBt(Op_Add);
    case TokenType::Minus: return emitBt(Op_Sub);
    case TokenType::Astr: return emitBt(Op_Mul);
    case TokenType::PowAstr: return emitBt(Op_Pow);
    case TokenType::Slash: return emitBt(Op_Div);
    case TokenType::Mod: return emitBt(Op_Mod);
    case TokenType::EqEq: return emitBt(Op_Eq);
    case TokenType::NotEqual: return emitBt(Op_Neq);
    case TokenType::Gt: return emitBt(Op_Gt);
    case TokenType::Gte: return emitBt(Op_Gte);
    case TokenType::Lt: return emitBt(Op_Lt);
    case TokenType::Lte: return emitBt(Op_Lte);
    // Not reached: the table sends only the operators listed above to this rule.
    default: return Err::None;
    }
}

Err Compiler::rUnary(bool) {
    // Saved first, because reading the operand moves previous on.
    TokenType op = parser->previous.toktype;
    if (Err e = parsePrec(P_Unary); e != Err::None) return e;
    return emitBt(op == TokenType::Minus ? Op_Neg : Op_Not);
}

Err Compiler::rGroup(bool) {
    if (Err e = parseExpression(); e != Err::None) return e;
    eat(TokenType::Rparen, cmsg::EXPECTED_RPAREN_AFTER_GROUP);
    return Err::None;
}

// Compiles comma-separated expressions, leaving their values in source order, and returns how
// many, never more than max. The closing token is left for the caller. A comma straight before it
// is an error, since the closing tokens have no prefix rule.
Result<uint32_t> Compiler::readList(TokenType close, uint32_t max, std::string_view tooMany) {
    uint32_t count = 0;
    if (check(close)) return count;
    do {
        if (Err e = parseExpression(); e != Err::None) return e;
        // Past the limit the list is still read, so its end is found.
        if (count == max) err(tooMany);
        else ++count;
    } while (match(TokenType::Comma));
    return count;
}

Result<uint32_t> Compiler::readArgumentList() {
    Result<uint32_t> count = readList(TokenType::Rparen, MAX_ARGS, cmsg::MORE_THAN_255_ARGS);
    if (count) eat(TokenType::Rparen, cmsg::EXPECT_RPAREN_AFTER_LIST);
    return count;
}

Err Compiler::rCall(bool) {
    Result<uint32_t> count = readArgumentList();
    if (!count) return count.error();
    if (Err e = emitBt(Op_Call); e != Err::None) return e;
    // The callee's code came first and the arguments follow it. The count has a single byte, so
    // MAX_ARGS must not exceed 255.
    return emitBt(static_cast<uint8_t>(*count));
}

Err Compiler::rArray(bool) {
    Result<uint32_t> counted = readList(TokenType::RsBracket, MAX_ITEMS,
                                        cmsg::TOO_MANY_ITEMS_IN_ARRAY);
    if (!counted) return counted.error();
    uint32_t count = *counted;
    eat(TokenType::RsBracket, cmsg::EXPECTED_S_BRACKET_R_AFTER_ARRAY);
    if (Err e = emitBt(Op_Array); e != Err::None) return e;
    // The count goes high byte first: 300 items give 1 and 44. MAX_ITEMS must therefore fit in 16
    // bits.
    return emitTwoRaw(static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF));
}

Err Compiler::rHmap(bool) {
    uint32_t count = 0;
    if (!check(TokenType::Rbrace)) {
        // Counts pairs, not values: a literal with two pairs leaves four values and an operand of
        // 2. The first pair is counted before it is read, each later one after its comma.
        count = 1;
        for (;;) {
            if (Err e = parseExpression(); e != Err::None) return e;
            eat(TokenType::Colon, cmsg::EXPECTED_COLON_AFTER_MAP_KEY);
            if (Err e = parseExpression(); e != Err::None) return e;
            if (!match(TokenType::Comma)) break;
            if (count == MAX_ITEMS) {
                // The literal is abandoned; what follows the comma is the
                // caller's to read.
                err(cmsg::TOO_MANY_MAP_ITEMS);
                return Err::None;
            }
            ++count;
        }
    }
    eat(TokenType::Rbrace, cmsg::EXPECTED_CURLY_R_BRACKET_AFTER_MAP);
    if (Err e = emitBt(Op_Hmap); e != Err::None) return e;
    return emitTwoRaw(static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF));
}

Err Compiler::rIndexExpr(bool canAssign) {
    if (Err e = parseExpression(); e != Err::None) return e;
    eat(TokenType::RsBracket, cmsg::EXPECTED_S_BRAC_R_AFTER_ARR_INDEX);
    // Whether this is a read or a store is known only after the bracket. A store has emitted
    // container, index and new value, in that order, before its opcode.
    if (canAssign && match(TokenType::Eq)) {
        if (Err e = parseExpression(); e != Err::None) return e;
        return emitBt(Op_SubAssign);
    }
    return emitBt(Op_Index);
}

// Takes no part in assignment: an '=' after the name is left for parsePrec, which reports it when
// the level allows assignment.
Err Compiler::rDot(bool) {
    eat(TokenType::Identifer, cmsg::EXPECTED_MOD_NAME);
    Result<uint8_t> name = rIdentConst(parser->previous);
    if (!name) return name.error();
    if (Err e = emitBt(Op_GetModProp); e != Err::None) return e;
    return emitBt(*name);
}

Err Compiler::rNumber(bool) {
    std::string_view lex = parser->previous.lexeme;
    // Bengali digits become ASCII ones; the text never grows.
    constexpr std::size_t SMALL = 128;
    char small[SMALL];
    char* buf = small;
    Allocator& hal = gc->hal();
    // Size is counted in bytes, and a Bengali digit takes three in UTF-8: 42 of them (126 bytes)
    // fit the stack buffer, 43 (129 bytes) do not.
    bool onHeap = lex.size() > SMALL;
    if (onHeap) {
        buf = static_cast<char*>(hal.alloc(lex.size()));
        // The functions being compiled are roots: a collection may make room.
        if (!buf && gc->collectForRoom()) buf = static_cast<char*>(hal.alloc(lex.size()));
        if (!buf) return Err::OutOfMemory;
    }
    std::size_t n = 0;
    bool ok = bengaliDigitsToAscii(lex, buf, onHeap ? lex.size() : SMALL, &n);
    double value = 0;
    ok = ok && parseNumber(std::string_view(buf, n), &value);
    // Released before the result is tested, so both outcomes free it, and with the allocated size
    // rather than the converted length n.
    if (onHeap) hal.release(buf, lex.size());
    if (!ok) {
        // The lexer only makes digits with at most one point; never here.
        err(cmsg::EXPECTED_EXPR);
        return Err::None;
    }
    return emitConst(TValue::makeNumber(value));
}

// Looks the name up as a local, then as an upvalue, and otherwise treats it as a global, whose
// operand is the constant index of its name. A negative slot means not found.
Err Compiler::namedVariable(const Token& name, bool canAssign) {
    uint8_t getOp, setOp;
    uint8_t arg;
    int32_t slot = resolveLocal(name);
    if (slot >= 0) {
        getOp = Op_GetLocal;
        setOp = Op_SetLocal;
        arg = static_cast<uint8_t>(slot);
    } else if (int32_t up = resolveUpvalue(name); up >= 0) {
        getOp = Op_GetUp;
        setOp = Op_SetUp;
        arg = static_cast<uint8_t>(up);
    } else {
        Result<uint8_t> c = rIdentConst(name);
        if (!c) return c.error();
        getOp = Op_GetGlob;
        setOp = Op_SetGlob;
        arg = *c;
    }
    // The right side is compiled before the store is emitted, and no load is emitted for the
    // target. Since the right side is a full expression, a = b = 1 stores to b first.
    if (canAssign && match(TokenType::Eq)) {
        if (Err e = parseExpression(); e != Err::None) return e;
        if (Err e = emitBt(setOp); e != Err::None) return e;
        return emitBt(arg);
    }
    if (Err e = emitBt(getOp); e != Err::None) return e;
    return emitBt(arg);
}

Err Compiler::rVariable(bool canAssign) {
    Token name = parser->previous;
    return namedVariable(name, canAssign);
}

Err Compiler::rString(bool) {
    std::string_view lex = parser->previous.lexeme;
    // The length test keeps size() - 2 from wrapping round on a lexeme too short to hold both
    // quotes.
    std::string_view text = lex.size() >= 2 ? lex.substr(1, lex.size() - 2) : std::string_view();
    bool closed = stringLexemeClosed(lex);
    auto fault = [this](std::string_view message) {
        err(message);
        err(cmsg::STRING_COMPILE_FAIL); // silenced by the report above
        return Err::None;
    };

    // Without a backslash the text is the lexeme's own bytes: no buffer.
    List<char> buf{};
    bool escaped = text.find('\\') != std::string_view::npos;
    if (escaped) {
        // Decoding never makes the text longer, so one reservation of the
        // text's size is all it needs. The functions being compiled are
        // roots, so a collection may make room for it.
        if (!buf.reserve(gc->hal(), text.size()) &&
            !(gc->collectForRoom() && buf.reserve(gc->hal(), text.size())))
            return fault(cmsg::STRING_BUFFER_FAIL);
        EscapeFault f = decodeEscapes(text, buf.items, &buf.len);
        if (f != EscapeFault::None) {
            buf.free(gc->hal());
            return fault(escapeFaultText(f));
        }
        // From here text points into buf, so buf must live until copyString has read it.
        text = std::string_view(buf.items, buf.len);
    }

    // Tested after the decoding, so a string with both faults is reported for its escape.
    if (!closed) {
        buf.free(gc->hal());
        return fault(cmsg::STRING_UNTERMINATED);
    }
    std::size_t cps = 0;
    if (!utf8Validate(text, &cps)) {
        buf.free(gc->hal());
        err(cmsg::STRING_LENGTH_FAIL);
        return Err::None;
    }
    // Asked before the string object is made, so a full pool costs no allocation. emitConst asks
    // again through makeConst.
    if (!roomForConst()) {
        buf.free(gc->hal());
        return Err::None;
    }
    Result<OString*> s = gc->copyString(text);
    buf.free(gc->hal());
    if (!s) return s.error();
    return emitConst((*s)->asValue());
}

// When the left value is false the jump skips the right side and that value is the result;
// otherwise Op_Pop drops it and the right side replaces it. With the jump at byte 10, its operand
// is at 11; if the right side takes two bytes the code ends at 16, and patchJump stores 16 - 11 -
// 2 = 3.
Err Compiler::rAnd(bool) {
    Result<uint32_t> end = emitJump(Op_JumpIfFalse);
    if (!end) return end.error();
    if (Err e = emitBt(Op_Pop); e != Err::None) return e;
    if (Err e = parsePrec(P_And); e != Err::None) return e;
    patchJump(*end);
    return Err::None;
}

// Built from two jumps: a true left value falls through to Op_Jump and goes to the end, kept as
// the result.
Err Compiler::rOr(bool) {
    Result<uint32_t> elseJump = emitJump(Op_JumpIfFalse);
    if (!elseJump) return elseJump.error();
    Result<uint32_t> endJump = emitJump(Op_Jump);
    if (!endJump) return endJump.error();
    // Must be patched before Op_Pop is emitted, so that a false left value lands on the pop. The
    // distance is 3, the length of Op_Jump with its operand.
    patchJump(*elseJump);
    if (Err e = emitBt(Op_Pop); e != Err::None) return e;
    if (Err e = parsePrec(P_Or); e != Err::None) return e;
    patchJump(*endJump);
    return Err::None;
}

Err Compiler::rLiteral(bool) {
    switch (parser->previous.toktype) {
    case TokenType::Nil: return emitBt(Op_Nil);
    case TokenType::True: return emitBt(Op_True);
    case TokenType::False: return emitBt(Op_False);
    default: return Err::None;
    }
}

} // namespace torvin
