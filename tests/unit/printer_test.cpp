// Number text, printing and conversion to text of every kind, the cycle
// markers at any depth and the type names.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bengali/typenames.h"
#include "ext/Zephalon/src/bnum.h"
#include "numtext.h"
#include "printer.h"
#include "value_builders.h"

namespace torvin {
namespace {

std::string zeros(std::size_t n) { return std::string(n, '0'); }

std::string numText(double d) {
    NumText t;
    return std::string(numberText(d, t));
}

struct NumCase {
    double d;
    std::string want;
};

TEST(NumberText, ShortestDigitsPositional) {
    const NumCase cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {3.0, "3"},
        {-42.0, "-42"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-7, "0.0000001"},
        {0.000123, "0.000123"},
        {1e21, "1" + zeros(21)},
        {1e22, "1" + zeros(22)},
        // Not the exact binary value 99999999999999991611392.
        {1e23, "1" + zeros(23)},
        {std::ldexp(1.0, 60), "1152921504606847000"},
        {9007199254740993.0, "9007199254740992"},
        {1.2345678901234568e20, "123456789012345680000"},
        {DBL_MAX, "17976931348623157" + zeros(292)},
        {-DBL_MAX, "-17976931348623157" + zeros(292)},
        {5e-324, "0." + zeros(323) + "5"},
        {DBL_MIN, "0." + zeros(307) + "22250738585072014"},
    };
    for (const NumCase& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(numText(c.d), c.want);
    }
}

// Whole numbers up to 2^53 are exactly their integer digits, at every
// magnitude and on both sides of each power of ten; 2^53 and above are
// shortest digits again.
TEST(NumberText, WholeNumbersAreTheirDigits) {
    for (int e = 0; e <= 15; ++e) {
        double p = std::pow(10.0, e);
        for (double v : {p - 1, p, p + 1, 7 * p, 9 * p + 3}) {
            if (v < 0 || v >= 0x1p53) continue;
            std::string digits = std::to_string(static_cast<long long>(v));
            EXPECT_EQ(numText(v), digits) << v;
            EXPECT_EQ(numText(-v), v == 0 ? "-0" : "-" + digits) << -v;
        }
    }
    EXPECT_EQ(numText(0x1p53 - 1), "9007199254740991");
    EXPECT_EQ(numText(-(0x1p53 - 1)), "-9007199254740991");
    EXPECT_EQ(numText(0x1p53), "9007199254740992");
    EXPECT_EQ(numText(0x1p53 + 2), "9007199254740994");
    EXPECT_EQ(numText(0x1p63), "9223372036854776000");
}

TEST(NumberText, LongestAndLargestFit) {
    std::string smallest = numText(-5e-324);
    EXPECT_EQ(smallest.size(), 327u);
    EXPECT_EQ(smallest, "-0." + zeros(323) + "5");
    EXPECT_EQ(numText(DBL_MAX).size(), 309u);
    EXPECT_LE(smallest.size(), NUMTEXT_MAX);
}

TEST(NumberText, InfinityAndNaNWords) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(numText(inf), "অসীম");
    EXPECT_EQ(numText(-inf), "অসীম");
    EXPECT_EQ(numText(nan), "অসংজ্ঞাত");
    EXPECT_EQ(numText(-nan), "অসংজ্ঞাত");
}

// One value with its printed and its converted text.
struct TextCase {
    TValue v;
    std::string printed;
    std::string converted;
};

struct PrintFixture : testing::ValueFixture {
    template <std::size_t N> void check(const TextCase (&cases)[N]);
};

const TValue UNKNOWN_VAL = TValue::fromBits(QNAN | 5);

template <std::size_t N> void PrintFixture::check(const TextCase (&cases)[N]) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(printed(c.v), c.printed);
        EXPECT_EQ(converted(c.v), c.converted);
    }
}

TEST(Printer, NonObjectWords) {
    PrintFixture f;
    const double inf = std::numeric_limits<double>::infinity();
    const TextCase cases[] = {
        {NIL_VAL, "নিল", "নিল"},
        {TRUE_VAL, "সত্যি", "সত্যি"},
        {FALSE_VAL, "মিথ্যা", "মিথ্যা"},
        {TValue::makeNumber(-inf), "অসীম", "অসীম"},
        {TValue::makeNumber(std::nan("")), "অসংজ্ঞাত", "অসংজ্ঞাত"},
        {TValue::makeNumber(-0.0), "-0", "-0"},
        {TValue::makeNumber(1e21), "1" + zeros(21), "1" + zeros(21)},
        {UNKNOWN_VAL, "অজানা মান", "_"},
    };
    f.check(cases);
}

TEST(Printer, EveryObjectKind) {
    PrintFixture f;
    OFunction* named = f.fn("f");
    OClosure* cl = f.closure(named);
    ONativeFunction* nat = f.native();
    OUpValue* up = f.upvalue();

    const TextCase cases[] = {
        {f.s("abc"), "\"abc\"", "abc"},
        {f.s(""), "\"\"", ""},
        {f.s("বড়"), "\"বড়\"", "বড়"},
        {named->asValue(), "<Fun f >", "<func>"},
        {f.fn("", true)->asValue(), "<Fun <mod> >", "<func>"},
        {f.fn("")->asValue(), "<Fun <script> >", "<func>"},
        {nat->asValue(), "<Native Fn>", "<native fn>"},
        {cl->asValue(), "<cls <Fun f > >", "<closure>"},
        {up->asValue(), "upvalue", "<upvalue>"},
        {f.err("boom\n"), "boom\n", "<object : OBJ_ERROR>"},
        {f.big(0, true)->asValue(), "+0", "<object : OBJ_BIGNUM>"},
        {f.big(-42)->asValue(), "-42", "<object : OBJ_BIGNUM>"},
        {f.big(42)->asValue(), "+42", "<object : OBJ_BIGNUM>"},
        {f.mod("u"), "<oMod \"u\" >", "<object : OBJ_MODULE>"},
    };
    f.check(cases);
}

TEST(Printer, Containers) {
    PrintFixture f;
    OArray* inner = f.arr({TValue::makeNumber(1)});
    OArray* twice = f.arr({inner->asValue(), inner->asValue()});
    OHmap* one = f.map();
    ASSERT_TRUE(one->addPair(*f.gc, f.s("a"), TValue::makeNumber(1)));

    const TextCase cases[] = {
        {f.arr()->asValue(), "[]", "[ ]"},
        {f.arr({TValue::makeNumber(1), TValue::makeNumber(2)})->asValue(), "[1, 2]", "[ 1, 2, ]"},
        // Strings inside containers keep their quotes when printed only.
        {f.arr({TValue::makeNumber(1), f.s("a"), NIL_VAL})->asValue(), "[1, \"a\", নিল]",
         "[ 1, a, নিল, ]"},
        // The same inner array twice is no cycle: it prints in full twice.
        {twice->asValue(), "[[1], [1]]", "[ [ 1, ], [ 1, ], ]"},
        {f.map()->asValue(), "{}", "{ }"},
        {one->asValue(), "{\"a\": 1}", "{ a: 1, }"},
        {f.arr({one->asValue(), f.arr({f.s("x")})->asValue()})->asValue(), "[{\"a\": 1}, [\"x\"]]",
         "[ { a: 1, }, [ x, ], ]"},
    };
    f.check(cases);
}

TEST(Printer, MapPairsInSlotOrderWithSeparators) {
    PrintFixture f;
    OHmap* m = f.map();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(m->addPair(*f.gc, TValue::makeNumber(i), TValue::makeNumber(i * 10)));
    std::string wantPrinted = "{";
    std::string wantConverted = "{ ";
    std::size_t left = m->values.count();
    for (auto item : m->values) {
        std::string k = numText(item.key.asNumber());
        std::string v = numText(item.value.asNumber());
        wantPrinted += k + ": " + v + (--left > 0 ? ", " : "");
        wantConverted += k + ": " + v + ", ";
    }
    EXPECT_EQ(f.printed(m->asValue()), wantPrinted + "}");
    EXPECT_EQ(f.converted(m->asValue()), wantConverted + "}");
    // The same unchanged map prints the same way again.
    EXPECT_EQ(f.printed(m->asValue()), wantPrinted + "}");
}

// With the seed fixed, the pair order is fully determined by XXH32 of the
// key words, the start slots, linear probing and the moves of each growth;
// the expected orders were worked out by hand from those rules.
TEST(Printer, MapOrderFollowsTheSeededHash) {
    PrintFixture f;
    uint32_t saved = gHashSeed;
    gHashSeed = 1700000000u;
    auto numbers = [&f](int n) {
        OHmap* m = f.map();
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(m->addPair(*f.gc, TValue::makeNumber(i), TValue::makeNumber(i * 2)));
        return m->asValue();
    };
    OHmap* kinds = f.map();
    const TValue kindKeys[] = {TRUE_VAL,
                               FALSE_VAL,
                               NIL_VAL,
                               TValue::makeNumber(0.5),
                               TValue::makeNumber(-0.0),
                               TValue::makeNumber(0.0),
                               TValue::makeNumber(std::numeric_limits<double>::infinity())};
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(kinds->addPair(*f.gc, kindKeys[i], TValue::makeNumber(i + 1)));
    // Six keys fill capacity 8; updating one of them grows the table first.
    OHmap* updated = f.map();
    const char* letters[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(updated->addPair(*f.gc, TValue::makeNumber(i + 1), f.s(letters[i])));
    ASSERT_TRUE(updated->addPair(*f.gc, TValue::makeNumber(1), f.s("z")));

    EXPECT_EQ(f.printed(numbers(6)), "{4: 8, 0: 0, 2: 4, 5: 10, 3: 6, 1: 2}");
    EXPECT_EQ(f.printed(numbers(7)), "{4: 8, 0: 0, 6: 12, 2: 4, 5: 10, 3: 6, 1: 2}");
    EXPECT_EQ(f.printed(numbers(10)),
              "{9: 18, 4: 8, 0: 0, 6: 12, 7: 14, 2: 4, 5: 10, 3: 6, 1: 2, 8: 16}");
    EXPECT_EQ(f.printed(kinds->asValue()),
              "{নিল: 3, -0: 5, 0: 6, 0.5: 4, অসীম: 7, মিথ্যা: 2, সত্যি: 1}");
    EXPECT_EQ(f.printed(updated->asValue()),
              "{4: \"d\", 6: \"f\", 2: \"b\", 5: \"e\", 3: \"c\", 1: \"z\"}");
    EXPECT_EQ(updated->count, 6u);
    gHashSeed = saved;
}

TEST(Printer, CycleMarkersDependOnPlace) {
    PrintFixture f;
    OArray* self = f.arr();
    ASSERT_TRUE(self->addItem(*f.gc, self->asValue()));

    OHmap* asValue = f.map();
    ASSERT_TRUE(asValue->addPair(*f.gc, f.s("a"), asValue->asValue()));

    OHmap* asKey = f.map();
    ASSERT_TRUE(asKey->addPair(*f.gc, asKey->asValue(), TValue::makeNumber(1)));

    OHmap* both = f.map();
    ASSERT_TRUE(both->addPair(*f.gc, both->asValue(), both->asValue()));

    // A map reached again through an array shows the array-item marker.
    OHmap* outer = f.map();
    ASSERT_TRUE(outer->addPair(*f.gc, f.s("x"), f.arr({outer->asValue()})->asValue()));

    // A cycle through two arrays: only the repeated one is cut.
    OArray* a = f.arr();
    OArray* b = f.arr({a->asValue()});
    ASSERT_TRUE(a->addItem(*f.gc, b->asValue()));

    const TextCase cases[] = {
        {self->asValue(), "[[...]]", "[ [...], ]"},
        {asValue->asValue(), "{\"a\": {...}}", "{ a: {...}, }"},
        {asKey->asValue(), "{K{...}: 1}", "{ K{...}: 1, }"},
        {both->asValue(), "{K{...}: {...}}", "{ K{...}: {...}, }"},
        {outer->asValue(), "{\"x\": [[...]]}", "{ x: [ [...], ], }"},
        {a->asValue(), "[[[...]]]", "[ [ [...], ], ]"},
    };
    f.check(cases);
}

TEST(Printer, CallersPathIsLeftAsFound) {
    PrintFixture f;
    OArray* self = f.arr();
    ASSERT_TRUE(self->addItem(*f.gc, self->asValue()));
    OArray* plain = f.arr({TValue::makeNumber(7)});
    ParentLink* path = ParentLink::create(f.gc->hal());
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(printVal(self->asValue(), *f.gc, path));
    EXPECT_EQ(path->depth(), 0u);
    // The next value printed with the same path is not taken for a cycle.
    EXPECT_TRUE(printValForShow(plain->asValue(), *f.gc, path));
    EXPECT_TRUE(printValForShow(f.s("q"), *f.gc, path));
    path->free(f.gc->hal());
    EXPECT_EQ(f.takeOutput(), "[[...]][7]q");
}

std::string repeat(std::string_view piece, std::size_t n) {
    std::string s;
    s.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// Maps nested levels deep under the key "k", only the outermost kept.
OHmap* nestMaps(testing::ValueFixture& f, std::size_t levels) {
    OHmap* outer = f.map();
    for (std::size_t i = 1; i < levels; ++i) {
        OHmap* next = f.map();
        EXPECT_TRUE(next->addPair(*f.gc, f.s("k"), outer->asValue()));
        f.stack->top -= 3;
        f.push(next->asValue());
        outer = next;
    }
    return outer;
}

// Any depth prints and converts whole: the native stack is not what bounds
// it, and only a real cycle shows a marker.
TEST(Printer, DeepNestingPrintsWhole) {
    PrintFixture f;
    const std::size_t n = 200000;
    OArray* arrays = f.nest(n);
    EXPECT_EQ(f.printed(arrays->asValue()), repeat("[", n) + repeat("]", n));
    EXPECT_EQ(f.converted(arrays->asValue()), repeat("[ ", n) + "]" + repeat(", ]", n - 1));

    OHmap* maps = nestMaps(f, n);
    EXPECT_EQ(f.printed(maps->asValue()), repeat("{\"k\": ", n - 1) + "{}" + repeat("}", n - 1));
    EXPECT_EQ(f.converted(maps->asValue()), repeat("{ k: ", n - 1) + "{ }" + repeat(", }", n - 1));

    // The same deep array as key and value of one map: the key's path is
    // gone before the value is printed, so neither is cut.
    OHmap* both = f.map();
    ASSERT_TRUE(both->addPair(*f.gc, arrays->asValue(), arrays->asValue()));
    std::string half = repeat("[", n) + repeat("]", n);
    EXPECT_EQ(f.printed(both->asValue()), "{" + half + ": " + half + "}");
}

// A cycle closed at the bottom of a deep chain is cut right there, once.
TEST(Printer, DeepCycleIsCutAtItsBottom) {
    PrintFixture f;
    const std::size_t n = 100000;
    OArray* top = f.nest(n);
    OArray* bottom = top;
    while (bottom->values.len > 0) bottom = bottom->values[0].asObj()->asArray();
    ASSERT_TRUE(bottom->addItem(*f.gc, top->asValue()));
    EXPECT_EQ(f.printed(top->asValue()), repeat("[", n) + "[...]" + repeat("]", n));
    EXPECT_EQ(f.converted(top->asValue()),
              repeat("[ ", n) + "[...], " + repeat("]", 1) + repeat(", ]", n - 1));
    // Nothing stays marked as on a path afterwards.
    for (OArray* a = top;; a = a->values[0].asObj()->asArray()) {
        ASSERT_EQ(a->obj.onPath, 0u);
        if (a == bottom) break;
    }
}

// Paths open at once are told apart: a container on one path (a copy under
// way, say) prints whole on another, also past the paths that get a bit
// of their own.
TEST(Printer, PathsOpenAtOnceAreSeparate) {
    PrintFixture f;
    OArray* shared = f.arr({TValue::makeNumber(1)});
    OArray* holder = f.arr({shared->asValue(), shared->asValue()});
    for (std::size_t open : {1u, 8u, 9u, 12u}) {
        SCOPED_TRACE(open);
        std::vector<std::unique_ptr<ParentLink>> paths;
        for (std::size_t i = 0; i < open; ++i) {
            paths.push_back(std::make_unique<ParentLink>());
            ASSERT_TRUE(paths.back()->push(f.gc->hal(), shared->asValue()));
        }
        for (auto& p : paths) EXPECT_TRUE(p->exists(shared->asValue()));
        EXPECT_EQ(f.printed(holder->asValue()), "[[1], [1]]");
        EXPECT_EQ(f.converted(holder->asValue()), "[ [ 1, ], [ 1, ], ]");
        // A path given by the caller cuts what is on it, whatever its bit.
        EXPECT_TRUE(printVal(holder->asValue(), *f.gc, paths.back().get()));
        EXPECT_EQ(f.takeOutput(), "[[...], [...]]");
        for (auto& p : paths) p->release(f.gc->hal());
    }
    EXPECT_EQ(shared->obj.onPath, 0u);
}

// Out of handy memory part of the way down, printing stops and says so;
// the caller's path is as it was.
TEST(Printer, ExhaustedMemoryPartWayDownFails) {
    PrintFixture f;
    OArray* deep = f.nest(5000);
    bool succeeded = false;
    for (long n = 0; n < 40 && !succeeded; ++n) {
        ParentLink path;
        f.handy.failAfter(n);
        bool ok = printVal(deep->asValue(), *f.gc, &path);
        f.handy.failAfter(-1);
        std::string out = f.takeOutput();
        EXPECT_EQ(path.depth(), 0u);
        EXPECT_EQ(deep->obj.onPath, 0u);
        if (ok) {
            succeeded = true;
            EXPECT_EQ(out, repeat("[", 5000) + repeat("]", 5000));
        } else {
            EXPECT_LT(out.size(), 10000u) << "failing after " << n;
        }
        path.release(f.gc->hal());
    }
    EXPECT_TRUE(succeeded);
}

TEST(Printer, ClosedOutputFailsAtFirstPiece) {
    PrintFixture f;
    TValue values[] = {NIL_VAL,
                       TValue::makeNumber(1),
                       f.s("a"),
                       f.arr({TValue::makeNumber(1)})->asValue(),
                       f.map()->asValue(),
                       f.big(-3)->asValue(),
                       f.mod("m")};
    f.gc->tstdout = Writer{-1};
    for (TValue v : values) EXPECT_FALSE(printVal(v, *f.gc, nullptr));
}

TEST(Conversion, FailedAllocationGivesNoText) {
    PrintFixture f;
    OArray* a = f.arr({f.s("ab"), f.arr({TValue::makeNumber(2)})->asValue()});
    std::size_t before = f.handy.liveBlocks();
    bool succeeded = false;
    for (long n = 0; n < 20 && !succeeded; ++n) {
        f.handy.failAfter(n);
        Result<TextBuf> t = toString(a->asValue(), f.gc->hal());
        f.handy.failAfter(-1);
        if (!t) {
            EXPECT_EQ(t.error(), Err::OutOfMemory);
            EXPECT_EQ(f.handy.liveBlocks(), before) << "after failing allocation " << n;
            continue;
        }
        succeeded = true;
        EXPECT_EQ(t->view(), "[ ab, [ 2, ], ]");
        t->free(f.gc->hal());
    }
    EXPECT_TRUE(succeeded);
}

TEST(TypeNames, ByKind) {
    PrintFixture f;
    struct Case {
        TValue v;
        std::string_view want;
    };
    ONativeFunction* nat = f.native();
    OFunction* fun = f.fn("g");
    OClosure* cl = f.closure(fun);
    OUpValue* up = f.upvalue();
    const Case cases[] = {
        {TValue::makeNumber(1), "সংখ্যা"},
        {TRUE_VAL, "বুলিয়ান"},
        {NIL_VAL, "নিল"},
        {UNKNOWN_VAL, "অজানা"},
        {f.s("x"), "স্ট্রিং"},
        {fun->asValue(), "কাজ"},
        {nat->asValue(), "সাধারন কাজ"},
        {cl->asValue(), "ক্লোজার"},
        {up->asValue(), "ক্লোজার চলরাশি"},
        {f.arr()->asValue(), "তালিকা"},
        {f.map()->asValue(), "হ্যাশম্যাপ"},
        {f.err("e"), "গোলযোগ"},
        {f.big(1)->asValue(), "বড়সংখ্যা"},
        {f.mod("m"), "মডিউল"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(getTypeAsSimpleStr(c.v), c.want);
    }
    // The name of nil is the word printed for nil.
    EXPECT_EQ(simpleNameNil, BN_NIL);
}

} // namespace
} // namespace torvin
