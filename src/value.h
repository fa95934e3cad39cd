#pragma once
// The value word. Every script value is one 64-bit word copied by value:
// a number is its own IEEE double bits; everything else lives in the quiet-NaN
// space. nil/false/true are QNAN with low bits 1/2/3; an object is its address
// OR SIGN_BIT OR QNAN (address in the low 50 bits, 8-aligned, never 0).
// No operation of the system makes a NaN with bits 50..62 all set, so no
// number is ever read as another kind. The word owns nothing: an object value
// only refers to an object the collector owns.
//
// The map-key hash is XXH32 of the word's 8 little-endian bytes, seeded with
// the run's Gc.timestamp (gHashSeed, set once when the collector is created).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash.h"

namespace torvin {

struct TObj;

inline constexpr uint64_t QNAN = 0x7ffc000000000000ULL;
inline constexpr uint64_t SIGN_BIT = 0x8000000000000000ULL;
inline constexpr uint64_t OBJ_MASK = SIGN_BIT | QNAN;
inline constexpr uint64_t ADDR_MASK = 0x0003ffffffffffffULL; // the low 50 bits

enum TValueType : uint8_t { Tt_Num = 0, Tt_Bool = 1, Tt_Nil = 2, Tt_Obj = 3, Tt_Unknown = 4 };

// The run's map-key hash seed (Gc.timestamp). Written once by Gc::create.
extern uint32_t gHashSeed;

struct TValue {
    uint64_t bits;

    // Constructors. Nil, true and false are the constants below.
    static constexpr TValue fromBits(uint64_t b) { return TValue{b}; }
    static constexpr TValue makeNumber(double d) { return TValue{std::bit_cast<uint64_t>(d)}; }
    static TValue makeObj(const void* p) {
        return TValue{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) | OBJ_MASK};
    }
    static constexpr TValue makeBool(bool b);

    // Accessors; asObj only on a word isObj accepts.
    double asNumber() const { return std::bit_cast<double>(bits); }
    bool asBool() const;
    TObj* asObj() const {
        return reinterpret_cast<TObj*>(static_cast<uintptr_t>(bits & ADDR_MASK));
    }

    // Kind tests: single mask-and-compare each.
    bool isNumber() const { return (bits & QNAN) != QNAN; }
    bool isBool() const;
    bool isNil() const;
    bool isObj() const { return (bits & OBJ_MASK) == OBJ_MASK; }
    // Defined in object.h, which knows the object header.
    inline bool isString() const;
    inline bool isMod() const;
    inline bool isError() const;

    TValueType getType() const;
    bool isFalsy() const;
    // The language's equality (== and !=): see value.cpp.
    static bool isEqual(TValue a, TValue b);
    // The map-key hash of this word with the run's seed.
    uint32_t hash() const { return detail::xxh32Word(bits, gHashSeed); }
    uint32_t hashWith(uint32_t seed) const { return detail::xxh32Word(bits, seed); }

    // Word identity (map keys, paths); not the language's equality.
    friend constexpr bool operator==(TValue a, TValue b) { return a.bits == b.bits; }
};

static_assert(sizeof(TValue) == 8);

inline constexpr TValue NIL_VAL{0x7ffc000000000001ULL};
inline constexpr TValue FALSE_VAL{0x7ffc000000000002ULL};
inline constexpr TValue TRUE_VAL{0x7ffc000000000003ULL};
// The words themselves are the encoding: traces print them and every kind
// test is a mask against them.
static_assert(QNAN == 0x7ffc000000000000ULL && SIGN_BIT == 0x8000000000000000ULL);
static_assert(OBJ_MASK == 0xfffc000000000000ULL);
static_assert(NIL_VAL.bits == 0x7ffc000000000001ULL && FALSE_VAL.bits == 0x7ffc000000000002ULL &&
              TRUE_VAL.bits == 0x7ffc000000000003ULL);
static_assert(TValue::makeNumber(1.5).bits == 0x3ff8000000000000ULL); // a number is its own bits

constexpr TValue TValue::makeBool(bool b) { return b ? TRUE_VAL : FALSE_VAL; }
inline bool TValue::asBool() const { return bits == TRUE_VAL.bits; }
inline bool TValue::isBool() const { return (bits & ~uint64_t{1}) == FALSE_VAL.bits; }
inline bool TValue::isNil() const { return bits == NIL_VAL.bits; }

inline TValueType TValue::getType() const {
    if (isNumber()) return Tt_Num;
    if (isBool()) return Tt_Bool;
    if (isNil()) return Tt_Nil;
    if (isObj()) return Tt_Obj;
    return Tt_Unknown;
}

inline bool TValue::isFalsy() const {
    if (isBool()) return bits == FALSE_VAL.bits;
    return bits == NIL_VAL.bits;
}

} // namespace torvin
