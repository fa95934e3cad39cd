#pragma once
// What both fuzz targets share: allocators with a byte ceiling, so that an
// input which builds ever larger strings meets the interpreter's own
// out-of-memory paths instead of the fuzzer's memory limit, and a check that
// every block is back when a run has been torn down.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "alloc.h"
#include "gc.h"

namespace torvin::fuzz {

class CappedAllocator final : public Allocator {
public:
    CappedAllocator(const char* name, std::size_t cap) : name_(name), cap_(cap) {}
    void* alloc(std::size_t size) override {
        if (size > cap_ - bytes_) return nullptr;
        void* p = std::malloc(size == 0 ? 1 : size);
        if (!p) return nullptr;
        ++blocks_;
        bytes_ += size;
        return p;
    }
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override {
        if (!ptr) return alloc(newSize);
        if (newSize > oldSize && newSize - oldSize > cap_ - bytes_) return nullptr;
        void* p = std::realloc(ptr, newSize == 0 ? 1 : newSize);
        if (!p) return nullptr;
        bytes_ = bytes_ - oldSize + newSize;
        return p;
    }
    void release(void* ptr, std::size_t size) override {
        if (!ptr) return;
        std::free(ptr);
        --blocks_;
        bytes_ -= size;
    }
    // A block still held after teardown is a leak, and a leak is a finding.
    void expectEmpty() const {
        if (blocks_ == 0 && bytes_ == 0) return;
        std::fprintf(stderr, "fuzz: %s allocator: %zu block(s), %zu byte(s) still held\n", name_,
                     blocks_, bytes_);
        std::abort();
    }

private:
    const char* name_;
    std::size_t cap_;
    std::size_t blocks_ = 0;
    std::size_t bytes_ = 0;
};

// Room enough for any sensible script, small enough that a run never meets
// the fuzzer's own limit (-rss_limit_mb, 2 GiB by default).
inline constexpr std::size_t HANDY_CAP = std::size_t{256} << 20;
inline constexpr std::size_t INTERNAL_CAP = std::size_t{256} << 20;

// The descriptor every run writes to: output is thrown away, but the writes
// still happen, so the printing paths are exercised in full.
inline int sinkFd() {
    static int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// Standard input from /dev/null keeps an import of /dev/stdin from waiting
// forever. (The working directory stays: libFuzzer resolves the corpus
// paths against it; run.sh starts each campaign in a folder of its own.)
inline void isolate() {
    int in = ::open("/dev/null", O_RDONLY);
    if (in > 0) {
        (void)::dup2(in, 0);
        ::close(in);
    }
}

// One run's collector over fresh capped allocators, with the run's output
// thrown away: body(gc) does the work and must leave the collector freed
// (Gc::free, which Vm::freeVm calls) but not the record itself. Every block
// must be back afterwards.
template <typename Body> int withCollector(Body body) {
    CappedAllocator internal("internal", INTERNAL_CAP);
    CappedAllocator handy("handy", HANDY_CAP);
    {
        Result<Gc*> made = Gc::create(internal, handy);
        if (!made) return 0;
        Gc* gc = *made;
        gc->boot(Writer{sinkFd()}, Writer{sinkFd()});
        body(gc);
        gc->freeGc(internal);
    }
    internal.expectEmpty();
    handy.expectEmpty();
    return 0;
}

} // namespace torvin::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    torvin::fuzz::isolate();
    return 0;
}
