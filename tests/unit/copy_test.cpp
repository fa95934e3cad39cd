// Deep copy: what is copied and what is shared, cycles through the path,
// rooting under collection at every allocation, the error of each failing
// step, at any depth.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "copy.h"
#include "ext/Zephalon/src/bnum.h"
#include "printer.h"
#include "value_builders.h"

namespace torvin {
namespace {

struct CopyFixture : testing::ValueFixture {
    ParentLink path{};

    ~CopyFixture() { path.release(gc->hal()); }

    // The copy, checked to leave the stack and the path as they were.
    TValue copy(TValue v) {
        std::size_t height = stack->presentcount();
        CopyResult r = createCopy(v, *gc, path);
        EXPECT_TRUE(static_cast<bool>(r)) << copyErrorToString(r.err);
        EXPECT_EQ(stack->presentcount(), height);
        EXPECT_EQ(path.depth(), 0u);
        return r.value;
    }
    CopyErr copyError(TValue v) {
        std::size_t height = stack->presentcount();
        CopyResult r = createCopy(v, *gc, path);
        EXPECT_EQ(stack->presentcount(), height);
        EXPECT_EQ(path.depth(), 0u);
        return r.err;
    }
};

OArray* asArr(TValue v) { return v.asObj()->asArray(); }
OHmap* asMap(TValue v) { return v.asObj()->asHmap(); }

TEST(Copy, SharedValuesComeBackAsTheyAre) {
    CopyFixture f;
    OFunction* fn = f.fn("f");

    const TValue shared[] = {
        TValue::makeNumber(1.5),
        TValue::makeNumber(-0.0),
        NIL_VAL,
        TRUE_VAL,
        FALSE_VAL,
        f.s("text"),
        f.s(""),
        fn->asValue(),
        f.closure(fn)->asValue(),
        f.native()->asValue(),
        f.mod("u"),
        f.upvalue()->asValue(),
    };
    for (TValue v : shared) {
        SCOPED_TRACE(v.bits);
        EXPECT_EQ(f.copy(v).bits, v.bits);
    }
}

TEST(Copy, ArraysAndMapsAreNewAllTheWayDown) {
    CopyFixture f;
    OArray* inner = f.arr({TValue::makeNumber(2), f.s("x")});
    OHmap* m = f.map();
    ASSERT_TRUE(m->addPair(*f.gc, f.s("k"), inner->asValue()));
    OArray* src = f.arr({TValue::makeNumber(1), inner->asValue(), m->asValue()});

    TValue c = f.keep(f.copy(src->asValue()));
    OArray* dst = asArr(c);
    ASSERT_NE(dst, src);
    ASSERT_EQ(dst->count, 3u);
    EXPECT_EQ(dst->values[0].asNumber(), 1.0);
    EXPECT_NE(dst->values[1].bits, inner->asValue().bits);
    EXPECT_NE(dst->values[2].bits, m->asValue().bits);
    // Strings inside stay the same interned object.
    EXPECT_EQ(asArr(dst->values[1])->values[1].bits, inner->values[1].bits);
    OHmap* dm = asMap(dst->values[2]);
    EXPECT_EQ(dm->count, 1u);
    std::optional<TValue> dk = dm->getValue(f.str("k")->asValue());
    ASSERT_TRUE(dk.has_value());
    EXPECT_NE(dk->bits, inner->asValue().bits);

    // Changing the copy leaves the source alone.
    asArr(dst->values[1])->values[0] = TValue::makeNumber(99);
    ASSERT_TRUE(asArr(dst->values[1])->addItem(*f.gc, TValue::makeNumber(3)));
    EXPECT_EQ(f.printed(src->asValue()), "[1, [2, \"x\"], {\"k\": [2, \"x\"]}]");
    EXPECT_EQ(f.printed(c), "[1, [99, \"x\", 3], {\"k\": [2, \"x\"]}]");
}

TEST(Copy, SelfReferencePointsAtTheSource) {
    CopyFixture f;
    OArray* self = f.arr({TValue::makeNumber(1)});
    ASSERT_TRUE(self->addItem(*f.gc, self->asValue()));
    TValue c = f.copy(self->asValue());
    ASSERT_NE(c.bits, self->asValue().bits);
    EXPECT_EQ(asArr(c)->values[1].bits, self->asValue().bits);

    OHmap* m = f.map();
    ASSERT_TRUE(m->addPair(*f.gc, m->asValue(), m->asValue()));
    TValue cm = f.copy(m->asValue());
    ASSERT_NE(cm.bits, m->asValue().bits);
    for (auto item : asMap(cm)->values) {
        EXPECT_EQ(item.key.bits, m->asValue().bits);
        EXPECT_EQ(item.value.bits, m->asValue().bits);
    }

    // A cycle through an inner container: the inner one is copied, the
    // reference back to the outer points at the source outer.
    OArray* outer = f.arr();
    OArray* mid = f.arr({outer->asValue()});
    ASSERT_TRUE(outer->addItem(*f.gc, mid->asValue()));
    TValue co = f.copy(outer->asValue());
    TValue cmid = asArr(co)->values[0];
    EXPECT_NE(cmid.bits, mid->asValue().bits);
    EXPECT_EQ(asArr(cmid)->values[0].bits, outer->asValue().bits);
}

TEST(Copy, SharedInnerMapIsCopiedTwice) {
    CopyFixture f;
    OHmap* m = f.map();
    ASSERT_TRUE(m->addPair(*f.gc, TValue::makeNumber(1), TValue::makeNumber(2)));
    OArray* src = f.arr({m->asValue(), m->asValue()});
    TValue c = f.copy(src->asValue());
    TValue a = asArr(c)->values[0];
    TValue b = asArr(c)->values[1];
    EXPECT_NE(a.bits, m->asValue().bits);
    EXPECT_NE(b.bits, m->asValue().bits);
    EXPECT_NE(a.bits, b.bits);
}

TEST(Copy, BigIntegersAndErrorsAreDuplicated) {
    CopyFixture f;
    OBigInt* big = f.big(-9876543210);
    TValue cb = f.copy(big->asValue());
    ASSERT_NE(cb.bits, big->asValue().bits);
    OBigInt* nb = cb.asObj()->asBigInt();
    ASSERT_NE(nb->ival, big->ival);
    EXPECT_EQ(nb->ival->sign, BnSign::Neg);
    EXPECT_EQ(f.printed(cb), "-9876543210");

    TValue err = f.err("went wrong");
    TValue ce = f.copy(err);
    ASSERT_TRUE(ce.isError());
    EXPECT_NE(ce.bits, err.bits);
    EXPECT_NE(ce.asObj()->asError()->msg, err.asObj()->asError()->msg);
    EXPECT_EQ(ce.asObj()->asError()->message(), "went wrong");
}

// With a collection at every counted allocation, nothing the copy has built
// may be freed before the copy returns.
TEST(Copy, EverythingSurvivesCollectionAtEveryAllocation) {
    CopyFixture f;
    OHmap* m = f.map();
    for (int i = 0; i < 8; ++i) {
        OArray* k = f.arr({TValue::makeNumber(i)});
        OArray* v = f.arr(
            {f.s("v" + std::to_string(i)), f.arr({TValue::makeNumber(i * 2)})->asValue()});
        ASSERT_TRUE(m->addPair(*f.gc, k->asValue(), v->asValue()));
    }
    OArray* nested = f.arr();
    for (int i = 0; i < 4; ++i) {
        OArray* level = f.arr();
        for (int j = 0; j < 4; ++j)
            ASSERT_TRUE(level->addItem(*f.gc, f.arr({TValue::makeNumber(j)})->asValue()));
        ASSERT_TRUE(nested->addItem(*f.gc, level->asValue()));
    }
    OArray* src = f.arr({m->asValue(), nested->asValue()});
    std::string wantNested = f.printed(nested->asValue());

    f.collectAlways();
    std::size_t before = f.gc->collections;
    TValue c = f.keep(f.copy(src->asValue()));
    EXPECT_GT(f.gc->collections, before);
    f.gc->collect();
    EXPECT_TRUE(f.alive(c.asObj()));
    // The same contents, read from live objects (the sanitizers watch).
    OHmap* cm = asMap(asArr(c)->values[0]);
    ASSERT_EQ(cm->count, 8u);
    for (auto item : cm->values) {
        ASSERT_TRUE(isObjType(item.key, Ot_Array));
        double i = asArr(item.key)->values[0].asNumber();
        std::string n = std::to_string(static_cast<int>(i));
        std::string twice = std::to_string(static_cast<int>(i * 2));
        EXPECT_EQ(f.printed(item.value), "[\"v" + n + "\", [" + twice + "]]");
    }
    EXPECT_EQ(f.printed(asArr(c)->values[1]), wantNested);
}

TEST(Copy, ErrorTexts) {
    struct Case {
        CopyErr e;
        std::string_view text;
    };
    const Case cases[] = {
        {CopyErr::Arr_FailedToAppendParentLink, "Failed to add the array object to parentlink"},
        {CopyErr::Arr_FailedToCreateNewArray, "Failed to create new array while copying"},
        {CopyErr::Arr_InsertItems, "Failed to insert newly copied item to new array"},
        {CopyErr::Arr_ItemCopyError, "Failed to copy array items"},
        {CopyErr::Hmap_FailedToAppendParentLink, "Failed to add the hashmap object to parentlink"},
        {CopyErr::Hmap_NewHmap, "Failed to create new hashmap while copying"},
        {CopyErr::Hmap_AddPair, "Failed to insert newly copied key,value to new hashmap"},
        {CopyErr::Hmap_ItemCopyError, "Failed to copy hashmap items"},
        {CopyErr::String_NewString, "Failed to copy string"},
        {CopyErr::BigInt_NewBigInt, "Failed to create new big integer while copying"},
        {CopyErr::BigInt_InitInt, "Failed to initialize big integer"},
        {CopyErr::BigInt_AddDigit, "Failed to copy big integer"},
        {CopyErr::ErrObj_NewErrObj, "Failed to create copy of error object"},
        {CopyErr::ErrObj_CopyError, "Failed to create copy of error object"},
    };
    for (const Case& c : cases) EXPECT_EQ(copyErrorToString(c.e), c.text);
}

// Each failing allocation ends the copy with the error of the outermost
// container, leaves the stack as it was and leaks nothing once collected.
TEST(Copy, FailedAllocationsGiveTheOutermostError) {
    struct Case {
        bool map;
        bool handyFails;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map ? "map" : "array");
        SCOPED_TRACE(c.handyFails ? "handy" : "counting");
        CopyFixture f;
        OBigInt* big = f.big(12345);
        TValue inner = f.arr({TValue::makeNumber(1), big->asValue(), f.err("e")})->asValue();
        TValue src;
        if (c.map) {
            OHmap* m = f.map();
            ASSERT_TRUE(m->addPair(*f.gc, inner, inner));
            src = m->asValue();
        } else {
            src = f.arr({inner, f.s("s")})->asValue();
        }
        const CopyErr own[] = {
            c.map ? CopyErr::Hmap_NewHmap : CopyErr::Arr_FailedToCreateNewArray,
            c.map ? CopyErr::Hmap_FailedToAppendParentLink : CopyErr::Arr_FailedToAppendParentLink,
            c.map ? CopyErr::Hmap_AddPair : CopyErr::Arr_InsertItems,
            c.map ? CopyErr::Hmap_ItemCopyError : CopyErr::Arr_ItemCopyError,
        };
        HeapAllocator& failing = c.handyFails ? f.handy : f.internal;
        bool succeeded = false;
        for (long n = 0; n < 200 && !succeeded; ++n) {
            failing.failAfter(n);
            CopyErr e = f.copyError(src);
            failing.failAfter(-1);
            if (e == CopyErr::None) {
                succeeded = true;
                break;
            }
            EXPECT_NE(std::find(std::begin(own), std::end(own), e), std::end(own))
                << "failing after " << n << ": " << copyErrorToString(e);
        }
        EXPECT_TRUE(succeeded);
        f.gc->collect();
    }
}

// A container that finds no room on the value stack fails as its creation
// would; anything failing inside a container is that container's item
// error, and so on outwards: the caller sees the outermost container's.
TEST(Copy, FullStackGivesTheOutermostError) {
    struct Case {
        const char* what;
        std::size_t room;
        CopyErr want;
    };
    const Case cases[] = {
        {"[1]", 0, CopyErr::Arr_FailedToCreateNewArray},
        {"{1: 2}", 0, CopyErr::Hmap_NewHmap},
        {"[1]", 1, CopyErr::None},
        {"[[1]]", 1, CopyErr::Arr_ItemCopyError},
        {"[[1]]", 2, CopyErr::None},
        {"[[[1]]]", 2, CopyErr::Arr_ItemCopyError},
        {"{1: 2}", 1, CopyErr::Hmap_ItemCopyError},
        {"{1: 2}", 2, CopyErr::None},
        {"{[]: 1}", 1, CopyErr::Hmap_ItemCopyError},
        {"{1: {}}", 2, CopyErr::Hmap_ItemCopyError},
        {"[{1: 2}]", 2, CopyErr::Arr_ItemCopyError},
        {"{1: [[]]}", 3, CopyErr::Hmap_ItemCopyError},
        {"{1: [[]]}", 4, CopyErr::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with room for " + std::to_string(c.room));
        CopyFixture f;
        TValue one = TValue::makeNumber(1);
        TValue src;
        std::string_view w = c.what;
        if (w == "[1]") src = f.arr({one})->asValue();
        else if (w == "[[1]]") src = f.arr({f.arr({one})->asValue()})->asValue();
        else if (w == "[[[1]]]")
            src = f.arr({f.arr({f.arr({one})->asValue()})->asValue()})->asValue();
        else {
            OHmap* m = f.map();
            bool added = true;
            if (w == "{1: 2}") added = m->addPair(*f.gc, one, TValue::makeNumber(2));
            if (w == "{[]: 1}") added = m->addPair(*f.gc, f.arr()->asValue(), one);
            if (w == "{1: {}}") added = m->addPair(*f.gc, one, f.map()->asValue());
            if (w == "{1: [[]]}")
                added = m->addPair(*f.gc, one, f.arr({f.arr()->asValue()})->asValue());
            EXPECT_TRUE(added);
            src = m->asValue();
            if (w == "[{1: 2}]") {
                EXPECT_TRUE(m->addPair(*f.gc, one, TValue::makeNumber(2)));
                src = f.arr({m->asValue()})->asValue();
            }
        }
        while (f.stack->presentcount() < VSTACK_MAX - c.room) f.push(NIL_VAL);
        EXPECT_EQ(f.copyError(src), c.want) << copyErrorToString(f.copyError(src));
        f.stack->top = f.stack->head;
    }
}

// A chain of containers of every shape, levels deep: arrays, maps holding it
// as a value beside a big-integer key, maps holding it as a key.
TValue mixedChain(testing::ValueFixture& f, std::size_t levels) {
    TValue v = f.arr()->asValue();
    for (std::size_t i = 1; i < levels; ++i) {
        TValue next;
        switch (i % 4) {
        case 0: next = f.arr({v, f.big(static_cast<int64_t>(i))->asValue()})->asValue(); break;
        case 1: {
            OHmap* m = f.map();
            EXPECT_TRUE(m->addPair(*f.gc, f.s("k"), v));
            EXPECT_TRUE(m->addPair(*f.gc, f.big(static_cast<int64_t>(i))->asValue(), f.s("v")));
            next = m->asValue();
            break;
        }
        case 2: {
            OHmap* m = f.map();
            EXPECT_TRUE(m->addPair(*f.gc, v, TValue::makeNumber(static_cast<double>(i))));
            next = m->asValue();
            break;
        }
        default: next = f.arr({f.s("x"), v})->asValue(); break;
        }
        // Only the outermost level stays on the stack.
        f.stack->top = f.stack->head;
        f.push(next);
        v = next;
    }
    return v;
}

// The copy has the source's shape all the way down, with a new object for
// every container, big integer and error, and the same value for the rest.
void expectSameShape(TValue src, TValue copy) {
    std::vector<std::pair<TValue, TValue>> work{{src, copy}};
    std::size_t containers = 0;
    while (!work.empty()) {
        auto [s, c] = work.back();
        work.pop_back();
        if (!s.isObj() || isObjType(s, Ot_String)) {
            ASSERT_EQ(s.bits, c.bits);
            continue;
        }
        ASSERT_NE(s.bits, c.bits);
        ASSERT_TRUE(c.isObj());
        ASSERT_EQ(s.asObj()->objtype, c.asObj()->objtype);
        ASSERT_EQ(c.asObj()->onPath, 0u);
        if (isObjType(s, Ot_BigInt)) {
            ASSERT_EQ(s.asObj()->asBigInt()->ival->digits.len,
                      c.asObj()->asBigInt()->ival->digits.len);
        } else if (isObjType(s, Ot_Array)) {
            ++containers;
            OArray* sa = asArr(s);
            OArray* ca = asArr(c);
            ASSERT_EQ(sa->values.len, ca->values.len);
            for (std::size_t i = 0; i < sa->values.len; ++i)
                work.emplace_back(sa->values[i], ca->values[i]);
        } else {
            ++containers;
            OHmap* sm = asMap(s);
            OHmap* cm = asMap(c);
            ASSERT_EQ(sm->count, cm->count);
            // Pairs match by position: both tables hold keys of the same kinds
            // in the same order only when the keys are the same words, so
            // pair them up by kind instead.
            std::vector<std::pair<TValue, TValue>> sp, cp;
            for (auto it : sm->values) sp.emplace_back(it.key, it.value);
            for (auto it : cm->values) cp.emplace_back(it.key, it.value);
            auto rank = [](TValue k) {
                return k.isObj() ? static_cast<int>(k.asObj()->objtype) : -1;
            };
            auto byKind = [&](const auto& a, const auto& b) {
                return rank(a.first) < rank(b.first);
            };
            std::stable_sort(sp.begin(), sp.end(), byKind);
            std::stable_sort(cp.begin(), cp.end(), byKind);
            for (std::size_t i = 0; i < sp.size(); ++i) {
                work.emplace_back(sp[i].first, cp[i].first);
                work.emplace_back(sp[i].second, cp[i].second);
            }
        }
        ASSERT_EQ(s.asObj()->onPath, 0u);
    }
    EXPECT_GT(containers, 0u);
}

// Depth is bounded by memory alone, and the value stack holds only the
// outer levels of a copy under way: a deep copy fits in a stack that is
// all but full.
TEST(Copy, DeepNestingCopiesWhole) {
    CopyFixture f;
    TValue mixed = mixedChain(f, 4000);
    TValue cm = f.keep(f.copy(mixed));
    expectSameShape(mixed, cm);

    // Maps nested through their keys, deeper than the value stack is long.
    OHmap* keys = f.map();
    for (int i = 0; i < 40000; ++i) {
        OHmap* next = f.map();
        ASSERT_TRUE(next->addPair(*f.gc, keys->asValue(), TValue::makeNumber(i)));
        f.stack->top -= 2;
        f.push(next->asValue());
        keys = next;
    }
    TValue ck = f.keep(f.copy(keys->asValue()));
    expectSameShape(keys->asValue(), ck);

    TValue arrays = f.nest(200000)->asValue();
    while (f.stack->presentcount() < VSTACK_MAX - EXACT_LEVELS) f.push(NIL_VAL);
    TValue ca = f.copy(arrays);
    f.stack->top = f.stack->head;
    f.push(arrays);
    f.push(ca);
    expectSameShape(arrays, ca);
}

// The copy builds many levels below its stack-rooted ones with a collection
// at every allocation: nothing it made is freed before it returns.
TEST(Copy, DeepCopySurvivesCollectionAtEveryAllocation) {
    CopyFixture f;
    TValue src = mixedChain(f, 400);
    f.collectAlways();
    TValue c = f.copy(src);
    f.push(c);
    f.gc->collect();
    expectSameShape(src, c);
}

// A cycle closed at the bottom of a deep chain copies as a reference to the
// source's top, found on the path at once.
TEST(Copy, DeepCycleRefersToTheSource) {
    CopyFixture f;
    OArray* top = f.nest(100000);
    OArray* bottom = top;
    while (bottom->values.len > 0) bottom = asArr(bottom->values[0]);
    ASSERT_TRUE(bottom->addItem(*f.gc, top->asValue()));
    TValue c = f.keep(f.copy(top->asValue()));
    std::size_t levels = 1;
    OArray* a = asArr(c);
    while (a->values.len == 1 && a->values[0].bits != top->asValue().bits) {
        ASSERT_NE(a, top);
        a = asArr(a->values[0]);
        ++levels;
    }
    EXPECT_EQ(levels, 100000u);
    EXPECT_EQ(a->values[0].bits, top->asValue().bits);
}

// Failing allocations deep below the stack-rooted levels give only the
// outermost container's errors, and leave the stack, the path and the
// on-path marks as they were.
TEST(Copy, DeepFailuresGiveTheOutermostError) {
    for (bool handyFails : {false, true}) {
        SCOPED_TRACE(handyFails ? "handy" : "counting");
        CopyFixture f;
        TValue src = mixedChain(f, 3 * EXACT_LEVELS);
        HeapAllocator& failing = handyFails ? f.handy : f.internal;
        bool succeeded = false;
        for (long n = 0; n < 2000 && !succeeded; n += handyFails ? 1 : 7) {
            failing.failAfter(n);
            CopyErr e = f.copyError(src);
            failing.failAfter(-1);
            EXPECT_EQ(src.asObj()->onPath, 0u);
            if (e == CopyErr::None) {
                succeeded = true;
                break;
            }
            // The chain's outermost level is an array.
            EXPECT_TRUE(e == CopyErr::Arr_ItemCopyError ||
                        e == CopyErr::Arr_FailedToCreateNewArray ||
                        e == CopyErr::Arr_FailedToAppendParentLink || e == CopyErr::Arr_InsertItems)
                << "failing after " << n << ": " << copyErrorToString(e);
        }
        EXPECT_TRUE(succeeded);
        f.gc->collect();
    }
}

} // namespace
} // namespace torvin
