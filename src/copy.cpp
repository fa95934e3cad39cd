#include "copy.h"

#include <optional>

#include "ext/Zephalon/src/bnum.h"
#include "gc.h"
#include "stack.h"

namespace torvin {

std::string_view copyErrorToString(CopyErr e) {
    switch (e) {
    case CopyErr::None: return "";
    case CopyErr::Arr_FailedToAppendParentLink:
        return "Failed to add the array object to parentlink";
    case CopyErr::Arr_FailedToCreateNewArray: return "Failed to create new array while copying";
    case CopyErr::Arr_InsertItems: return "Failed to insert newly copied item to new array";
    case CopyErr::Arr_ItemCopyError: return "Failed to copy array items";
    case CopyErr::Hmap_FailedToAppendParentLink:
        return "Failed to add the hashmap object to parentlink";
    case CopyErr::Hmap_NewHmap: return "Failed to create new hashmap while copying";
    case CopyErr::Hmap_AddPair: return "Failed to insert newly copied key,value to new hashmap";
    case CopyErr::Hmap_ItemCopyError: return "Failed to copy hashmap items";
    case CopyErr::String_NewString: return "Failed to copy string";
    case CopyErr::BigInt_NewBigInt: return "Failed to create new big integer while copying";
    case CopyErr::BigInt_InitInt: return "Failed to initialize big integer";
    case CopyErr::BigInt_AddDigit: return "Failed to copy big integer";
    case CopyErr::ErrObj_NewErrObj: return "Failed to create copy of error object";
    case CopyErr::ErrObj_CopyError: return "Failed to create copy of error object";
    }
    return "";
}

namespace {

CopyResult ok(TValue v) { return CopyResult{v, CopyErr::None}; }
CopyResult fail(CopyErr e) { return CopyResult{NIL_VAL, e}; }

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

// Every value but an array or a map.
CopyResult copyLeaf(TValue v, Gc& gc) {
    if (!v.isObj()) return ok(v);
    TObj* o = v.asObj();
    switch (o->objtype) {
    case Ot_String: {
        Result<OString*> s = gc.copyString(o->asString()->view());
        if (!s) return fail(CopyErr::String_NewString);
        return ok((*s)->asValue());
    }
    case Ot_BigInt: return copyBigInt(o->asBigInt(), gc);
    case Ot_Error: return copyError(o->asError(), gc);
    case Ot_Function:
    case Ot_NativeFunc:
    case Ot_Closure:
    case Ot_UpValue:
    case Ot_Module:
    case Ot_Array:
    case Ot_Hmap: break;
    }
    return ok(v);
}

// The errors of one container's own steps, by its kind.
struct ContainerErrs {
    CopyErr create, link, insert, item;
};
const ContainerErrs& errsOf(const TObj* o) {
    static constexpr ContainerErrs arr{CopyErr::Arr_FailedToCreateNewArray,
                                       CopyErr::Arr_FailedToAppendParentLink,
                                       CopyErr::Arr_InsertItems, CopyErr::Arr_ItemCopyError};
    static constexpr ContainerErrs map{CopyErr::Hmap_NewHmap,
                                       CopyErr::Hmap_FailedToAppendParentLink,
                                       CopyErr::Hmap_AddPair, CopyErr::Hmap_ItemCopyError};
    return o->objtype == Ot_Array ? arr : map;
}

// The copy of one array or map and everything inside it, one frame per
// container being filled. Levels count from 0, the outermost container.
class Copier {
public:
    Copier(Gc& gc, ParentLink& path, TObj* top)
        : gc_(gc), stack_(*gc.stack), path_(path), top_(top), stackTop_(gc.stack->top),
          stackCount_(gc.stack->count), pathDepth_(path.depth()) {}
    ~Copier() {
        stack_.top = stackTop_;
        stack_.count = stackCount_;
        path_.popTo(pathDepth_);
        frames_.free(gc_.hal());
    }
    Copier(const Copier&) = delete;
    Copier& operator=(const Copier&) = delete;

    CopyResult run();

private:
    struct Frame {
        TObj* src;
        TObj* dst;
        std::size_t pos; // the next item (array) or slot (map) of src
        TValue key;      // map: the new key of the pair under way
        bool atValue;    // map: the key is done, the value is next
        bool keyOnStack; // map: key is rooted on the value stack
        bool onStack;    // dst is rooted on the value stack, not by its parent
    };

    // A failure of a step that belongs to the container at level: its own
    // error for the outermost one, else the outermost one's item error.
    CopyErr failAt(std::size_t level, CopyErr e) const {
        return level == 0 ? e : errsOf(top_).item;
    }

    // A growth of handy storage that failed is tried once more after a
    // collection, as the machine's own stores are: everything the copy has
    // built is rooted, but for keep, a new value no root holds yet.
    template <typename Grow> bool grow(TValue keep, Grow g) {
        return g() || (gc_.collectForRoom(keep.isObj() ? keep.asObj() : nullptr) && g());
    }

    CopyErr descend(TObj* src);
    CopyErr finish(TValue& result);
    CopyErr step();
    CopyErr addItem(std::size_t level, TValue item);
    CopyErr takeKey(std::size_t level, TValue key, bool fresh);
    CopyErr takeValue(std::size_t level, TValue value, bool stored);

    Gc& gc_;
    VStack& stack_;
    ParentLink& path_;
    TObj* top_;
    TValue* stackTop_;
    std::size_t stackCount_;
    std::size_t pathDepth_;
    List<Frame> frames_{};
};

// The empty copy of src, rooted, src on the path, its frame on top.
CopyErr Copier::descend(TObj* src) {
    const std::size_t level = frames_.len;
    const ContainerErrs& errs = errsOf(src);
    Result<TObj*> made = gc_.newObj(src->objtype);
    if (!made) return failAt(level, errs.create);
    TObj* dst = *made;
    if (dst->objtype == Ot_Array) dst->asArray()->init();
    else dst->asHmap()->init();
    bool onStack = level < EXACT_LEVELS;
    if (onStack) {
        if (stack_.push(dst->asValue()) != Err::None) return failAt(level, errs.create);
    } else {
        Frame& parent = frames_[level - 1];
        if (parent.src->objtype == Ot_Array) {
            if (CopyErr e = addItem(level - 1, dst->asValue()); e != CopyErr::None) return e;
        } else if (parent.atValue) {
            // A key: it joins its map as a pair whose value is still to come,
            // unless a key with the same hash is there already, and then it
            // waits on the stack instead.
            if (CopyErr e = takeKey(level - 1, dst->asValue(), true); e != CopyErr::None) return e;
            onStack = parent.keyOnStack;
            parent.keyOnStack = false;
        } else if (!grow(dst->asValue(), [&] {
                       return parent.dst->asHmap()->addPair(gc_, parent.key, dst->asValue());
                   })) {
            return failAt(level - 1, CopyErr::Hmap_AddPair);
        }
    }
    // dst is rooted from here on.
    if (!grow(NIL_VAL, [&] { return path_.push(gc_.hal(), src->asValue()); }))
        return failAt(level, errs.link);
    if (!grow(NIL_VAL, [&] {
            return frames_.append(gc_.hal(), Frame{src, dst, 0, NIL_VAL, false, false, onStack});
        }))
        return failAt(level, errs.link);
    return CopyErr::None;
}

CopyErr Copier::addItem(std::size_t level, TValue item) {
    OArray* dst = frames_[level].dst->asArray();
    if (!grow(item, [&] { return dst->addItem(gc_, item); }))
        return failAt(level, CopyErr::Arr_InsertItems);
    return CopyErr::None;
}

// The new key of the pair under way. Rooted until its pair is stored: on
// the value stack in the outer levels, as it always was; deeper, a new
// object joins the map at once with its value still nil, and only a key
// that meets an equal-hashed one there falls back to the stack.
CopyErr Copier::takeKey(std::size_t level, TValue key, bool fresh) {
    Frame& f = frames_[level];
    f.key = key;
    f.keyOnStack = false;
    if (level >= EXACT_LEVELS) {
        if (!fresh) return CopyErr::None;
        OHmap* dst = f.dst->asHmap();
        if (!grow(key, [&] { return dst->addPair(gc_, key, NIL_VAL); }))
            return failAt(level, CopyErr::Hmap_AddPair);
        std::optional<TValue> stored = dst->values.getKey(key);
        if (stored && stored->bits == key.bits) return CopyErr::None;
    }
    if (stack_.push(key) != Err::None) return failAt(level + 1, CopyErr::Hmap_ItemCopyError);
    f.keyOnStack = true;
    return CopyErr::None;
}

// The new value of the pair under way, stored unless it already is.
CopyErr Copier::takeValue(std::size_t level, TValue value, bool stored) {
    Frame& f = frames_[level];
    OHmap* dst = f.dst->asHmap();
    if (!stored && !grow(value, [&] { return dst->addPair(gc_, f.key, value); }))
        return failAt(level, CopyErr::Hmap_AddPair);
    if (f.keyOnStack) (void)stack_.pop();
    f.keyOnStack = false;
    return CopyErr::None;
}

// The top container is full: off the path and the work stack, and into
// its parent. result is set once the outermost one is done.
CopyErr Copier::finish(TValue& result) {
    Frame f = frames_.pop();
    path_.pop();
    if (f.onStack) (void)stack_.pop();
    TValue done = f.dst->asValue();
    if (frames_.empty()) {
        result = done;
        return CopyErr::None;
    }
    const std::size_t level = frames_.len - 1;
    const Frame& parent = frames_[level];
    if (parent.src->objtype == Ot_Array) return f.onStack ? addItem(level, done) : CopyErr::None;
    if (parent.atValue) return takeKey(level, done, true);
    return takeValue(level, done, !f.onStack);
}

// One item of the innermost container: stored as it is when it is on the
// path, opened when it is a container, else copied and stored.
CopyErr Copier::step() {
    const std::size_t level = frames_.len - 1;
    Frame& f = frames_[level];
    TValue item;
    enum { Item, Key, Value } role;
    if (f.src->objtype == Ot_Array) {
        // By index: collections never move the source's items.
        item = f.src->asArray()->values[f.pos++];
        role = Item;
    } else {
        // The source map is never written during its copy, so its slots
        // stay where they are across collections.
        const ValueTable& t = f.src->asHmap()->values;
        if (!f.atValue) {
            item = t.keyAt(static_cast<uint32_t>(f.pos));
            f.atValue = true;
            role = Key;
        } else {
            item = t.valueAt(static_cast<uint32_t>(f.pos));
            f.atValue = false;
            ++f.pos;
            role = Value;
        }
    }
    bool fresh = false;
    if (!path_.exists(item)) {
        if (ParentLink::isContainer(item)) return descend(item.asObj());
        CopyResult r = copyLeaf(item, gc_);
        if (!r) return failAt(level + 1, r.err);
        fresh = r.value.bits != item.bits;
        item = r.value;
    }
    switch (role) {
    case Item: return addItem(level, item);
    case Key: return takeKey(level, item, fresh);
    case Value: return takeValue(level, item, false);
    }
    return CopyErr::None;
}

CopyResult Copier::run() {
    if (CopyErr e = descend(top_); e != CopyErr::None) return fail(e);
    TValue result = NIL_VAL;
    while (!frames_.empty()) {
        Frame& f = frames_[frames_.len - 1];
        bool full;
        if (f.src->objtype == Ot_Array) {
            full = f.pos == f.src->asArray()->values.len;
        } else {
            const ValueTable& t = f.src->asHmap()->values;
            const std::size_t cap = t.capacity();
            if (!f.atValue)
                while (f.pos < cap && !t.slotUsed(static_cast<uint32_t>(f.pos))) ++f.pos;
            full = f.pos == cap;
        }
        CopyErr e = full ? finish(result) : step();
        if (e != CopyErr::None) return fail(e);
    }
    return ok(result);
}

} // namespace

CopyResult createCopy(TValue v, Gc& gc, ParentLink& path) {
    if (!ParentLink::isContainer(v)) return copyLeaf(v, gc);
    TObj* o = v.asObj();
    // A container is rooted on the value stack while it is filled.
    if (gc.stack == nullptr) return fail(errsOf(o).create);
    Copier copier(gc, path, o);
    return copier.run();
}

} // namespace torvin
