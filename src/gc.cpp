/*
 * Implements a mark-and-sweep collector together with the allocators whose byte counts drive it. A
 * counted allocation takes a block, adds its size to alocAmount and may then start a collection;
 * one that finds no memory collects first and tries again. A collection marks from the roots
 * through a gray stack, drops unmarked strings from the string table, and sweeps the object list.
 * Small blocks are recycled by size class and cut from slabs where possible. The calls go create,
 * boot, use, free, freeGc, since boot sets the counting allocator and free still needs the
 * collector's own record.
 */
#include "gc.h"
#include "gc_trace.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>

#if defined(TORVIN_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "compiler.h"
#include "ext/Zephalon/src/bnum.h"
#include "printer.h"

namespace torvin {

// Gc::create overwrites all three flags from the environment, so a value set before it does not
// last. A variable counts as set even when its text is empty.
bool STRESS_GC = false;
bool DEBUG_GC = false;
bool NO_GC = false;

// ---------------------------------------------------------------- allocators

namespace {
// What the address checker may touch of a small block (no-ops elsewhere).
// Class sizes are multiples of its 8-byte granule, so the rounded-up tail
// of a handed-out block is poisoned exactly.
#if defined(TORVIN_ASAN)
void poisonBytes(void* p, std::size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
void unpoisonBytes(void* p, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
void poisonBytes(void*, std::size_t) {}
void unpoisonBytes(void*, std::size_t) {}
#endif
} // namespace

// Returns an uncounted block, so each caller adjusts alocAmount itself. A small request is rounded
// up to its class: class 2 means 3 * SMALL_STEP bytes. The sources are tried in order of cost: the
// class's free list, a slab, then a block of its own from the internal allocator.
void* CountingAllocator::take(std::size_t size) {
    if (!isSmall(size)) return gc->internal_al->alloc(size);
    std::size_t c = smallClass(size);
    std::size_t full = (c + 1) * SMALL_STEP;
    void* p;
    // The list link lives inside the free block itself, so the block must be unpoisoned before
    // next can be read.
    if (FreeBlock* b = small_[c]) {
        unpoisonBytes(b, full);
        small_[c] = b->next;
        --kept_[c];
        p = b;
    } else if (void* fresh = carve(full)) {
        unpoisonBytes(fresh, full);
        p = fresh;
    } else {
        p = gc->internal_al->alloc(full);
        if (!p) return nullptr;
        // Counts the small blocks that were allocated singly, whether handed out or waiting in a
        // free list. give and flushSmall lower it when they release one, and flushSmall relies on
        // 0 meaning that there is nothing to return.
        ++uncarved_;
    }
    poisonBytes(static_cast<char*>(p) + size, full - size);
    return p;
}

namespace {
// Under AddressSanitizer carved blocks keep a poisoned granule between them,
// so an overrun of one is caught before it reaches the next.
#if defined(TORVIN_ASAN)
constexpr std::size_t CARVE_GAP = 8;
#else
constexpr std::size_t CARVE_GAP = 0;
#endif
} // namespace

// Cuts the next block off the current slab by moving carveAt_. Null means carving is off, a slab
// limit is reached or no slab could be had; take then falls back to a single block.
void* CountingAllocator::carve(std::size_t full) {
    if (!carves) return nullptr;
    std::size_t step = full + CARVE_GAP;
    // A slab's unused end is given up when the next slab starts: with 40 bytes left and a step of
    // 48, those 40 stay idle until dropSlabs. With no slab both pointers are null after dropSlabs,
    // so the room is 0 and a slab is requested.
    if (static_cast<std::size_t>(carveEnd_ - carveAt_) < step) {
        std::size_t bytes = slabCount_ < FIRST_SLABS ? SLAB_BYTES : SLAB_GROUP_BYTES;
        if (slabCount_ == SLAB_MAX || slabBytes_ + bytes > CARVE_MAX) return nullptr;
        auto* slab = static_cast<char*>(gc->internal_al->alloc(bytes));
        if (!slab) return nullptr;
        poisonBytes(slab, bytes);
        std::size_t i = slabCount_++;
        // Keeps slabs_ sorted by address, which the binary search in carved depends on; new slabs
        // can arrive at any address. With slabs at 100 and 300, one at 200 moves 300 to index 2
        // and takes index 1.
        for (; i > 0 && slabs_[i - 1].at > slab; --i) slabs_[i] = slabs_[i - 1];
        slabs_[i] = Slab{slab, bytes};
        slabBytes_ += bytes;
        carveAt_ = slab;
        carveEnd_ = slab + bytes;
    }
    char* p = carveAt_;
    carveAt_ += step;
    return p;
}

// Tells whether p lies in a slab, by finding the last slab that starts at or below it. With
// 50-byte slabs at 100 and 300, p = 120 gives lo = 1 and 120 < 150, so true; p = 200 also gives lo
// = 1 but fails the end test; p = 50 gives lo = 0, so false.
bool CountingAllocator::carved(const void* p) const {
    auto* at = static_cast<const char*>(p);
    std::size_t lo = 0;
    std::size_t hi = slabCount_;
    while (lo < hi) { // the first slab above p is at lo
        std::size_t mid = lo + (hi - lo) / 2;
        // std::less orders pointers into unrelated blocks consistently, which the built-in
        // comparison does not promise.
        if (std::less<const char*>()(at, slabs_[mid].at)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo > 0 && std::less<const char*>()(at, slabs_[lo - 1].at + slabs_[lo - 1].bytes);
}

// Takes back a block from take without touching alocAmount. The size must fall in the same class
// as the one requested, because it alone selects the route and the free list. For a small size ptr
// must be a real block, as the list link is written into it.
void CountingAllocator::give(void* ptr, std::size_t size) {
    if (!isSmall(size)) {
        gc->internal_al->release(ptr, size);
        return;
    }
    std::size_t c = smallClass(size);
    std::size_t full = (c + 1) * SMALL_STEP;
    unpoisonBytes(ptr, full);
    // Only a singly allocated block can go back on its own. A carved one joins the list even past
    // SMALL_KEEP, since its memory can be released only with the whole slab. Testing uncarved_
    // first spares the slab search when no such block exists.
    if (kept_[c] >= SMALL_KEEP && uncarved_ > 0 && !carved(ptr)) {
        gc->internal_al->release(ptr, full);
        --uncarved_;
        return;
    }
    FreeBlock* b = static_cast<FreeBlock*>(ptr);
    b->next = small_[c];
    small_[c] = b;
    ++kept_[c];
    // Poisoned only after the link is written; take and flushSmall lift this before they read it.
    poisonBytes(b, full);
}

// Returns the listed single blocks to the internal allocator and rebuilds each list from its
// carved blocks, recounting kept_ on the way. Blocks in use are not affected.
void CountingAllocator::flushSmall() {
    if (uncarved_ == 0) return; // every listed block is a carved one
    for (std::size_t c = 0; c < SMALL_CLASSES; ++c) {
        std::size_t full = (c + 1) * SMALL_STEP;
        FreeBlock* keep = nullptr;
        uint32_t kept = 0;
        while (FreeBlock* b = small_[c]) {
            unpoisonBytes(b, full);
            small_[c] = b->next;
            if (carved(b)) {
                b->next = keep;
                keep = b;
                ++kept;
                poisonBytes(b, full);
            } else {
                gc->internal_al->release(b, full);
                --uncarved_;
            }
        }
        small_[c] = keep;
        kept_[c] = kept;
    }
}

// Releases all slabs, so no carved block may be in use any more. flushSmall has to come first: it
// needs the slab table to tell single blocks from carved ones, and once it is done the lists hold
// only memory that goes with the slabs. A second call finds nothing to do.
void CountingAllocator::dropSlabs() {
    flushSmall();
    for (std::size_t c = 0; c < SMALL_CLASSES; ++c) {
        small_[c] = nullptr;
        kept_[c] = 0;
    }
    for (std::size_t i = 0; i < slabCount_; ++i) {
        unpoisonBytes(slabs_[i].at, slabs_[i].bytes);
        gc->internal_al->release(slabs_[i].at, slabs_[i].bytes);
    }
    slabCount_ = 0;
    slabBytes_ = 0;
    carveAt_ = carveEnd_ = nullptr;
}

void* CountingAllocator::alloc(std::size_t size) { return allocNow(size); }

void CountingAllocator::release(void* ptr, std::size_t size) { releaseNow(ptr, size); }

// Counts the bytes only once the block is in hand, so a failed request leaves alocAmount as it
// was. After a collection for room there is no second tryCollect, as one has just run.
void* CountingAllocator::allocSlow(std::size_t size) {
    void* p = take(size);
    if (!p) [[unlikely]] {
        if (!gc->collectForRoom()) return nullptr;
        p = take(size);
        if (p) gc->alocAmount += size;
        return p;
    }
    gc->alocAmount += size;
    gc->tryCollect(); // may collect; p is not an object yet
    return p;
}

// Joins two texts into a new buffer. If a collection is needed before the copy, keepA and keepB
// keep the strings that a and b point into alive; after the copy the sources no longer matter. The
// result points at the text, which is not the start of the block when the text shares its record.
char* CountingAllocator::allocText(const char* a, std::size_t la, const char* b, std::size_t lb,
                                   const TObj* keepA, const TObj* keepB) {
    std::size_t len = la + lb;
    std::size_t before = textInRecord(len) ? sizeof(OString) : 0;
    void* p = take(before + len);
    bool collected = false;
    if (!p) [[unlikely]] {
        // The mark bit is collector state, not part of the strings' value.
        if (!gc->collectForRoom(const_cast<TObj*>(keepA), const_cast<TObj*>(keepB))) return nullptr;
        collected = true;
        p = take(before + len);
        if (!p) return nullptr;
    }
    // Counts the text alone; room reserved for a record in front of it is not added here.
    gc->alocAmount += len;
    char* out = static_cast<char*>(p) + before;
    if (la != 0) std::memcpy(out, a, la);
    if (lb != 0) std::memcpy(out + la, b, lb);
    if (!collected) gc->tryCollect(); // may collect; p is not an object yet
    return out;
}

// Changes a block's size without counting or collecting. On failure it returns null and the old
// block stays valid, because give runs only after the copy. Growing from small to large, for
// instance, takes a large block, copies oldSize bytes and puts the small block back in its class.
void* CountingAllocator::move(void* ptr, std::size_t oldSize, std::size_t newSize) {
    if (ptr && !isSmall(oldSize) && !isSmall(newSize))
        return gc->internal_al->resize(ptr, oldSize, newSize);
    // A small block's real size is its class's: move it by hand, so a
    // block always goes back under the size rule it was taken by.
    void* p = take(newSize);
    if (p && ptr) {
        std::memcpy(p, ptr, oldSize < newSize ? oldSize : newSize);
        give(ptr, oldSize);
    }
    return p;
}

void* CountingAllocator::resize(void* ptr, std::size_t oldSize, std::size_t newSize) {
    bool grows = newSize > oldSize;
    void* p = move(ptr, oldSize, newSize);
    // Only growth collects: a shrink that fails keeps its old block and
    // its plain failure, as no caller expects a collection there.
    bool collected = !p && grows && gc->collectForRoom();
    if (collected) p = move(ptr, oldSize, newSize);
    TORVIN_ASSERT(!ptr || oldSize <= gc->alocAmount);
    // A null ptr must come with oldSize 0, otherwise bytes that were never added would be
    // subtracted. On failure the old block is still held, so the count stays.
    if (p) gc->alocAmount = gc->alocAmount - oldSize + newSize;
    if (grows && !collected) gc->tryCollect(); // may collect
    return p;
}

// Passes requests to base and keeps the number of bytes held through it; only successful requests
// are counted, and nothing here starts a collection.
void* HandyCounter::alloc(std::size_t size) {
    void* p = base->alloc(size);
    if (p) bytes += size;
    return p;
}

void* HandyCounter::resize(void* ptr, std::size_t oldSize, std::size_t newSize) {
    void* p = base->resize(ptr, oldSize, newSize);
    TORVIN_ASSERT(!ptr || oldSize <= bytes);
    if (p) bytes = bytes - oldSize + newSize;
    return p;
}

// A null pointer is ignored before the count changes, so owners of empty buffers may release them
// whatever the size.
void HandyCounter::release(void* ptr, std::size_t size) {
    if (!ptr) return;
    TORVIN_ASSERT(size <= bytes);
    bytes -= size;
    base->release(ptr, size);
}

// ---------------------------------------------------------------- lifecycle

Result<Gc*> Gc::create(Allocator& internal, Allocator& handy, bool carveSlabs) {
    STRESS_GC = std::getenv("TORVIN_STRESS") != nullptr;
    DEBUG_GC = std::getenv("TORVIN_DEBUG_GC") != nullptr;
    NO_GC = std::getenv("TORVIN_NO_GC") != nullptr;
    std::time_t now = std::time(nullptr);
    // Seconds outside the 32-bit range wrap; the reading only seeds hashes.
    uint32_t stamp = now < 0 ? 0u : static_cast<uint32_t>(static_cast<uint64_t>(now));

    void* mem = internal.alloc(sizeof(Gc));
    if (!mem) return Err::OutOfMemory;
    // Built in place in memory from the internal allocator, which is why freeGc runs the
    // destructor by hand and releases the record separately.
    Gc* g = new (mem) Gc();
    g->internal_al = &internal;
    // Stays null until boot, so nothing may allocate through it before then.
    g->al = nullptr;
    g->handyCount.base = &handy;
    g->handyal = &g->handyCount;
    g->objects = nullptr;
    g->openUps = nullptr;
    g->alocAmount = 0;
    // In the exact modes the threshold starts at 0 and retune leaves it there.
    g->nextGc = (STRESS_GC || DEBUG_GC) ? 0 : GC_MIN_THRESHOLD;
    g->stack = nullptr;
    g->compiler = nullptr;
    g->modCount = 0;
    g->stdlibCount = 0;
    g->timestamp = stamp;
    g->counting.gc = g;
    g->counting.carves = carveSlabs;
    g->collections = 0;
    g->collecting = false;
    g->extraRoots[0] = g->extraRoots[1] = nullptr;
    gHashSeed = stamp;
    return g;
}

void Gc::boot(Writer out, Writer err) {
    // Points into this same record, so the collector must stay at its address from here on.
    al = &counting;
    tstdout = out;
    tstderr = err;
    modules = List<Module*>{};
    stdlibs[0].setEmpty();
}

// Stops at the first failed write and returns its error, in which case the color may not have been
// reset.
Err Gc::traceColored(std::string_view color, std::string_view text) {
    if (Err e = tstdout.write(color); e != Err::None) return e;
    if (Err e = tstdout.write(text); e != Err::None) return e;
    return tstdout.write(trace::ANSI_COLOR_RESET);
}

void Gc::traceFreeLine(TObj* o) {
    char addr[ADDR_TEXT_MAX];
    std::string_view a = objectAddressText(o, addr);
    // One purple run over the whole line; a failed piece ends the line.
    if (traceRaw(trace::ANSI_COLOR_PURPLE) != Err::None) return;
    if (traceRaw(trace::OBJECT_OPEN) != Err::None || traceRaw(a) != Err::None ||
        traceRaw(trace::FREE_OBJECT) != Err::None ||
        traceRaw(otypeToString(o->objtype)) != Err::None || traceRaw(trace::ITEM_OPEN) != Err::None)
        return;
    if (!printObj(o, *this, nullptr)) return;
    if (traceRaw(trace::FREE_CLOSE) != Err::None) return;
    (void)traceRaw(trace::ANSI_COLOR_RESET);
}

// Releases all that the collector owns except its own record, which freeGc returns. Objects are
// freed whether or not they are marked.
void Gc::free() {
    if (DEBUG_GC) (void)traceColored(trace::ANSI_COLOR_RED, trace::FINISHING);
    if (DEBUG_GC)
        for (TObj* o = objects; o; o = o->next) traceFreeLine(o);
    while (objects) {
        TObj* o = objects;
        // Unlinked first, because the next pointer is gone once the object is freed.
        objects = o->next;
        freeSingleObject(o);
    }
    strings.deinit(*handyal);
    builtins.deinit(*handyal);
    grayStack.free(*handyal);
    for (Module* m : modules) m->free(*this);
    for (uint32_t i = 0; i < stdlibCount && i < STDMAX; ++i) stdlibs[i].free(*this);
    modules.free(*handyal);
    modCount = 0;
    stdlibCount = 0;
    // Comes after the other releases, since those may still put small blocks back into slab
    // memory.
    counting.dropSlabs();
    if (DEBUG_GC) (void)traceColored(trace::ANSI_COLOR_RED, trace::TERMINATE);
}

// alloc must be the internal allocator given to create. The slabs go first because dropSlabs still
// reads internal_al from this record.
void Gc::freeGc(Allocator& alloc) {
    counting.dropSlabs();
    this->~Gc();
    alloc.release(this, sizeof(Gc));
}

// ---------------------------------------------------------------- collection

void Gc::collectWhenDue() {
    // The collecting test keeps an allocation made during a collection from starting another one
    // inside it.
    if (NO_GC || collecting) return;
    if (STRESS_GC || DEBUG_GC) {
        // Exact mode: every counted allocation and growth collects.
        collect();
        return;
    }
    if (heapBytes() <= nextGc) return;
    collect();
    retune();
}

// Sets the next threshold from what survived. 10 MB live gives 30 MB if that is below
// GC_TRIPLE_BELOW and 20 MB otherwise, but never less than GC_MIN_THRESHOLD.
void Gc::retune() {
    if (STRESS_GC || DEBUG_GC) return;
    std::size_t live = heapBytes();
    std::size_t next = live < GC_TRIPLE_BELOW ? live * 3 : live * 2;
    nextGc = next > GC_MIN_THRESHOLD ? next : GC_MIN_THRESHOLD;
}

// True means that a collection ran, not that the request will now fit, so callers retry once and
// may still fail. The extra roots are cleared afterwards, or later collections would hold on to
// them.
bool Gc::collectForRoom(TObj* keepA, TObj* keepB) {
    if (NO_GC || collecting) return false;
    extraRoots[0] = keepA;
    extraRoots[1] = keepB;
    collect();
    extraRoots[0] = extraRoots[1] = nullptr;
    retune();
    // Blocks kept for reuse by size are of no use to a request of another
    // size; back in the internal allocator and the C heap they may be.
    counting.flushSmall();
    handyal->trim();
    return true;
}

void Gc::markObject(TObj* o) {
    if (!o || o->isMarked) return;
    if (DEBUG_GC) {
        // Marking goes on whatever the trace write does.
        if (traceRaw(trace::ANSI_COLOR_GREEN) == Err::None &&
            traceRaw(trace::MARKING_OBJECT) == Err::None &&
            traceRaw(otypeToString(o->objtype)) == Err::None &&
            traceRaw(trace::ITEM_OPEN) == Err::None &&
            traceRaw(trace::ANSI_COLOR_RESET) == Err::None && printObj(o, *this, nullptr))
            (void)traceColored(trace::ANSI_COLOR_GREEN, trace::MARK_CLOSE);
    }
    // Marked before it is queued, so objects that refer to each other in a cycle are queued once.
    // If the append fails the mark still stands, and grayOverflow makes traceRefs look for the
    // object in the heap.
    o->isMarked = true;
    if (!grayStack.append(*handyal, o)) grayOverflow = true;
}

void Gc::markTable(const StringTable& t) {
    for (auto item : t) {
        markObject(&item.key->obj);
        markValue(item.value);
    }
}

void Gc::markRoots() {
    auto line = [this](std::string_view s) { (void)traceColored(trace::ANSI_COLOR_RED, s); };
    bool dbg = DEBUG_GC;
    if (stack) {
        if (dbg) line(trace::MARKING_STACK);
        // Slots from top upwards are not live and may hold stale values, so they are not read.
        for (TValue* v = stack->head; v < stack->top; ++v) markValue(*v);
        if (dbg) line(trace::MARKED_STACK);
    }
    if (dbg) line(trace::MARKING_BUILTINS);
    markTable(builtins);
    if (dbg) line(trace::MARKED_BUILTINS);

    if (dbg) line(trace::MARKING_MODULES);
    for (Module* m : modules) {
        // The second bound keeps the index inside the frame array even if frameCount runs past it.
        for (uint32_t i = 0; i < m->frameCount && i < FRAMES_MAX; ++i)
            if (m->frames.stack[i].closure) markObject(&m->frames.stack[i].closure->obj);
        markTable(m->globals);
    }
    for (OUpValue* u = openUps; u; u = u->next) markObject(&u->obj);
    if (dbg) line(trace::MARKED_MODULES);

    if (dbg) line(trace::MARKING_COMPILER);
    if (compiler) compiler->markRoots(this);
    if (dbg) line(trace::MARKED_COMPILER);

    for (uint32_t i = 0; i < stdlibCount && i < STDMAX; ++i) markTable(stdlibs[i].items);
}

// Marks what o refers to directly; markObject queues those objects, so depth costs gray stack
// entries and not native recursion.
void Gc::blacken(TObj* o) {
    switch (o->objtype) {
    case Ot_Function: {
        OFunction* f = o->asFunction();
        if (f->name) markObject(&f->name->obj);
        for (TValue v : f->ins.cons) markValue(v);
        break;
    }
    case Ot_Closure: {
        OClosure* c = o->asClosure();
        if (c->function) markObject(&c->function->obj);
        for (uint32_t i = 0; i < c->upc; ++i)
            if (c->upvalues[i]) markObject(&c->upvalues[i]->obj);
        break;
    }
    case Ot_UpValue: markValue(o->asUpValue()->closed); break;
    case Ot_Array:
        for (TValue v : o->asArray()->values) markValue(v);
        break;
    case Ot_Hmap:
        for (auto item : o->asHmap()->values) {
            markValue(item.key);
            markValue(item.value);
        }
        break;
    case Ot_Module:
        if (o->asModule()->name) markObject(&o->asModule()->name->obj);
        break;
    // These kinds refer to no other object, so there is nothing to mark.
    case Ot_String:
    case Ot_NativeFunc:
    case Ot_Error:
    case Ot_BigInt: break;
    }
}

void Gc::traceRefs() {
    for (;;) {
        while (!grayStack.empty()) blacken(grayStack.pop());
        if (!grayOverflow) return;
        // The gray stack could not hold every marked object. Rescan the heap:
        // tracing a marked object again only re-finds marked objects, so the
        // loop ends once a pass queues everything it marks.
        grayOverflow = false;
        // The marks are the full record of what has been reached, so an object whose append failed
        // is found here and its references are followed at last.
        for (TObj* o = objects; o; o = o->next)
            if (o->isMarked) blacken(o);
    }
}

// The string table does not keep its strings alive. This must run after tracing, when the marks
// are final, and before sweep, which frees the strings and would leave dangling keys.
void Gc::cleanStrings() {
    uint32_t cap = strings.capacity();
    for (uint32_t i = 0; i < cap; ++i) {
        if (!strings.slotUsed(i)) continue;
        OString* s = strings.keyAt(i);
        if (s->obj.isMarked) continue;
        if (DEBUG_GC) {
            if (traceColored(trace::ANSI_COLOR_PURPLE, trace::REMOVING_STRING) == Err::None &&
                printString(s, *this))
                (void)traceColored(trace::ANSI_COLOR_PURPLE, "\n");
        }
        strings.removeSlot(i);
    }
}

void Gc::sweep() {
    // All lines are printed before anything is freed, so whatever an object refers to still exists
    // when it is printed.
    if (DEBUG_GC)
        for (TObj* o = objects; o; o = o->next)
            if (!o->isMarked) traceFreeLine(o);
    TObj* prev = nullptr;
    TObj* o = objects;
    while (o) {
        TObj* next = o->next;
        if (o->isMarked) {
            // Cleared for the next collection; a mark left behind would make markObject skip the
            // object and never trace its references.
            o->isMarked = false;
            prev = o;
        } else {
            // prev is the last survivor. In A, B, C with B unmarked, A is linked to C and prev
            // stays A, so a dead C would be unlinked from A as well.
            if (prev) prev->next = next;
            else objects = next;
            freeSingleObject(o);
        }
        o = next;
    }
}

void Gc::collect() {
    collecting = true;
    ++collections;
    // Reset before anything is freed, so nothing remembered in it carries over a collection.
    lastJoin = LastJoin{};
    auto line = [this](std::string_view s) {
        if (DEBUG_GC) (void)traceColored(trace::ANSI_COLOR_RED, s);
    };
    line(trace::MARKING_ROOTS);
    markRoots();
    line(trace::MARKED_ROOTS);
    line(trace::TRACING);
    traceRefs();
    // Last, so that one reachable anyway is marked (and traced) where it
    // always is.
    for (TObj* o : extraRoots) markObject(o);
    // Follows what the extra roots queued and leaves the gray stack empty, as an entry kept past
    // the sweep could point at a freed object.
    traceRefs();
    line(trace::TRACED);
    line(trace::CLEANING_STRINGS);
    cleanStrings();
    line(trace::CLEANED_STRINGS);
    line(trace::SWEEPING);
    sweep();
    line(trace::SWEPT);
    collecting = false;
}

// Frees the object's own buffers and then its record, never the objects it refers to, which have
// their own place in the object list. Each buffer goes back to the allocator that counts it:
// handyal for arrays, maps, error messages and big integers, the counting one for texts and
// upvalue arrays.
void Gc::freeSingleObject(TObj* o) {
    Allocator& h = *handyal;
    switch (o->objtype) {
    case Ot_String: {
        OString* s = o->asString();
        auto len = static_cast<std::size_t>(s->len);
        if (CountingAllocator::textInRecord(len)) {
            // Text and record are one block here, released with their joint size; going on to the
            // common release below would free it twice.
            counting.releaseNow(o, sizeof(OString) + len);
            return;
        }
        counting.releaseNow(s->chars, len);
        break;
    }
    case Ot_Function: o->asFunction()->ins.free(); break;
    case Ot_Closure: {
        OClosure* c = o->asClosure();
        // Only the array of pointers belongs to the closure; the upvalues are objects that the
        // sweep handles by themselves.
        counting.releaseNow(c->upvalues, std::size_t{c->upc} * sizeof(OUpValue*));
        break;
    }
    case Ot_Array: o->asArray()->values.free(h); break;
    case Ot_Hmap: o->asHmap()->values.deinit(h); break;
    case Ot_Error: {
        OError* e = o->asError();
        h.release(e->msg, e->msgLen);
        break;
    }
    case Ot_BigInt: {
        OBigInt* b = o->asBigInt();
        if (b->ival) b->ival->free(h);
        break;
    }
    case Ot_NativeFunc:
    case Ot_UpValue:
    case Ot_Module: break;
    }
    counting.releaseNow(o, objectRecordSize(o->objtype));
}

} // namespace torvin
