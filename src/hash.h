#pragma once
// The two hashes of the system. FNV-1a (hashChars) is the identity of a text:
// every string's stored hash and the hash of module and standard-module
// names. XXH32 keys maps by the value word (TValue::hash, value.h).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvin {

// 32-bit FNV-1a: string identity, module and standard-module name hashes.
// FNV-1a carried on over more bytes: hashChars(a + b) equals
// hashCharsFrom(hashChars(a), b), so a joined text's hash costs only its
// second part.
inline uint32_t hashCharsFrom(uint32_t h, const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= static_cast<unsigned char>(p[i]);
        h *= 16777619u;
    }
    return h;
}
// The same over the n low bytes of w, lowest first: a text held as a word.
inline uint32_t hashWordFrom(uint32_t h, uint64_t w, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i, w >>= 8) {
        h ^= static_cast<uint32_t>(w & 0xFF);
        h *= 16777619u;
    }
    return h;
}
inline constexpr uint32_t FNV_OFFSET_BASIS = 2166136261u; // the hash of no bytes
inline uint32_t hashChars(const char* p, std::size_t n) {
    return hashCharsFrom(FNV_OFFSET_BASIS, p, n);
}
inline uint32_t hashChars(std::string_view s) { return hashChars(s.data(), s.size()); }

// Published XXH32 over any bytes (tests check it against the reference vectors).
uint32_t xxh32(const void* data, std::size_t len, uint32_t seed);

namespace detail {
inline constexpr uint32_t XXH_P1 = 2654435761U;
inline constexpr uint32_t XXH_P2 = 2246822519U;
inline constexpr uint32_t XXH_P3 = 3266489917U;
inline constexpr uint32_t XXH_P4 = 668265263U;
inline constexpr uint32_t XXH_P5 = 374761393U;

inline uint32_t xxhAvalanche(uint32_t h) {
    h ^= h >> 15;
    h *= XXH_P2;
    h ^= h >> 13;
    h *= XXH_P3;
    h ^= h >> 16;
    return h;
}

// XXH32 of exactly 8 bytes given as a little-endian 64-bit number; the same
// result as xxh32(bytes, 8, seed), kept inline because every map probe uses it.
inline uint32_t xxh32Word(uint64_t w, uint32_t seed) {
    uint32_t h = seed + XXH_P5 + 8u;
    uint32_t lo = static_cast<uint32_t>(w);
    uint32_t hi = static_cast<uint32_t>(w >> 32);
    h += lo * XXH_P3;
    h = std::rotl(h, 17) * XXH_P4;
    h += hi * XXH_P3;
    h = std::rotl(h, 17) * XXH_P4;
    return xxhAvalanche(h);
}
} // namespace detail

} // namespace torvin
