#pragma once
// A collector over two leak-checked allocators, with its own value stack and
// an optional capture of standard output. Collection is off unless a test
// asks for it, so each test decides exactly when a collection runs.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "alloc.h"
#include "gc.h"
#include "stack.h"

namespace torvin::testing {

struct GcFixture {
    HeapAllocator internal{"internal"};
    HeapAllocator handy{"handy"};
    Gc* gc = nullptr;
    std::unique_ptr<VStack> stack = std::make_unique<VStack>();
    std::FILE* out = nullptr;

    // capture: standard output of the collector goes to a temporary file.
    // carve: fresh small blocks come from slabs, as in a run of a script.
    explicit GcFixture(bool capture = false, bool carve = false) {
        Result<Gc*> g = Gc::create(internal, handy, carve);
        if (!g) std::abort();
        gc = *g;
        STRESS_GC = DEBUG_GC = false;
        NO_GC = true;
        gc->nextGc = 0;
        int fd = 1;
        if (capture) {
            out = std::tmpfile();
            fd = fileno(out);
        }
        gc->boot(Writer{fd}, Writer{2});
        stack->reset();
        gc->stack = stack.get();
    }
    ~GcFixture() {
        DEBUG_GC = false;
        gc->free();
        gc->freeGc(internal);
        STRESS_GC = DEBUG_GC = NO_GC = false;
        EXPECT_EQ(handy.liveBlocks(), 0u) << "handy allocator leaks";
        EXPECT_EQ(internal.liveBlocks(), 0u) << "internal allocator leaks";
        if (out) std::fclose(out);
    }

    // Everything written to the captured output so far; clears it.
    std::string takeOutput() {
        std::string s;
        int fd = fileno(out);
        off_t end = lseek(fd, 0, SEEK_END);
        s.resize(static_cast<std::size_t>(end));
        if (end > 0 && pread(fd, s.data(), s.size(), 0) != end) s.clear();
        if (ftruncate(fd, 0) != 0) s += "<truncate failed>";
        lseek(fd, 0, SEEK_SET);
        return s;
    }

    OString* str(std::string_view text) {
        Result<OString*> s = gc->copyString(text);
        EXPECT_TRUE(s.ok());
        return s ? *s : nullptr;
    }
    template <typename T> T* make() {
        Result<T*> o = gc->newObj<T>();
        EXPECT_TRUE(o.ok());
        return o ? *o : nullptr;
    }
    void push(TValue v) { ASSERT_EQ(stack->push(v), Err::None); }

    std::size_t objectCount() const {
        std::size_t n = 0;
        for (TObj* o = gc->objects; o; o = o->next) ++n;
        return n;
    }
    bool alive(const void* p) const {
        for (TObj* o = gc->objects; o; o = o->next)
            if (o == p) return true;
        return false;
    }
};

} // namespace torvin::testing
