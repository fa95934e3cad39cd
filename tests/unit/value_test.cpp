// The value word: kinds, equality, falsiness, the two hashes, strings.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gc.h"
#include "gc_fixture.h"
#include "object.h"
#include "value.h"

namespace torvin {
namespace {

using testing::GcFixture;

// The constants of the encoding are checked where they are defined; an
// object's word is made at run time from its address.
TEST(Value, ObjectWordCarriesTheAddress) {
    alignas(8) static char obj[16];
    TValue o = TValue::makeObj(obj);
    EXPECT_EQ(o.bits, reinterpret_cast<uintptr_t>(obj) | 0xfffc000000000000ULL);
    EXPECT_EQ(static_cast<void*>(o.asObj()), static_cast<void*>(obj));
}

struct KindCase {
    const char* name;
    TValue v;
    TValueType want;
};

TEST(Value, KindsInTestOrder) {
    alignas(8) static char obj[16];
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    const KindCase cases[] = {
        {"zero", TValue::makeNumber(0.0), Tt_Num},
        {"minus zero", TValue::makeNumber(-0.0), Tt_Num},
        {"infinity", TValue::makeNumber(INFINITY), Tt_Num},
        {"minus infinity", TValue::makeNumber(-INFINITY), Tt_Num},
        {"default NaN", TValue::makeNumber(qnan), Tt_Num},
        {"0/0", TValue::makeNumber(std::nan("")), Tt_Num},
        {"largest", TValue::makeNumber(1.7976931348623157e308), Tt_Num},
        {"nil", NIL_VAL, Tt_Nil},
        {"false", FALSE_VAL, Tt_Bool},
        {"true", TRUE_VAL, Tt_Bool},
        {"object", TValue::makeObj(obj), Tt_Obj},
        {"unknown", TValue::fromBits(QNAN | 5), Tt_Unknown},
        {"bare QNAN", TValue::fromBits(QNAN), Tt_Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.getType(), c.want);
        EXPECT_EQ(c.v.isNumber(), c.want == Tt_Num);
        EXPECT_EQ(c.v.isBool(), c.want == Tt_Bool);
        EXPECT_EQ(c.v.isNil(), c.want == Tt_Nil);
        EXPECT_EQ(c.v.isObj(), c.want == Tt_Obj);
    }
    EXPECT_TRUE(TRUE_VAL.asBool());
    EXPECT_FALSE(FALSE_VAL.asBool());
}

TEST(Value, OnlyNilAndFalseAreFalsy) {
    GcFixture f;
    OArray* arr = f.make<OArray>();
    OHmap* map = f.make<OHmap>();
    const struct {
        const char* name;
        TValue v;
        bool falsy;
    } cases[] = {
        {"nil", NIL_VAL, true},
        {"false", FALSE_VAL, true},
        {"true", TRUE_VAL, false},
        {"0", TValue::makeNumber(0), false},
        {"-0", TValue::makeNumber(-0.0), false},
        {"NaN", TValue::makeNumber(std::nan("")), false},
        {"empty string", f.str("")->asValue(), false},
        {"empty array", arr->asValue(), false},
        {"empty map", map->asValue(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.isFalsy(), c.falsy);
    }
}

TEST(Value, Equality) {
    GcFixture f;
    TValue abc = f.str("abc")->asValue();
    TValue abc2 = f.str("abc")->asValue();
    TValue one = f.str("1")->asValue();
    TValue arr = f.make<OArray>()->asValue();
    TValue map = f.make<OHmap>()->asValue();
    OFunction* fn = f.make<OFunction>();
    fn->init(*f.gc);
    TValue fun = fn->asValue();
    TValue err = makeError(*f.gc, "x");
    TValue unknown = TValue::fromBits(QNAN | 5);
    const double nan = std::nan("");
    const struct {
        const char* name;
        TValue a, b;
        bool eq;
    } cases[] = {
        {"nil nil", NIL_VAL, NIL_VAL, true},
        {"nil false", NIL_VAL, FALSE_VAL, false},
        {"0 false", TValue::makeNumber(0), FALSE_VAL, false},
        {"true true", TRUE_VAL, TRUE_VAL, true},
        {"true false", TRUE_VAL, FALSE_VAL, false},
        {"0 -0", TValue::makeNumber(0), TValue::makeNumber(-0.0), true},
        {"NaN NaN", TValue::makeNumber(nan), TValue::makeNumber(nan), false},
        {"1 1.0", TValue::makeNumber(1), TValue::makeNumber(1.0), true},
        {"same text", abc, abc2, true},
        {"string and number", one, TValue::makeNumber(1), false},
        {"array itself", arr, arr, false},
        {"map itself", map, map, false},
        {"function itself", fun, fun, false},
        {"error itself", err, err, false},
        {"unknown itself", unknown, unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TValue::isEqual(c.a, c.b), c.eq);
        EXPECT_EQ(TValue::isEqual(c.b, c.a), c.eq);
    }
}

// Published XXH32 results; the sanity buffer is the reference test's: each
// byte the top byte of a running square of PRIME32_1.
TEST(Value, Xxh32PublishedVectors) {
    EXPECT_EQ(xxh32("", 0, 0), 0x02CC5D05u);
    EXPECT_EQ(xxh32("a", 1, 0), 0x550D7456u);
    EXPECT_EQ(xxh32("abc", 3, 0), 0x32D153FFu);
    const char* nobody = "Nobody inspects the spammish repetition";
    EXPECT_EQ(xxh32(nobody, std::strlen(nobody), 0), 0xE2293B2Fu);

    unsigned char buf[101];
    uint32_t prime = 2654435761U;
    for (auto& b : buf) {
        b = static_cast<unsigned char>(prime >> 24);
        prime *= prime;
    }
    const uint32_t P = 2654435761U;
    const struct {
        std::size_t len;
        uint32_t seed, want;
    } cases[] = {
        {1, 0, 0xB85CBEE5u},  {1, P, 0xD5845D64u},   {14, 0, 0xE5AA0AB4u},
        {14, P, 0x4481951Du}, {101, 0, 0x1F1AA412u}, {101, P, 0x498EC8E2u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        EXPECT_EQ(xxh32(buf, c.len, c.seed), c.want);
    }
}

TEST(Value, MapKeyHashIsXxh32OfTheLittleEndianWord) {
    const uint64_t words[] = {
        0, 1, NIL_VAL.bits, std::bit_cast<uint64_t>(-0.0), 0x0123456789abcdefULL, ~0ULL};
    for (uint32_t seed : {0u, 1u, 1766700000u}) {
        for (uint64_t w : words) {
            unsigned char le[8];
            for (int i = 0; i < 8; ++i) le[i] = static_cast<unsigned char>(w >> (8 * i));
            EXPECT_EQ(TValue::fromBits(w).hashWith(seed), xxh32(le, 8, seed)) << std::hex << w;
        }
    }
}

TEST(Value, HashUsesTheRunSeedAndIsStable) {
    GcFixture f;
    EXPECT_EQ(gHashSeed, f.gc->timestamp);
    TValue v = TValue::makeNumber(42);
    EXPECT_EQ(v.hash(), v.hash());
    EXPECT_EQ(v.hash(), v.hashWith(f.gc->timestamp));
    EXPECT_NE(TValue::makeNumber(0).hash(), TValue::makeNumber(-0.0).hash());
}

TEST(Value, Fnv1aKnownValues) {
    const struct {
        const char* text;
        uint32_t want;
    } cases[] = {
        {"", 0x811C9DC5u},       {"a", 0xE40C292Cu},      {"foobar", 0xBF9CF968u},
        {"yaczfa", 0xAF179B8Fu}, {"glbppa", 0xAF179B8Fu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hashChars(c.text), c.want);
    }
}

// ---------------------------------------------------------------- strings

TEST(Strings, SameTextSameObject) {
    GcFixture f;
    OString* a = f.str("hello");
    OString* b = f.str("hello");
    EXPECT_EQ(a, b);
    EXPECT_EQ(f.gc->strings.count(), 1u);
    EXPECT_NE(f.str("hellO"), a);
}

// Texts around the length where a lookup stops comparing the slot's word
// and reads the string, with zero and high bytes that a word could confuse
// with padding or the length; colliding hashes too. Copied or joined at any
// split, a text finds its one string, before and after the intern set grew
// (growth places each string by the hash its slot's word gives).
TEST(Strings, EveryTextFindsItsOwnStringByCopyAndByJoin) {
    using namespace std::string_literals;
    const std::string texts[] = {
        "",        "a",        "a\0"s,     "\0"s,       "\0\0"s,
        "ab",      "abcdefg",  "abcdefgh", "abcdefghi", "\xff\xff\xff\xff\xff\xff\xff",
        "\x07",    "\x07\x07", "yaczfa",   "glbppa",    "yaczfa!",
        "glbppa!",
    };
    GcFixture f;
    std::vector<OString*> made;
    for (const std::string& t : texts) made.push_back(f.str(t));
    for (std::size_t i = 0; i < made.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]) << i << " " << j;
    auto eachFindsItsOwn = [&] {
        for (std::size_t i = 0; i < made.size(); ++i) {
            const std::string& t = texts[i];
            EXPECT_EQ(made[i]->view(), t);
            EXPECT_EQ(f.str(t), made[i]);
            for (std::size_t k = 0; k <= t.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "text " << i << " split at " << k);
                OString* a = f.str(std::string_view(t).substr(0, k));
                OString* b = f.str(std::string_view(t).substr(k));
                Result<OString*> j = f.gc->copyStringJoined(a, b);
                ASSERT_TRUE(j.ok());
                EXPECT_EQ(*j, made[i]);
            }
        }
    };
    eachFindsItsOwn();
    uint32_t cap = f.gc->strings.capacity();
    for (int n = 0; f.gc->strings.capacity() < cap * 8; ++n) f.str("filler " + std::to_string(n));
    std::size_t count = f.gc->strings.count();
    eachFindsItsOwn();
    EXPECT_EQ(f.gc->strings.count(), count); // no text was made twice
}

TEST(Strings, CollidingHashesStayDifferent) {
    GcFixture f;
    ASSERT_EQ(hashChars("yaczfa"), hashChars("glbppa"));
    OString* a = f.str("yaczfa");
    OString* b = f.str("glbppa");
    ASSERT_NE(a, b);
    EXPECT_EQ(a->view(), "yaczfa");
    EXPECT_EQ(b->view(), "glbppa");
    EXPECT_FALSE(TValue::isEqual(a->asValue(), b->asValue()));
    // Both are interned: later copies find each its own object.
    EXPECT_EQ(f.str("yaczfa"), a);
    EXPECT_EQ(f.str("glbppa"), b);
    EXPECT_EQ(f.gc->strings.count(), 2u);

    // As keys of a string-keyed table they stay two entries.
    StringTable t;
    ASSERT_EQ(t.put(f.gc->hal(), a, TValue::makeNumber(1)), Err::None);
    ASSERT_EQ(t.put(f.gc->hal(), b, TValue::makeNumber(2)), Err::None);
    EXPECT_EQ(t.count(), 2u);
    EXPECT_EQ(t.get(a)->asNumber(), 1);
    EXPECT_EQ(t.get(b)->asNumber(), 2);
    t.deinit(f.gc->hal());
}

TEST(Strings, EmptyTextHasNoBuffer) {
    GcFixture f;
    OString* e = f.str("");
    EXPECT_EQ(e->len, 0);
    EXPECT_EQ(e->utlen, 0u);
    EXPECT_EQ(e->chars, nullptr);
    EXPECT_EQ(f.str(""), e);
    EXPECT_EQ(e->obj.getLen(), 0u);
}

struct Utf8Case {
    const char* name;
    std::string text;
    std::size_t utlen;
};

TEST(Strings, CodePointCount) {
    GcFixture f;
    const Utf8Case cases[] = {
        {"ascii", "abc", 3},
        {"three Bengali letters", "\xE0\xA6\x95\xE0\xA6\x96\xE0\xA6\x97", 3},
        {"two-byte", "\xC3\xA9t\xC3\xA9", 3},
        {"four-byte", "\xF0\x9F\x98\x80!", 2},
        {"stray continuation", "\x80\x80", 2},
        {"cut lead at the end", "a\xE0\xA6", 3},
        {"lead before ascii",
         "\xC3"
         "A",
         2},
        {"invalid lead", "\xFF\xFE", 2},
        {"NUL bytes", std::string("a\0b", 3), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OString* s = f.str(c.text);
        EXPECT_EQ(s->utlen, c.utlen);
        EXPECT_EQ(static_cast<std::size_t>(s->len), c.text.size());
        // Indexing agrees with the count, and the pieces rebuild the text.
        std::string joined;
        for (std::size_t i = 0; i < c.utlen; ++i) {
            std::optional<std::string_view> cp = s->getU21Index(i);
            ASSERT_TRUE(cp.has_value()) << i;
            joined += *cp;
        }
        EXPECT_EQ(joined, c.text);
        EXPECT_FALSE(s->getU21Index(c.utlen).has_value());
    }
}

TEST(Strings, JoinedTextCountsItsCodePointsAsAWhole) {
    // A join may add its parts' counts only where no sequence crosses the
    // seam; a cut lead byte at the end of the first part takes continuation
    // bytes from the second.
    const std::string texts[] = {
        "a\xE0\xA6\x95"
        "b",
        "\xE0\xA6\x95\xE0\xA6\x96",
        "\xF0\x9F\x98\x80!",
        "\xC3\xA9t",
        "\x80\xE0\xA6",
        "a\xC3"
        "A",
        "\xFF\xE0\xA6\x95",
    };
    for (const std::string& text : texts) {
        for (std::size_t k = 0; k <= text.size(); ++k) {
            SCOPED_TRACE(::testing::Message()
                         << "text " << text.size() << " bytes, split at " << k);
            GcFixture f; // fresh, so the joined text is new to the intern set
            OString* a = f.str(std::string_view(text).substr(0, k));
            OString* b = f.str(std::string_view(text).substr(k));
            Result<OString*> j = f.gc->copyStringJoined(a, b);
            ASSERT_TRUE(j.ok());
            EXPECT_EQ((*j)->view(), text);
            EXPECT_EQ((*j)->utlen, utf8Count(text.data(), text.size()));
        }
    }
}

// A repeated join may be answered from the addresses of its parts, but
// never across a collection that may have freed them: parts made anew at a
// freed part's address must give their own text.
TEST(Strings, RepeatedJoinsGiveTheTextOfTheirPartsAcrossCollections) {
    struct Case {
        const char* name;
        bool collectInsideJoin; // the join's own allocation collects
    };
    const Case cases[] = {{"collection between joins", false},
                          {"collection inside the join", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcFixture f;
        OString* a = f.str("ab");
        OString* b = f.str("cd");
        Result<OString*> first = f.gc->copyStringJoined(a, b);
        ASSERT_TRUE(first.ok());
        Result<OString*> again = f.gc->copyStringJoined(a, b);
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(*again, *first);
        for (int round = 0; round < 4; ++round) {
            // Nothing is rooted: a collection frees every string, and the
            // kept blocks make the next ones at the same addresses.
            std::string ta = "p" + std::to_string(round);
            std::string tb = "q" + std::to_string(round);
            if (c.collectInsideJoin) {
                a = f.str(ta);
                b = f.str(tb);
                NO_GC = false;
                STRESS_GC = true;
                Result<OString*> j = f.gc->copyStringJoined(a, b); // frees a and b
                STRESS_GC = false;
                NO_GC = true;
                ASSERT_TRUE(j.ok());
                EXPECT_EQ((*j)->view(), ta + tb);
            } else {
                f.gc->collect();
            }
            ta += "x";
            tb += "y";
            a = f.str(ta);
            b = f.str(tb);
            Result<OString*> j = f.gc->copyStringJoined(a, b);
            ASSERT_TRUE(j.ok());
            EXPECT_EQ((*j)->view(), ta + tb);
            EXPECT_EQ((*j)->utlen, ta.size() + tb.size());
            if (!c.collectInsideJoin) f.gc->collect();
        }
    }
}

// A join onto the result of the join just before takes that result's word
// and hash from the join's own work, or from the memo entry that answered it:
// every split of a text into three, joined left to right, first with the
// pair new to the memo and then with it remembered, finds the text's one
// string.
TEST(Strings, JoinsOntoTheLastJoinFindTheirText) {
    using namespace std::string_literals;
    const std::string texts[] = {
        "abc",          "a\0b"s,
        "\0\0\0"s,      "abcdefg",
        "abcdefgh",     "\xff\xff\xff\xff\xff\xff\xff",
        "\x07\x07\x07", "\xE0\xA6\xAC\xE0\xA6\xBE",
    };
    GcFixture f;
    for (const std::string& t : texts) {
        OString* made = f.str(t);
        for (std::size_t i = 0; i <= t.size(); ++i) {
            for (std::size_t k = i; k <= t.size(); ++k) {
                OString* p = f.str(std::string_view(t).substr(0, i));
                OString* q = f.str(std::string_view(t).substr(i, k - i));
                OString* r = f.str(std::string_view(t).substr(k));
                for (int pass = 0; pass < 2; ++pass) {
                    SCOPED_TRACE(::testing::Message() << t.size() << " bytes at " << i << ", " << k
                                                      << ", pass " << pass);
                    Result<OString*> pq = f.gc->copyStringJoined(p, q);
                    ASSERT_TRUE(pq.ok());
                    EXPECT_EQ((*pq)->view(), t.substr(0, k));
                    Result<OString*> j = f.gc->copyStringJoined(*pq, r);
                    ASSERT_TRUE(j.ok());
                    EXPECT_EQ(*j, made);
                    // And on again: a chain of three joins.
                    Result<OString*> e = f.gc->copyStringJoined(*j, f.str(""));
                    ASSERT_TRUE(e.ok());
                    EXPECT_EQ(*e, made);
                }
            }
        }
    }
}

// The memo and the last join hold strings, not slots: growth of the intern
// set in between moves every slot and changes no answer.
TEST(Strings, JoinsAcrossInternSetGrowth) {
    GcFixture f;
    OString* a = f.str("ab");
    OString* b = f.str("c");
    OString* c = f.str("de");
    Result<OString*> abc = f.gc->copyStringJoined(a, b);
    ASSERT_TRUE(abc.ok());
    Result<OString*> abcde = f.gc->copyStringJoined(*abc, c);
    ASSERT_TRUE(abcde.ok());
    uint32_t capacity = f.gc->strings.capacity();
    for (int i = 0; f.gc->strings.capacity() < 4 * capacity; ++i) f.str("g" + std::to_string(i));
    // Onto the last result, then the remembered pair, then onto its result.
    Result<OString*> j = f.gc->copyStringJoined(*abcde, b);
    ASSERT_TRUE(j.ok());
    EXPECT_EQ(*j, f.str("abcdec"));
    Result<OString*> again = f.gc->copyStringJoined(a, b);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, *abc);
    Result<OString*> on = f.gc->copyStringJoined(*again, c);
    ASSERT_TRUE(on.ok());
    EXPECT_EQ(*on, *abcde);
    EXPECT_EQ(f.str("abcde"), *abcde);
}

// The pairs of a small set of strings, joined in turn (the letters of keys
// built in a loop): the memo keeps nearly all of them, a pair that lost its
// first place to another keeping its second, and every answer, from either
// way or worked out, is the text's one string, before and after a
// collection that empties the memo.
TEST(Strings, PairsOfASmallSetStayRememberedAndAnswerRight) {
    for (bool carve : {false, true}) {
        SCOPED_TRACE(carve ? "carved strings" : "strings one by one");
        GcFixture f(false, carve);
        std::vector<OString*> letters;
        for (char c = 'a'; c <= 'z'; ++c) {
            letters.push_back(f.str(std::string(1, c)));
            f.push(letters.back()->asValue());
        }
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(::testing::Message() << "round " << round);
            for (int pass = 0; pass < 2; ++pass) {
                for (OString* x : letters) {
                    for (OString* y : letters) {
                        Result<OString*> j = f.gc->copyStringJoined(x, y);
                        ASSERT_TRUE(j.ok());
                        ASSERT_EQ((*j)->view(), std::string(x->view()) + std::string(y->view()));
                        ASSERT_EQ(*j, f.str((*j)->view()));
                    }
                }
            }
            std::size_t held = 0;
            for (OString* x : letters) {
                for (OString* y : letters) {
                    for (const Gc::JoinMemo& m : f.gc->joinMemo) {
                        if (m.a == x && m.b == y && m.epoch == f.gc->collections + 1) {
                            EXPECT_EQ(m.joined->view(),
                                      std::string(x->view()) + std::string(y->view()));
                            ++held;
                        }
                    }
                }
            }
            // One way of all the entries keeps about half of the 676 pairs.
            EXPECT_GT(held, letters.size() * letters.size() * 8 / 10);
            f.gc->collect(); // frees every joined string; the letters stay
        }
    }
}

// A join's result comes with the low bits of its map-key hash, kept in its
// intern word, for a map lookup by it right after: for every way a join
// finds or makes its text (made, found interned, answered by either memo
// way, joined onto the last result), and every length, the bits are the
// string's own or absent, never another string's; a text a join made has
// them wherever a later join finds it, one made from bytes has none; and
// the bits never hide the text from a lookup by text.
TEST(Strings, AJoinsMapHintIsItsOwnHashOrNothing) {
    const std::string text = "abcdefghijklmnopqrs";
    for (std::size_t n = 2; n <= text.size(); ++n) {
        for (bool madeFromBytes : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << n << " bytes" << (madeFromBytes ? ", made from bytes first" : ""));
            GcFixture f;
            std::string t = text.substr(0, n);
            OString* whole = madeFromBytes ? f.str(t) : nullptr;
            // The 32-bit build keeps no hints at all.
            bool kept = sizeof(void*) == 8 && !madeFromBytes && (n <= 5 || n > 7);
            for (std::size_t i = 1; i < n; ++i) {
                OString* a = f.str(t.substr(0, i));
                OString* b = f.str(t.substr(i));
                for (int pass = 0; pass < 3; ++pass) { // made or found, then remembered
                    Result<OString*> j = f.gc->copyStringJoined(a, b);
                    ASSERT_TRUE(j.ok());
                    EXPECT_EQ((*j)->view(), t);
                    if (whole) {
                        EXPECT_EQ(*j, whole);
                    }
                    whole = *j;
                    EXPECT_EQ(f.str(t), whole); // found by its text
                    HashHint own = (whole->asValue().hash() & 0xffff) | HINT_KNOWN;
                    HashHint hint = f.gc->mapHintOf(whole->asValue());
                    if (kept && own != HINT_KNOWN) {
                        EXPECT_EQ(hint, own);
                    } else {
                        EXPECT_EQ(hint, 0u);
                    }
                    // Onto the last result: the same for the text one longer.
                    Result<OString*> on = f.gc->copyStringJoined(whole, f.str("!"));
                    ASSERT_TRUE(on.ok());
                    EXPECT_EQ((*on)->view(), t + "!");
                    HashHint onHint = f.gc->mapHintOf((*on)->asValue());
                    EXPECT_TRUE(onHint == 0 ||
                                onHint == (((*on)->asValue().hash() & 0xffff) | HINT_KNOWN));
                    if (sizeof(void*) == 8 && (n + 1 <= 5 || n + 1 > 7)) {
                        if (pass == 0 && i == 1 && (((*on)->asValue().hash() & 0xffff) != 0)) {
                            EXPECT_NE(onHint, 0u) << "a text the join made";
                        }
                    }
                }
                EXPECT_EQ(f.gc->mapHintOf(a->asValue()), 0u); // not the last result
            }
            TValue last = whole->asValue();
            f.gc->collect(); // frees them all: nothing is rooted
            EXPECT_EQ(f.gc->mapHintOf(last), 0u);
        }
    }
}

// What the last join gave is forgotten at a collection: a string made
// afterwards at its address (the kept blocks give it the same one) is
// joined by its own text, rooted or not.
TEST(Strings, JoinOntoAStringMadeWhereTheLastResultWas) {
    struct Case {
        const char* name;
        bool fromMemo; // the last join was answered by the memo
    };
    const Case cases[] = {{"last join worked out", false}, {"last join remembered", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GcFixture f;
        // The parts stay, so that the result is the one block freed.
        OString* a = f.str("ab");
        OString* b = f.str("c");
        f.push(a->asValue());
        f.push(b->asValue());
        Result<OString*> last = f.gc->copyStringJoined(a, b);
        ASSERT_TRUE(last.ok());
        if (c.fromMemo) {
            last = f.gc->copyStringJoined(a, b);
            ASSERT_TRUE(last.ok());
        }
        const void* was = *last;
        f.gc->collect();
        OString* x = f.str("xyz");
        if (CountingAllocator::KEEPS_SMALL) {
            EXPECT_EQ(static_cast<const void*>(x), was);
        }
        f.push(x->asValue());
        OString* tail = f.str("!");
        f.push(tail->asValue());
        Result<OString*> j = f.gc->copyStringJoined(x, tail);
        ASSERT_TRUE(j.ok());
        EXPECT_EQ((*j)->view(), "xyz!");
        EXPECT_EQ((*j)->utlen, 4u);
        EXPECT_EQ(*j, f.str("xyz!")); // interned by its own hash
        // The result joined on after a collection that kept it.
        f.push((*j)->asValue());
        f.gc->collect();
        Result<OString*> k = f.gc->copyStringJoined(*j, tail);
        ASSERT_TRUE(k.ok());
        EXPECT_EQ((*k)->view(), "xyz!!");
        EXPECT_EQ(*k, f.str("xyz!!"));
    }
}

TEST(Strings, CodePointAccess) {
    GcFixture f;
    OString* one = f.str("\xE0\xA6\x95");
    EXPECT_EQ(one->getU21Index(0), "\xE0\xA6\x95");
    EXPECT_FALSE(one->getU21Index(1).has_value());
    OString* mixed = f.str("a\xE0\xA6\x95"
                           "b");
    EXPECT_EQ(mixed->getU21Index(1), "\xE0\xA6\x95");
    EXPECT_EQ(mixed->getU21Index(2), "b");
    EXPECT_EQ(mixed->obj.getLen(), 5u); // bytes, not code points
    EXPECT_FALSE(f.str("")->getU21Index(0).has_value());
}

TEST(Strings, ConveniencesGiveValues) {
    GcFixture f;
    TValue v = f.gc->copyStringU8("x");
    ASSERT_TRUE(v.isString());
    EXPECT_EQ(f.gc->makeString("x"), v);
}

} // namespace
} // namespace torvin
