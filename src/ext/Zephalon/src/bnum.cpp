#include "ext/Zephalon/src/bnum.h"

#include <bit>
#include <cstring>
#include <new>

namespace torvin {

namespace {

// Eight digits at once. On a little-endian machine the eight bytes read as
// one word put the least significant digit in the lowest byte, so a carry
// runs upward through the word just as it does through the digits. Adding 246
// to every byte makes a byte overflow exactly when its digit sum reaches 10,
// which hands the decimal carry to the next byte by plain binary addition;
// the bytes that did not overflow then hold their digit plus 246 (high bit
// set) and get the 246 taken back. Digits are always 0 to 9, so no byte can
// overflow before that.
constexpr bool kWordDigits = std::endian::native == std::endian::little;
constexpr uint64_t kBytes246 = 0xF6F6F6F6F6F6F6F6ULL;
constexpr uint64_t kBytes9 = 0x0909090909090909ULL;
constexpr uint64_t kLowBits = 0x0101010101010101ULL;

uint64_t load8(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void store8(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// a + b + carry digit-wise (carry 0 or 1, updated to the carry out).
uint64_t addWord(uint64_t a, uint64_t b, unsigned& carry) {
    uint64_t sum = a + b + carry;
    uint64_t t = sum + kBytes246;
    carry = t < sum ? 1u : 0u;
    uint64_t kept = (t >> 7) & kLowBits;
    return t - kept * 0xF6;
}

// One digit of the same sums, for what the words leave over.
uint8_t addDigit(unsigned a, unsigned b, unsigned& carry) {
    unsigned sum = a + b + carry;
    carry = sum >= 10 ? 1u : 0u;
    return static_cast<uint8_t>(carry ? sum - 10 : sum);
}

// Digit-wise a + b + carry over n digits into out; returns the carry out.
// Subtraction comes here too, as a plus the nines' complement of b plus 1.
unsigned addRun(uint8_t* out, const uint8_t* a, const uint8_t* b, std::size_t n, unsigned carry,
                bool complement) {
    std::size_t i = 0;
    if constexpr (kWordDigits) {
        for (; i + 8 <= n; i += 8) {
            uint64_t bw = b ? load8(b + i) : 0;
            if (complement) bw = kBytes9 - bw;
            store8(out + i, addWord(load8(a + i), bw, carry));
        }
    }
    for (; i < n; ++i) {
        unsigned bd = b ? b[i] : 0;
        if (complement) bd = 9 - bd;
        out[i] = addDigit(a[i], bd, carry);
    }
    return carry;
}

} // namespace

Bnum* Bnum::create(Allocator& al) {
    void* p = al.alloc(sizeof(Bnum));
    if (!p) return nullptr;
    Bnum* b = new (p) Bnum();
    b->len = 0;
    b->sign = BnSign::Pos;
    return b;
}

void Bnum::free(Allocator& al) {
    digits.free(al);
    len = 0;
    al.release(this, sizeof(Bnum));
}

bool Bnum::reserve(Allocator& al, std::size_t n) { return digits.reserve(al, n); }

bool Bnum::addDig(Allocator& al, uint8_t d) {
    if (!digits.append(al, d)) return false;
    len = digits.len;
    return true;
}

bool Bnum::setu64(Allocator& al, uint64_t v) {
    for (;;) {
        if (!addDig(al, static_cast<uint8_t>(v % 10))) return false;
        if (v <= 9) return true;
        v /= 10;
    }
}

bool Bnum::seti64(Allocator& al, int64_t v) {
    uint64_t mag;
    if (v < 0) {
        sign = BnSign::Neg;
        // Negating in unsigned arithmetic is defined for the smallest value too.
        mag = uint64_t{0} - static_cast<uint64_t>(v);
    } else {
        sign = BnSign::Pos;
        if (v == 0) return true;
        mag = static_cast<uint64_t>(v);
    }
    return setu64(al, mag);
}

bool Bnum::setstr(Allocator& al, std::string_view text) {
    std::size_t i = 0;
    sign = BnSign::Pos;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        if (text[0] == '-') sign = BnSign::Neg;
        i = 1;
    }
    if (!reserve(al, digits.len + (text.size() - i))) return false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (isdig(c)) {
            if (!addDig(al, static_cast<uint8_t>(c - '0'))) return false;
        } else if (c != '.') {
            return false;
        }
    }
    reverseItems();
    return true;
}

void Bnum::reverseItems() {
    std::size_t n = digits.len;
    for (std::size_t a = 0, b = n; a + 1 < b; ++a, --b) {
        uint8_t t = digits[a];
        digits[a] = digits[b - 1];
        digits[b - 1] = t;
    }
}

void Bnum::trim() {
    while (digits.len > 0 && digits[digits.len - 1] == 0) --digits.len;
    len = digits.len;
    if (len == 0) sign = BnSign::Zero;
}

std::size_t Bnum::sigLen() const {
    std::size_t n = digits.len;
    while (n > 0 && digits[n - 1] == 0) --n;
    return n;
}

BnComp Bnum::ucomp(const Bnum& other) const {
    // Counting digits alone would take a "007" read from text for more than
    // 10, and the magnitude subtraction would then run the wrong way round.
    std::size_t a = sigLen();
    std::size_t b = other.sigLen();
    if (a != b) return a > b ? BnComp::Gt : BnComp::Lt;
    for (std::size_t i = a; i > 0; --i) {
        uint8_t x = digits[i - 1];
        uint8_t y = other.digits[i - 1];
        if (x != y) return x > y ? BnComp::Gt : BnComp::Lt;
    }
    return BnComp::Eq;
}

Bnum* Bnum::_add(const Bnum& other, Allocator& al) const {
    Bnum* r = create(al);
    if (!r) return nullptr;
    const Bnum& shorter = digits.len < other.digits.len ? *this : other;
    const Bnum& longer = digits.len < other.digits.len ? other : *this;
    std::size_t common = shorter.digits.len;
    std::size_t total = longer.digits.len;
    if (total == SIZE_MAX || !r->reserve(al, total + 1)) {
        r->free(al);
        return nullptr;
    }
    uint8_t* out = r->digits.items;
    unsigned carry = addRun(out, digits.items, other.digits.items, common, 0, false);
    if (total > common) {
        carry = addRun(out + common, longer.digits.items + common, nullptr, total - common, carry,
                       false);
    }
    out[total] = static_cast<uint8_t>(carry);
    r->digits.len = total + 1;
    r->len = r->digits.len;
    r->sign = BnSign::Pos;
    r->trim();
    return r;
}

Bnum* Bnum::_sub(const Bnum& other, Allocator& al) const {
    Bnum* r = create(al);
    if (!r) return nullptr;
    std::size_t n = digits.len;
    if (!r->reserve(al, n)) {
        r->free(al);
        return nullptr;
    }
    uint8_t* out = r->digits.items;
    // other may be longer than self only by leading zeros, which |self| >=
    // |other| makes harmless: its digits past self's count are all zero.
    std::size_t m = other.digits.len < n ? other.digits.len : n;
    unsigned carry = addRun(out, digits.items, other.digits.items, m, 1, true);
    if (n > m) (void)addRun(out + m, digits.items + m, nullptr, n - m, carry, true);
    r->digits.len = n;
    r->len = n;
    r->sign = BnSign::Pos;
    r->trim();
    return r;
}

Bnum* Bnum::add(const Bnum& other, Allocator& al) const {
    Bnum* r;
    BnSign s;
    if (sign == other.sign) {
        r = _add(other, al);
        s = sign;
    } else if (ucomp(other) != BnComp::Lt) {
        r = _sub(other, al);
        s = sign;
    } else {
        r = other._sub(*this, al);
        s = other.sign;
    }
    if (r) r->sign = s;
    return r;
}

Bnum* Bnum::sub(const Bnum& other, Allocator& al) const {
    Bnum* r;
    BnSign s;
    if (sign != other.sign) {
        r = _add(other, al);
        s = sign;
    } else if (ucomp(other) != BnComp::Lt) {
        r = _sub(other, al);
        s = sign;
    } else {
        r = other._sub(*this, al);
        s = sign == BnSign::Neg ? BnSign::Pos : BnSign::Neg;
    }
    if (r) r->sign = s;
    return r;
}

std::size_t Bnum::textLen(bool showsign) const {
    std::size_t n = digits.len == 0 ? 1 : digits.len;
    return n + (showsign ? 1 : 0);
}

void Bnum::writeText(char* out, bool showsign) const {
    if (digits.len == 0) {
        if (showsign) *out++ = '+';
        *out = '0';
        return;
    }
    if (showsign) *out++ = sign == BnSign::Neg ? '-' : '+';
    for (std::size_t i = digits.len; i > 0; --i) *out++ = static_cast<char>('0' + digits[i - 1]);
}

BnText Bnum::toString(Allocator& al, bool showsign) const {
    BnText t;
    std::size_t n = textLen(showsign);
    char* p = static_cast<char*>(al.alloc(n));
    if (!p) return t;
    writeText(p, showsign);
    t.chars = p;
    t.len = n;
    return t;
}

} // namespace torvin
