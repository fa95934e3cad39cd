// Under memory pressure: an allocation that fails once collects and tries
// again, so the run goes on as if nothing had failed; where no collection
// may run, or memory stays short, the failure is reported as before.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "alloc.h"
#include "gc.h"
#include "gc_fixture.h"
#include "object.h"
#include "printer.h"
#include "stdlib/mod_map.h"
#include "stdlib/mod_string.h"
#include "vm.h"
#include "vm_fixture.h"

namespace torvin {
namespace {

std::string fileText(std::FILE* f) {
    std::string s;
    int fd = fileno(f);
    off_t end = lseek(fd, 0, SEEK_END);
    s.resize(static_cast<std::size_t>(end));
    if (end > 0 && pread(fd, s.data(), s.size(), 0) != end) s.clear();
    return s;
}

struct Outcome {
    IntrpResult result;
    std::string out;
    std::size_t internalAttempts; // of the internal allocator, during interpret
};

// One whole run of src on a fresh machine. With failAt >= 0 the internal
// allocator fails the allocation of that number (counted from the start
// of interpret) once; every later one succeeds.
Outcome runOnce(const char* src, long failAt, bool debugGc) {
    HeapAllocator internal("internal");
    HeapAllocator handy("handy");
    std::FILE* out = std::tmpfile();
    EXPECT_NE(out, nullptr);
    Outcome o{IntrpResult::RuntimeError, "", 0};
    if (!out) return o;
    Gc* gc = nullptr;
    Vm* vm = nullptr;
    testing::bootMachine(internal, handy, fileno(out), gc, vm);
    if (vm) {
        DEBUG_GC = debugGc;
        if (failAt >= 0) internal.failOnceAfter(failAt);
        std::size_t before = internal.attempts();
        o.result = vm->interpret(src);
        o.internalAttempts = internal.attempts() - before;
        internal.failAfter(-1);
    }
    testing::freeMachine(internal, handy, gc, vm);
    DEBUG_GC = false;
    o.out = fileText(out);
    std::fclose(out);
    if (debugGc) o.out = std::regex_replace(o.out, std::regex("0x[0-9a-f]+"), "0xADDR");
    return o;
}

// Scripts that reach every kind of counted allocation: string bytes and
// records (literals, joins, numbers made text), closures and their upvalue
// arrays, arrays, maps, error objects, a standard import, a deep copy, and
// the compiler's own records. The last ends in a run-time error. No map
// with more than one key is ever printed (teardown traces print them too):
// the order of its pairs follows the addresses of its keys.
struct Script {
    const char* src;
    // The collection trace is the same too: false where a join has a part
    // on no root, which the collection that makes room for the join keeps
    // (marks) and an ordinary one would free.
    bool sameTrace;
};
const Script kScripts[] = {
    {"let a = \"ab\" + \"cd\"\nlet b = a + a\nshow(b, \" \", len(b), \"\\n\")\n", true},
    {"func mk(n)\n  let k = n * 2\n  func get() return k + n end\n  return get\nend\n"
     "let f = mk(3)\nlet g = mk(5)\nshow(f(), \" \", g(), \"\\n\")\n",
     true},
    {"let a = [1, \"x\", [2, 3], {\"k\": [4]}]\nlet m = {\"a\": a}\nlet z = {}\n"
     "m[\"a\"] = len(m[\"a\"])\nz[\"z\"] = \"zz\" + \"y\"\nshow(a, \" \", m, \" \", z, \"\\n\")\n",
     true},
    {"let i = 0\nlet acc = \"\"\nwhile i < 20 do\n  acc = acc + \"-\"\n  let junk = [acc, {\"i\": i}]\n"
     "  i = i + 1\nend\nshow(len(acc), \"\\n\")\n",
     true},
    {"import s \"স্ট্রিং\"\nlet t = \"k\" + s.স্ট্রিং(42)\nlet c = copy([t, {\"t\": t}])\n"
     "show(c, \"\\n\")\n",
     false},
    {"show(\"before\\n\")\nlet x = len(1, 2)\nshow(\"never\\n\")\n", true},
};

// A failure on the first try that the collection mends leaves no trace in
// the output, whichever counted allocation it hits; under TORVIN_DEBUG_GC
// the collection trace is the same too (the collection that makes room
// stands in for the one the allocation would have run), addresses aside.
TEST(EmergencyCollection, OneFailedCountedAllocationChangesNothingVisible) {
    for (bool debugGc : {false, true}) {
        for (const Script& s : kScripts) {
            if (debugGc && !s.sameTrace) continue;
            SCOPED_TRACE(std::string(debugGc ? "debug gc: " : "") + s.src);
            Outcome want = runOnce(s.src, -1, debugGc);
            ASSERT_GT(want.internalAttempts, 5u);
            for (long k = 0; k < static_cast<long>(want.internalAttempts); ++k) {
                Outcome got = runOnce(s.src, k, debugGc);
                ASSERT_EQ(got.result, want.result) << "failing allocation " << k;
                ASSERT_EQ(got.out, want.out) << "failing allocation " << k;
            }
        }
    }
}

// What has to survive the collection that makes room: the object under
// construction (pinned, as it is on no root yet) and everything on the
// stack; garbage made beforehand goes.
class RoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        testing::bootMachine(internal_, handy_, fileno(out_), gc_, vm_);
        NO_GC = false;
    }
    void TearDown() override {
        internal_.failAfter(-1);
        handy_.failAfter(-1);
        NO_GC = false;
        testing::freeMachine(internal_, handy_, gc_, vm_);
        if (out_) std::fclose(out_);
    }
    OString* str(std::string_view s) {
        Result<OString*> r = gc_->copyString(s);
        EXPECT_TRUE(r.ok());
        return r ? *r : nullptr;
    }
    bool onHeap(const TObj* o) const {
        for (TObj* p = gc_->objects; p; p = p->next)
            if (p == o) return true;
        return false;
    }
    // A string on no root: the collection that makes room must free it.
    OString* garbage() { return str("garbage, nothing refers to me"); }

    HeapAllocator internal_{"internal"};
    HeapAllocator handy_{"handy"};
    Gc* gc_ = nullptr;
    Vm* vm_ = nullptr;
    std::FILE* out_ = nullptr;
};

TEST_F(RoomTest, ArrayLiteralStorage) {
    OString* item = str("item");
    ASSERT_EQ(vm_->stack.push(item->asValue()), Err::None);
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(2)), Err::None);
    OString* junk = garbage();
    std::size_t c0 = gc_->collections;
    handy_.failOnceAfter(0); // the item storage
    ASSERT_TRUE(vm_->buildArray(2));
    EXPECT_EQ(gc_->collections, c0 + 1);
    EXPECT_FALSE(onHeap(&junk->obj));
    TValue v = vm_->peek(0);
    ASSERT_TRUE(isObjType(v, Ot_Array));
    OArray* arr = v.asObj()->asArray();
    ASSERT_EQ(arr->count, 2u);
    EXPECT_EQ(arr->values[0].asObj(), &item->obj);
    EXPECT_EQ(arr->values[1].asNumber(), 2);
    EXPECT_FALSE(arr->obj.isMarked);
}

TEST_F(RoomTest, MapLiteralAndMapStore) {
    OString* key = str("key");
    ASSERT_EQ(vm_->stack.push(key->asValue()), Err::None);
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(7)), Err::None);
    OString* junk = garbage();
    handy_.failOnceAfter(0); // the map's first storage
    ASSERT_TRUE(vm_->buildHmap(1));
    EXPECT_FALSE(onHeap(&junk->obj));
    OHmap* map = vm_->peek(0).asObj()->asHmap();
    EXPECT_EQ(map->count, 1u);

    // Fill the map until the next new key needs more storage, then store
    // one more under a failing growth.
    double n = 0;
    while (map->values.available != 0)
        ASSERT_TRUE(map->addPair(*gc_, TValue::makeNumber(n++), NIL_VAL));
    std::size_t before = map->count;
    junk = garbage();
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(-1)), Err::None);
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(9)), Err::None);
    handy_.failOnceAfter(0);
    ASSERT_TRUE(vm_->subscriptAssign());
    EXPECT_FALSE(onHeap(&junk->obj));
    EXPECT_EQ(map->count, before + 1);
    EXPECT_TRUE(onHeap(&key->obj));
}

TEST_F(RoomTest, InternSetAndErrorText) {
    // A text whose interning must grow the set.
    OString* junk = garbage();
    NO_GC = true;
    while (gc_->strings.available != 0) str("filler " + std::to_string(gc_->strings.count()));
    NO_GC = false;
    std::size_t c0 = gc_->collections;
    handy_.failOnceAfter(0);
    OString* s = str("a new text");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(gc_->collections, c0 + 1);
    EXPECT_FALSE(onHeap(&junk->obj));
    EXPECT_FALSE(s->obj.isMarked);
    EXPECT_EQ(str("a new text"), s) << "interned";

    handy_.failOnceAfter(0); // the message
    TValue e = makeError(*gc_, "the message");
    ASSERT_TRUE(isObjType(e, Ot_Error));
    EXPECT_EQ(e.asObj()->asError()->message(), "the message");
    EXPECT_FALSE(e.asObj()->isMarked);
}

TEST_F(RoomTest, JoinKeepsItsPartsThroughTheCollection) {
    // Both parts on no root, as the dispatch loop leaves them.
    OString* a = str(std::string(200, 'a'));
    OString* b = str(std::string(300, 'b'));
    std::size_t c0 = gc_->collections;
    internal_.failOnceAfter(0); // the joined bytes
    Result<OString*> j = gc_->copyStringJoined(a, b);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(gc_->collections, c0 + 1);
    EXPECT_EQ((*j)->view(), std::string(200, 'a') + std::string(300, 'b'));
    EXPECT_TRUE(onHeap(&a->obj)) << "kept through the collection that made room";
}

// Inside these members every handy allocation is made where everything
// live is rooted (the arguments on the stack, the new array too), so a
// failure at any one of them is mended and the result is the same.
TEST_F(RoomTest, StandardMembersUnderOneFailingHandyAllocation) {
    OHmap* map = gc_->newObj<OHmap>().value();
    ASSERT_EQ(vm_->stack.push(map->asValue()), Err::None); // kept for the whole test
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(
            map->addPair(*gc_, str("key " + std::to_string(i))->asValue(), TValue::makeNumber(i)));
    OArray* arr = gc_->newObj<OArray>().value();
    ASSERT_EQ(vm_->stack.push(arr->asValue()), Err::None);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(arr->addItem(*gc_, str("item " + std::to_string(i))->asValue()));
    std::string list;
    for (int i = 0; i < 60; ++i) list += "piece" + std::to_string(i) + (i % 7 ? "," : ";");
    OString* text = str(list);
    ASSERT_EQ(vm_->stack.push(text->asValue()), Err::None);
    OString* seps = str(",;");
    ASSERT_EQ(vm_->stack.push(seps->asValue()), Err::None);

    struct Case {
        const char* name;
        NativeFn fn;
        std::vector<TValue> args;
    } cases[] = {
        {"split", str_Split, {text->asValue(), seps->asValue()}},
        {"keys", map_Keys, {map->asValue()}},
        {"values", map_Values, {map->asValue()}},
        {"text of an array", str_String, {arr->asValue()}},
    };
    auto call = [&](const Case& c) {
        TValue* base = vm_->stack.top;
        for (TValue v : c.args) EXPECT_EQ(vm_->stack.push(v), Err::None);
        TValue r = c.fn(vm_, static_cast<uint8_t>(c.args.size()), base);
        handy_.failAfter(-1);
        vm_->stack.top = base;
        vm_->stack.count = vm_->stack.presentcount();
        // The result as text, made with memory to spare.
        EXPECT_EQ(vm_->stack.push(r), Err::None);
        Result<TextBuf> t = toString(r, gc_->hal());
        std::string s = t ? std::string(t->view()) : "<no text>";
        if (t) t->free(gc_->hal());
        vm_->stack.top = base;
        vm_->stack.count = vm_->stack.presentcount();
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t a0 = handy_.attempts();
        std::string want = call(c);
        std::size_t tries = handy_.attempts() - a0 - 1; // less the text's
        ASSERT_GT(tries, 1u);
        for (std::size_t k = 0; k < tries; ++k) {
            handy_.failOnceAfter(static_cast<long>(k));
            ASSERT_EQ(call(c), want) << "failing handy allocation " << k;
        }
    }
}

// Where no collection may run, or the room is not there, the failure is
// the plain one, reported at once.
TEST_F(RoomTest, FailsAsBeforeWhenNoCollectionMayRunOrNothingHelps) {
    struct Case {
        const char* name;
        bool noGc;
        bool always; // every try fails, not just the first
    } cases[] = {{"no collection with TORVIN_NO_GC", true, false},
                 {"memory stays short", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NO_GC = c.noGc;
        std::size_t c0 = gc_->collections;
        if (c.always) internal_.failAfter(0);
        else internal_.failOnceAfter(0);
        EXPECT_FALSE(gc_->newObj<OArray>().ok());
        EXPECT_EQ(gc_->collections, c0 + (c.noGc ? 0u : 1u));
        if (c.always) handy_.failAfter(0);
        else handy_.failOnceAfter(0);
        ASSERT_EQ(vm_->stack.push(TValue::makeNumber(1)), Err::None);
        internal_.failAfter(-1);
        EXPECT_FALSE(vm_->buildArray(1));
        handy_.failAfter(-1);
        vm_->resetStack();
        NO_GC = false;
    }
    // Inside a collection nothing collects again.
    gc_->collecting = true;
    std::size_t c0 = gc_->collections;
    EXPECT_FALSE(gc_->collectForRoom());
    gc_->collecting = false;
    EXPECT_EQ(gc_->collections, c0);
}

} // namespace
} // namespace torvin
