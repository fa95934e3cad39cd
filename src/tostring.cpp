// Conversion of values to text. The result is allocated once at its exact
// length: a counting pass measures the text, a writing pass fills the buffer.
// Both passes walk the value the same way and nothing can change it in
// between (conversion only uses the allocator it is given, never the
// counting one), so the measured and the written text are the same bytes.
// Each item is visited once per pass, whatever the nesting.
//
// A container already being converted shows the marker that printing uses
// for its place, so a container that holds itself converts and ends.

#include "printer.h"

#include <cstdint>
#include <cstring>

#include "bengali/typenames.h"
#include "numtext.h"
#include "walk.h"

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

// Everything but the containers.
template <typename Sink> void emitLeaf(TValue v, Sink& out) {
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

// The converted form: "[ a, b, ]", "{ k: v, }", the printing markers for
// containers on the path. Neither sink can fail.
template <typename Out> struct TextSink {
    Out& out;
    bool open(TObj* o) { return put(o->objtype == Ot_Array ? "[ " : "{ "); }
    bool close(TObj* o) { return put(o->objtype == Ot_Array ? "]" : "}"); }
    bool sep(WalkRole, bool) { return true; }
    bool marker(WalkRole role) {
        switch (role) {
        case WalkRole::Item: return put("[...]");
        case WalkRole::Key: return put("K{...}");
        case WalkRole::Value: return put("{...}");
        }
        return true;
    }
    bool leaf(TValue v) {
        emitLeaf(v, out);
        return true;
    }
    bool after(WalkRole role) { return put(role == WalkRole::Key ? ": " : ", "); }
    bool put(std::string_view s) {
        out.put(s);
        return true;
    }
};

template <typename Out> bool emitVal(TValue v, Out& out, ParentLink& path, Allocator& al) {
    TextSink<Out> sink{out};
    return walkValue(v, path, al, sink);
}

} // namespace

Result<TextBuf> toString(TValue v, Allocator& al) {
    ParentLink path;
    CountSink count;
    if (!emitVal(v, count, path, al) || count.overflow) {
        path.release(al);
        return Err::OutOfMemory;
    }
    char* buf = static_cast<char*>(al.alloc(count.n));
    if (buf == nullptr) {
        path.release(al);
        return Err::OutOfMemory;
    }
    WriteSink write{buf, buf + count.n};
    bool ok = emitVal(v, write, path, al);
    path.release(al);
    if (!ok) {
        al.release(buf, count.n);
        return Err::OutOfMemory;
    }
    return TextBuf{buf, count.n};
}

Result<TextBuf> objToString(TObj* o, Allocator& al) { return toString(o->asValue(), al); }

} // namespace torvin
