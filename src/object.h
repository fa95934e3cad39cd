#pragma once
// Heap objects. Every object record starts with the header `obj` (TObj) and is
// made only by the collector's factory (Gc::newObj, gc.h), which zero-fills
// it, links it at the head of Gc.objects and hands it back; only the collector
// frees it (a sweep or teardown).
//
// Rooting: every counted allocation (object records, string bytes, closure
// upvalue arrays) may run a full collection before it returns. A builder keeps
// its new object reachable from a root (as a rule the value stack) until it is
// linked somewhere reachable. Pinning (isMarked = true) protects that one
// object through exactly one collection and never what it refers to.
//
// Item storage, map storage, error texts and big-integer digits live on the
// handy allocator: growing them never collects.
//
// Strings: every distinct text is exactly one interned OString (identity by
// hash, length and bytes), so string equality and string-keyed tables compare
// addresses. utlen and getU21Index share one reading of UTF-8 (utf8SeqLen):
// a byte that does not start a complete, well-formed sequence counts as one
// code point of its own, so neither ever reads past the text.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <type_traits>

#include "alloc.h"
#include "common.h"
#include "instruction.h"
#include "lexer/utf8.h"
#include "table.h"
#include "value.h"

namespace torvin {

struct Gc;
struct Vm;
struct Bnum;
struct OString;
struct OFunction;
struct ONativeFunction;
struct OClosure;
struct OUpValue;
struct OArray;
struct OHmap;
struct OError;
struct OBigInt;
struct OModule;

// The one signature of every native function.
using NativeFn = TValue (*)(Vm* vm, uint8_t argc, TValue* args);

enum OType : uint8_t {
    Ot_String = 0,
    Ot_Function = 1,
    Ot_NativeFunc = 2,
    Ot_Closure = 3,
    Ot_UpValue = 4,
    Ot_Array = 5,
    Ot_Hmap = 6,
    Ot_Error = 7,
    Ot_BigInt = 8,
    Ot_Module = 9,
};
inline constexpr int OT_COUNT = 10;

// "OBJ_STRING", "OBJ_FUNC", ... (OType.toString): trace lines and text forms.
constexpr const char* otypeToString(OType t) {
    switch (t) {
    case Ot_String: return "OBJ_STRING";
    case Ot_Function: return "OBJ_FUNC";
    case Ot_NativeFunc: return "OBJ_NATIVE";
    case Ot_Closure: return "OBJ_CLOSURE";
    case Ot_UpValue: return "OBJ_UPVALUE";
    case Ot_Array: return "OBJ_ARRAY";
    case Ot_Hmap: return "OBJ_HMAP";
    case Ot_Error: return "OBJ_ERROR";
    case Ot_BigInt: return "OBJ_BIGNUM";
    case Ot_Module: return "OBJ_MODULE";
    }
    return "OBJ_UNKNOWN";
}
// The names are printed, so each kind keeps its own; the last kind is
// OT_COUNT - 1.
static_assert([] {
    constexpr std::string_view want[] = {"OBJ_STRING",  "OBJ_FUNC",  "OBJ_NATIVE", "OBJ_CLOSURE",
                                         "OBJ_UPVALUE", "OBJ_ARRAY", "OBJ_HMAP",   "OBJ_ERROR",
                                         "OBJ_BIGNUM",  "OBJ_MODULE"};
    static_assert(std::size(want) == OT_COUNT);
    for (int k = 0; k < OT_COUNT; ++k)
        if (otypeToString(static_cast<OType>(k)) != want[k]) return false;
    return true;
}());

struct TObj {
    TObj* next;
    OType objtype;
    bool isMarked;
    // One bit per open container path (ParentLink) this object is on, so
    // the on-path test costs the same at any depth.
    uint8_t onPath;

    OType getType() const { return objtype; }
    bool is(OType k) const { return objtype == k; }
    bool isString() const { return objtype == Ot_String; }
    bool isArray() const { return objtype == Ot_Array; }
    bool isHmap() const { return objtype == Ot_Hmap; }
    bool isOError() const { return objtype == Ot_Error; }
    bool isMod() const { return objtype == Ot_Module; }
    bool isBigInt() const { return objtype == Ot_BigInt; }
    TValue asValue() const { return TValue::makeObj(this); }
    // A string's byte count, an array's or map's count; absent otherwise.
    std::optional<std::size_t> getLen() const;

    // Casts to the kind's record; the kind must match.
    OString* asString() { return reinterpret_cast<OString*>(this); }
    OFunction* asFunction() { return reinterpret_cast<OFunction*>(this); }
    ONativeFunction* asNative() { return reinterpret_cast<ONativeFunction*>(this); }
    OClosure* asClosure() { return reinterpret_cast<OClosure*>(this); }
    OUpValue* asUpValue() { return reinterpret_cast<OUpValue*>(this); }
    OArray* asArray() { return reinterpret_cast<OArray*>(this); }
    OHmap* asHmap() { return reinterpret_cast<OHmap*>(this); }
    OError* asError() { return reinterpret_cast<OError*>(this); }
    OBigInt* asBigInt() { return reinterpret_cast<OBigInt*>(this); }
    OModule* asModule() { return reinterpret_cast<OModule*>(this); }
};

// Number of code points (utlen) of a text, by utf8SeqLen.
std::size_t utf8Count(const char* p, std::size_t len);

struct OString {
    static constexpr OType kType = Ot_String;
    TObj obj;
    char* chars;       // own copy (a short one in the record's block); null for the empty text
    intptr_t len;      // byte count
    std::size_t utlen; // code points
    uint32_t hash;     // hashChars of the bytes

    std::string_view view() const { return std::string_view(chars, static_cast<std::size_t>(len)); }
    TValue asValue() const { return TValue::makeObj(this); }
    // The bytes (1 to 4) of code point number index, or absent past the end.
    std::optional<std::string_view> getU21Index(std::size_t index) const;
};

struct OFunction {
    static constexpr OType kType = Ot_Function;
    TObj obj;
    OString* name; // null for a script's or module's top level
    Instruction ins;
    uint32_t upvCount;
    uint8_t arity;
    bool fromMod;

    void init(Gc& gc);
    TValue asValue() const { return TValue::makeObj(this); }
};

struct ONativeFunction {
    static constexpr OType kType = Ot_NativeFunc;
    TObj obj;
    NativeFn func;

    void init(NativeFn fn) { func = fn; }
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OUpValue {
    static constexpr OType kType = Ot_UpValue;
    TObj obj;
    TValue* location; // the stack slot while open, &closed once closed
    OUpValue* next;   // the machine's open list (Gc.openUps)
    TValue closed;

    void init(TValue* slot) {
        location = slot;
        closed = NIL_VAL;
    }
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OClosure {
    static constexpr OType kType = Ot_Closure;
    TObj obj;
    OFunction* function;
    OUpValue** upvalues; // upc entries, null until filled; null when upc is 0
    StringTable* globals;
    uint32_t upc;
    uint32_t globOwner;

    // The upvalue array first (counting allocator), then the record; both may
    // collect, so the caller keeps function reachable. // may collect
    static Result<OClosure*> create(Gc& gc, OFunction* function);
    // Fills a closure that already exists (pinned by the caller). // may collect
    [[nodiscard]] Err init(Gc& gc, OFunction* function);
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OArray {
    static constexpr OType kType = Ot_Array;
    TObj obj;
    List<TValue> values; // handy allocator; values.len == count
    std::size_t count;

    void init() {
        values = List<TValue>{};
        count = 0;
    }
    // Appends on the handy allocator (never collects); false leaves it as it was.
    [[nodiscard]] bool addItem(Gc& gc, TValue item);
    void reverseItems();
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OHmap {
    static constexpr OType kType = Ot_Hmap;
    TObj obj;
    ValueTable values; // handy allocator
    std::size_t count; // distinct keys

    void init() {
        values = ValueTable{};
        count = 0;
    }
    // Insert-or-replace (a present key keeps its stored word); never collects.
    // False when the table had to grow and could not (the map is unchanged).
    [[nodiscard]] bool addPair(Gc& gc, TValue key, TValue value, HashHint hint = 0);
    std::optional<TValue> getValue(TValue key) const { return values.get(key); }
    TValue asValue() const { return TValue::makeObj(this); }
};

// One argument of a fixed message format: "{d}" takes an integer, "{s}" a text.
struct FmtArg {
    bool isInt;
    int64_t i;
    std::string_view s;
    template <typename I, std::enable_if_t<std::is_integral_v<I>, int> = 0> FmtArg(I v)
        : isInt(true), i(static_cast<int64_t>(v)), s() {}
    FmtArg(std::string_view v) : isInt(false), i(0), s(v) {}
    FmtArg(const char* v) : isInt(false), i(0), s(v) {}
};

struct OError {
    static constexpr OType kType = Ot_Error;
    TObj obj;
    char* msg; // handy allocator; null while empty
    std::size_t msgLen;

    std::string_view message() const { return std::string_view(msg, msgLen); }
    [[nodiscard]] bool initU8(Gc& gc, std::string_view text);
    // "{d}" and "{s}" in format take args in order; other bytes are copied.
    [[nodiscard]] bool initU8Args(Gc& gc, std::string_view format,
                                  std::initializer_list<FmtArg> args);
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OBigInt {
    static constexpr OType kType = Ot_BigInt;
    TObj obj;
    Bnum* ival; // owned; null until initInt

    // A new empty Bnum (no digits, sign Pos) from al; false when it cannot be had.
    [[nodiscard]] bool initInt(Allocator& al);
    TValue asValue() const { return TValue::makeObj(this); }
};

struct OModule {
    static constexpr OType kType = Ot_Module;
    TObj obj;
    OString* name; // interned import name; null until set

    // Held on the value stack while the name is interned. Null on failure
    // (no memory, a full stack, or a failed trace write). // may collect
    static OModule* create(Vm* vm, Gc& gc, std::string_view name);
    TValue asValue() const { return TValue::makeObj(this); }
};

#define TORVIN_CHECK_OBJ(T)                                                                        \
    static_assert(std::is_standard_layout_v<T> && offsetof(T, obj) == 0, #T " must start with obj")
TORVIN_CHECK_OBJ(OString);
TORVIN_CHECK_OBJ(OFunction);
TORVIN_CHECK_OBJ(ONativeFunction);
TORVIN_CHECK_OBJ(OClosure);
TORVIN_CHECK_OBJ(OUpValue);
TORVIN_CHECK_OBJ(OArray);
TORVIN_CHECK_OBJ(OHmap);
TORVIN_CHECK_OBJ(OError);
TORVIN_CHECK_OBJ(OBigInt);
TORVIN_CHECK_OBJ(OModule);
#undef TORVIN_CHECK_OBJ

// For the collector's bookkeeping and trace lines: the record size of a kind,
// and "0x" with the address in lower-case hexadecimal, no leading zeros.
inline std::size_t objectRecordSize(OType k) {
    switch (k) {
    case Ot_String: return sizeof(OString);
    case Ot_Function: return sizeof(OFunction);
    case Ot_NativeFunc: return sizeof(ONativeFunction);
    case Ot_Closure: return sizeof(OClosure);
    case Ot_UpValue: return sizeof(OUpValue);
    case Ot_Array: return sizeof(OArray);
    case Ot_Hmap: return sizeof(OHmap);
    case Ot_Error: return sizeof(OError);
    case Ot_BigInt: return sizeof(OBigInt);
    case Ot_Module: return sizeof(OModule);
    }
    return 0;
}
inline constexpr std::size_t ADDR_TEXT_MAX = 2 + 2 * sizeof(uintptr_t);
std::string_view objectAddressText(const void* p, char (&buf)[ADDR_TEXT_MAX]);

// Error objects for native functions: never nil. When the object or its
// message cannot be made even after a collection, a fixed record outside the
// heap carries the message (cut to 1024 bytes), to be written and dropped
// by the machine, never stored. // may collect
TValue makeError(Gc& gc, std::string_view msg);
TValue makeComptimeError(Gc& gc, std::string_view format, std::initializer_list<FmtArg> args);

inline uint64_t TorvTableContext::hash(const OString* key) { return key->hash; }

inline bool TValue::isString() const { return isObj() && asObj()->isString(); }
inline bool TValue::isMod() const { return isObj() && asObj()->isMod(); }
inline bool TValue::isError() const { return isObj() && asObj()->isOError(); }

// Kind tests on a value that read the object kind.
inline bool isObjType(TValue v, OType k) { return v.isObj() && v.asObj()->is(k); }

} // namespace torvin
