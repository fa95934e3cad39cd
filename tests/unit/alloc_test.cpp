// The general-purpose allocator: its counts and leak check, and the blocks
// it keeps for reuse when asked to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "alloc.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace torvin {
namespace {

// The same requests give the same counts whether small blocks are kept or not.
TEST(HeapAllocator, KeepingLeavesTheCountsAsTheyWere) {
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 100, 255, 256, 257, 4096};
    HeapAllocator plain{"plain"};
    HeapAllocator keeping{"keeping", true};
    for (int round = 0; round < 3; ++round) {
        std::vector<void*> a, b;
        for (std::size_t s : sizes) {
            a.push_back(plain.alloc(s));
            b.push_back(keeping.alloc(s));
            ASSERT_NE(a.back(), nullptr);
            ASSERT_NE(b.back(), nullptr);
        }
        EXPECT_EQ(keeping.liveBlocks(), plain.liveBlocks());
        EXPECT_EQ(keeping.liveBytes(), plain.liveBytes());
        for (std::size_t i = 0; i < a.size(); ++i) {
            plain.release(a[i], sizes[i]);
            keeping.release(b[i], sizes[i]);
        }
        EXPECT_EQ(keeping.liveBlocks(), 0u);
        EXPECT_EQ(keeping.liveBytes(), 0u);
    }
    // Kept blocks are no leak.
    EXPECT_TRUE(keeping.deinit());
    EXPECT_TRUE(plain.deinit());
}

TEST(HeapAllocator, ReleasedSmallBlockIsHandedOutAgainInItsClass) {
    if (!HeapAllocator::KEEPS_SMALL) GTEST_SKIP() << "nothing is kept in this build";
    HeapAllocator al{"keeping", true};
    void* p = al.alloc(20);
    al.release(p, 20);
    EXPECT_EQ(al.alloc(32), p); // 17 to 32 share a class
    al.release(p, 32);
    void* q = al.alloc(33);
    EXPECT_NE(q, p);
    EXPECT_EQ(al.alloc(17), p);
    al.release(p, 17);
    al.release(q, 33);
}

// While failures are injected, the allocator meets the C heap as it would
// without keeping: a kept block is neither handed out nor added to.
TEST(HeapAllocator, InjectedFailuresBypassTheKeptBlocks) {
    HeapAllocator al{"keeping", true};
    void* p = al.alloc(24);
    al.release(p, 24);
    al.failOnceAfter(0);
    EXPECT_EQ(al.alloc(24), nullptr);
    al.failAfter(10);
    void* q = al.alloc(24);
    ASSERT_NE(q, nullptr);
    if (HeapAllocator::KEEPS_SMALL) {
        EXPECT_NE(q, p); // p is still kept, so the C heap cannot return it
    }
    al.release(q, 24);
    al.failAfter(-1);
    // q went back to the C heap; p is the one kept block.
    void* r = al.alloc(24);
    if (HeapAllocator::KEEPS_SMALL) {
        EXPECT_EQ(r, p);
    }
    EXPECT_EQ(al.liveBlocks(), 1u);
    al.release(r, 24);
}

// Growing and shrinking within a class, across classes and past the largest
// kept size: the bytes that fit both sizes survive, and every byte of the
// new size can be written.
TEST(HeapAllocator, ResizeKeepsTheBytesThatFit) {
    struct Case {
        std::size_t from, to;
    };
    const Case cases[] = {{10, 12},   {10, 16},   {10, 40},   {40, 10},   {200, 300},
                          {300, 200}, {300, 600}, {256, 257}, {257, 256}, {1, 4096}};
    for (bool keep : {false, true}) {
        HeapAllocator al{"resize", keep};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) +
                         (keep ? " kept" : ""));
            auto* p = static_cast<unsigned char*>(al.alloc(c.from));
            ASSERT_NE(p, nullptr);
            for (std::size_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
            auto* r = static_cast<unsigned char*>(al.resize(p, c.from, c.to));
            ASSERT_NE(r, nullptr);
            std::size_t keepN = c.from < c.to ? c.from : c.to;
            for (std::size_t i = 0; i < keepN; ++i)
                ASSERT_EQ(r[i], static_cast<unsigned char>(i * 7 + 1));
            std::memset(r, 0xAB, c.to);
            EXPECT_EQ(al.liveBytes(), c.to);
            al.release(r, c.to);
        }
        EXPECT_TRUE(al.deinit());
    }
}

// Big blocks get mappings of their own, aligned for huge pages; a released
// one serves the next of its mapping size, a resized one moves with its
// bytes, and when the mappings run out or fail to come, blocks come from
// the C heap and go back there; the counts stay exact throughout.
TEST(HeapAllocator, BigBlocksGetMappingsOfTheirOwn) {
    if (!HeapAllocator::KEEPS_SMALL) GTEST_SKIP() << "no mappings of its own in this build";
    constexpr std::size_t big = HeapAllocator::TABLE_MAP_FROM;
    HeapAllocator al{"big", true, big};
    auto* a = static_cast<unsigned char*>(al.alloc(big + 8)); // a table's header on top
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(al.mapped(a));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % HeapAllocator::MAP_ALIGN, 0u);
    void* small = al.alloc(big - 1);
    EXPECT_FALSE(al.mapped(small));
    for (std::size_t i = 0; i < big + 8; ++i) a[i] = static_cast<unsigned char>(i * 7 + 1);

    // Grown past one huge page, then shrunk back below it: the bytes move.
    const std::size_t sizes[] = {3 * HeapAllocator::MAP_ALIGN + 8, big + 8};
    std::size_t size = big + 8;
    for (std::size_t to : sizes) {
        auto* r = static_cast<unsigned char*>(al.resize(a, size, to));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(al.mapped(r));
        for (std::size_t i = 0; i < big + 8; ++i)
            ASSERT_EQ(r[i], static_cast<unsigned char>(i * 7 + 1));
        std::memset(r + big + 8, 0xAB, to - (big + 8));
        EXPECT_EQ(al.liveBytes(), to + big - 1);
        a = r;
        size = to;
    }
    al.release(a, size);
    void* again = al.alloc(2 * big); // the same mapping size: the kept one
    EXPECT_EQ(again, a);
    al.release(again, 2 * big);

    // An injected failure fails a big block too.
    al.failOnceAfter(0);
    EXPECT_EQ(al.alloc(big), nullptr);

    // More than the mappings there may be: the rest from the C heap.
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < HeapAllocator::REGION_MAX + 2; ++i) {
        blocks.push_back(al.alloc(big));
        ASSERT_NE(blocks.back(), nullptr);
    }
    EXPECT_TRUE(al.mapped(blocks[HeapAllocator::REGION_MAX - 1]));
    EXPECT_FALSE(al.mapped(blocks[HeapAllocator::REGION_MAX]));
    for (void* b : blocks) al.release(b, big);
    al.release(small, big - 1);
    EXPECT_EQ(al.liveBlocks(), 0u);
    EXPECT_TRUE(al.deinit());
}

TEST(HeapAllocator, TrimKeepsTheCounts) {
    HeapAllocator al{"keeping", true};
    void* live = al.alloc(8);
    for (std::size_t s = 1; s <= HeapAllocator::POOL_MAX; s += 5) al.release(al.alloc(s), s);
    al.trim();
    EXPECT_EQ(al.liveBlocks(), 1u);
    EXPECT_EQ(al.liveBytes(), 8u);
    al.release(live, 8);
    EXPECT_TRUE(al.deinit());
}

// Tuned, the C heap serves a block of a doubling table's size from pages it
// keeps for reuse when the block is freed, while a block far bigger still
// gets a mapping of its own and gives it back to the system when it is freed.
TEST(CHeap, TunedOnceTablesComeFromTheHeapHugeBlocksAreGivenBack) {
#if !defined(__GLIBC__) || defined(TORVIN_ASAN)
    GTEST_SKIP() << "only glibc's own heap is tuned";
#else
    ASSERT_TRUE(tuneCHeap());
    EXPECT_FALSE(tuneCHeap());
    const std::size_t mapped = mallinfo2().hblks;
    void* huge = std::malloc(std::size_t{64} << 20);
    ASSERT_NE(huge, nullptr);
    if (mallinfo2().hblks != mapped + 1) {
        std::free(huge);
        GTEST_SKIP() << "the C heap is not glibc's own (a memory checker's?)";
    }
    std::free(huge);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    const std::size_t tableBytes = sizeof(void*) >= 8 ? std::size_t{3} << 20
                                                      : std::size_t{400} << 10;
    void* table = std::malloc(tableBytes);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    const std::size_t heapBytes = mallinfo2().arena;
    std::free(table);
    EXPECT_EQ(mallinfo2().arena, heapBytes);
#endif
}

} // namespace
} // namespace torvin
