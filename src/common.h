#pragma once
// The error codes and their carriers every layer shares.
// Failures travel as values (Err / Result<T>); the runtime builds without
// exceptions, so nothing here may throw.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>

// A precondition the code trusts rather than tests: checked in builds with
// assertions (debug, switch), compiled away in release (NDEBUG), where the
// condition is not even evaluated.
#ifdef NDEBUG
#define TORVIN_ASSERT(cond) static_cast<void>(sizeof(!(cond)))
#else
#define TORVIN_ASSERT(cond) assert(cond)
#endif

namespace torvin {

enum class [[nodiscard]] Err : uint8_t{
    None, OutOfMemory, StackOverflow, StackUnderflow, WriteFailed, OpenFailed, ReadFailed,
};

// The error's name as the start-up code prints it ("error: OutOfMemory").
const char* errName(Err e);

// A T or an Err. C++20 has no std::expected, and the runtime cannot throw.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T v) : val_(std::move(v)), err_(Err::None) {}
    Result(Err e) : val_(), err_(e) {}
    explicit operator bool() const { return err_ == Err::None; }
    bool ok() const { return err_ == Err::None; }
    Err error() const { return err_; }
    T& value() { return val_; }
    const T& value() const { return val_; }
    T& operator*() { return val_; }
    T* operator->() { return &val_; }

private:
    T val_;
    Err err_;
};

} // namespace torvin
