#include "alloc.h"

#include <cstdio>
#include <cstdlib>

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

void* HeapAllocator::alloc(std::size_t size) {
    if (shouldFail()) return nullptr;
    void* p = nullptr;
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

} // namespace torvin
