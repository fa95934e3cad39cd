/*
 * Hashes a byte range in stages: whole 16-byte blocks feed four accumulators, the rest goes in by
 * words and then by single bytes, and xxhAvalanche mixes the result. Sums and products wrap modulo
 * 2^32.
 */
#include "hash.h"

namespace torvin {

namespace {
// Built by shifts, so the result depends neither on the host's byte order nor on p's alignment.
uint32_t readLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t xxhRound(uint32_t acc, uint32_t input) {
    acc += input * detail::XXH_P2;
    acc = std::rotl(acc, 13);
    return acc * detail::XXH_P1;
}
} // namespace

uint32_t xxh32(const void* data, std::size_t len, uint32_t seed) {
    using namespace detail;
    const auto* p = static_cast<const unsigned char*>(data);
    const unsigned char* end = p + len;
    uint32_t h;
    if (len >= 16) {
        uint32_t v1 = seed + XXH_P1 + XXH_P2;
        uint32_t v2 = seed + XXH_P2;
        uint32_t v3 = seed;
        uint32_t v4 = seed - XXH_P1;
        // Last start of a whole block: for 35 bytes it is offset 19, so the loop runs at 0 and 16
        // and leaves 3.
        const unsigned char* limit = end - 16;
        do {
            v1 = xxhRound(v1, readLE32(p));
            v2 = xxhRound(v2, readLE32(p + 4));
            v3 = xxhRound(v3, readLE32(p + 8));
            v4 = xxhRound(v4, readLE32(p + 12));
            p += 16;
        } while (p <= limit);
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    } else {
        h = seed + XXH_P5;
    }
    h += static_cast<uint32_t>(len);
    while (p + 4 <= end) {
        h += readLE32(p) * XXH_P3;
        h = std::rotl(h, 17) * XXH_P4;
        p += 4;
    }
    while (p < end) {
        h += static_cast<uint32_t>(*p) * XXH_P5;
        h = std::rotl(h, 11) * XXH_P1;
        ++p;
    }
    return xxhAvalanche(h);
}

} // namespace torvin
