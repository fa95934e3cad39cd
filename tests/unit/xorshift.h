#pragma once
// Seeded pseudo-random words for tests that sweep many generated cases: the
// same seed gives the same cases on every build, so a failure can be rerun.

#include <cstdint>

namespace torvin {

// Marsaglia's 64-bit xorshift (13, 7, 17). The seed must not be 0.
class XorShift64 {
public:
    explicit XorShift64(uint64_t seed) : x_(seed) {}
    uint64_t operator()() {
        x_ ^= x_ << 13;
        x_ ^= x_ >> 7;
        x_ ^= x_ << 17;
        return x_;
    }

private:
    uint64_t x_;
};

} // namespace torvin
