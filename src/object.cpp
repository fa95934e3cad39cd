#include "object.h"

#include <charconv>
#include <cstring>
#include <new>

#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "gc_trace.h"
#include "numtext.h"

namespace torvin {

std::optional<std::size_t> TObj::getLen() const {
    switch (objtype) {
    case Ot_String: return static_cast<std::size_t>(reinterpret_cast<const OString*>(this)->len);
    case Ot_Array: return reinterpret_cast<const OArray*>(this)->count;
    case Ot_Hmap: return reinterpret_cast<const OHmap*>(this)->count;
    default: return std::nullopt;
    }
}

// ---------------------------------------------------------------- factory

namespace {
// Value-initialises the record, so every reference reads as absent.
TObj* construct(OType k, void* mem) {
    switch (k) {
    case Ot_String: return &(new (mem) OString())->obj;
    case Ot_Function: return &(new (mem) OFunction())->obj;
    case Ot_NativeFunc: return &(new (mem) ONativeFunction())->obj;
    case Ot_Closure: return &(new (mem) OClosure())->obj;
    case Ot_UpValue: return &(new (mem) OUpValue())->obj;
    case Ot_Array: return &(new (mem) OArray())->obj;
    case Ot_Hmap: return &(new (mem) OHmap())->obj;
    case Ot_Error: return &(new (mem) OError())->obj;
    case Ot_BigInt: return &(new (mem) OBigInt())->obj;
    case Ot_Module: return &(new (mem) OModule())->obj;
    }
    return nullptr;
}
} // namespace

std::string_view objectAddressText(const void* p, char (&buf)[ADDR_TEXT_MAX]) {
    buf[0] = '0';
    buf[1] = 'x';
    auto r = std::to_chars(buf + 2, buf + sizeof buf, reinterpret_cast<uintptr_t>(p), 16);
    return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
}

Result<TObj*> Gc::newObj(OType kind) {
    std::size_t size = objectRecordSize(kind);
    if (size == 0) return Err::OutOfMemory;
    void* mem = counting.allocNow(size); // may collect
    if (!mem) return Err::OutOfMemory;
    return newObjIn(kind, mem, size);
}

Result<TObj*> Gc::newObjIn(OType kind, void* mem, std::size_t size) {
    TObj* o = construct(kind, mem);
    o->objtype = kind;
    if (DEBUG_GC) {
        char addr[ADDR_TEXT_MAX];
        std::string_view a = objectAddressText(o, addr);
        char line[96];
        std::size_t n = 0;
        auto put = [&](std::string_view s) {
            std::memcpy(line + n, s.data(), s.size());
            n += s.size();
        };
        put(trace::OBJECT_OPEN);
        put(a);
        put(trace::NEW_OBJECT);
        put(otypeToString(kind));
        Err e = traceColored(trace::ANSI_COLOR_BLUE, std::string_view(line, n));
        if (e == Err::None) e = traceRaw("\n");
        if (e != Err::None) {
            // Not linked yet: nothing else can reach the record.
            counting.releaseNow(mem, size);
            return e;
        }
    }
    o->isMarked = false;
    o->next = objects;
    objects = o;
    return o;
}

Result<ONativeFunction*> Gc::newNative(Vm* /*vm*/, NativeFn fn) {
    Result<ONativeFunction*> n = newObj<ONativeFunction>();
    if (!n) return n.error();
    (*n)->init(fn);
    return n;
}

// ---------------------------------------------------------------- kinds

void OFunction::init(Gc& gc) {
    name = nullptr;
    ins.init(&gc);
    upvCount = 0;
    arity = 0;
    fromMod = false;
}

namespace {
Result<OUpValue**> newUpvalueArray(Gc& gc, uint32_t n) {
    if (n == 0) return static_cast<OUpValue**>(nullptr);
    void* mem = gc.counting.allocNow(std::size_t{n} * sizeof(OUpValue*)); // may collect
    if (!mem) return Err::OutOfMemory;
    auto** arr = static_cast<OUpValue**>(mem);
    for (uint32_t i = 0; i < n; ++i) arr[i] = nullptr;
    return arr;
}
} // namespace

Result<OClosure*> OClosure::create(Gc& gc, OFunction* function) {
    Result<OUpValue**> arr = newUpvalueArray(gc, function->upvCount);
    if (!arr) return arr.error();
    Result<OClosure*> c = gc.newObj<OClosure>();
    if (!c) {
        gc.counting.releaseNow(*arr, std::size_t{function->upvCount} * sizeof(OUpValue*));
        return c.error();
    }
    OClosure* cl = *c;
    cl->function = function;
    cl->upvalues = *arr;
    cl->upc = function->upvCount;
    cl->globals = nullptr;
    cl->globOwner = 0;
    return cl;
}

Err OClosure::init(Gc& gc, OFunction* fn) {
    Result<OUpValue**> arr = newUpvalueArray(gc, fn->upvCount);
    if (!arr) return arr.error();
    function = fn;
    upvalues = *arr;
    upc = fn->upvCount;
    globals = nullptr;
    globOwner = 0;
    return Err::None;
}

bool OArray::addItem(Gc& gc, TValue item) {
    if (!values.append(gc.hal(), item)) return false;
    count = values.len;
    return true;
}

void OArray::reverseItems() {
    for (std::size_t i = 0; i < count / 2; ++i) {
        TValue t = values[i];
        values[i] = values[count - 1 - i];
        values[count - 1 - i] = t;
    }
}

bool OHmap::addPair(Gc& gc, TValue key, TValue value, HashHint hint) {
    Result<ValueTable::Entry> e = values.getOrPut(gc.hal(), key, hint);
    if (!e) return false;
    *e->value = value;
    if (!e->foundExisting) ++count;
    return true;
}

bool OError::initU8(Gc& gc, std::string_view text) {
    if (text.empty()) return true;
    char* p = static_cast<char*>(gc.hal().alloc(text.size()));
    if (!p) return false;
    std::memcpy(p, text.data(), text.size());
    msg = p;
    msgLen = text.size();
    return true;
}

namespace {
// Expands "{d}" and "{s}" from args in order into out (when not null), of
// which only the first cap bytes are written; returns the length of the
// whole expansion.
std::size_t expandFormat(std::string_view format, std::initializer_list<FmtArg> args, char* out,
                         std::size_t cap = SIZE_MAX) {
    std::size_t n = 0;
    const FmtArg* arg = args.begin();
    auto put = [&](std::string_view s) {
        if (out && n < cap && !s.empty())
            std::memcpy(out + n, s.data(), s.size() < cap - n ? s.size() : cap - n);
        n += s.size();
    };
    for (std::size_t i = 0; i < format.size();) {
        std::string_view rest = format.substr(i);
        bool isD = rest.starts_with("{d}");
        bool isS = rest.starts_with("{s}");
        if ((isD || isS) && arg != args.end()) {
            if (arg->isInt) {
                put(IntText(arg->i).view());
            } else {
                put(arg->s);
            }
            ++arg;
            i += 3;
        } else {
            put(format.substr(i, 1));
            ++i;
        }
    }
    return n;
}
} // namespace

bool OError::initU8Args(Gc& gc, std::string_view format, std::initializer_list<FmtArg> args) {
    std::size_t n = expandFormat(format, args, nullptr);
    if (n == 0) return true;
    char* p = static_cast<char*>(gc.hal().alloc(n));
    if (!p) return false;
    expandFormat(format, args, p);
    msg = p;
    msgLen = n;
    return true;
}

bool OBigInt::initInt(Allocator& al) {
    Bnum* b = Bnum::create(al);
    if (!b) return false;
    ival = b;
    return true;
}

OModule* OModule::create(Vm* /*vm*/, Gc& gc, std::string_view modName) {
    Result<OModule*> m = gc.newObj<OModule>();
    if (!m || !gc.stack) return nullptr;
    OModule* mod = *m;
    if (gc.stack->push(mod->asValue()) != Err::None) return nullptr;
    Result<OString*> name = gc.copyString(modName); // may collect; mod is on the stack
    (void)gc.stack->pop();
    if (!name) return nullptr;
    mod->name = *name;
    return mod;
}

namespace {

// The last resort when not even a collection leaves room for an error
// object: one record outside the heap, never linked into Gc.objects, so no
// sweep frees it, with its message in a fixed buffer (cut at a character
// boundary when it is longer). The machine only writes an error result's
// message and ends the run; it never stores it.
struct FixedError {
    OError err;
    char text[1024];
};
FixedError fixedError;

template <typename Expand> TValue fixedErrorWith(Expand expand) {
    std::size_t n = expand(fixedError.text, sizeof fixedError.text);
    if (n > sizeof fixedError.text) {
        // Drop a last character that did not fit whole.
        n = sizeof fixedError.text;
        std::size_t lead = n - 1;
        while (lead > 0 && (static_cast<unsigned char>(fixedError.text[lead]) & 0xC0) == 0x80)
            --lead;
        auto b = static_cast<unsigned char>(fixedError.text[lead]);
        std::size_t want = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        if (lead + want > n) n = lead;
    }
    fixedError.err.obj.next = nullptr;
    fixedError.err.obj.objtype = Ot_Error;
    fixedError.err.obj.isMarked = false;
    fixedError.err.msg = fixedError.text;
    fixedError.err.msgLen = n;
    return fixedError.err.asValue();
}

// Out of memory must not read as a result: a native that meant to fail
// hands back an error object whatever happens. Making one collects when it
// must (the record's allocation does, and so does its message's), which
// takes back what is garbage, a failed copy as a rule; when even then
// there is no room, the fixed record stands in.
template <typename Fill, typename Expand> TValue makeErrorWith(Gc& gc, Fill fill, Expand expand) {
    Result<OError*> e = gc.newObj<OError>();
    if (e) {
        OError* err = *e;
        err->obj.isMarked = true;
        // The pin also keeps it through the collection that makes room for
        // the message.
        bool ok = fill(err) || (gc.collectForRoom(&err->obj) && fill(err));
        err->obj.isMarked = false;
        if (ok) return err->asValue();
    }
    return fixedErrorWith(expand);
}
} // namespace

TValue makeError(Gc& gc, std::string_view msg) {
    return makeErrorWith(
        gc, [&](OError* e) { return e->initU8(gc, msg); },
        [&](char* out, std::size_t cap) {
            if (!msg.empty()) std::memcpy(out, msg.data(), msg.size() < cap ? msg.size() : cap);
            return msg.size();
        });
}

TValue makeComptimeError(Gc& gc, std::string_view format, std::initializer_list<FmtArg> args) {
    return makeErrorWith(
        gc, [&](OError* e) { return e->initU8Args(gc, format, args); },
        [&](char* out, std::size_t cap) { return expandFormat(format, args, out, cap); });
}

} // namespace torvin
