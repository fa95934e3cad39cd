// Conversion of values to text. The result is allocated once at its exact
// length: a counting pass measures the text, a writing pass fills the buffer.
// Both passes walk the value the same way and nothing can change it in
// between (conversion only uses the allocator it is given, never the
// counting one), so the measured and the written text are the same bytes.
// Each item is visited once per pass, whatever the nesting.
//
// A container already being converted, or nested deeper than MAX_NEST_DEPTH,
// shows the marker that printing uses for its place.

#include "printer.h"

#include <cstdint>
#include <cstring>

#include "bengali/typenames.h"
#include "numtext.h"

namespace torvin {

namespace {

struct CountSink {
    std::size_t n = 0;
    bool overflow = false;
    void put(std::string_view s) {
        if (SIZE_MAX - n < s.size()) overflow = true;
        else n += s.size();
    }
};

struct WriteSink {
    char* p;
    char* end;
    void put(std::string_view s) {
        // The counting pass sized the buffer; the bound only guards it.
        std::size_t room = static_cast<std::size_t>(end - p);
        std::size_t n = s.size() < room ? s.size() : room;
        if (n > 0) std::memcpy(p, s.data(), n);
        p += n;
    }
};

template <typename Sink> bool emitVal(TValue v, Sink& out, ParentLink& path, Allocator& al);

// Everything but the containers. Kept out of the recursion's frames: the
// number buffer alone would cost every nesting level its size in stack.
template <typename Sink> [[gnu::noinline]] void emitLeaf(TValue v, Sink& out) {
    if (v.isNil()) {
        out.put(BN_NIL);
    } else if (v.isBool()) {
        out.put(v.asBool() ? BN_TRUE : BN_FALSE);
    } else if (v.isNumber()) {
        NumText t;
        out.put(numberText(v.asNumber(), t));
    } else if (!v.isObj()) {
        out.put("_");
    } else {
        TObj* o = v.asObj();
        switch (o->objtype) {
        case Ot_String: out.put(o->asString()->view()); return;
        case Ot_Function: out.put("<func>"); return;
        case Ot_NativeFunc: out.put("<native fn>"); return;
        case Ot_Closure: out.put("<closure>"); return;
        case Ot_UpValue: out.put("<upvalue>"); return;
        case Ot_Error: out.put("<object : OBJ_ERROR>"); return;
        case Ot_BigInt: out.put("<object : OBJ_BIGNUM>"); return;
        case Ot_Module: out.put("<object : OBJ_MODULE>"); return;
        case Ot_Array:
        case Ot_Hmap: break;
        }
        out.put("_");
    }
}

template <typename Sink> bool emitArray(OArray* a, Sink& out, ParentLink& path, Allocator& al) {
    if (!path.push(al, a->asValue())) return false;
    out.put("[ ");
    for (std::size_t i = 0; i < a->values.len; ++i) {
        TValue item = a->values[i];
        if (path.cuts(item)) out.put("[...]");
        else if (!emitVal(item, out, path, al)) return false;
        out.put(", ");
    }
    out.put("]");
    path.pop();
    return true;
}

template <typename Sink> bool emitMap(OHmap* m, Sink& out, ParentLink& path, Allocator& al) {
    if (!path.push(al, m->asValue())) return false;
    out.put("{ ");
    for (auto item : m->values) {
        TValue k = item.key;
        TValue v = item.value;
        if (path.cuts(k)) out.put("K{...}");
        else if (!emitVal(k, out, path, al)) return false;
        out.put(": ");
        if (path.cuts(v)) out.put("{...}");
        else if (!emitVal(v, out, path, al)) return false;
        out.put(", ");
    }
    out.put("}");
    path.pop();
    return true;
}

template <typename Sink> bool emitVal(TValue v, Sink& out, ParentLink& path, Allocator& al) {
    if (isObjType(v, Ot_Array)) return emitArray(v.asObj()->asArray(), out, path, al);
    if (isObjType(v, Ot_Hmap)) return emitMap(v.asObj()->asHmap(), out, path, al);
    emitLeaf(v, out);
    return true;
}

} // namespace

Result<TextBuf> toString(TValue v, Allocator& al) {
    // The path grows to its deepest in the counting pass and is only cleared
    // between the passes, so the writing pass never allocates for it.
    ParentLink path{};
    CountSink count;
    if (!emitVal(v, count, path, al) || count.overflow) {
        path.prev.free(al);
        return Err::OutOfMemory;
    }
    path.prev.clear();
    char* buf = static_cast<char*>(al.alloc(count.n));
    if (buf == nullptr) {
        path.prev.free(al);
        return Err::OutOfMemory;
    }
    WriteSink write{buf, buf + count.n};
    bool ok = emitVal(v, write, path, al);
    path.prev.free(al);
    if (!ok) {
        al.release(buf, count.n);
        return Err::OutOfMemory;
    }
    return TextBuf{buf, count.n};
}

Result<TextBuf> objToString(TObj* o, Allocator& al) { return toString(o->asValue(), al); }

Result<std::string_view> valueToString(TValue v, Allocator& al) {
    Result<TextBuf> t = toString(v, al);
    if (!t) return t.error();
    return t->view();
}

} // namespace torvin
