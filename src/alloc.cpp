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
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) return nullptr;
    ++blocks_;
    bytes_ += size;
    return p;
}

void* HeapAllocator::resize(void* ptr, std::size_t oldSize, std::size_t newSize) {
    if (!ptr) return alloc(newSize);
    if (shouldFail()) return nullptr;
    void* p = std::realloc(ptr, newSize == 0 ? 1 : newSize);
    if (!p) return nullptr;
    bytes_ = bytes_ - oldSize + newSize;
    return p;
}

void HeapAllocator::release(void* ptr, std::size_t size) {
    if (!ptr) return;
    std::free(ptr);
    --blocks_;
    bytes_ -= size;
}

bool HeapAllocator::deinit() {
    if (blocks_ == 0) return true;
    char line[160];
    int n = std::snprintf(line, sizeof line, "torvin: %s allocator: %zu block(s), %zu byte(s) still held\n",
                          name_, blocks_, bytes_);
    // Best effort: a failed report must not change how the process ends.
    if (n > 0) toStderr(std::string_view(line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1));
    return false;
}

} // namespace torvin
