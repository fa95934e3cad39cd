#pragma once
// Arbitrary-precision signed integers, one decimal digit per byte, least
// significant digit first, with a separate sign.
//
// A Bnum is no heap object: the record and its digits come from the allocator
// handed to each routine (the collector's handy allocator), exactly one
// big-integer object owns it, and it is freed with that object. Nothing here
// can start a collection.
//
// Representation: results of arithmetic carry no most-significant zeros and a
// zero result has no digits; a value read from text keeps its digits as
// written ("007" has three). Magnitude comparison looks past such leading
// zeros, so they never change what the arithmetic gives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"

namespace torvin {

enum class BnSign : uint8_t { Zero = 0, Pos = 1, Neg = 2 };
enum class BnComp : uint8_t { Lt = 0, Gt = 1, Eq = 2 };

inline bool isdig(char c) { return c >= '0' && c <= '9'; }

// A text made by Bnum::toString; release it with release(al).
struct BnText {
    char* chars = nullptr;
    std::size_t len = 0;

    std::string_view view() const { return std::string_view(chars, len); }
    void release(Allocator& al) {
        al.release(chars, len);
        chars = nullptr;
        len = 0;
    }
};

struct Bnum {
    uint64_t len;         // always digits.len
    List<uint8_t> digits; // 0..9 each; digits[0] is the least significant
    BnSign sign;

    // A new value from al: no digits, sign Pos; null when it cannot be had.
    static Bnum* create(Allocator& al);
    // Releases the digits and the record (al must be the one it came from).
    void free(Allocator& al);

    // Appends d as the new most significant digit.
    [[nodiscard]] bool addDig(Allocator& al, uint8_t d);
    // Appends the decimal digits of v, least significant first (0 gives one 0).
    [[nodiscard]] bool setu64(Allocator& al, uint64_t v);
    // Sign and digits of v; 0 gives sign Pos and no digits.
    [[nodiscard]] bool seti64(Allocator& al, int64_t v);
    // Reads an optional "+" or "-", then digits, skipping "."; false at the
    // first other byte (the digits read so far stay) or when an append fails.
    [[nodiscard]] bool setstr(Allocator& al, std::string_view text);

    void reverseItems();
    // Drops most-significant zeros; sign Zero when no digit is left.
    void trim();

    // The magnitudes compared, leading zeros ignored.
    BnComp ucomp(const Bnum& other) const;

    // New values, or null when memory runs out; the operands never change.
    // _sub needs |self| >= |other|.
    Bnum* _add(const Bnum& other, Allocator& al) const;
    Bnum* _sub(const Bnum& other, Allocator& al) const;
    Bnum* add(const Bnum& other, Allocator& al) const;
    Bnum* sub(const Bnum& other, Allocator& al) const;

    // The value's text: with showsign, "-" for Neg and "+" otherwise, then the
    // digits most significant first; a value with no digits reads "+0" (or
    // "0"). toString gives an empty text when al fails; textLen and writeText
    // let a printer do without the allocation.
    std::size_t textLen(bool showsign) const;
    // Writes exactly textLen(showsign) bytes to out.
    void writeText(char* out, bool showsign) const;
    BnText toString(Allocator& al, bool showsign) const;

private:
    // Digit count without leading zeros.
    std::size_t sigLen() const;
    // Room for n digits in one growth, so digit loops never grow per digit.
    [[nodiscard]] bool reserve(Allocator& al, std::size_t n);
};

} // namespace torvin
