#pragma once
// What both fuzz targets share: allocators with a byte ceiling, so that an
// input which builds ever larger strings meets the interpreter's own
// out-of-memory paths instead of the fuzzer's memory limit, and a check that
// every block is back when a run has been torn down.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "alloc.h"
#include "gc.h"

namespace torvin::fuzz {

// Out-of-memory mode (TORVIN_FUZZ_OOM set): every allocation of both
// allocators fails once this many more have succeeded, so each input also
// walks one of the interpreter's failure paths and the teardown after it.
// With TORVIN_FUZZ_OOM=once only that one allocation fails and every later
// one succeeds: the collection that makes room, the second try, and the
// run going on after them. -1: never.
inline long failCountdown = -1;
inline bool failOnce = false;
inline bool failNow() {
    if (failCountdown < 0) return false;
    if (failCountdown == 0) {
        if (failOnce) failCountdown = -1;
        return true;
    }
    --failCountdown;
    return false;
}

// Bytes handed out in this run by both allocators together, released or
// not. The ceiling on what is held does not bound the work: joining a large
// string to itself a few thousand times copies far more than it keeps. Past
// WORK_CAP every allocation fails, so such an input ends on the
// interpreter's out-of-memory paths in well under a second.
inline std::size_t allocatedSoFar = 0;
inline constexpr std::size_t WORK_CAP = std::size_t{256} << 20;
inline bool overWorkCap(std::size_t more) {
    if (more > WORK_CAP - allocatedSoFar) return true;
    allocatedSoFar += more;
    return false;
}

class CappedAllocator final : public Allocator {
public:
    CappedAllocator(const char* name, std::size_t cap) : name_(name), cap_(cap) {}
    void* alloc(std::size_t size) override {
        if (size > cap_ - bytes_ || failNow() || overWorkCap(size)) return nullptr;
        void* p = std::malloc(size == 0 ? 1 : size);
        if (!p) return nullptr;
        ++blocks_;
        bytes_ += size;
        return p;
    }
    void* resize(void* ptr, std::size_t oldSize, std::size_t newSize) override {
        if (!ptr) return alloc(newSize);
        if (newSize > oldSize && newSize - oldSize > cap_ - bytes_) return nullptr;
        if (failNow() || (newSize > oldSize && overWorkCap(newSize))) return nullptr;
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
// must be back afterwards. In out-of-memory mode the input's own bytes pick
// the allocation that fails first, so a finding replays exactly.
template <typename Body> int withCollector(const uint8_t* data, std::size_t size, Body body) {
    static const char* oomEnv = std::getenv("TORVIN_FUZZ_OOM");
    static const bool oomMode = oomEnv != nullptr;
    failOnce = oomMode && std::string_view(oomEnv) == "once";
    if (oomMode) {
        uint32_t h = 2166136261u;
        for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
        failCountdown = static_cast<long>(h % 3000);
    }
    allocatedSoFar = 0;
    CappedAllocator internal("internal", INTERNAL_CAP);
    CappedAllocator handy("handy", HANDY_CAP);
    {
        Result<Gc*> made = Gc::create(internal, handy);
        if (made) {
            Gc* gc = *made;
            gc->boot(Writer{sinkFd()}, Writer{sinkFd()});
            body(gc);
            gc->freeGc(internal);
        }
    }
    failCountdown = -1;
    internal.expectEmpty();
    handy.expectEmpty();
    return 0;
}

} // namespace torvin::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    torvin::fuzz::isolate();
    return 0;
}
