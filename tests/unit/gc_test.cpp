// The collector: roots, tracing, pinning, the intern set, the policy, trace
// lines and teardown; also the object constructors, module records and stacks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>

#include "compiler.h"
#include "gc.h"
#include "gc_fixture.h"
#include "module.h"
#include "object.h"
#include "stack.h"

namespace torvin {
namespace {

using testing::GcFixture;

// Only gives native function objects something to point at; the tests here never call it.
TValue dummyNative(Vm*, uint8_t, TValue*) { return NIL_VAL; }

// A compiler record with just the fields the collector reads.
struct FakeCompiler {
    // Zeroed memory with no constructor run, so function and enclosing are null until a test sets
    // them. The destructor does not unhook the record from gc->compiler; a test that installs one
    // clears that pointer itself.
    Compiler* c = static_cast<Compiler*>(std::calloc(1, sizeof(Compiler)));
    ~FakeCompiler() { std::free(c); }
};

// Registers the record in two steps, the list entry and modCount, which have to stay in step. From
// then on the collector owns the module and returns it at teardown.
Module* addModule(GcFixture& f, std::string_view name) {
    Module* m = Module::create(*f.gc);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(m->init(*f.gc, name));
    EXPECT_TRUE(f.gc->modules.append(f.gc->hal(), m));
    ++f.gc->modCount;
    return m;
}

// The function comes back on no root. That is fine while the fixture keeps collection off; with
// collection on, a caller must push it before the next counted allocation.
OFunction* newFunction(GcFixture& f) {
    OFunction* fn = f.make<OFunction>();
    fn->init(*f.gc);
    return fn;
}

// Each case makes one object reachable only through the named route and
// returns it; an unreachable string is made beside it each time.
struct RootCase {
    const char* name;
    // Everything setup makes has to stay reachable, not only the object it returns: the test
    // expects exactly its own two garbage objects to go, so a stray object left by a case would
    // fail the count.
    std::function<TObj*(GcFixture&)> setup;
};

// Collection is off while a setup runs, so its objects may sit unrooted until the last link is
// made.
const RootCase kRoots[] = {
    {"value stack",
     [](GcFixture& f) {
         OArray* a = f.make<OArray>();
         f.push(a->asValue());
         return &a->obj;
     }},
    {"built-in table value",
     [](GcFixture& f) {
         OString* n = f.str("clock");
         ONativeFunction* fn = *f.gc->newNative(nullptr, dummyNative);
         EXPECT_EQ(f.gc->builtins.put(f.gc->hal(), n, fn->asValue()), Err::None);
         return &fn->obj;
     }},
    {"built-in table key",
     [](GcFixture& f) {
         OString* n = f.str("len");
         // The value is nil, so the name survives only if the table's keys are marked as well as
         // its values.
         EXPECT_EQ(f.gc->builtins.put(f.gc->hal(), n, NIL_VAL), Err::None);
         return &n->obj;
     }},
    {"module globals",
     [](GcFixture& f) {
         Module* m = addModule(f, "_d_");
         OHmap* h = f.make<OHmap>();
         EXPECT_EQ(m->globals.put(f.gc->hal(), f.str("g"), h->asValue()), Err::None);
         return &h->obj;
     }},
    {"module frame closure",
     [](GcFixture& f) {
         Module* m = addModule(f, "u");
         // The function is held by nothing but this closure, so the object count also shows that
         // the frame's closure is traced through to it.
         OClosure* c = *OClosure::create(*f.gc, newFunction(f));
         m->frames.stack[0].closure = c;
         m->frameCount = 1;
         return &c->obj;
     }},
    {"open upvalue",
     [](GcFixture& f) {
         OUpValue* u = f.make<OUpValue>();
         // Pointing into the value stack is what makes this upvalue open; a closed one points at
         // its own closed field, as in the cases further down.
         u->init(&f.stack->stack[5]);
         f.gc->openUps = u;
         return &u->obj;
     }},
    {"standard-module members",
     [](GcFixture& f) {
         ONativeFunction* fn = *f.gc->newNative(nullptr, dummyNative);
         // The slot is put into its empty state before its table is used, and stdlibCount then
         // tells that slot 0 is filled.
         f.gc->stdlibs[0].setEmpty();
         EXPECT_EQ(f.gc->stdlibs[0].items.put(f.gc->hal(), f.str("m"), fn->asValue()), Err::None);
         f.gc->stdlibCount = 1;
         return &fn->obj;
     }},
    // Tracing: reached through an object on the stack.
    {"array item",
     [](GcFixture& f) {
         OArray* a = f.make<OArray>();
         f.push(a->asValue());
         OString* s = f.str("item");
         EXPECT_TRUE(a->addItem(*f.gc, s->asValue()));
         return &s->obj;
     }},
    {"map key",
     [](GcFixture& f) {
         OHmap* h = f.make<OHmap>();
         f.push(h->asValue());
         OArray* k = f.make<OArray>();
         EXPECT_TRUE(h->addPair(*f.gc, k->asValue(), NIL_VAL));
         return &k->obj;
     }},
    {"map value",
     [](GcFixture& f) {
         OHmap* h = f.make<OHmap>();
         f.push(h->asValue());
         OArray* v = f.make<OArray>();
         EXPECT_TRUE(h->addPair(*f.gc, TValue::makeNumber(1), v->asValue()));
         return &v->obj;
     }},
    {"closure function",
     [](GcFixture& f) {
         OFunction* fn = newFunction(f);
         f.push(fn->asValue());
         OClosure* c = *OClosure::create(*f.gc, fn);
         // Overwrites the function's stack slot with the closure, which leaves the closure as the
         // only way to the function.
         f.stack->top[-1] = c->asValue();
         return &fn->obj;
     }},
    {"closure upvalue",
     [](GcFixture& f) {
         OFunction* fn = newFunction(f);
         // Must be set before the closure is created, since create sizes the upvalue array from
         // it.
         fn->upvCount = 2;
         f.push(fn->asValue());
         OClosure* c = *OClosure::create(*f.gc, fn);
         f.stack->top[-1] = c->asValue();
         OUpValue* u = f.make<OUpValue>();
         u->init(&u->closed);
         // Slot 0 stays null, so tracing has to step over an empty entry to reach this one.
         c->upvalues[1] = u;
         return &u->obj;
     }},
    {"closed upvalue value",
     [](GcFixture& f) {
         OUpValue* u = f.make<OUpValue>();
         u->init(&u->closed);
         f.push(u->asValue());
         OString* s = f.str("closed");
         // The string hangs on the closed field alone, so the upvalue has to be traced and not
         // just marked.
         u->closed = s->asValue();
         return &s->obj;
     }},
    {"function name",
     [](GcFixture& f) {
         OFunction* fn = newFunction(f);
         f.push(fn->asValue());
         fn->name = f.str("f");
         return &fn->name->obj;
     }},
    {"function constant",
     [](GcFixture& f) {
         OFunction* fn = newFunction(f);
         f.push(fn->asValue());
         // Puts a number at index 0, so the string sits at index 1 and marking has to go on past a
         // constant that is no object.
         EXPECT_TRUE(fn->ins.addConst(TValue::makeNumber(1)).ok());
         OString* s = f.str("const");
         EXPECT_TRUE(fn->ins.addConst(s->asValue()).ok());
         return &s->obj;
     }},
    {"module object name",
     [](GcFixture& f) {
         OModule* m = OModule::create(nullptr, *f.gc, "mod");
         f.push(m->asValue());
         return &m->name->obj;
     }},
};

TEST(Collector, EachRootKeepsItsObjectAndGarbageGoes) {
    for (const auto& c : kRoots) {
        SCOPED_TRACE(c.name);
        GcFixture f;
        FakeCompiler fc;
        TObj* kept = c.setup(f);
        OString* garbage = f.str("garbage string");
        OArray* garbageArr = f.make<OArray>();
        // The dead array refers to the string, which shows that a reference from an unreachable
        // object keeps nothing alive.
        ASSERT_TRUE(garbageArr->addItem(*f.gc, garbage->asValue()));
        std::size_t before = f.objectCount();
        f.gc->collect();
        EXPECT_TRUE(f.alive(kept));
        // The two that go are the garbage array and its string.
        EXPECT_EQ(f.objectCount(), before - 2);
        EXPECT_FALSE(f.alive(garbage));
        // A mark left on a survivor would act as a pin in the next collection and hide the object
        // from tracing.
        for (TObj* o = f.gc->objects; o; o = o->next) EXPECT_FALSE(o->isMarked);
        EXPECT_TRUE(f.gc->grayStack.empty());
    }
}

TEST(Collector, CompilerChainKeepsEveryEnclosingFunction) {
    GcFixture f;
    FakeCompiler outer, inner;
    OFunction* fo = newFunction(f);
    fo->obj.isMarked = true; // pinned across the next allocation only
    OFunction* fi = newFunction(f);
    fo->obj.isMarked = false;
    OString* k = f.str("k");
    ASSERT_TRUE(fo->ins.addConst(k->asValue()).ok());
    outer.c->function = fo;
    inner.c->function = fi;
    // gc->compiler names only the innermost record; the outer function and its constant are
    // reached through this link.
    inner.c->enclosing = outer.c;
    f.gc->compiler = inner.c;
    f.str("dropped");
    f.gc->collect();
    EXPECT_TRUE(f.alive(fo));
    EXPECT_TRUE(f.alive(fi));
    EXPECT_TRUE(f.alive(k));
    // The two functions and the constant remain; the loose string is gone.
    EXPECT_EQ(f.objectCount(), 3u);
    // The records are declared after the fixture and so are freed before it; clearing the pointer
    // keeps teardown from seeing a freed record.
    f.gc->compiler = nullptr;
}

TEST(Collector, PinKeepsAnObjectThroughOneCollectionOnly) {
    GcFixture f;
    OArray* a = f.make<OArray>();
    OString* item = f.str("not kept by the pin");
    ASSERT_TRUE(a->addItem(*f.gc, item->asValue()));
    // Setting the mark by hand is the pin. Marking passes over an object that is already marked,
    // so it never reaches the gray stack, and the sweep keeps it and clears the mark.
    a->obj.isMarked = true;
    f.gc->collect();
    EXPECT_TRUE(f.alive(a));
    EXPECT_FALSE(a->obj.isMarked);
    // The array outlives its item here, so its slot must not be read from now on. A pin therefore
    // suits only an object whose contents are rooted elsewhere or still empty.
    EXPECT_FALSE(f.alive(item)); // a pinned object is not traced
    EXPECT_EQ(f.objectCount(), 1u);
    f.gc->collect();
    EXPECT_EQ(f.objectCount(), 0u);
}

TEST(Collector, OpenUpvalueSurvivesWithoutAClosure) {
    GcFixture f;
    OUpValue* u = f.make<OUpValue>();
    u->init(&f.stack->stack[0]);
    OUpValue* v = f.make<OUpValue>();
    v->init(&f.stack->stack[1]);
    // This next links the open upvalues and is separate from obj.next, which links every heap
    // object. Only u is named by the collector, so v survives through the chain.
    u->next = v;
    f.gc->openUps = u;
    f.make<OUpValue>(); // closed and dropped
    f.gc->collect();
    EXPECT_TRUE(f.alive(u));
    EXPECT_TRUE(f.alive(v));
    EXPECT_EQ(f.objectCount(), 2u);
    f.gc->openUps = nullptr;
}

// The intern set does not keep its strings alive: an entry whose string was not marked is dropped
// during the collection, before the record is freed. A stale entry would hand out a freed string
// on the next lookup of the same text.
TEST(Collector, InternSetDropsUnreachableStrings) {
    GcFixture f;
    OString* kept = f.str("kept");
    f.push(kept->asValue());
    f.str("dropped");
    ASSERT_EQ(f.gc->strings.count(), 2u);
    f.gc->collect();
    EXPECT_EQ(f.gc->strings.count(), 1u);
    EXPECT_EQ(f.str("kept"), kept);
    OString* again = f.str("dropped");
    // Compares the text and not the address, because the new record may well be given the freed
    // one's memory.
    EXPECT_EQ(again->view(), "dropped");
    EXPECT_EQ(f.gc->strings.count(), 2u);
}

// The array contains itself, and the map is both key and value of its own pair. Marking ends on
// the map because a marked object is not queued again, and the array goes because its only
// reference comes from itself.
TEST(Collector, CyclesAreFreedWhenUnreachableAndKeptWhenReachable) {
    GcFixture f;
    OArray* lost = f.make<OArray>();
    ASSERT_TRUE(lost->addItem(*f.gc, lost->asValue()));
    OHmap* kept = f.make<OHmap>();
    ASSERT_TRUE(kept->addPair(*f.gc, kept->asValue(), kept->asValue()));
    f.push(kept->asValue());
    f.gc->collect();
    EXPECT_TRUE(f.alive(kept));
    EXPECT_EQ(f.objectCount(), 1u);
}

TEST(Collector, GrayStackThatCannotGrowFreesNothingReachable) {
    GcFixture f;
    OArray* head = f.make<OArray>();
    f.push(head->asValue());
    OArray* cur = head;
    for (int i = 0; i < 40; ++i) {
        OArray* next = f.make<OArray>();
        ASSERT_TRUE(cur->addItem(*f.gc, next->asValue()));
        cur = next;
    }
    OString* leaf = f.str("leaf");
    ASSERT_TRUE(cur->addItem(*f.gc, leaf->asValue()));
    f.str("garbage");
    // Makes each request to the handy allocator fail, so the gray stack gets no storage and the
    // chain must be traced without it.
    f.handy.failAfter(0);
    f.gc->collect();
    f.handy.failAfter(-1);
    // The head, 40 further arrays and the leaf make 42; the garbage string is not among them.
    EXPECT_EQ(f.objectCount(), 42u);
    EXPECT_TRUE(f.alive(leaf));
    for (TObj* o = f.gc->objects; o; o = o->next) EXPECT_FALSE(o->isMarked);
}

TEST(Collector, CountingReturnsToZeroWhenEverythingIsFreed) {
    GcFixture f;
    f.str("some text");
    OFunction* fn = newFunction(f);
    // Gives the closure below an upvalue array, so those bytes too must leave the count when it is
    // freed.
    fn->upvCount = 3;
    f.push(fn->asValue());
    ASSERT_TRUE(OClosure::create(*f.gc, fn).ok());
    ASSERT_TRUE(makeError(*f.gc, "boom").isError());
    EXPECT_GT(f.gc->alocAmount, 0u);
    // The function was the only rooted object; after the reset nothing is reachable and the count
    // must fall to exactly zero.
    f.stack->reset();
    f.gc->collect();
    EXPECT_EQ(f.objectCount(), 0u);
    EXPECT_EQ(f.gc->alocAmount, 0u);
}

TEST(Collector, CountedBlocksKeepTheirBytesAcrossSizesAndGoBackAtTeardown) {
    // Small blocks are kept for reuse by size class; a resize across the
    // small limit, either way, moves the bytes and keeps the count right.
    GcFixture f;
    Allocator& al = f.gc->getAlc();
    std::size_t base = f.gc->alocAmount;
    auto* p = static_cast<unsigned char*>(al.alloc(5));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 5; ++i) p[i] = static_cast<unsigned char>(i + 1);
    // The sizes cross the small limit in both directions: up to it, one past it, far beyond, then
    // back down to 3 and up again.
    std::size_t sizes[] = {
        40, CountingAllocator::SMALL_MAX, CountingAllocator::SMALL_MAX + 1, 300, 3, 64};
    std::size_t cur = 5;
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        p = static_cast<unsigned char*>(al.resize(p, cur, n));
        ASSERT_NE(p, nullptr);
        std::size_t keep = cur < n ? cur : n;
        // Only the first five bytes carry the pattern, and a shrink loses part of it. Going from
        // 300 to 3 keeps 1, 2, 3; the step from 3 to 64 then has keep at 3, so the two lost bytes
        // are no longer expected.
        for (std::size_t i = 0; i < keep && i < 5; ++i) EXPECT_EQ(p[i], i + 1);
        for (std::size_t i = keep; i < n; ++i) p[i] = 0xEE; // the whole block is there
        // The count follows the bytes asked for and not the size of the class that serves them.
        EXPECT_EQ(f.gc->alocAmount, base + n);
        cur = n;
    }
    al.release(p, cur);
    EXPECT_EQ(f.gc->alocAmount, base);
    // A released block of a class serves the next request of that class.
    void* a = al.alloc(17);
    al.release(a, 17);
    // 17 and 24 fall in the same size class, so where small blocks are kept the block just
    // released is handed out again.
    void* b = al.alloc(24);
    if (CountingAllocator::KEEPS_SMALL) {
        EXPECT_EQ(a, b);
    }
    al.release(b, 24);
    // The fixture's teardown checks that the kept blocks went back.
}

// Fresh small blocks carved from slabs: a few slabs serve thousands of
// strings, blocks freed by a collection serve again before any new slab,
// a block the internal allocator gave one by one (its slab request failed)
// goes back when a collection makes room while carved ones stay listed, and
// teardown returns every slab (the fixture checks the internal allocator).
TEST(Collector, CarvedSmallBlocksComeFromFewSlabsAndGoBackWhole) {
    if (!CountingAllocator::KEEPS_SMALL) GTEST_SKIP() << "small blocks are not kept in this build";
    GcFixture f(false, true);
    NO_GC = false;
    f.gc->nextGc = SIZE_MAX; // collections only where the test runs them
    // Callers pass ranges that do not overlap, so each text is new and none is an interned hit.
    // The strings are never rooted, which lets each collection free them all.
    auto fill = [&](int from, int n) {
        for (int i = from; i < from + n; ++i) f.str("k" + std::to_string(i));
    };
    std::size_t before = f.internal.liveBlocks();
    std::size_t bytesBefore = f.internal.liveBytes();
    const int n = 20000; // records with their texts: the first slabs and a group
    fill(0, n);
    std::size_t slabs = f.internal.liveBlocks() - before;
    std::size_t carved = f.internal.liveBytes() - bytesBefore;
    // The shortest texts, such as k0, have two bytes, so every string needs at least its record
    // and two more.
    EXPECT_GE(carved, std::size_t{n} * (sizeof(OString) + 2));
    // At most SMALL_MAX for each string, plus the slabs and the group that may be only partly
    // used.
    EXPECT_LE(carved, std::size_t{n} * CountingAllocator::SMALL_MAX +
                          CountingAllocator::FIRST_SLABS * CountingAllocator::SLAB_BYTES +
                          CountingAllocator::SLAB_GROUP_BYTES);
    // The first slabs are counted one by one and later memory by the group, with one more for the
    // group that is partly used.
    EXPECT_LE(slabs, CountingAllocator::FIRST_SLABS + 1 +
                         std::size_t{n} * CountingAllocator::SMALL_MAX /
                             CountingAllocator::SLAB_GROUP_BYTES);
    f.gc->collect();
    EXPECT_EQ(f.objectCount(), 0u);
    fill(n, n);
    EXPECT_EQ(f.internal.liveBlocks() - before, slabs) << "freed blocks serve first";
    f.gc->collect();

    // Use up the kept blocks, then make the next slab request fail once:
    // that string's block comes from the internal allocator by itself.
    fill(2 * n, n);
    std::size_t attempts = f.internal.attempts();
    // Strings are made until the number of attempts moves, that is, until the carved blocks run
    // out. Just the one slab request fails, so the request that follows it for a single block
    // succeeds.
    f.internal.failOnceAfter(0);
    OString* alone = nullptr;
    for (int i = 3 * n; f.internal.attempts() == attempts; ++i)
        alone = f.str("k" + std::to_string(i));
    f.internal.failAfter(-1);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->view().substr(0, 1), "k");
    EXPECT_EQ(f.internal.attempts(), attempts + 2) << "the slab, then the block alone";
    std::size_t withAlone = f.internal.liveBlocks();
    // The block count rose by the lone block only; the refused slab added nothing.
    EXPECT_EQ(withAlone - before, slabs + 1);
    ASSERT_TRUE(f.gc->collectForRoom());
    EXPECT_EQ(f.objectCount(), 0u);
    // The lone block can go back by itself, while a carved block is part of a slab and has to stay
    // listed until the whole slab is returned.
    EXPECT_EQ(f.internal.liveBlocks(), withAlone - 1) << "the lone block went back, the slabs stay";
    fill(4 * n, n);
    EXPECT_EQ(f.internal.liveBlocks(), withAlone - 1) << "carved blocks kept through the flush";
    NO_GC = true;
}

#if defined(TORVIN_ASAN)
// The sanitizer build keeps small blocks too, and poisons what is not in
// use: a block on a list whole, a block in use past the bytes asked for.
static_assert(CountingAllocator::KEEPS_SMALL);

// EXPECT_DEATH runs its statement in a child process, so the abort ends only the child. The report
// may name poisoned bytes or the edge of a heap block, depending on where the read lands, and both
// are accepted.
TEST(CollectorDeathTest, KeptSmallBlocksStayVisibleToTheAddressChecker) {
    struct Case {
        const char* name;
        std::size_t size;   // the request
        std::size_t offset; // the byte read
        bool released;      // read after the block went back to its list
    };
    // A request of 13 bytes is served from a class of 16: offset 13 is the first byte past the
    // request, 15 the last of the class and 16 lies beyond the block.
    const Case cases[] = {
        {"released, first byte", 16, 0, true},
        {"released, last byte of the class", 13, 15, true},
        {"released, largest class", CountingAllocator::SMALL_MAX, 40, true},
        {"in use, one past the request", 13, 13, false},
        {"in use, end of the class", 9, 15, false},
        {"in use, one past the class", 13, 16, false},
    };
    // Carved blocks lie inside a larger slab, so a read past one need not reach the edge of a heap
    // block; both ways of getting blocks are tried for that reason.
    for (bool carve : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(carve ? "carved: " : "") + c.name);
            EXPECT_DEATH(
                {
                    GcFixture f(false, carve);
                    Allocator& al = f.gc->getAlc();
                    auto* p = static_cast<volatile unsigned char*>(al.alloc(c.size));
                    for (std::size_t i = 0; i < c.size; ++i) p[i] = 1; // the request is usable
                    if (c.released) al.release(const_cast<unsigned char*>(p), c.size);
                    std::printf("%d\n", p[c.offset]);
                },
                "use-after-poison|heap-buffer-overflow");
        }
    }
}
#endif

// ---------------------------------------------------------------- policy

TEST(Policy, ExactModeCollectsAtEveryCountedAllocation) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug" : "stress");
        // Output is captured because the debug switch also writes trace lines.
        GcFixture f(true);
        NO_GC = false;
        (debug ? DEBUG_GC : STRESS_GC) = true;
        std::size_t c0 = f.gc->collections;
        OString* s = f.str("new text"); // bytes, then the record
        EXPECT_EQ(f.gc->collections, c0 + 2);
        // Has to be rooted before the empty string is made, since that record's allocation
        // collects.
        f.push(s->asValue());
        f.str("new text"); // interned hit: nothing counted
        EXPECT_EQ(f.gc->collections, c0 + 2);
        f.str(""); // no byte buffer
        EXPECT_EQ(f.gc->collections, c0 + 3);
        EXPECT_TRUE(f.alive(s));
        // The switches are globals, so they are cleared before the fixture goes and the next round
        // sets its own.
        STRESS_GC = DEBUG_GC = false;
        NO_GC = true;
    }
}

// A short text shares its record's block and a long one has its own; either
// way a new string counts its bytes, then its record, each with the
// collection that may bring, and gives both back when it is freed.
TEST(Policy, NewStringsCountTextThenRecordAtEveryLength) {
    // The middle two lengths are the longest text that shares its record's block and the first
    // that does not.
    const std::size_t lengths[] = {2, CountingAllocator::TEXT_IN_RECORD_MAX,
                                   CountingAllocator::TEXT_IN_RECORD_MAX + 1, 300};
    for (bool joined : {false, true}) {
        for (std::size_t n : lengths) {
            SCOPED_TRACE(::testing::Message() << (joined ? "joined, " : "") << n << " bytes");
            GcFixture f;
            std::string text(n, 'q');
            // Makes the two halves differ. With n at 2 they are q and z; with q throughout, both
            // would be one interned string.
            text[n - 1] = 'z';
            OString* a = nullptr;
            OString* b = nullptr;
            if (joined) {
                a = f.str(std::string_view(text).substr(0, n / 2));
                b = f.str(std::string_view(text).substr(n / 2));
                // The join collects at each of its allocations, so both halves must be on the
                // stack while it reads them.
                f.push(a->asValue());
                f.push(b->asValue());
            }
            std::size_t base = f.gc->alocAmount;
            NO_GC = false;
            STRESS_GC = true;
            std::size_t c0 = f.gc->collections;
            Result<OString*> s = joined ? f.gc->copyStringJoined(a, b) : f.gc->copyString(text);
            STRESS_GC = false;
            NO_GC = true;
            ASSERT_TRUE(s.ok());
            EXPECT_EQ(f.gc->collections, c0 + 2);
            EXPECT_EQ((*s)->view(), text);
            // The halves are still rooted and part of base, so the difference is the new string
            // alone, whichever block holds its text.
            EXPECT_EQ(f.gc->alocAmount, base + sizeof(OString) + n);
            // Drops the halves and leaves only the result rooted, to show that it does not depend
            // on the strings it was joined from.
            f.stack->reset();
            f.push((*s)->asValue());
            f.gc->collect();
            EXPECT_TRUE(f.alive(*s));
            EXPECT_EQ((*s)->view(), text);
            f.stack->reset();
            f.gc->collect();
            EXPECT_EQ(f.gc->alocAmount, 0u);
        }
    }
}

TEST(Policy, ThresholdGrowsAndCountsHandyStorage) {
    GcFixture f;
    NO_GC = false;
    f.gc->nextGc = GC_MIN_THRESHOLD;
    // A thousand short strings stay below the smallest threshold, so none of these allocations
    // collects.
    for (int i = 0; i < 1000; ++i) f.str(std::to_string(i));
    EXPECT_EQ(f.gc->collections, 0u);
    // Garbage whose weight is almost all item storage on the handy allocator.
    OArray* big = f.make<OArray>();
    for (int i = 0; i < 200000; ++i) ASSERT_TRUE(big->addItem(*f.gc, NIL_VAL));
    // Growing the item storage does not start a collection by itself; the next counted allocation
    // is where the total is checked.
    EXPECT_EQ(f.gc->collections, 0u);
    f.make<OArray>();
    EXPECT_EQ(f.gc->collections, 1u);
    // What remains is the array just made. The collection ran before it was linked, and the big
    // array and the strings were never rooted.
    EXPECT_EQ(f.objectCount(), 1u);
    EXPECT_GE(f.gc->nextGc, GC_MIN_THRESHOLD);
    NO_GC = true;
}

TEST(Policy, NoGcNeverCollects) {
    GcFixture f;
    NO_GC = true;
    // With both switches on, NO_GC wins: the strings are unrooted, yet all 100 are still there.
    STRESS_GC = true;
    for (int i = 0; i < 100; ++i) f.str(std::to_string(i));
    EXPECT_EQ(f.gc->collections, 0u);
    EXPECT_EQ(f.objectCount(), 100u);
    STRESS_GC = false;
}

TEST(Policy, SwitchesComeFromTheEnvironmentByPresence) {
    HeapAllocator a{"a"}, b{"b"};
    // An empty value still counts as set, because presence alone decides.
    setenv("TORVIN_NO_GC", "", 1);
    unsetenv("TORVIN_STRESS");
    unsetenv("TORVIN_DEBUG_GC");
    Result<Gc*> g = Gc::create(a, b);
    ASSERT_TRUE(g.ok());
    EXPECT_TRUE(NO_GC);
    EXPECT_FALSE(STRESS_GC);
    EXPECT_FALSE(DEBUG_GC);
    EXPECT_EQ((*g)->nextGc, GC_MIN_THRESHOLD);
    (*g)->freeGc(a);
    unsetenv("TORVIN_NO_GC");
    setenv("TORVIN_STRESS", "1", 1);
    // The environment is read again at each creation, so the second collector sees the changed
    // variables.
    g = Gc::create(a, b);
    EXPECT_TRUE(STRESS_GC);
    EXPECT_FALSE(NO_GC);
    // Under stress the threshold starts at zero instead of the usual minimum.
    EXPECT_EQ((*g)->nextGc, 0u);
    (*g)->freeGc(a);
    unsetenv("TORVIN_STRESS");
    // Creation wrote these globals, and leaving them set would change how later tests collect.
    STRESS_GC = NO_GC = false;
    EXPECT_EQ(a.liveBlocks(), 0u);
}

TEST(Policy, CreationFailsCleanlyWithoutMemory) {
    HeapAllocator a{"a"}, b{"b"};
    // Fails the very first request, so creation must report the error with nothing built.
    a.failAfter(0);
    Result<Gc*> g = Gc::create(a, b);
    EXPECT_EQ(g.error(), Err::OutOfMemory);
}

// ---------------------------------------------------------------- traces

std::string masked(std::string s) {
    // Object addresses differ from run to run, so they are replaced before the lines are compared.
    return std::regex_replace(s, std::regex("0x[0-9a-f]+"), "0xADDR");
}

#define RED "\x1b[31m"
#define GREEN "\x1b[32m"
#define BLUE "\x1b[34m"
#define PURPLE "\x1b[35m"
#define RESET "\x1b[0m"

TEST(Trace, FixedSequence) {
    GcFixture f(true);
    DEBUG_GC = true;
    OString* ab = f.str("ab");
    EXPECT_EQ(masked(f.takeOutput()), BLUE "[GC] (0xADDR) New Object: OBJ_STRING" RESET "\n");
    EXPECT_EQ(f.str("ab"), ab);
    // An interned hit prints no address and needs no masking. Its reset comes after the newline,
    // while the creation line has it before.
    EXPECT_EQ(f.takeOutput(), BLUE "[GC] Returning interned string : " RESET "\"ab\"\n" RESET);

    f.push(ab->asValue());
    f.str("zz");
    // Throws away the creation line of zz, so that the next comparison starts with the collection.
    f.takeOutput();
    f.gc->collect();
    // The order of the phases matters as much as the text: strings are cleaned from the intern set
    // before the sweep, while the dead records can still be read and printed.
    EXPECT_EQ(masked(f.takeOutput()),
              RED "[GC] Marking Roots\n" RESET RED "[GC] Marking Stack \n" RESET GREEN
                  "[GC] Marking Object : OBJ_STRING : [ " RESET "\"ab\"" GREEN " ] \n" RESET RED
                  "[GC] Finished Marking Stack \n" RESET RED "[GC] Marking Builtins \n" RESET RED
                  "[GC] Finished Marking Builtins \n" RESET RED "[GC] Marking Modules \n" RESET RED
                  "[GC] Finished Marking Modules \n" RESET RED
                  "[GC] Marking Compiler Roots \n" RESET RED
                  "[GC] Finished Marking Compiler Roots \n" RESET RED
                  "[GC] Finished Marking Roots\n" RESET RED "[GC] Tracing Refs\n" RESET RED
                  "[GC] Finished Tracing Refs\n" RESET RED "[GC] Cleaning Strings\n" RESET PURPLE
                  "[GC] Removing String " RESET "\"zz\"" PURPLE "\n" RESET RED
                  "[GC] Finished Cleaning Strings\n" RESET RED "[GC] Sweeping\n" RESET PURPLE
                  "[GC] (0xADDR) Free Object: OBJ_STRING : [ \"zz\" ]\n" RESET RED
                  "[GC] Finished Sweeping\n" RESET);

    // Teardown frees ab although it is still on the stack, as roots play no part here. The
    // fixture's destructor calls free again, so a second call has to be harmless.
    f.gc->free();
    EXPECT_EQ(masked(f.takeOutput()),
              RED "-> FINISHING GC <-\n" RESET PURPLE
                  "[GC] (0xADDR) Free Object: OBJ_STRING : [ \"ab\" ]\n" RESET RED
                  "<- TERMINATE GC ->\n" RESET);
}

TEST(Trace, NothingIsWrittenWithoutTheSwitch) {
    GcFixture f(true);
    f.push(f.str("a")->asValue());
    f.str("a");
    f.str("b");
    f.gc->collect();
    f.gc->free();
    EXPECT_EQ(f.takeOutput(), "");
}

TEST(Trace, FailedCreationLineFailsTheCreationOnly) {
    GcFixture f;
    OString* kept = f.str("kept");
    DEBUG_GC = true;
    // No descriptor has the number -1, so every trace write fails from here on.
    f.gc->tstdout = Writer{-1};
    // A short text is in its record's block, a long one is not: both go.
    for (const std::string& text : {std::string("new"), std::string(200, 'n')}) {
        std::size_t bytes = f.gc->alocAmount;
        Result<OString*> s = f.gc->copyString(text);
        EXPECT_EQ(s.error(), Err::WriteFailed);
        // Only the earlier string is listed, so the failed one has left the object list, and the
        // next check shows that its bytes left the count.
        EXPECT_EQ(f.objectCount(), 1u);
        EXPECT_EQ(f.gc->alocAmount, bytes);
    }
    // An interned hit only loses its trace line.
    Result<OString*> again = f.gc->copyString("kept");
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, kept);
    f.gc->collect(); // trace writes fail; the collection still runs
    // The earlier string was never pushed, so a collection that really ran must have freed it.
    EXPECT_EQ(f.objectCount(), 0u);
    DEBUG_GC = false;
}

TEST(Trace, WriteToAClosedPipeFailsWithoutEndingTheProcess) {
    GcFixture f;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With the reading end gone, a write raises SIGPIPE, which by default ends the process.
    // Reaching the next check shows that the failure came back as an error instead.
    close(fds[0]);
    Writer w{fds[1]};
    EXPECT_EQ(w.write("lost"), Err::WriteFailed);
    EXPECT_EQ(w.write(""), Err::None);
    close(fds[1]);
}

// ---------------------------------------------------------------- objects

TEST(Objects, FactoryLinksNewestFirstAndZeroFills) {
    GcFixture f;
    OClosure* c = f.make<OClosure>();
    OModule* m = f.make<OModule>();
    // New objects go to the head of the list, so the module made last comes first and links to the
    // closure.
    EXPECT_EQ(f.gc->objects, &m->obj);
    EXPECT_EQ(m->obj.next, &c->obj);
    EXPECT_EQ(c->obj.objtype, Ot_Closure);
    EXPECT_FALSE(c->obj.isMarked);
    EXPECT_EQ(c->function, nullptr);
    EXPECT_EQ(c->upvalues, nullptr);
    EXPECT_EQ(m->name, nullptr);
}

TEST(Objects, ClosureUpvalueArray) {
    GcFixture f;
    OFunction* fn = newFunction(f);
    OClosure* none = *OClosure::create(*f.gc, fn);
    EXPECT_EQ(none->upvalues, nullptr);
    EXPECT_EQ(none->upc, 0u);
    EXPECT_EQ(none->function, fn);
    EXPECT_EQ(none->globals, nullptr);
    EXPECT_EQ(none->globOwner, 0u);
    // Closures take the number when they are initialised, so the change applies to those made from
    // here on.
    fn->upvCount = 3;
    OClosure* three = *OClosure::create(*f.gc, fn);
    ASSERT_NE(three->upvalues, nullptr);
    EXPECT_EQ(three->upc, 3u);
    // The entries start as null, so a collection may walk the array before all of them are filled.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(three->upvalues[i], nullptr);
    OClosure* late = f.make<OClosure>();
    // Making the object first and initialising it later gives the same upvalue count as create.
    ASSERT_EQ(late->init(*f.gc, fn), Err::None);
    EXPECT_EQ(late->upc, 3u);
}

TEST(Objects, ArrayReverse) {
    GcFixture f;
    // Zero and one leave nothing to swap, two is a single swap, and five has a middle item that
    // stays in place.
    for (int n : {0, 1, 2, 5}) {
        SCOPED_TRACE(n);
        OArray* a = f.make<OArray>();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(a->addItem(*f.gc, TValue::makeNumber(i)));
        a->reverseItems();
        EXPECT_EQ(a->count, static_cast<std::size_t>(n));
        EXPECT_EQ(a->obj.getLen(), static_cast<std::size_t>(n));
        // With five items, index 0 must hold 4, index 2 keeps 2 and index 4 holds 0.
        for (int i = 0; i < n; ++i) EXPECT_EQ(a->values[i].asNumber(), n - 1 - i);
    }
}

TEST(Objects, ArrayAppendFailureChangesNothing) {
    GcFixture f;
    OArray* a = f.make<OArray>();
    f.handy.failAfter(0);
    EXPECT_FALSE(a->addItem(*f.gc, TRUE_VAL));
    f.handy.failAfter(-1);
    // The count may rise only once there is room for the item; otherwise readers would run past
    // the stored values.
    EXPECT_EQ(a->count, 0u);
}

TEST(Objects, LengthOnlyForStringsArraysMaps) {
    GcFixture f;
    EXPECT_FALSE(f.make<OClosure>()->obj.getLen().has_value());
    EXPECT_FALSE(f.make<OBigInt>()->obj.getLen().has_value());
    // One Bengali letter takes three bytes in UTF-8, so the length is in bytes and not in
    // characters.
    EXPECT_EQ(f.str("\xE0\xA6\x95")->obj.getLen(), 3u);
}

TEST(Objects, ErrorMessages) {
    GcFixture f;
    TValue e = makeError(*f.gc, "len(..) function only takes single argument");
    ASSERT_TRUE(e.isError());
    EXPECT_EQ(e.asObj()->asError()->message(), "len(..) function only takes single argument");
    // A mark left on the error would pin it through the next collection.
    EXPECT_FALSE(e.asObj()->isMarked);
    // Arguments are used in order, whatever letter a placeholder has. With 3 and name, {d}{d}{d}
    // gives 3, then name, and the third placeholder stays as text because no argument is left.
    const struct {
        const char* format;
        std::string want;
    } cases[] = {
        {"ভাগ(...) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে কিন্তু {d}টি দেওয়া হয়েছে",
         "ভাগ(...) কাজটি মাত্র দুটি চলরাশি গ্রহণ করে কিন্তু 3টি দেওয়া হয়েছে"},
        {"{s} and {d}", "name and 3"},
        {"no placeholders", "no placeholders"},
        {"{d}{d}{d}", "3name{d}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string_view fmt = c.format;
        // A format that begins with {s} gets the text first; the others get the number first.
        TValue v = fmt.starts_with("{s}") ? makeComptimeError(*f.gc, fmt, {"name", 3})
                                          : makeComptimeError(*f.gc, fmt, {3, "name"});
        ASSERT_TRUE(v.isError());
        EXPECT_EQ(v.asObj()->asError()->message(), c.want);
    }
    TValue empty = makeError(*f.gc, "");
    ASSERT_TRUE(empty.isError());
    EXPECT_EQ(empty.asObj()->asError()->message(), "");
    // No memory at all: the message still comes back as an error, never as
    // nil, a long one cut whole characters short of its fixed room.
    f.handy.failAfter(0);
    f.internal.failAfter(0);
    TValue fixed = makeError(*f.gc, "no room");
    ASSERT_TRUE(fixed.isError());
    EXPECT_EQ(fixed.asObj()->asError()->message(), "no room");
    std::string longText;
    while (longText.size() < 1100) longText += "ক";
    TValue cut = makeComptimeError(*f.gc, "ab{s}", {std::string_view(longText)});
    ASSERT_TRUE(cut.isError());
    // Each letter has three bytes, so 340 of them make 1020, and with ab the message has 1022. One
    // more letter would bring it to 1025, so the cut falls between letters.
    EXPECT_EQ(cut.asObj()->asError()->message(), "ab" + longText.substr(0, 1020));
    f.handy.failAfter(-1);
    f.internal.failAfter(-1);
}

TEST(Objects, ModuleObjectInternsItsNameAndLeavesTheStack) {
    GcFixture f;
    NO_GC = false;
    STRESS_GC = true; // the name's allocations collect: the object must survive
    std::size_t depth = f.stack->presentcount();
    OModule* m = OModule::create(nullptr, *f.gc, "u");
    ASSERT_NE(m, nullptr);
    // Whatever create puts on the stack to keep the module alive during the name's allocations has
    // to be taken off again.
    EXPECT_EQ(f.stack->presentcount(), depth);
    ASSERT_NE(m->name, nullptr);
    EXPECT_EQ(m->name->view(), "u");
    // Still under stress with the module unrooted, but the name is an interned hit, which
    // allocates nothing counted and so cannot collect.
    EXPECT_EQ(m->name, f.str("u"));
    STRESS_GC = false;
    NO_GC = true;
}

TEST(Objects, BigIntStartsWithoutDigits) {
    GcFixture f;
    OBigInt* b = f.make<OBigInt>();
    // A new big integer has no number storage until initInt runs, so code that frees or copies one
    // has to allow for null.
    EXPECT_EQ(b->ival, nullptr);
    ASSERT_TRUE(b->initInt(f.gc->hal()));
    EXPECT_NE(b->ival, nullptr);
}

// ---------------------------------------------------------------- records

TEST(Modules, RecordsAreZeroFilledAndFreedAtTeardown) {
    GcFixture f;
    Module* m = addModule(f, "_d_");
    EXPECT_EQ(m->nameView(), "_d_");
    // Room for proxies is reserved while the list is still empty, whereas the globals table takes
    // no storage until its first put.
    EXPECT_GE(m->stdProxies.cap, 2u);
    EXPECT_EQ(m->stdProxies.len, 0u);
    EXPECT_EQ(m->frameCount, 0u);
    EXPECT_EQ(m->origin, nullptr);
    EXPECT_FALSE(m->isDefault);
    EXPECT_EQ(m->globals.capacity(), 0u);
    ASSERT_EQ(m->globals.put(f.gc->hal(), f.str("x"), TRUE_VAL), Err::None);
    f.gc->stdlibs[0].setEmpty();
    // The entry matters only because it makes the list allocate, which gives teardown something to
    // return.
    ASSERT_TRUE(f.gc->stdlibs[0].owners.append(f.gc->hal(), 7));
    f.gc->stdlibs[0].name = "গণিত";
    f.gc->stdlibs[0].hash = hashChars("গণিত");
    f.gc->stdlibCount = 1;
    // The fixture's teardown checks that all of it went back.
}

// ---------------------------------------------------------------- stacks

TEST(Stack, PushPopAndLimits) {
    auto s = std::make_unique<VStack>();
    s->reset();
    // Popping an empty stack is reported as an error, so the top never moves below the head.
    EXPECT_EQ(s->pop().error(), Err::StackUnderflow);
    ASSERT_EQ(s->push(TValue::makeNumber(1)), Err::None);
    ASSERT_EQ(s->push(TValue::makeNumber(2)), Err::None);
    ASSERT_EQ(s->push(TValue::makeNumber(3)), Err::None);
    EXPECT_EQ(s->presentcount(), 3u);
    EXPECT_EQ(s->pop()->asNumber(), 3);
    s->reset();
    // All VSTACK_MAX slots can be used; the push after the last one is the first to fail.
    for (std::size_t i = 0; i < VSTACK_MAX; ++i)
        ASSERT_EQ(s->push(TValue::makeNumber(double(i))), Err::None);
    TValue* top = s->top;
    std::size_t count = s->count;
    EXPECT_EQ(s->push(NIL_VAL), Err::StackOverflow);
    // A refused push must leave top and count as they were, and the pop below shows that the last
    // value was not overwritten.
    EXPECT_EQ(s->top, top);
    EXPECT_EQ(s->count, count);
    EXPECT_EQ(s->pop()->asNumber(), double(VSTACK_MAX - 1));
}

TEST(Stack, FrameOperandReaders) {
    GcFixture f;
    OFunction* fn = newFunction(f);
    OString* name = f.str("name");
    ASSERT_TRUE(fn->ins.addConst(name->asValue()).ok());
    ASSERT_TRUE(fn->ins.addConst(TValue::makeNumber(7)).ok());
    OClosure* c = *OClosure::create(*f.gc, fn);
    // Two bytes for the 16-bit operand, then constant index 0, constant index 1 and an opcode
    // byte.
    uint8_t code[] = {0x01, 0x02, 0x00, 0x01, 0x05};
    CallFrame fr{c, code, f.stack->stack, nullptr, 0};
    // The high byte comes first: 1 * 256 + 2 is 258, where the other order would give 513. Each
    // reader moves ip past what it read, so the calls below must follow the layout of the bytes.
    EXPECT_EQ(fr.readU16(), 258);
    EXPECT_EQ(fr.ip, code + 2);
    EXPECT_EQ(fr.readStringConst(), name);
    EXPECT_EQ(fr.readConst().asNumber(), 7);
    EXPECT_EQ(fr.readByte(), static_cast<OpCode>(5));
}

} // namespace
} // namespace torvin
