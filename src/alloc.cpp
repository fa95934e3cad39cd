#include "alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "io.h"

namespace torvin {

bool HeapAllocator::shouldFail() {
    ++attempts_;
    if (failAfter_ < 0) return false;
    if (failAfter_ == 0) {
        if (failOnce_) failAfter_ = -1;
        return true;
    }
    --failAfter_;
    return false;
}

void* HeapAllocator::mapBig(std::size_t size) {
    if (regionCount_ == REGION_MAX) return nullptr;
    std::size_t bytes = mappingSize(size);
    void* at = nullptr;
    for (std::size_t i = 0; i < spareCount_; ++i) {
        if (spares_[i].bytes == bytes) {
            at = spares_[i].at;
            spares_[i] = spares_[--spareCount_];
            break;
        }
    }
    if (!at) {
        // Mapped with a huge page's slack, then cut down to the aligned
        // part: only a page aligned on its size can be a huge one.
        std::size_t span = bytes + MAP_ALIGN;
        void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return nullptr;
        auto* base = static_cast<char*>(m);
        auto* aligned = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(base) + MAP_ALIGN - 1) & ~uintptr_t{MAP_ALIGN - 1});
        if (aligned > base) munmap(base, static_cast<std::size_t>(aligned - base));
        std::size_t after = static_cast<std::size_t>(base + span - (aligned + bytes));
        if (after > 0) munmap(aligned + bytes, after);
        (void)madvise(aligned, bytes, MADV_HUGEPAGE); // a hint: without it, plain pages
        at = aligned;
    }
    regions_[regionCount_++] = Region{at, bytes};
    return at;
}

std::ptrdiff_t HeapAllocator::findRegion(const void* p) const {
    for (std::size_t i = 0; i < regionCount_; ++i)
        if (regions_[i].at == p) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

void HeapAllocator::unmapBig(std::size_t i) {
    Region r = regions_[i];
    regions_[i] = regions_[--regionCount_];
    if (spareCount_ < SPARE_MAX) {
        spares_[spareCount_++] = r;
        return;
    }
    munmap(r.at, r.bytes);
}

void* HeapAllocator::alloc(std::size_t size) {
    if (shouldFail()) return nullptr;
    void* p = nullptr;
    if (mapsBig(size)) p = mapBig(size);
    if (pooled(size) && failAfter_ < 0) {
        std::size_t c = poolClass(size);
        if (FreeBlock* b = pool_[c]) {
            pool_[c] = b->next;
            --kept_[c];
            p = b;
        }
    }
    if (!p) p = std::malloc(heapSize(size));
    if (!p) return nullptr;
    ++blocks_;
    bytes_ += size;
    return p;
}

void* HeapAllocator::resize(void* ptr, std::size_t oldSize, std::size_t newSize) {
    if (!ptr) return alloc(newSize);
    if (mapsBig(oldSize) && findRegion(ptr) >= 0) {
        // The mapping is moved, as realloc would: into a new block.
        void* q = alloc(newSize);
        if (!q) return nullptr;
        std::memcpy(q, ptr, oldSize < newSize ? oldSize : newSize);
        release(ptr, oldSize);
        return q;
    }
    if (shouldFail()) return nullptr;
    void* p = ptr;
    // Within one class the block already has the room.
    if (!(pooled(oldSize) && pooled(newSize) && poolClass(oldSize) == poolClass(newSize)))
        p = std::realloc(ptr, heapSize(newSize));
    if (!p) return nullptr;
    bytes_ = bytes_ - oldSize + newSize;
    return p;
}

void HeapAllocator::release(void* ptr, std::size_t size) {
    if (!ptr) return;
    --blocks_;
    bytes_ -= size;
    if (mapsBig(size)) {
        if (std::ptrdiff_t i = findRegion(ptr); i >= 0) {
            unmapBig(static_cast<std::size_t>(i));
            return;
        }
    }
    if (pooled(size) && failAfter_ < 0) {
        std::size_t c = poolClass(size);
        if (kept_[c] < POOL_KEEP) {
            FreeBlock* b = static_cast<FreeBlock*>(ptr);
            b->next = pool_[c];
            pool_[c] = b;
            ++kept_[c];
            return;
        }
    }
    std::free(ptr);
}

void HeapAllocator::trim() {
    for (std::size_t i = 0; i < spareCount_; ++i) munmap(spares_[i].at, spares_[i].bytes);
    spareCount_ = 0;
    for (std::size_t c = 0; c < POOL_CLASSES; ++c) {
        while (FreeBlock* b = pool_[c]) {
            pool_[c] = b->next;
            std::free(b);
        }
        kept_[c] = 0;
    }
}

bool HeapAllocator::deinit() {
    if (blocks_ == 0) return true;
    char line[160];
    int n = std::snprintf(line, sizeof line,
                          "torvin: %s allocator: %zu block(s), %zu byte(s) still held\n", name_,
                          blocks_, bytes_);
    // Best effort: a failed report must not change how the process ends.
    if (n > 0)
        toStderr(std::string_view(line,
                                  static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1));
    return false;
}

namespace {

bool heapTuned = false;

#if defined(__GLIBC__) && !defined(TORVIN_ASAN)
// glibc gives every block above its mapping threshold (128 KiB at start) a
// mapping of its own, faulted in page by page and unmapped again when freed,
// and hands the top of its heap back to the system once more than its trim
// threshold (128 KiB) lies free there. A table that doubles past that size
// takes fresh pages at every growth, and a program that makes and drops such
// tables in turn takes them again each time; a page fault costs several times
// the work of filling the page. Freeing a mapped block raises the mapping
// threshold to the block's size (at most 32 MiB; 512 KiB on 32-bit systems)
// and the trim threshold to twice that, so one block mapped and freed at
// start-up raises both at once and leaves glibc to go on raising them as it
// would by itself: bigger blocks still get mappings of their own, given back
// when they die. The price is that the smaller blocks of a growing table stay
// in the heap for reuse, a few MiB at most.
constexpr std::size_t PRIME_BYTES = std::size_t{4} << 20;
// On 32-bit systems that ceiling is as far as the mapping threshold ever
// goes, so setting it there with mallopt loses nothing dynamic, and lets the
// trim threshold go above twice it: tables made and dropped in turn then
// keep their pages as they do on 64-bit systems.
constexpr int MAP_THRESHOLD_32 = 512 << 10;
constexpr int TRIM_THRESHOLD_32 = 8 << 20;
#endif

} // namespace

bool tuneCHeap() {
    if (heapTuned) return false;
    heapTuned = true;
#if defined(__GLIBC__) && !defined(TORVIN_ASAN)
    if constexpr (sizeof(void*) < 8) {
        bool mapping = mallopt(M_MMAP_THRESHOLD, MAP_THRESHOLD_32) == 1;
        bool trim = mallopt(M_TRIM_THRESHOLD, TRIM_THRESHOLD_32) == 1;
        return mapping && trim;
    }
    // Through a volatile pointer, so that no compiler drops the pair as dead.
    void* volatile block = std::malloc(PRIME_BYTES);
    std::free(block);
    return true;
#else
    return false;
#endif
}

} // namespace torvin
