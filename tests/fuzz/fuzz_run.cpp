// libFuzzer target: arbitrary bytes compiled and run as a script, with the
// fuzz build's tick budget bounding loops and calls so every input ends, and
// standard output thrown away.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver.h"
#include "fuzz_budget.h"
#include "fuzz_support.h"
#include "gc.h"

#if !TORVIN_FUZZ_BUDGET
#error "fuzz_run needs the tick budget (TORVIN_FUZZ_BUDGET=1)"
#endif

using namespace torvin;

namespace {
// Backward jumps and calls per input: enough for real loops, few enough that
// a busy input ends in well under a second even when each pass does work
// that grows with the pass count (joining ever longer strings). Under
// TORVIN_STRESS or TORVIN_DEBUG_GC every allocation walks the whole heap,
// so that bound is tighter still.
constexpr uint64_t TICKS = 4000;
constexpr uint64_t STRESS_TICKS = 400;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view src(reinterpret_cast<const char*>(data), size);
    return fuzz::withCollector(data, size, [src](Gc* gc) {
        fuzzTicks = (STRESS_GC || DEBUG_GC) ? STRESS_TICKS : TICKS;
        // _run frees the machine and, through it, the collector's objects.
        (void)_run(src, gc);
        fuzzTicks = 0;
    });
}
