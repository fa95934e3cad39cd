#include "printer.h"

#include <cstring>
#include <new>

#include "bengali/typenames.h"
#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "numtext.h"
#include "walk.h"

namespace torvin {

namespace {

// The bits of TObj.onPath that open paths hold.
uint8_t pathBitsInUse = 0;

} // namespace

ParentLink::ParentLink() : bit_(0) {
    for (unsigned b = 1; b <= 0x80; b <<= 1) {
        if ((pathBitsInUse & b) == 0) {
            bit_ = static_cast<uint8_t>(b);
            pathBitsInUse |= bit_;
            return;
        }
    }
}

ParentLink::~ParentLink() {
    // Entries left behind (a failed copy leaves none, but a caller may stop
    // anywhere) must not stay marked for the next path with this bit.
    popTo(0);
    pathBitsInUse &= static_cast<uint8_t>(~bit_);
}

ParentLink* ParentLink::create(Allocator& al) {
    void* mem = al.alloc(sizeof(ParentLink));
    if (mem == nullptr) return nullptr;
    return new (mem) ParentLink{};
}

void ParentLink::free(Allocator& al) {
    release(al);
    this->~ParentLink();
    al.release(this, sizeof(ParentLink));
}

namespace {

// Pieces are gathered here and go to the writer in runs, at the latest
// when the print call returns, so a deeply nested value costs a few writes
// rather than one per bracket. Nothing else writes to standard output while
// a value is printed (printing never collects), so the order of everything
// written stays as it was, and what was written before a failure stays
// written.
class Out {
public:
    explicit Out(Gc& gc) : gc_(gc) {}
    ~Out() { (void)flush(); }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    bool put(std::string_view s) {
        if (failed_) return false;
        if (s.size() > sizeof buf_ - n_) {
            if (!flush()) return false;
            if (s.size() >= sizeof buf_) return write(s);
        }
        // An empty text may have no bytes at all (a null pointer).
        if (!s.empty()) std::memcpy(buf_ + n_, s.data(), s.size());
        n_ += s.size();
        return true;
    }
    bool flush() {
        if (failed_) return false;
        std::size_t n = n_;
        n_ = 0;
        return n == 0 || write(std::string_view(buf_, n));
    }
    Gc& gc() { return gc_; }
    bool writeFailed() const { return failed_; }

private:
    bool write(std::string_view s) {
        if (gc_.tstdout.write(s) != Err::None) failed_ = true;
        return !failed_;
    }
    Gc& gc_;
    std::size_t n_ = 0;
    bool failed_ = false;
    char buf_[4096];
};

bool printNumber(double d, Out& out) {
    NumText t;
    return out.put(numberText(d, t));
}

bool printBigInt(const OBigInt* b, Out& out) {
    if (b->ival == nullptr) return out.put("+0");
    Gc& gc = out.gc();
    std::size_t n = b->ival->textLen(true);
    char* buf = static_cast<char*>(gc.hal().alloc(n));
    if (buf == nullptr) return false;
    b->ival->writeText(buf, true);
    bool ok = out.put(std::string_view(buf, n));
    gc.hal().release(buf, n);
    return ok;
}

bool putString(const OString* s, Out& out) {
    return out.put("\"") && out.put(s->view()) && out.put("\"");
}

bool putFunction(const OFunction* f, Out& out) {
    if (!out.put("<Fun ")) return false;
    bool ok;
    if (f != nullptr && f->name != nullptr) ok = out.put(f->name->view());
    else ok = out.put(f != nullptr && f->fromMod ? "<mod>" : "<script>");
    return ok && out.put(" >");
}

// Everything but the containers.
bool printLeaf(TValue v, Out& out) {
    if (v.isNil()) return out.put(BN_NIL);
    if (v.isBool()) return out.put(v.asBool() ? BN_TRUE : BN_FALSE);
    if (v.isNumber()) return printNumber(v.asNumber(), out);
    if (!v.isObj()) return out.put(BN_UNKNOWN);
    TObj* o = v.asObj();
    switch (o->objtype) {
    case Ot_String: return putString(o->asString(), out);
    case Ot_Function: return putFunction(o->asFunction(), out);
    case Ot_NativeFunc: return out.put("<Native Fn>");
    case Ot_Closure:
        // A closure under construction may not have its function yet.
        return out.put("<cls ") && putFunction(o->asClosure()->function, out) && out.put(" >");
    case Ot_UpValue: return out.put("upvalue");
    case Ot_Error: return out.put(o->asError()->message());
    case Ot_BigInt: return printBigInt(o->asBigInt(), out);
    case Ot_Module: {
        OString* name = o->asModule()->name;
        if (!out.put("<oMod ")) return false;
        bool ok = name != nullptr ? putString(name, out) : out.put("\"\"");
        return ok && out.put(" >");
    }
    case Ot_Array:
    case Ot_Hmap: break;
    }
    return out.put(BN_UNKNOWN);
}

// The printed form: "[a, b]", "{k: v, k: v}", markers for containers on
// the path.
struct PrintSink {
    Out& out;
    bool open(TObj* o) { return out.put(o->objtype == Ot_Array ? "[" : "{"); }
    bool close(TObj* o) { return out.put(o->objtype == Ot_Array ? "]" : "}"); }
    bool sep(WalkRole role, bool first) {
        return first || role == WalkRole::Value || out.put(", ");
    }
    bool marker(WalkRole role) {
        switch (role) {
        case WalkRole::Item: return out.put("[...]");
        case WalkRole::Key: return out.put("K{") && out.put("...}");
        case WalkRole::Value: return out.put("{...}");
        }
        return false;
    }
    bool leaf(TValue v) { return printLeaf(v, out); }
    bool after(WalkRole role) { return role != WalkRole::Key || out.put(": "); }
};

Printed printWith(TValue v, Gc& gc, ParentLink* path) {
    Out out(gc);
    PrintSink sink{out};
    bool ok;
    if (path != nullptr) {
        ok = walkValue(v, *path, gc.hal(), sink);
    } else if (ParentLink::isContainer(v)) {
        ParentLink own;
        ok = walkValue(v, own, gc.hal(), sink);
        own.release(gc.hal());
    } else {
        ok = printLeaf(v, out);
    }
    // Whatever stopped it, what was gathered goes out.
    bool flushed = out.flush();
    if (ok && flushed) return Printed::Whole;
    return out.writeFailed() ? Printed::WriteFailed : Printed::OutOfMemory;
}

bool whole(Printed p) { return p == Printed::Whole; }

} // namespace

bool printString(const OString* s, Gc& gc) { return whole(printWith(s->asValue(), gc, nullptr)); }

bool printWithoutQuotes(const OString* s, Gc& gc) {
    return gc.tstdout.write(s->view()) == Err::None;
}

bool printFunction(const OFunction* f, Gc& gc) {
    Out out(gc);
    return putFunction(f, out) && out.flush();
}

bool printError(const OError* e, Gc& gc) { return gc.tstdout.write(e->message()) == Err::None; }

bool printObj(TObj* o, Gc& gc, ParentLink* path) {
    return whole(printWith(o->asValue(), gc, path));
}

bool printVal(TValue v, Gc& gc, ParentLink* path) { return whole(printWith(v, gc, path)); }

Printed showValue(TValue v, Gc& gc, ParentLink* path) {
    if (v.isString())
        return printWithoutQuotes(v.asObj()->asString(), gc) ? Printed::Whole
                                                             : Printed::WriteFailed;
    return printWith(v, gc, path);
}

bool printValForShow(TValue v, Gc& gc, ParentLink* path) { return whole(showValue(v, gc, path)); }

} // namespace torvin
