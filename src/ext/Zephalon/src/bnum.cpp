#include "ext/Zephalon/src/bnum.h"

#include <new>

namespace torvin {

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
    unsigned carry = 0;
    for (std::size_t i = 0; i < common; ++i) {
        unsigned s = digits[i] + other.digits[i] + carry;
        out[i] = static_cast<uint8_t>(s % 10);
        carry = s / 10;
    }
    for (std::size_t i = common; i < total; ++i) {
        unsigned s = longer.digits[i] + carry;
        out[i] = static_cast<uint8_t>(s % 10);
        carry = s / 10;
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
    int borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        int d = digits[i] - borrow - (i < m ? other.digits[i] : 0);
        if (d < 0) {
            d += 10;
            borrow = 1;
        } else {
            borrow = 0;
        }
        out[i] = static_cast<uint8_t>(d);
    }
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
