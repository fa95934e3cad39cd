#pragma once
// A bound on the work of one run, for the fuzz targets alone: every backward
// jump and every call spends one tick, so no input can loop or recurse
// forever and each one ends with an ordinary run-time error instead. Every
// other build compiles the test away.

#include <cstdint>
#include <string_view>

namespace torvin {

#if TORVIN_FUZZ_BUDGET
// Ticks left in this run; 0 is no bound at all. The fuzz target sets it
// before every run.
inline uint64_t fuzzTicks = 0;
inline bool fuzzBudgetSpent() { return fuzzTicks != 0 && --fuzzTicks == 0; }
#else
constexpr bool fuzzBudgetSpent() { return false; }
#endif

inline constexpr std::string_view FUZZ_BUDGET_SPENT = "The run's instruction budget is spent";

} // namespace torvin
