#pragma once
// Memory interfaces. A general-purpose allocator hands out blocks from the C
// heap and remembers how many it still holds, so teardown can report leaks.
// The collector's counting allocator (gc.h) presents the same interface over
// its internal allocator, which is why every consumer takes an Allocator&.
//
// Every routine reports failure by returning null / false; nothing throws.

#include <cstddef>
#include <cstdint>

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
};

// The general-purpose allocator with a leak check at teardown.
class HeapAllocator final : public Allocator {
public:
    explicit HeapAllocator(const char* name) : name_(name) {}
    void* alloc(std::size_t size) override;
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override;
    void release(void* ptr, std::size_t size) override;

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

private:
    bool shouldFail();
    const char* name_;
    std::size_t blocks_ = 0;
    std::size_t bytes_ = 0;
    long failAfter_ = -1;
    bool failOnce_ = false;
    std::size_t attempts_ = 0;
};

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
