#include "stdlib/mod_string.h"

#include <cmath>
#include <string_view>

#include "bengali/typenames.h"
#include "gc.h"
#include "lexer/utf8.h"
#include "numtext.h"
#include "object.h"
#include "printer.h"
#include "stdlib/messages.h"
#include "stdlib/registry.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

constexpr double MAX_CODE_POINT = 0x10FFFF;

// The kind failure of split names both values with their type names.
TValue splitKindError(Vm* vm, TValue a, TValue b) {
    Gc& gc = *vm->gc;
    Result<TextBuf> ta = toString(a, gc.hal());
    if (!ta) return makeError(gc, STR_SPLIT_INT_CONVERT_A_ERROR);
    Result<TextBuf> tb = toString(b, gc.hal());
    if (!tb) {
        ta->free(gc.hal());
        return makeError(gc, STR_SPLIT_INT_CONVERT_B_ERROR);
    }
    TValue err = makeComptimeError(
        gc, STR_SPLIT_NOT_STRING_ARGS,
        {ta->view(), getTypeAsSimpleStr(a), tb->view(), getTypeAsSimpleStr(b)});
    ta->free(gc.hal());
    tb->free(gc.hal());
    return err;
}

} // namespace

TValue str_Split(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 2) return makeComptimeError(gc, STR_SPLIT_ACCEPTS_TWO_ARGS, {argc});
    if (!args[0].isString() || !args[1].isString()) return splitKindError(vm, args[0], args[1]);

    OArray* arr = pushNewArray(vm);
    if (arr == nullptr) return NIL_VAL;

    // Every byte of the separator string is a separator of its own.
    bool isSep[256] = {};
    for (char c : args[1].asObj()->asString()->view()) isSep[static_cast<unsigned char>(c)] = true;

    // The text stays reachable as an argument, so its bytes stay put while
    // interning the pieces collects.
    std::string_view text = args[0].asObj()->asString()->view();
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        bool atEnd = i == text.size();
        if (!atEnd && !isSep[static_cast<unsigned char>(text[i])]) continue;
        Result<OString*> piece = gc.copyString(text.substr(start, i - start));
        // Nothing allocates between interning the piece and storing it, but
        // for the collection that makes room for the item storage, which
        // keeps the piece.
        TValue v = piece ? (*piece)->asValue() : NIL_VAL;
        bool stored = piece && (arr->addItem(gc, v) ||
                                (gc.collectForRoom(&(*piece)->obj) && arr->addItem(gc, v)));
        if (!stored) {
            (void)vm->stack.pop();
            return NIL_VAL;
        }
        if (atEnd) break;
        start = i + 1;
    }
    (void)vm->stack.pop();
    return arr->asValue();
}

TValue str_String(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 1) return makeComptimeError(gc, STR_STRING_ACCEPTS_SINGLE_ARG, {argc});
    if (args[0].isNumber()) {
        // A number's text is the same without the conversion's measuring
        // pass and buffer: formatted once, on the stack.
        NumText buf;
        Result<OString*> s = gc.copyString(numberText(args[0].asNumber(), buf));
        return s ? (*s)->asValue() : gc.makeString("");
    }
    Result<TextBuf> t = toString(args[0], gc.hal());
    // The argument is on the stack, so a collection may make room.
    if (!t && gc.collectForRoom()) t = toString(args[0], gc.hal());
    if (t) {
        Result<OString*> s = gc.copyString(t->view());
        t->free(gc.hal());
        if (s) return (*s)->asValue();
    }
    return gc.makeString("");
}

TValue str_Unicode(Vm* vm, uint8_t argc, TValue* args) {
    Gc& gc = *vm->gc;
    if (argc != 1) return makeError(gc, STR_UNICODE_ONE_ARG);
    if (!args[0].isNumber()) return makeError(gc, STR_UNICODE_NOT_NUMBER);
    double d = args[0].asNumber();
    if (std::ceil(d) != d) return makeError(gc, STR_UNICODE_NOT_INTEGER); // NaN too
    if (!(d >= 0 && d <= MAX_CODE_POINT) || (d >= 0xD800 && d <= 0xDFFF))
        return makeError(gc, STR_UNICODE_INVALID_CP);
    char bytes[4];
    std::size_t n = encodeUtf8(static_cast<char32_t>(d), bytes);
    Result<OString*> s = gc.copyString(bytes, n);
    if (!s) return makeError(gc, STR_UNICODE_NO_STRING);
    return (*s)->asValue();
}

} // namespace torvin
