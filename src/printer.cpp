#include "printer.h"

#include <cstring>
#include <new>

#include "bengali/typenames.h"
#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "numtext.h"

namespace torvin {

ParentLink* ParentLink::create(Allocator& al) {
    void* mem = al.alloc(sizeof(ParentLink));
    if (mem == nullptr) return nullptr;
    return new (mem) ParentLink{};
}

void ParentLink::free(Allocator& al) {
    prev.free(al);
    this->~ParentLink();
    al.release(this, sizeof(ParentLink));
}

namespace {

bool put(Gc& gc, std::string_view s) { return gc.tstdout.write(s) == Err::None; }

// Out of line: its buffer must not sit in every frame of the recursion.
[[gnu::noinline]] bool printNumber(double d, Gc& gc) {
    NumText t;
    return put(gc, numberText(d, t));
}

bool printBigInt(const OBigInt* b, Gc& gc) {
    if (b->ival == nullptr) return put(gc, "+0");
    std::size_t n = b->ival->textLen(true);
    char* buf = static_cast<char*>(gc.hal().alloc(n));
    if (buf == nullptr) return false;
    b->ival->writeText(buf, true);
    bool ok = put(gc, std::string_view(buf, n));
    gc.hal().release(buf, n);
    return ok;
}

bool printArrayItems(OArray* a, Gc& gc, ParentLink& path) {
    for (std::size_t i = 0; i < a->values.len; ++i) {
        TValue item = a->values[i];
        bool ok = path.cuts(item) ? put(gc, "[...]") : printVal(item, gc, &path);
        if (!ok) return false;
        if (i + 1 < a->values.len && !put(gc, ", ")) return false;
    }
    return true;
}

bool printMapItems(OHmap* m, Gc& gc, ParentLink& path) {
    std::size_t left = m->values.count();
    for (auto item : m->values) {
        TValue k = item.key;
        TValue v = item.value;
        bool ok = path.cuts(k) ? put(gc, "K{") && put(gc, "...}") : printVal(k, gc, &path);
        if (!ok || !put(gc, ": ")) return false;
        ok = path.cuts(v) ? put(gc, "{...}") : printVal(v, gc, &path);
        if (!ok) return false;
        if (--left > 0 && !put(gc, ", ")) return false;
    }
    return true;
}

// The container's entry comes off the path even when printing failed, so a
// caller that goes on with the same path (show, with its next argument) sees
// only the containers really being printed.
bool printContainer(TObj* o, Gc& gc, ParentLink& path) {
    bool isArr = o->objtype == Ot_Array;
    if (!put(gc, isArr ? "[" : "{")) return false;
    if (!path.push(gc.hal(), o->asValue())) return false;
    bool ok = isArr ? printArrayItems(o->asArray(), gc, path) : printMapItems(o->asHmap(), gc, path);
    path.pop();
    return ok && put(gc, isArr ? "]" : "}");
}

} // namespace

bool printString(const OString* s, Gc& gc) {
    return put(gc, "\"") && put(gc, s->view()) && put(gc, "\"");
}

bool printWithoutQuotes(const OString* s, Gc& gc) { return put(gc, s->view()); }

bool printFunction(const OFunction* f, Gc& gc) {
    if (!put(gc, "<Fun ")) return false;
    bool ok;
    if (f != nullptr && f->name != nullptr) ok = put(gc, f->name->view());
    else ok = put(gc, f != nullptr && f->fromMod ? "<mod>" : "<script>");
    return ok && put(gc, " >");
}

bool printError(const OError* e, Gc& gc) { return put(gc, e->message()); }

bool printObj(TObj* o, Gc& gc, ParentLink* path) {
    switch (o->objtype) {
    case Ot_String: return printString(o->asString(), gc);
    case Ot_Function: return printFunction(o->asFunction(), gc);
    case Ot_NativeFunc: return put(gc, "<Native Fn>");
    case Ot_Closure:
        // A closure under construction may not have its function yet.
        return put(gc, "<cls ") && printFunction(o->asClosure()->function, gc) && put(gc, " >");
    case Ot_UpValue: return put(gc, "upvalue");
    case Ot_Array:
    case Ot_Hmap: {
        if (path != nullptr) return printContainer(o, gc, *path);
        ParentLink own{};
        bool ok = printContainer(o, gc, own);
        own.prev.free(gc.hal());
        return ok;
    }
    case Ot_Error: return printError(o->asError(), gc);
    case Ot_BigInt: return printBigInt(o->asBigInt(), gc);
    case Ot_Module: {
        OString* name = o->asModule()->name;
        if (!put(gc, "<oMod ")) return false;
        bool ok = name != nullptr ? printString(name, gc) : put(gc, "\"\"");
        return ok && put(gc, " >");
    }
    }
    return put(gc, BN_UNKNOWN);
}

bool printVal(TValue v, Gc& gc, ParentLink* path) {
    if (v.isNil()) return put(gc, BN_NIL);
    if (v.isBool()) return put(gc, v.asBool() ? BN_TRUE : BN_FALSE);
    if (v.isNumber()) return printNumber(v.asNumber(), gc);
    if (v.isObj()) return printObj(v.asObj(), gc, path);
    return put(gc, BN_UNKNOWN);
}

bool printValForShow(TValue v, Gc& gc, ParentLink* path) {
    if (v.isString()) return printWithoutQuotes(v.asObj()->asString(), gc);
    return printVal(v, gc, path);
}

} // namespace torvin
