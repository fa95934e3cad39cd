#pragma once
// The collector: owner of every heap object, the intern set, the built-in
// table, the module records and the writers the machine's output goes to.
//
// When a collection runs: only inside a counted allocation or growth
// (Gc.al: object records, string bytes, closure upvalue arrays, compiler
// records), before that call returns. The memory being handed out is not an
// object yet and is never touched. Nothing else collects: the handy allocator
// (tables, lists, items, map storage, error texts, big-integer digits) never
// does, and a collection itself allocates only from the handy allocator, so
// it is never re-entered.
//
// Roots, in marking order: the value stack (Gc.stack, once set), the built-in
// table, every module's frame closures and globals, the open upvalues
// (Gc.openUps), the compiler chain from Gc.compiler, the member tables of the
// standard modules in use. Everything else survives only by being reachable
// from these, or by being pinned (isMarked set) when a collection begins.
//
// Policy: with TORVIN_STRESS or TORVIN_DEBUG_GC every counted allocation and
// growth collects (so the trace shows every collection); otherwise a
// collection runs when the heap (counted bytes plus the handy bytes) passes
// nextGc, which then becomes three times the surviving heap while that is
// below 32 MiB and twice it above, at least 1 MiB: a small program's growing
// heap is traced about half as often, for at most 32 MiB more memory.
// TORVIN_NO_GC turns collection off; teardown still frees everything.
//
// Under memory pressure: a counted allocation or growth that fails collects
// (in place of the collection it would have run anyway) and tries once more
// before it reports the failure, so a program whose live data fits never
// fails for want of a collection. A few handy allocations of container
// storage and text do the same through collectForRoom, at sites where every
// live object is rooted; the other handy sites never collect.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "alloc.h"
#include "common.h"
#include "io.h"
#include "module.h"
#include "object.h"
#include "stack.h"
#include "table.h"
#include "value.h"

namespace torvin {

struct Compiler;
struct Gc;

// The process switches, set from the environment by Gc::create (presence is
// enough, an empty value counts).
extern bool STRESS_GC; // TORVIN_STRESS
extern bool DEBUG_GC;  // TORVIN_DEBUG_GC
extern bool NO_GC;     // TORVIN_NO_GC

inline constexpr std::size_t STDMAX = 64;
inline constexpr std::size_t GC_MIN_THRESHOLD = std::size_t{1} << 20;
inline constexpr std::size_t GC_TRIPLE_BELOW = std::size_t{32} << 20;

// The counting allocator: counts bytes into Gc.alocAmount and may collect
// after every allocation and every growth.
//
// Small blocks (1 to SMALL_MAX bytes: object records, upvalue arrays, short
// string bytes) come and go by the million, and the internal allocator's
// path costs several times a list operation, so released ones are kept on a
// free list per SMALL_STEP-byte size class and handed out again first. A
// small block is always obtained from the internal allocator at its class's
// full size, so any block of a class fits every request of it. A block no
// list can give is carved from a slab, a block of the internal allocator's:
// the C heap's own path for a fresh small block costs several times that,
// in instructions and in its header's bytes. A carved block stays a small
// block for good, since it can go back only with its whole slab; at most
// CARVE_MAX bytes of slabs are carved, so what a run can keep that way is
// bounded, and beyond them blocks come from the internal allocator one by
// one. The lists and slabs are returned to the internal allocator at
// teardown (flushSmall, dropSlabs); a collection that makes room hands back
// the listed blocks that are not carved ones. In builds
// with assertions (the ones memcheck runs) nothing is kept or rounded, so the
// checker sees every free and every overrun of a counted block. Under
// AddressSanitizer the lists stay on and tell the checker themselves: a kept
// block is poisoned whole, a block handed out is unpoisoned for the bytes
// asked for only, so a use after release or a read past the request is still
// caught (TORVIN_ASAN, alloc.h).
class CountingAllocator final : public Allocator {
public:
#if defined(TORVIN_ASAN) || defined(NDEBUG)
    static constexpr bool KEEPS_SMALL = true;
#else
    static constexpr bool KEEPS_SMALL = false;
#endif
    static constexpr std::size_t SMALL_STEP = 8;
    static constexpr std::size_t SMALL_CLASSES = 8;
    static constexpr std::size_t SMALL_MAX = SMALL_STEP * SMALL_CLASSES;
    // Kept blocks per class at most; more go back at once.
    static constexpr uint32_t SMALL_KEEP = 65536;
    static constexpr std::size_t SLAB_BYTES = std::size_t{64} << 10;
    // The first slabs are SLAB_BYTES each, so a short run takes little; the
    // later ones SLAB_GROUP_BYTES, which an internal allocator that maps
    // blocks of that size (HeapAllocator) backs with one huge page: the
    // records of a run that makes thousands of strings then cost a page
    // fault per 2 MiB instead of one per 4 KiB. Not on 32-bit builds, whose
    // records are smaller: there the huge page cost more time than the
    // faults it saved.
    static constexpr std::size_t FIRST_SLABS = 4;
    static constexpr bool GROUPS_SLABS = sizeof(void*) == 8;
    static constexpr std::size_t SLAB_GROUP_BYTES = GROUPS_SLABS ? std::size_t{2} << 20
                                                                 : SLAB_BYTES;
    static constexpr std::size_t SLAB_MAX = sizeof(void*) == 8 ? 1024 : 256;
    // The bytes all slabs may have together.
    static constexpr std::size_t CARVE_MAX = SLAB_MAX * SLAB_BYTES;

    Gc* gc = nullptr;
    bool carves = false;                    // fresh small blocks come from slabs
    void* alloc(std::size_t size) override; // may collect
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override; // may collect
    void release(void* ptr, std::size_t size) override;
    // alloc and release for the collector's own paths, inline below Gc.
    // They are apart from the virtual ones, which stay out of line: a
    // compiler that guesses the target of a call through an Allocator& would
    // otherwise copy them into every caller, the dispatch loop too.
    void* allocNow(std::size_t size); // may collect
    void releaseNow(void* ptr, std::size_t size);
    // Returns every kept block that was not carved to the internal allocator.
    void flushSmall();
    // Teardown, once no counted block is in use: forgets the kept blocks and
    // returns every slab.
    void dropSlabs();
    // A text this short shares one small block with its string's record,
    // right after it, so a lookup that reaches the record finds the bytes
    // beside it; a longer one has a block of its own.
    static constexpr std::size_t TEXT_IN_RECORD_MAX = SMALL_MAX - sizeof(OString);
    static bool textInRecord(std::size_t len) { return len - 1 < TEXT_IN_RECORD_MAX; } // 0 is not
    // The text of a new string of la + lb bytes (at least one): the la bytes
    // at a followed by the lb at b, copied before the collection this may
    // start, so the parts need not be reachable and that collection may
    // free them. A text in its record's block comes with the room for the
    // record before it, uncounted: only the text's bytes are counted here,
    // the string's first collection point, and Gc::makeInterned counts the
    // record's, the second. keepA and keepB (the objects holding the parts,
    // or null) are kept only through the collection that makes room when
    // the first try fails, since the bytes are still to be copied then.
    // may collect
    char* allocText(const char* a, std::size_t la, const char* b, std::size_t lb, const TObj* keepA,
                    const TObj* keepB);

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    static bool isSmall(std::size_t size) {
        return KEEPS_SMALL && size - 1 < SMALL_MAX;
    } // 0 is not
    static std::size_t smallClass(std::size_t size) { return (size - 1) / SMALL_STEP; }
    // alloc when no kept block can simply be handed out. // may collect
    void* allocSlow(std::size_t size);
    // A block for size bytes without counting or collecting: a kept one when
    // there is one, else a carved one, else one from the internal allocator;
    // null when that fails.
    void* take(std::size_t size);
    // A fresh block of full bytes from the slab being carved, or from a new
    // one; null when no more slabs may be or can be had.
    void* carve(std::size_t full);
    bool carved(const void* p) const;
    // Back to a list or to the internal allocator, uncounted.
    void give(void* ptr, std::size_t size);
    // resize without counting or collecting.
    void* move(void* ptr, std::size_t oldSize, std::size_t newSize);
    FreeBlock* small_[SMALL_CLASSES] = {};
    uint32_t kept_[SMALL_CLASSES] = {};
    char* carveAt_ = nullptr;
    char* carveEnd_ = nullptr;
    // Slabs by address, for carved on the rare paths that must tell.
    struct Slab {
        char* at;
        std::size_t bytes;
    };
    Slab slabs_[SLAB_MAX] = {};
    std::size_t slabCount_ = 0;
    std::size_t slabBytes_ = 0;
    // Small blocks from the internal allocator now held, listed or in use:
    // while there are none, a list holds only carved blocks.
    std::size_t uncarved_ = 0;
};

// Pass-through over the driver's handy allocator that only keeps a byte count
// for the collection policy; it never collects.
class HandyCounter final : public Allocator {
public:
    Allocator* base = nullptr;
    std::size_t bytes = 0;
    void* alloc(std::size_t size) override;
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override;
    void release(void* ptr, std::size_t size) override;
    void trim() override { base->trim(); }
};

// The intern set's table: growth places each string by the hash its slot's
// word gives (Gc::hashOfInternWord), so growing the set reads no string.
struct InternTableContext : TorvTableContext {
    static inline uint32_t placeHash(const OString* key, TValue word);
};
using InternSet = OATable<OString*, InternTableContext>;

struct Gc {
    Allocator* internal_al;
    Allocator* al;
    Allocator* handyal;
    TObj* objects;
    InternSet strings; // weak intern set; values as internWord
    StringTable builtins;
    OUpValue* openUps;
    std::size_t alocAmount;
    std::size_t nextGc;
    VStack* stack;
    Compiler* compiler;
    List<TObj*> grayStack;
    Writer tstdout;
    Writer tstderr;
    List<Module*> modules;
    std::size_t modCount;
    StdLibMod stdlibs[STDMAX];
    uint32_t stdlibCount;
    uint32_t timestamp;

    CountingAllocator counting; // what al points at after boot
    HandyCounter handyCount;    // what handyal points at
    std::size_t collections;    // collections run so far (tests, benchmarks)
    bool collecting;            // a collection is running: never start another
    bool grayOverflow;          // a marked object could not be queued
    TObj* extraRoots[2];        // collectForRoom's keepA and keepB while it runs

    // Joins since the last collection, by the addresses of their parts: an
    // interned string never changes and only a collection frees one, so
    // until then the same two parts give the same result. An entry holds
    // only while collections is what it was when the entry was made.
    //
    // Two ways of half the entries each: a pair has a place in the first,
    // picked by one mix of its addresses, and one in the second, picked by
    // another. A new entry takes its first place and moves the entry there
    // to that one's second place. The few hundred pairs of a small set of
    // strings (the letters of keys built in a loop) always have some that
    // share a first place, which in one way of all the entries pushed each
    // other out at every turn: about half of such joins missed, against one
    // in fifteen with the two ways.
    struct JoinMemo {
        const OString* a;
        const OString* b;
        OString* joined;
        std::size_t epoch; // collections + 1 then; 0 never holds
        uint64_t word;     // the joined text's word (NO_WORD for a longer text)
        uint32_t hash;     // and its hash, for a join onto it
        HashHint mapHint;  // and its map hint (internMapHint)
    };
    static constexpr std::size_t JOIN_MEMO_SIZE = 1024; // both ways
    static constexpr std::size_t JOIN_WAY_SIZE = JOIN_MEMO_SIZE / 2;
    JoinMemo joinMemo[JOIN_MEMO_SIZE];
    // What the last join gave, for a join onto it: null after a collection,
    // which may free it. With its word (NO_WORD for a longer text) and
    // hash, so a join onto it need not read its record.
    struct LastJoin {
        const OString* s;
        uint64_t word;
        uint32_t hash;
        HashHint mapHint;
    };
    static constexpr uint64_t NO_WORD = ~uint64_t{0};
    // What a map lookup by key knows of its hash beforehand: the last join
    // result's hint when key is that string. A key looked up right after the
    // join that built it (m[a + b]) then starts its probe without waiting
    // for its hash.
    // The 32-bit build keeps no hints (KEEPS_MAP_HINTS), and its dispatch
    // loop, short of registers, is left without the test.
    HashHint mapHintOf(TValue key) const {
        if constexpr (!KEEPS_MAP_HINTS) return 0;
        return key.bits == TValue::makeObj(lastJoin.s).bits ? lastJoin.mapHint : 0;
    }
    LastJoin lastJoin;
    // v.isString(), without a look at the record of the last join's result.
    bool isStringOrLastJoin(TValue v) const {
        return v.isObj() &&
               (static_cast<const void*>(v.asObj()) == lastJoin.s || v.asObj()->isString());
    }

    // Gc.new: reads the switches and the clock, allocates the record from
    // the internal allocator. OutOfMemory when it cannot. With carveSlabs
    // fresh small blocks are carved from slabs (CountingAllocator); without
    // it each comes from the internal allocator, so a test that makes that
    // one fail meets every such request.
    static Result<Gc*> create(Allocator& internal, Allocator& handy, bool carveSlabs = false);
    void boot(Writer out, Writer err);
    // Teardown: every object, the tables, the modules and standard modules.
    void free();
    // Returns the record itself to the allocator that created it.
    void freeGc(Allocator& alloc);

    Allocator& hal() { return *handyal; }
    Allocator& getAlc() { return *al; }

    // Object factory: a zero-filled record of the kind, linked at the head of
    // objects. OutOfMemory, or WriteFailed when the creation trace line could
    // not be written (the record is released then). // may collect
    Result<TObj*> newObj(OType kind);
    template <typename T> Result<T*> newObj() {
        if (DEBUG_GC) [[unlikely]] {
            Result<TObj*> o = newObj(T::kType);
            if (!o) return o.error();
            return reinterpret_cast<T*>(*o);
        }
        // newObj(kind) without the trace line, for a kind known here.
        void* mem = counting.allocNow(sizeof(T)); // may collect
        if (!mem) return Err::OutOfMemory;
        T* o = new (mem) T();
        o->obj.objtype = T::kType;
        o->obj.isMarked = false;
        o->obj.next = objects;
        objects = &o->obj;
        return o;
    }
    Result<ONativeFunction*> newNative(Vm* vm, NativeFn fn); // may collect
    // newObj(kind) past its allocation: the record made in mem, already
    // counted, traced and linked. A failed trace line releases the size
    // bytes of mem.
    Result<TObj*> newObjIn(OType kind, void* mem, std::size_t size);

    // The interned string for the text. // may collect
    Result<OString*> copyString(const char* chars, std::size_t len);
    Result<OString*> copyString(std::string_view s) { return copyString(s.data(), s.size()); }
    // The same for a text whose hashChars the caller already has. // may collect
    Result<OString*> copyStringHashed(const char* chars, std::size_t len, uint32_t h);
    // The interned string for the text of a followed by that of b, as
    // copyString of the joined bytes. a and b need not stay reachable: their
    // bytes are read before anything can collect. // may collect
    [[gnu::always_inline]] Result<OString*> copyStringJoined(const OString* a, const OString* b) {
        // A join onto what the last one gave continues a chain (x + y + z,
        // or s = s + t in a loop), whose pairs seldom come again while the
        // memo would still hold them: it neither asks the memo nor evicts a
        // pair that does come again.
        if (a == lastJoin.s) return joinOntoLast(a, b);
        JoinMemo& memo = joinMemoFor(a, b);
        if (!holds(memo, a, b)) return joinPastFirstWay(a, b, &memo);
        return remembered(memo);
    }
    // The string's value, or NIL_VAL on failure. // may collect
    TValue copyStringU8(std::string_view s);
    TValue makeString(std::string_view s) { return copyStringU8(s); }

    // Collection.
    // Collects when the policy says a collection is due. // may collect
    void tryCollect();
    void collect();
    // The emergency collection, for an allocation that has just failed: one
    // full collection (at a counted allocation it stands in for the one the
    // allocation would have run, so a trace shows no extra collection), the
    // allocator's kept blocks handed back, and true, so the caller tries
    // once more. keepA and keepB (objects under construction, or on no root
    // at this point) survive it: they are marked when everything reachable
    // has been traced, so one that is reachable anyway is marked where it
    // always is. False, with
    // nothing done, where no collection may run: with TORVIN_NO_GC, or
    // inside a collection (its gray stack). // may collect
    bool collectForRoom(TObj* keepA = nullptr, TObj* keepB = nullptr);
    void markObject(TObj* o);
    void markValue(TValue v) {
        if (v.isObj()) markObject(v.asObj());
    }
    void markTable(const StringTable& t);
    void freeSingleObject(TObj* o);

    // Bytes objects own on the handy allocator and the counted bytes: what
    // the collection policy compares with nextGc.
    std::size_t heapBytes() const { return alocAmount + handyCount.bytes; }

    // A coloured trace piece: colour, text, reset (no reset after a failure).
    Err traceColored(std::string_view color, std::string_view text);
    Err traceRaw(std::string_view text) { return tstdout.write(text); }

private:
    friend struct InternTableContext;
    // tryCollect past its quick test. // may collect
    void collectWhenDue();
    // nextGc after a collection outside the exact modes.
    void retune();
    void markRoots();
    void traceRefs();
    void blacken(TObj* o);
    void cleanStrings();
    void sweep();
    void traceFreeLine(TObj* o);
    void freeObjects();
    // The value word of a string's intern-set slot, which a lookup compares
    // before it reads any string: for a text of at most SHORT_TEXT_MAX bytes,
    // the bytes and the length (top byte), so that a lookup of such a text
    // never reads the string itself; for a longer text, its hash under a top
    // byte no length has, so that only a string of that hash is read.
    static constexpr std::size_t SHORT_TEXT_MAX = 7;
    static constexpr uint64_t LONG_TEXT_WORD = uint64_t{0xff} << 56;
    // Bits 40 to 55 of the word of a text of at most five bytes or of more
    // than seven, which its text leaves clear, hold bits 0 to 15 of the
    // string's map-key hash (TValue::hash, a function of its address), for
    // a string a join made; 0 there says nothing is kept (a string made
    // from bytes, which no join handed on, or whose bits are 0). A lookup by
    // text compares the word without them (textMaskOf).
    // The 32-bit build keeps none: its dispatch loop passes none on
    // (mapHintOf), so they would only cost.
    static constexpr unsigned HINT_SHIFT = 40;
    static constexpr uint64_t HINT_FIELD = uint64_t{0xffff} << HINT_SHIFT;
    static constexpr bool KEEPS_MAP_HINTS = sizeof(void*) == 8;
    static bool wordHasHint(uint64_t w) {
        auto n = static_cast<std::size_t>(w >> 56);
        return KEEPS_MAP_HINTS && (n <= 5 || n > SHORT_TEXT_MAX);
    }
    static uint64_t textMaskOf(uint64_t w) { return wordHasHint(w) ? ~HINT_FIELD : ~uint64_t{0}; }
    static HashHint internMapHint(uint64_t slotWord) {
        auto bits = static_cast<uint32_t>(slotWord >> HINT_SHIFT & 0xffff);
        if (!wordHasHint(slotWord) || bits == 0) return 0;
        return bits | HINT_KNOWN;
    }
    // The slot word of string s whose text's word is w: w with s's hint.
    static uint64_t internSlotWord(const OString* s, uint64_t w);
    static uint64_t textBytesWord(const char* p, std::size_t n) {
        uint64_t w = 0;
        for (std::size_t i = 0; i < n; ++i)
            w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
        return w;
    }
    static TValue internWord(const char* p, std::size_t n, uint32_t h) {
        return TValue::fromBits(n > SHORT_TEXT_MAX ? LONG_TEXT_WORD | h
                                                   : textBytesWord(p, n) | uint64_t{n} << 56);
    }
    // The hash of the text whose intern word is w.
    static uint32_t hashOfInternWord(uint64_t w) {
        std::size_t n = static_cast<std::size_t>(w >> 56);
        return n > SHORT_TEXT_MAX ? static_cast<uint32_t>(w) : hashWordFrom(FNV_OFFSET_BASIS, w, n);
    }
    // The string interning found: writes the trace line that says so.
    OString* foundInterned(OString* found);
    // The first-way entry for a pair. On 64-bit builds, the top bits of a
    // multiplicative hash of both addresses, so that pairs of parts from one
    // small set of strings (the letters of a key built in a loop, say) spread
    // over the whole memo rather than crowd the entries that a few address
    // bits pick. The 32-bit build keeps a cheaper mix: a second multiply here
    // costs its dispatch loop registers that every handler pays for.
    JoinMemo& joinMemoFor(const OString* a, const OString* b) {
        auto pa = reinterpret_cast<uintptr_t>(a);
        auto pb = reinterpret_cast<uintptr_t>(b);
        if constexpr (sizeof(uintptr_t) == 8) {
            constexpr int BITS = std::countr_zero(JOIN_WAY_SIZE);
            uint64_t x = (pa * 0x9E3779B97F4A7C15u ^ pb) * 0xD6E8FEB86659FD93u;
            return joinMemo[x >> (64 - BITS)];
        } else {
            uintptr_t x = pa ^ (pb * 0x9E3779B1u);
            return joinMemo[(x ^ (x >> 9)) >> 3 & (JOIN_WAY_SIZE - 1)];
        }
    }
    // The second-way entry, by a mix unrelated to the first: pairs that
    // share a first place seldom share this one. Only the paths past a
    // first-way miss use it.
    JoinMemo& joinMemoSecond(const OString* a, const OString* b) {
        auto pa = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a));
        auto pb = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b));
        constexpr int BITS = std::countr_zero(JOIN_WAY_SIZE);
        uint64_t x = (pb * 0xC2B2AE3D27D4EB4Fu ^ pa) * 0x94D049BB133111EBu;
        return joinMemo[JOIN_WAY_SIZE + (x >> (64 - BITS))];
    }
    bool holds(const JoinMemo& m, const OString* a, const OString* b) const {
        return m.a == a && m.b == b && m.epoch == collections + 1;
    }
    // m is a's and b's first-way entry; the pair it held, if it holds
    // one, moves to its second place.
    void remember(JoinMemo& m, const OString* a, const OString* b, OString* joined, uint64_t w,
                  uint32_t h, HashHint mapHint) {
        if (m.epoch == collections + 1) joinMemoSecond(m.a, m.b) = m;
        m = JoinMemo{a, b, joined, collections + 1, w, h, mapHint};
    }
    // The answer of a memo entry that holds: the last join, traced.
    OString* remembered(const JoinMemo& m) {
        lastJoin = LastJoin{m.joined, m.word, m.hash, m.mapHint};
        return DEBUG_GC ? foundInterned(m.joined) : m.joined;
    }
    // copyStringJoined past a first-way miss (memo): the second way, then
    // the join itself. // may collect
    Result<OString*> joinPastFirstWay(const OString* a, const OString* b, JoinMemo* memo);
    // copyStringJoined past the memo, which gets the result unless null.
    // may collect
    Result<OString*> joinUnremembered(const OString* a, const OString* b, JoinMemo* memo);
    // joinUnremembered for a join onto the last join's result, from the
    // word and hash it keeps. Out of line: inside the dispatch loop it moved
    // the code of every handler after it, and loops that never join ran
    // slower for it. // may collect
    Result<OString*> joinOntoLast(const OString* a, const OString* b);
    // The join of a and b, whose texts fit one word together, from a's word
    // and hash: the interned string of that word, or a new one; the memo, if
    // any, gets it. // may collect
    [[gnu::always_inline]] Result<OString*> joinWords(const OString* a, const OString* b,
                                                      uint64_t wa, uint32_t ha, JoinMemo* memo);
    // A join's answer found interned: remembered, the last join, traced.
    OString* joinFound(const OString* a, const OString* b, JoinMemo* memo, int64_t slot, uint64_t w,
                       uint32_t h);
    // The tail of copyStringJoined for a text not found interned, with its
    // word (NO_WORD for a longer text) and hash. // may collect
    [[gnu::noinline]] Result<OString*> joinNew(const OString* a, const OString* b, JoinMemo* memo,
                                               uint64_t w, uint32_t h);
    // The tail of copyString for a text not found interned: the record for
    // the text from allocText (null for the empty text), then interning
    // under word, the text's internWord, which every caller has at hand.
    // may collect
    // With mapHint (a join's string), the slot's word keeps the string's map
    // hint, which *mapHint gets too.
    Result<OString*> makeInterned(char* text, std::size_t len, uint32_t h, std::size_t utlen,
                                  TValue word, HashHint* mapHint = nullptr);
};

// The paths of nearly every object record and short text: take's kept
// block, counted, and tryCollect, all without a call; and release onto a
// list with room. Under AddressSanitizer the out-of-line take and give also
// tell the checker, so there they are always taken.
inline void* CountingAllocator::allocNow(std::size_t size) {
#if !defined(TORVIN_ASAN)
    if (isSmall(size)) {
        std::size_t c = smallClass(size);
        if (FreeBlock* b = small_[c]) [[likely]] {
            small_[c] = b->next;
            --kept_[c];
            gc->alocAmount += size;
            gc->tryCollect(); // may collect; b is not an object yet
            return b;
        }
    }
#endif
    return allocSlow(size);
}

// Outside the exact modes, a heap within nextGc is the common answer; the
// rest of the decision is out of line.
inline void Gc::tryCollect() {
    if (!STRESS_GC && !DEBUG_GC && heapBytes() <= nextGc) [[likely]]
        return;
    collectWhenDue();
}

inline void CountingAllocator::releaseNow(void* ptr, std::size_t size) {
    if (!ptr) return;
    // Every counted block was counted when it was obtained.
    TORVIN_ASSERT(size <= gc->alocAmount);
    gc->alocAmount -= size;
#if !defined(TORVIN_ASAN)
    if (isSmall(size)) {
        std::size_t c = smallClass(size);
        if (kept_[c] < SMALL_KEEP) [[likely]] {
            FreeBlock* b = static_cast<FreeBlock*>(ptr);
            b->next = small_[c];
            small_[c] = b;
            ++kept_[c];
            return;
        }
    }
#endif
    give(ptr, size);
}

inline uint32_t InternTableContext::placeHash(const OString*, TValue word) {
    return Gc::hashOfInternWord(word.bits);
}

} // namespace torvin
