#include "copy.h"

#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "stack.h"

namespace torvin {

std::string_view copyErrorToString(CopyErr e) {
    switch (e) {
    case CopyErr::None: return "";
    case CopyErr::Arr_FailedToAppendParentLink: return "Failed to add the array object to parentlink";
    case CopyErr::Arr_FailedToCreateNewArray: return "Failed to create new array while copying";
    case CopyErr::Arr_InsertItems: return "Failed to insert newly copied item to new array";
    case CopyErr::Arr_ItemCopyError: return "Failed to copy array items";
    case CopyErr::Hmap_FailedToAppendParentLink: return "Failed to add the hashmap object to parentlink";
    case CopyErr::Hmap_NewHmap: return "Failed to create new hashmap while copying";
    case CopyErr::Hmap_AddPair: return "Failed to insert newly copied key,value to new hashmap";
    case CopyErr::Hmap_ItemCopyError: return "Failed to copy hashmap items";
    case CopyErr::String_NewString: return "Failed to copy string";
    case CopyErr::BigInt_NewBigInt: return "Failed to create new big integer while copying";
    case CopyErr::BigInt_InitInt: return "Failed to initialize big integer";
    case CopyErr::BigInt_AddDigit: return "Failed to copy big integer";
    case CopyErr::ErrObj_NewErrObj: return "Failed to create copy of error object";
    case CopyErr::ErrObj_CopyError: return "Failed to create copy of error object";
    case CopyErr::StackFull: return "Failed to copy: the value stack is full";
    case CopyErr::TooDeep: return "Failed to copy: containers are nested too deeply";
    }
    return "";
}

namespace {

CopyResult ok(TValue v) { return CopyResult{v, CopyErr::None}; }
CopyResult fail(CopyErr e) { return CopyResult{NIL_VAL, e}; }

bool passesThrough(CopyErr e) { return e == CopyErr::StackFull || e == CopyErr::TooDeep; }

// Puts the value stack back, on every way out of one container's copy, to
// the height it had when that copy began.
class StackMark {
public:
    explicit StackMark(VStack* s) : stack_(s), top_(s->top), count_(s->count) {}
    ~StackMark() {
        stack_->top = top_;
        stack_->count = count_;
    }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;

private:
    VStack* stack_;
    TValue* top_;
    std::size_t count_;
};

// A source item as it goes into the copy: the source container itself when
// it is on the path, its own copy otherwise; itemErr names any failure of
// the item's copy but the two that concern the whole copy.
CopyResult copyItem(TValue item, Gc& gc, ParentLink& path, CopyErr itemErr) {
    if (path.exists(item)) return ok(item);
    CopyResult r = createCopy(item, gc, path);
    if (!r && !passesThrough(r.err)) r.err = itemErr;
    return r;
}

// The empty new container, pushed on the value stack (it stays there until
// the caller's StackMark ends), with the source appended to the path.
template <typename T>
CopyErr beginContainer(T* src, Gc& gc, ParentLink& path, CopyErr newErr, CopyErr linkErr, T*& dst) {
    if (path.depth() >= MAX_NEST_DEPTH) return CopyErr::TooDeep;
    Result<T*> made = gc.newObj<T>();
    if (!made) return newErr;
    dst = *made;
    dst->init();
    if (gc.stack->push(dst->asValue()) != Err::None) return CopyErr::StackFull;
    if (!path.push(gc.hal(), src->asValue())) return linkErr;
    return CopyErr::None;
}

CopyResult copyArray(OArray* src, Gc& gc, ParentLink& path) {
    StackMark mark(gc.stack);
    OArray* dst = nullptr;
    if (CopyErr e = beginContainer(src, gc, path, CopyErr::Arr_FailedToCreateNewArray,
                                   CopyErr::Arr_FailedToAppendParentLink, dst);
        e != CopyErr::None)
        return fail(e);
    // By index: the item is read afresh after each copy, which may collect.
    for (std::size_t i = 0; i < src->values.len; ++i) {
        CopyResult item = copyItem(src->values[i], gc, path, CopyErr::Arr_ItemCopyError);
        if (!item) return item;
        if (!dst->addItem(gc, item.value)) return fail(CopyErr::Arr_InsertItems);
    }
    path.pop();
    return ok(dst->asValue());
}

CopyResult copyHmap(OHmap* src, Gc& gc, ParentLink& path) {
    StackMark mark(gc.stack);
    OHmap* dst = nullptr;
    if (CopyErr e = beginContainer(src, gc, path, CopyErr::Hmap_NewHmap,
                                   CopyErr::Hmap_FailedToAppendParentLink, dst);
        e != CopyErr::None)
        return fail(e);
    // The source map is never written during its copy, so its storage and
    // the iteration over it stay valid across collections.
    for (auto pair : src->values) {
        TValue srcValue = pair.value;
        CopyResult key = copyItem(pair.key, gc, path, CopyErr::Hmap_ItemCopyError);
        if (!key) return key;
        if (gc.stack->push(key.value) != Err::None) return fail(CopyErr::StackFull);
        CopyResult value = copyItem(srcValue, gc, path, CopyErr::Hmap_ItemCopyError);
        if (!value) return value;
        if (!dst->addPair(gc, key.value, value.value)) return fail(CopyErr::Hmap_AddPair);
        (void)gc.stack->pop();
    }
    path.pop();
    return ok(dst->asValue());
}

CopyResult copyBigInt(OBigInt* src, Gc& gc) {
    Result<OBigInt*> made = gc.newObj<OBigInt>();
    if (!made) return fail(CopyErr::BigInt_NewBigInt);
    OBigInt* dst = *made;
    // Only the handy allocator from here on: no collection can run.
    if (!dst->initInt(gc.hal())) return fail(CopyErr::BigInt_InitInt);
    if (src->ival == nullptr) return ok(dst->asValue());
    dst->ival->sign = src->ival->sign;
    for (uint8_t d : src->ival->digits)
        if (!dst->ival->addDig(gc.hal(), d)) return fail(CopyErr::BigInt_AddDigit);
    return ok(dst->asValue());
}

CopyResult copyError(OError* src, Gc& gc) {
    Result<OError*> made = gc.newObj<OError>();
    if (!made) return fail(CopyErr::ErrObj_NewErrObj);
    OError* dst = *made;
    if (!dst->initU8(gc, src->message())) return fail(CopyErr::ErrObj_CopyError);
    return ok(dst->asValue());
}

} // namespace

CopyResult createCopy(TValue v, Gc& gc, ParentLink& path) {
    if (!v.isObj()) return ok(v);
    TObj* o = v.asObj();
    switch (o->objtype) {
    case Ot_String: {
        Result<OString*> s = gc.copyString(o->asString()->view());
        if (!s) return fail(CopyErr::String_NewString);
        return ok((*s)->asValue());
    }
    case Ot_Array:
    case Ot_Hmap:
        // A container is rooted on the value stack while it is filled.
        if (gc.stack == nullptr) return fail(CopyErr::StackFull);
        return o->objtype == Ot_Array ? copyArray(o->asArray(), gc, path)
                                      : copyHmap(o->asHmap(), gc, path);
    case Ot_BigInt: return copyBigInt(o->asBigInt(), gc);
    case Ot_Error: return copyError(o->asError(), gc);
    case Ot_Function:
    case Ot_NativeFunc:
    case Ot_Closure:
    case Ot_UpValue:
    case Ot_Module: break;
    }
    return ok(v);
}

} // namespace torvin
