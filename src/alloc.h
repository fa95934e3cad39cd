#pragma once
// Memory interfaces. A general-purpose allocator hands out blocks from the C
// heap and remembers how many it still holds, so teardown can report leaks.
// The collector's counting allocator (gc.h) presents the same interface over
// its internal allocator, which is why every consumer takes an Allocator&.
//
// Every routine reports failure by returning null / false; nothing throws.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define TORVIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVIN_ASAN 1
#endif
#endif

namespace torvin {

class Allocator {
public:
    virtual ~Allocator() = default;
    // Null on failure. A request for 0 bytes returns a unique non-null block.
    virtual void* alloc(std::size_t size) = 0;
    // Null on failure, the old block untouched. ptr may be null (a plain alloc).
    virtual void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) = 0;
    // ptr may be null. size is the size the block was obtained with.
    virtual void release(void* ptr, std::size_t size) = 0;

    template <typename T> T* allocArray(std::size_t n) {
        if (n > SIZE_MAX / sizeof(T)) return nullptr;
        return static_cast<T*>(alloc(n * sizeof(T)));
    }
    template <typename T> void releaseArray(T* p, std::size_t n) { release(p, n * sizeof(T)); }

    // Hands blocks kept for reuse back to the system, for a caller that has
    // just run short of memory. Nothing else changes.
    virtual void trim() {}
};

// The general-purpose allocator with a leak check at teardown.
//
// With keepSmall, blocks of 1 to POOL_MAX bytes (container storage and texts
// that come and go by the million) are obtained at their POOL_STEP-byte
// class's full size, and released ones are kept per class and handed out
// again first: the C heap's own path costs several times that, and bursts of
// frees after a collection overrun its caches. A kept block counts as
// released: the leak check, liveBlocks and liveBytes are what they would be
// without keeping. While a test injects failures nothing is kept or reused,
// so every request meets the C heap as it would without keeping. Under
// AddressSanitizer and in builds with assertions (the ones memcheck runs)
// nothing is kept or rounded, so the checker sees every free and overrun.
class HeapAllocator final : public Allocator {
public:
#if defined(NDEBUG) && !defined(TORVIN_ASAN)
    static constexpr bool KEEPS_SMALL = true;
#else
    static constexpr bool KEEPS_SMALL = false;
#endif
    static constexpr std::size_t POOL_STEP = 16;
    static constexpr std::size_t POOL_CLASSES = 16;
    static constexpr std::size_t POOL_MAX = POOL_STEP * POOL_CLASSES;
    // Kept blocks per class at most; more go back at once.
    static constexpr uint32_t POOL_KEEP = 4096;

    // mapFrom: the size from which a new block gets a mapping of its own
    // (below); 0 for never.
    explicit HeapAllocator(const char* name, bool keepSmall = false, std::size_t mapFrom = 0)
        : name_(name), keeps_(KEEPS_SMALL && keepSmall), mapFrom_(KEEPS_SMALL ? mapFrom : 0) {}
    ~HeapAllocator() override { trim(); }
    HeapAllocator(const HeapAllocator&) = delete;
    HeapAllocator& operator=(const HeapAllocator&) = delete;
    void* alloc(std::size_t size) override;
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override;
    void release(void* ptr, std::size_t size) override;
    void trim() override;

    // Writes a one-line report to standard error when blocks are still held;
    // returns true when none are. Never changes the exit status by itself.
    bool deinit();

    std::size_t liveBlocks() const { return blocks_; }
    std::size_t liveBytes() const { return bytes_; }

    // Tests only: fail every allocation once n more have succeeded (-1: never).
    void failAfter(long n) {
        failAfter_ = n;
        failOnce_ = false;
    }
    // Tests only: fail just the allocation that follows n more successes.
    void failOnceAfter(long n) {
        failAfter_ = n;
        failOnce_ = true;
    }
    // Allocations and growths asked for so far, failed ones included.
    std::size_t attempts() const { return attempts_; }

    // A new block of mapFrom bytes or more (the storage of a big table, a
    // group of slabs) gets a mapping of its own, in whole MAP_ALIGN-byte
    // pages aligned on their size, which the system is asked to back with
    // huge pages: the half MiB of a table of thirty thousand slots then
    // costs one page fault instead of a hundred and twenty-eight, and a
    // fault costs several times the filling of its page. The price is
    // resident memory: a block takes whole huge pages. A released one is
    // kept, up to SPARE_MAX of them, for the next block of the same mapping
    // size (a program that makes and drops big tables in turn maps nothing
    // again), and trim hands the kept ones back. When no mapping can be had,
    // or REGION_MAX are in use, the block comes from the C heap as before.
    // Release builds only: the builds that memory checkers run see every
    // block on the C heap.
    static constexpr std::size_t TABLE_MAP_FROM = std::size_t{256} << 10;
    static constexpr std::size_t MAP_ALIGN = std::size_t{2} << 20;
    static constexpr std::size_t REGION_MAX = 64;
    static constexpr std::size_t SPARE_MAX = 2;
    // Tests only: whether p is a block with a mapping of its own.
    bool mapped(const void* p) const { return findRegion(p) >= 0; }

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Region {
        void* at;
        std::size_t bytes; // the mapping's (mappingSize)
    };
    // A block up to MAP_ALIGN bytes takes one whole huge page; a bigger one
    // as many as it fills, and plain pages for the rest (a table's header
    // takes it just past a power of two), so no huge page holds only a tail.
    static std::size_t mappingSize(std::size_t size) {
        if (size <= MAP_ALIGN) return MAP_ALIGN;
        constexpr std::size_t PAGE = 4096;
        return (size + PAGE - 1) & ~(PAGE - 1);
    }
    bool mapsBig(std::size_t size) const { return mapFrom_ != 0 && size >= mapFrom_; }
    // A block in a mapping of its own for size bytes, or null.
    void* mapBig(std::size_t size);
    // The index in regions_ of the mapping starting at p, or -1.
    std::ptrdiff_t findRegion(const void* p) const;
    // Back to the spares, or to the system when they are full.
    void unmapBig(std::size_t i);
    bool shouldFail();
    bool pooled(std::size_t size) const { return keeps_ && size - 1 < POOL_MAX; } // 0 is not
    static std::size_t poolClass(std::size_t size) { return (size - 1) / POOL_STEP; }
    // What is asked of the C heap for a request of size bytes.
    std::size_t heapSize(std::size_t size) const {
        if (pooled(size)) return (poolClass(size) + 1) * POOL_STEP;
        return size == 0 ? 1 : size;
    }
    const char* name_;
    bool keeps_;
    std::size_t mapFrom_;
    FreeBlock* pool_[POOL_CLASSES] = {};
    uint32_t kept_[POOL_CLASSES] = {};
    std::size_t blocks_ = 0;
    std::size_t bytes_ = 0;
    long failAfter_ = -1;
    bool failOnce_ = false;
    std::size_t attempts_ = 0;
    Region regions_[REGION_MAX] = {}; // the mapped blocks in use
    std::size_t regionCount_ = 0;
    Region spares_[SPARE_MAX] = {};
    std::size_t spareCount_ = 0;
};

// Settles how the C heap serves the big blocks of a run; the process calls it
// once, before its allocators hand out a block. Returns true on the call that
// changed something, false on any later call and where there is nothing to
// change (other C libraries, AddressSanitizer's own heap).
bool tuneCHeap();

// A growable array of trivially copyable items over an allocator (the handy
// allocator as a rule). Growth reports failure as false and leaves the list
// as it was; std::vector would abort instead. The owner frees it.
template <typename T> struct List {
    T* items = nullptr;
    std::size_t len = 0;
    std::size_t cap = 0;

    // Room for at least n items; capacity grows from c to c + c/2 + 8.
    [[nodiscard]] bool reserve(Allocator& al, std::size_t n) {
        if (n <= cap) return true;
        std::size_t c = cap;
        while (c < n) {
            std::size_t next = c + c / 2 + 8;
            if (next < c) return false;
            c = next;
        }
        if (c > SIZE_MAX / sizeof(T)) return false;
        void* p = al.resize(items, cap * sizeof(T), c * sizeof(T));
        if (!p) return false;
        items = static_cast<T*>(p);
        cap = c;
        return true;
    }
    [[nodiscard]] bool append(Allocator& al, T v) {
        if (len == cap && !reserve(al, len + 1)) return false;
        items[len++] = v;
        return true;
    }
    T pop() { return items[--len]; }
    T& operator[](std::size_t i) { return items[i]; }
    const T& operator[](std::size_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + len; }
    const T* begin() const { return items; }
    const T* end() const { return items + len; }
    bool empty() const { return len == 0; }
    void clear() { len = 0; }
    void free(Allocator& al) {
        al.release(items, cap * sizeof(T));
        items = nullptr;
        len = cap = 0;
    }
};

} // namespace torvin
