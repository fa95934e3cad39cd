#pragma once
// Booting and tearing down a whole machine over two leak-checked allocators,
// the way the driver does, for the fixtures that run real machine code.

#include <gtest/gtest.h>

#include "alloc.h"
#include "gc.h"
#include "vm.h"

namespace torvin::testing {

// Creates and boots the collector (writing to outFd) and the machine. On a
// failure the test stops with what was made so far left in gc / vm.
inline void bootMachine(HeapAllocator& internal, HeapAllocator& handy, int outFd, Gc*& gc,
                        Vm*& vm) {
    Result<Gc*> g = Gc::create(internal, handy);
    ASSERT_TRUE(g.ok());
    gc = *g;
    gc->boot(Writer{outFd}, Writer{2});
    Result<Vm*> v = Vm::newVm(gc->hal());
    ASSERT_TRUE(v.ok());
    vm = *v;
    ASSERT_EQ(vm->bootVm(gc), Err::None);
}

// Frees the machine and the collector, then wants every block back.
inline void freeMachine(HeapAllocator& internal, HeapAllocator& handy, Gc* gc, Vm* vm) {
    if (vm) vm->freeVm();
    if (gc) gc->freeGc(internal);
    EXPECT_EQ(handy.liveBlocks(), 0u) << "handy allocator leaks";
    EXPECT_EQ(internal.liveBlocks(), 0u) << "internal allocator leaks";
}

} // namespace torvin::testing
