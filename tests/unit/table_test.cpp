// The open-addressing table shared by StringTable and ValueTable, and the
// map storage built on it.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "alloc.h"
#include "gc_fixture.h"
#include "object.h"
#include "table.h"

namespace torvin {
namespace {

// String keys whose stored hash a test chooses, so start slots are known.
// They are not objects: the table reads only the stored hash and the address.
class Keys {
public:
    OString* key(uint32_t hash) {
        OString s{};
        s.hash = hash;
        keys_.push_back(s);
        return &keys_.back();
    }

private:
    std::deque<OString> keys_;
};

std::vector<uint32_t> hashesInOrder(const StringTable& t) {
    std::vector<uint32_t> out;
    for (auto item : t) out.push_back(item.key->hash);
    return out;
}

struct TableTest : ::testing::Test {
    HeapAllocator al{"table"};
    Keys keys;
    StringTable t;
    void TearDown() override {
        t.deinit(al);
        EXPECT_EQ(al.liveBlocks(), 0u);
    }
    void put(OString* k, double v) { ASSERT_EQ(t.put(al, k, TValue::makeNumber(v)), Err::None); }
};

TEST_F(TableTest, EmptyTableHasNoStorageAndNoKeys) {
    EXPECT_EQ(t.capacity(), 0u);
    EXPECT_FALSE(t.get(keys.key(1)).has_value());
    EXPECT_EQ(hashesInOrder(t).size(), 0u);
}

TEST_F(TableTest, GrowsAtEachLoadLimit) {
    // Capacity after each insertion: 8 from the first, then doubling on the
    // (limit + 1)th key: limits 6, 12, 25, 51, 102.
    const struct {
        uint32_t keysBefore, capBefore, capAfter;
    } steps[] = {{0, 0, 8}, {6, 8, 16}, {12, 16, 32}, {25, 32, 64}, {51, 64, 128}, {102, 128, 256}};
    uint32_t n = 0;
    for (const auto& s : steps) {
        while (n < s.keysBefore) put(keys.key(n * 7919u), n), ++n;
        SCOPED_TRACE(s.keysBefore);
        EXPECT_EQ(t.capacity(), s.capBefore);
        EXPECT_EQ(t.available, 0u);
        put(keys.key(n * 7919u), n);
        ++n;
        EXPECT_EQ(t.capacity(), s.capAfter);
        EXPECT_EQ(t.count(), n);
    }
}

TEST_F(TableTest, UpdateAtTheLoadLimitGrows) {
    std::vector<OString*> ks;
    for (uint32_t i = 0; i < 6; ++i) ks.push_back(keys.key(i)), put(ks.back(), i);
    ASSERT_EQ(t.capacity(), 8u);
    put(ks[3], 33);
    EXPECT_EQ(t.capacity(), 16u);
    EXPECT_EQ(t.count(), 6u);
    EXPECT_EQ(t.get(ks[3])->asNumber(), 33);
}

TEST_F(TableTest, FailedGrowthStillUpdatesAPresentKey) {
    std::vector<OString*> ks;
    for (uint32_t i = 0; i < 6; ++i) ks.push_back(keys.key(i)), put(ks.back(), i);
    al.failAfter(0);
    EXPECT_EQ(t.put(al, ks[2], TValue::makeNumber(22)), Err::None);
    EXPECT_EQ(t.put(al, keys.key(9), TRUE_VAL), Err::OutOfMemory);
    al.failAfter(-1);
    EXPECT_EQ(t.capacity(), 8u);
    EXPECT_EQ(t.count(), 6u);
    EXPECT_EQ(t.get(ks[2])->asNumber(), 22);
}

TEST_F(TableTest, IterationIsSlotOrderAndGrowthMovesInOldSlotOrder) {
    for (uint32_t h : {7u, 15u, 23u, 100u, 101u, 102u}) put(keys.key(h), h);
    // 15 and 23 wrapped to slots 0 and 1 behind 7.
    EXPECT_EQ(hashesInOrder(t), (std::vector<uint32_t>{15, 23, 100, 101, 102, 7}));
    put(keys.key(200), 200);
    ASSERT_EQ(t.capacity(), 16u);
    // Moved in old slot order: 23 takes slot 7 before 7 arrives, so 7 goes to
    // 8 and the new key 200 (start 8) to 9.
    EXPECT_EQ(hashesInOrder(t), (std::vector<uint32_t>{100, 101, 102, 23, 7, 200, 15}));
}

TEST_F(TableTest, RemovalLeavesADeletedSlotThatLookupsPassAndInsertsReuse) {
    OString* a = keys.key(0);
    OString* b = keys.key(8);  // start 0, lands in 1
    OString* c = keys.key(16); // start 0, lands in 2
    put(a, 1), put(b, 2), put(c, 3);
    uint32_t avail = t.available;
    t.removeByPtr(&t.keyAt(1));
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(t.available, avail + 1);
    EXPECT_FALSE(t.get(b).has_value());
    EXPECT_EQ(t.get(c)->asNumber(), 3); // found past the deleted slot
    OString* d = keys.key(24);
    put(d, 4);
    EXPECT_EQ(t.keyAt(1), d); // the first deleted slot on its path
    EXPECT_EQ(t.count(), 3u);
}

TEST_F(TableTest, SearchEndsWhenNoSlotIsFree) {
    std::vector<OString*> ks;
    for (uint32_t i = 0; i < 6; ++i) ks.push_back(keys.key(i)), put(ks.back(), i);
    for (OString* k : ks) t.removeByPtr(&t.keyAt(t.findSlot(k)));
    put(keys.key(6), 6);
    put(keys.key(7), 7);
    // Slots 0-5 deleted and 6 used: putting 7 in the last free slot but one
    // would have left a single free slot, so the table first rebuilt itself
    // without the deleted ones. Every search still ends.
    EXPECT_EQ(t.capacity(), 8u);
    EXPECT_EQ(t.stateAt(0), SlotState::Free);
    EXPECT_FALSE(t.get(keys.key(0)).has_value());
    OString* n = keys.key(3);
    put(n, 30);
    EXPECT_EQ(t.keyAt(3), n);
    EXPECT_EQ(t.get(n)->asNumber(), 30);
}

TEST_F(TableTest, ChurnNeverUsesUpTheFreeSlots) {
    // Many short-lived keys through a table whose size stays small, as the
    // intern set sees them: the capacity stays put, and enough slots stay
    // free that a miss ends early instead of walking the whole table.
    std::vector<OString*> live;
    uint32_t capSeen = 0;
    for (uint32_t i = 0; i < 20000; ++i) {
        OString* k = keys.key(i * 2654435761u);
        put(k, i);
        live.push_back(k);
        if (live.size() > 40) {
            t.removeByPtr(&t.keyAt(t.findSlot(live.front())));
            live.erase(live.begin());
        }
        if (capSeen == 0 && live.size() > 40 - 1) capSeen = t.capacity();
        uint32_t free = 0;
        for (uint32_t s = 0; s < t.capacity(); ++s) free += t.stateAt(s) == SlotState::Free;
        ASSERT_GE(free, t.capacity() / 8) << "after " << i << " insertions";
    }
    EXPECT_EQ(t.capacity(), capSeen);
    EXPECT_EQ(t.count(), live.size());
    for (uint32_t n = 0; n < live.size(); ++n) EXPECT_TRUE(t.get(live[n]).has_value());
}

TEST_F(TableTest, GetOrPutAndFetchPut) {
    OString* k = keys.key(5);
    Result<StringTable::Entry> e = t.getOrPut(al, k);
    ASSERT_TRUE(e.ok());
    EXPECT_FALSE(e->foundExisting);
    *e->value = TValue::makeNumber(1);
    Result<std::optional<TValue>> prev = t.fetchPut(al, k, TValue::makeNumber(2));
    ASSERT_TRUE(prev.ok());
    ASSERT_TRUE(prev->has_value());
    EXPECT_EQ((*prev)->asNumber(), 1);
    EXPECT_EQ(t.get(k)->asNumber(), 2);
    Result<std::optional<TValue>> none = t.fetchPut(al, keys.key(6), NIL_VAL);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none->has_value());
}

// ---------------------------------------------------------------- map keys

struct MapTest : ::testing::Test {
    HeapAllocator al{"map"};
    ValueTable t;
    void TearDown() override {
        t.deinit(al);
        EXPECT_EQ(al.liveBlocks(), 0u);
    }
    void put(TValue k, double v) { ASSERT_EQ(t.put(al, k, TValue::makeNumber(v)), Err::None); }
    double at(TValue k) {
        std::optional<TValue> v = t.get(k);
        return v ? v->asNumber() : -1;
    }
};

TEST_F(MapTest, NumberKeysByTheirBits) {
    put(TValue::makeNumber(1), 1);
    put(TValue::makeNumber(1.0), 2);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(at(TValue::makeNumber(1)), 2);

    put(TValue::makeNumber(0.0), 3);
    put(TValue::makeNumber(-0.0), 4);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(at(TValue::makeNumber(0.0)), 3);
    EXPECT_EQ(at(TValue::makeNumber(-0.0)), 4);

    TValue nan = TValue::makeNumber(std::nan(""));
    TValue otherNan = TValue::fromBits(nan.bits ^ 1);
    ASSERT_TRUE(otherNan.isNumber());
    put(nan, 5);
    EXPECT_EQ(at(TValue::makeNumber(std::nan(""))), 5);
    EXPECT_EQ(at(otherNan), -1);
    ASSERT_TRUE(t.getKey(nan).has_value());
    EXPECT_EQ(t.getKey(nan)->bits, nan.bits);
}

// A slot's state is its key word: the all-zero word (+0) and the words next
// to the free and deleted marks are keys like any other, through growth.
TEST_F(MapTest, KeysNearTheSlotMarksSurviveGrowth) {
    const TValue keys[] = {
        TValue::makeNumber(0.0), TValue::makeNumber(-0.0), NIL_VAL, FALSE_VAL, TRUE_VAL,
        TValue::fromBits(4)};
    for (std::size_t i = 0; i < std::size(keys); ++i) put(keys[i], static_cast<double>(i));
    for (int n = 1; n <= 200; ++n) put(TValue::makeNumber(n + 0.5), n);
    EXPECT_GE(t.capacity(), 256u);
    EXPECT_EQ(t.count(), std::size(keys) + 200);
    for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(at(keys[i]), i) << i;
    std::size_t visited = 0;
    for (auto item : t) visited += t.get(item.key).has_value();
    EXPECT_EQ(visited, t.count());
}

TEST_F(MapTest, NilFalseTrueAreThreeKeys) {
    put(NIL_VAL, 1), put(FALSE_VAL, 2), put(TRUE_VAL, 3);
    EXPECT_EQ(t.count(), 3u);
    EXPECT_EQ(at(NIL_VAL), 1);
    EXPECT_EQ(at(FALSE_VAL), 2);
    EXPECT_EQ(at(TRUE_VAL), 3);
}

TEST_F(MapTest, KeysWithEqualHashesStayApart) {
    uint32_t saved = gHashSeed;
    gHashSeed = 0;
    TValue a = TValue::makeNumber(5260), b = TValue::makeNumber(134217805);
    ASSERT_EQ(a.hash(), b.hash());
    put(a, 1);
    put(b, 2);
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(at(a), 1);
    EXPECT_EQ(at(b), 2);
    t.deinit(al);
    gHashSeed = saved;
}

TEST(MapObject, AddPairCountsDistinctKeys) {
    testing::GcFixture f;
    OHmap* m = f.make<OHmap>();
    OArray* a1 = f.make<OArray>();
    OArray* a2 = f.make<OArray>();
    TValue s1 = f.str("k")->asValue(), s2 = f.str("k")->asValue();
    ASSERT_TRUE(m->addPair(*f.gc, s1, TValue::makeNumber(1)));
    ASSERT_TRUE(m->addPair(*f.gc, s2, TValue::makeNumber(2)));
    EXPECT_EQ(m->count, 1u);
    EXPECT_EQ(m->getValue(s1)->asNumber(), 2);
    ASSERT_TRUE(m->addPair(*f.gc, a1->asValue(), TValue::makeNumber(3)));
    ASSERT_TRUE(m->addPair(*f.gc, a2->asValue(), TValue::makeNumber(4)));
    EXPECT_EQ(m->count, 3u); // two arrays, even empty ones, are two keys
    EXPECT_EQ(m->getValue(a1->asValue())->asNumber(), 3);
    EXPECT_EQ(m->obj.getLen(), 3u);
    EXPECT_FALSE(m->getValue(NIL_VAL).has_value());
}

TEST(MapObject, UpdateAtTheLoadLimitGrowsButKeepsTheCount) {
    testing::GcFixture f;
    OHmap* m = f.make<OHmap>();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(m->addPair(*f.gc, TValue::makeNumber(i), NIL_VAL));
    ASSERT_EQ(m->values.capacity(), 8u);
    ASSERT_TRUE(m->addPair(*f.gc, TValue::makeNumber(2), TRUE_VAL));
    EXPECT_EQ(m->values.capacity(), 16u);
    EXPECT_EQ(m->count, 6u);
    EXPECT_EQ(*m->getValue(TValue::makeNumber(2)), TRUE_VAL);
}

TEST(MapObject, FailedGrowthLeavesTheMapUnchanged) {
    testing::GcFixture f;
    OHmap* m = f.make<OHmap>();
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(m->addPair(*f.gc, TValue::makeNumber(i), NIL_VAL));
    f.handy.failAfter(0);
    EXPECT_FALSE(m->addPair(*f.gc, TValue::makeNumber(99), NIL_VAL));
    f.handy.failAfter(-1);
    EXPECT_EQ(m->count, 6u);
    EXPECT_FALSE(m->getValue(TValue::makeNumber(99)).has_value());
}

} // namespace
} // namespace torvin
