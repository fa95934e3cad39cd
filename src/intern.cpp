// Strings: interning (every string object is made here, once per text),
// joining, and the code-point counting every string carries.

#include <bit>
#include <cstring>

#include "gc.h"
#include "gc_trace.h"
#include "object.h"
#include "printer.h"

namespace torvin {

std::size_t utf8Count(const char* p, std::size_t len) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < len) {
        // Eight ASCII bytes at once are eight code points: long texts built
        // by joining are counted anew each time.
        uint64_t w;
        if (len - i >= 8 && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ULL) == 0)) {
            n += 8;
            i += 8;
            continue;
        }
        i += utf8SeqLen(p + i, len - i);
        ++n;
    }
    return n;
}

std::optional<std::string_view> OString::getU21Index(std::size_t index) const {
    std::size_t total = static_cast<std::size_t>(len);
    std::size_t i = 0;
    for (std::size_t cp = 0; i < total; ++cp) {
        std::size_t n = utf8SeqLen(chars + i, total - i);
        if (cp == index) return std::string_view(chars + i, n);
        i += n;
    }
    return std::nullopt;
}

Result<OString*> Gc::copyString(const char* chars, std::size_t len) {
    return copyStringHashed(chars, len, hashChars(chars, len));
}

Result<OString*> Gc::copyStringHashed(const char* chars, std::size_t len, uint32_t h) {
    if (len > static_cast<std::size_t>(INTPTR_MAX)) return Err::OutOfMemory;
    // The slot's word tells a short text whole and a longer one's hash: only
    // a longer text of the same hash is read and compared.
    int64_t slot;
    TValue w = internWord(chars, len, h);
    uint64_t tm = textMaskOf(w.bits);
    if (len <= SHORT_TEXT_MAX) {
        slot = strings.findSlotWithValue(
            h, [w, tm](OString*, TValue v) { return (v.bits & tm) == w.bits; });
    } else {
        slot = strings.findSlotWithValue(h, [w, tm, chars, len](OString* s, TValue v) {
            return (v.bits & tm) == w.bits && static_cast<std::size_t>(s->len) == len &&
                   std::memcmp(s->chars, chars, len) == 0;
        });
    }
    if (slot >= 0) return foundInterned(strings.keyAt(static_cast<uint32_t>(slot)));

    if (len == 0) return makeInterned(nullptr, 0, h, 0, w);
    char* text = counting.allocText(chars, len, nullptr, 0, nullptr, nullptr); // may collect
    if (!text) return Err::OutOfMemory;
    return makeInterned(text, len, h, utf8Count(text, len), w);
}

namespace {
// True when the code points of a + b are those of a followed by those of b:
// no sequence that starts in a's last three bytes reaches past a's end. Lead
// bytes are never continuation bytes, so every lead byte starts a sequence
// of its own, and only such a lead can read on into b.
bool joinKeepsCodePoints(const char* a, std::size_t la) {
    std::size_t from = la < 3 ? 0 : la - 3;
    for (std::size_t i = from; i < la; ++i) {
        auto c = static_cast<unsigned char>(a[i]);
        std::size_t need = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (i + need > la) return false;
    }
    return true;
}
} // namespace

namespace {
// memcmp for the short texts most joins make, without the call.
bool sameBytes(const char* p, const char* q, std::size_t n) {
    if (n > 16) return std::memcmp(p, q, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i]) return false;
    return true;
}
} // namespace

namespace {
// textBytesWord of a string's text of at most seven bytes in one load. Such
// a text sits in its record's block right after the record, so the eight
// bytes that end where the text ends are all the block's, and those of the
// record shift out.
uint64_t shortTextWord(const OString* s) {
    static_assert(std::endian::native == std::endian::little && sizeof(OString) >= 8);
    auto n = static_cast<std::size_t>(s->len);
    if (n == 0) return 0; // no bytes at all
    uint64_t w;
    std::memcpy(&w, s->chars + n - 8, 8);
    return w >> (8 * (8 - n));
}
} // namespace

uint64_t Gc::internSlotWord(const OString* s, uint64_t w) {
    if (!wordHasHint(w)) return w;
    return w | uint64_t{s->asValue().hash() & 0xffff} << HINT_SHIFT;
}

inline OString* Gc::joinFound(const OString* a, const OString* b, JoinMemo* memo, int64_t slot,
                              uint64_t w, uint32_t h) {
    auto i = static_cast<uint32_t>(slot);
    OString* found = strings.keyAt(i);
    HashHint hint = internMapHint(strings.valueAt(i).bits);
    if (memo) remember(*memo, a, b, found, w, h, hint);
    lastJoin = LastJoin{found, w, h, hint};
    return DEBUG_GC ? foundInterned(found) : found;
}

inline Result<OString*> Gc::joinWords(const OString* a, const OString* b, uint64_t wa, uint32_t ha,
                                      JoinMemo* memo) {
    std::size_t la = wa >> 56;
    auto lb = static_cast<std::size_t>(b->len);
    uint64_t wb = shortTextWord(b);
    uint32_t h = hashWordFrom(ha, wb, lb);
    uint64_t w = (wa & ~LONG_TEXT_WORD) | wb << (8 * la) | uint64_t{la + lb} << 56;
    uint64_t tm = textMaskOf(w);
    int64_t slot = strings.findSlotWithValue(
        h, [w, tm](OString*, TValue v) { return (v.bits & tm) == w; });
    if (slot < 0) return joinNew(a, b, memo, w, h);
    return joinFound(a, b, memo, slot, w, h);
}

Result<OString*> Gc::joinOntoLast(const OString* a, const OString* b) {
    uint64_t wa = lastJoin.word;
    if (wa != NO_WORD && (wa >> 56) + static_cast<std::size_t>(b->len) <= SHORT_TEXT_MAX)
        return joinWords(a, b, wa, lastJoin.hash, nullptr);
    return joinUnremembered(a, b, nullptr);
}

Result<OString*> Gc::joinPastFirstWay(const OString* a, const OString* b, JoinMemo* memo) {
    const JoinMemo& second = joinMemoSecond(a, b);
    if (!holds(second, a, b)) return joinUnremembered(a, b, memo);
    return remembered(second);
}

Result<OString*> Gc::joinUnremembered(const OString* a, const OString* b, JoinMemo* memo) {
    auto la = static_cast<std::size_t>(a->len);
    auto lb = static_cast<std::size_t>(b->len);
    if (la + lb <= SHORT_TEXT_MAX)
        return joinWords(a, b, shortTextWord(a) | uint64_t{la} << 56, a->hash, memo);
    const char* ca = a->chars;
    const char* cb = b->chars;
    if (la > static_cast<std::size_t>(INTPTR_MAX) - lb) return Err::OutOfMemory;
    std::size_t len = la + lb;
    uint32_t h = hashCharsFrom(a->hash, cb, lb);
    uint64_t lw = LONG_TEXT_WORD | h;
    uint64_t tm = textMaskOf(lw);
    int64_t slot = strings.findSlotWithValue(
        h, [lw, tm, ca, la, cb, lb, len](OString* s, TValue v) {
            return (v.bits & tm) == lw && static_cast<std::size_t>(s->len) == len &&
                   sameBytes(s->chars, ca, la) && sameBytes(s->chars + la, cb, lb);
        });
    if (slot < 0) return joinNew(a, b, memo, NO_WORD, h);
    return joinFound(a, b, memo, slot, NO_WORD, h);
}

Result<OString*> Gc::joinNew(const OString* a, const OString* b, JoinMemo* memo, uint64_t w,
                             uint32_t h) {
    // Everything read from a and b is read now: the allocation may free them.
    const char* ca = a->chars;
    const char* cb = b->chars;
    std::size_t la = static_cast<std::size_t>(a->len);
    std::size_t lb = static_cast<std::size_t>(b->len);
    std::size_t len = la + lb;
    // A short text's word shows at once whether every byte is ASCII.
    bool split = (w != NO_WORD && (w & 0x0080808080808080u) == 0) || joinKeepsCodePoints(ca, la);
    std::size_t utlen = a->utlen + b->utlen;
    std::size_t before = collections;
    char* text = nullptr;
    if (len > 0) {
        text = counting.allocText(ca, la, cb, lb, &a->obj, &b->obj); // may collect
        if (!text) return Err::OutOfMemory;
    }
    TValue word = TValue::fromBits(w != NO_WORD ? w : LONG_TEXT_WORD | h);
    HashHint hint = 0;
    Result<OString*> made = makeInterned(text, len, h, split ? utlen : utf8Count(text, len), word,
                                         &hint);
    if (!made) return made;
    // After a collection a or b may be gone, their addresses free for others.
    if (memo && collections == before) remember(*memo, a, b, *made, w, h, hint);
    lastJoin = LastJoin{*made, w, h, hint};
    return made;
}

OString* Gc::foundInterned(OString* found) {
    if (DEBUG_GC) {
        // A failed write of this line changes nothing else.
        if (traceColored(trace::ANSI_COLOR_BLUE, trace::INTERNED) == Err::None &&
            printString(found, *this) && traceRaw("\n") == Err::None)
            (void)traceRaw(trace::ANSI_COLOR_RESET);
    }
    return found;
}

Result<OString*> Gc::makeInterned(char* text, std::size_t len, uint32_t h, std::size_t utlen,
                                  TValue word, HashHint* mapHint) {
    OString* s;
    if (CountingAllocator::textInRecord(len)) {
        // The record's bytes are counted where a block of its own would be,
        // with the collection that may bring.
        char* block = text - sizeof(OString);
        alocAmount += sizeof(OString);
        tryCollect(); // may collect; block is not an object yet
        if (DEBUG_GC) [[unlikely]] {
            Result<TObj*> o = newObjIn(Ot_String, block, sizeof(OString) + len);
            if (!o) return o.error();
            s = (*o)->asString();
        } else {
            s = new (block) OString();
            s->obj.objtype = Ot_String;
            s->obj.next = objects;
            objects = &s->obj;
        }
    } else {
        Result<OString*> made = newObj<OString>(); // may collect
        if (!made) {
            counting.releaseNow(text, len);
            return made.error();
        }
        s = *made;
    }
    s->chars = text;
    s->len = static_cast<intptr_t>(len);
    s->hash = h;
    s->utlen = utlen;

    // On no root until the caller has it: the pin, and the collection that
    // makes room in a full intern set, keep it.
    s->obj.isMarked = true;
    Result<InternSet::Entry> e = strings.getOrPut(*handyal, s);
    if (!e && collectForRoom(&s->obj)) e = strings.getOrPut(*handyal, s);
    s->obj.isMarked = false;
    if (!e) return e.error();
    uint64_t slotWord = mapHint ? internSlotWord(s, word.bits) : word.bits;
    *e->value = TValue::fromBits(slotWord);
    if (mapHint) *mapHint = internMapHint(slotWord);
    return s;
}

TValue Gc::copyStringU8(std::string_view s) {
    Result<OString*> r = copyString(s.data(), s.size());
    return r ? (*r)->asValue() : NIL_VAL;
}

} // namespace torvin
