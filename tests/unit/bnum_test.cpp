/*
 * Checks signed decimal integers of any length: building them from 64-bit values and text,
 * comparing magnitudes, adding, subtracting and writing them out again. A number is a sign plus a
 * digit array, least significant digit first, and is made, filled and freed through one allocator
 * owned by the fixture. The fixture's helpers build operands and turn results into plain strings
 * or vectors, which tables of small cases compare. Long and random operands follow, checked by
 * undoing each operation and, where the compiler has 128-bit integers, by machine arithmetic. The
 * last test makes allocations fail at successive points.
 */
#include "ext/Zephalon/src/bnum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "alloc.h"
#include "xorshift.h"

namespace torvin {
namespace {

// Every test checks that each record and digit array went back.
class BnumTest : public ::testing::Test {
protected:
    // GoogleTest builds a fresh fixture for each test, so the counts start at zero. Whatever is
    // taken from this allocator must be given back to it, which is why free and release get it as
    // an argument too.
    HeapAllocator al{"bnum test"};

    // Runs even when an ASSERT ends a test early. The numbers still held at that point then show
    // up here as a second failure, so read the first one first.
    void TearDown() override {
        EXPECT_EQ(al.liveBlocks(), 0u);
        EXPECT_EQ(al.liveBytes(), 0u);
    }

    // The caller owns the result and frees it with al. Use it for text that setstr accepts, since
    // a refused text counts as a failure here.
    Bnum* fromText(std::string_view t) {
        Bnum* b = Bnum::create(al);
        EXPECT_NE(b, nullptr);
        EXPECT_TRUE(b->setstr(al, t)) << t;
        return b;
    }
    Bnum* fromInt(int64_t v) {
        Bnum* b = Bnum::create(al);
        EXPECT_NE(b, nullptr);
        EXPECT_TRUE(b->seti64(al, v)) << v;
        return b;
    }
    // Writes the sign too, so a number without digits reads "+0". The characters are copied into s
    // before release, because the view points into the buffer that release gives back.
    std::string text(const Bnum* b) {
        BnText t = b->toString(al, true);
        std::string s(t.view());
        t.release(al);
        return s;
    }
    // Gives the digits as stored, without trimming: "-00123" yields 3, 2, 1, 0, 0.
    static std::vector<int> digitsOf(const Bnum* b) {
        std::vector<int> d;
        for (std::size_t i = 0; i < b->digits.len; ++i) d.push_back(b->digits[i]);
        return d;
    }
};

TEST_F(BnumTest, NewIsEmptyPositive) {
    Bnum* b = Bnum::create(al);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->len, 0u);
    EXPECT_EQ(b->digits.len, 0u);
    EXPECT_EQ(b->sign, BnSign::Pos);
    EXPECT_EQ(text(b), "+0");
    b->free(al);
}

struct IntCase {
    int64_t v;
    BnSign sign;
    std::vector<int> digits; // least significant first
};

// The magnitude of the smallest int64_t, 9223372036854775808, does not fit in int64_t, so plain
// negation would overflow. Its digits differ from those of the largest value only in the lowest
// one, 8 against 7. Zero is stored with no digits at all.
TEST_F(BnumTest, FromSigned64) {
    const IntCase cases[] = {
        {-120, BnSign::Neg, {0, 2, 1}},
        {0, BnSign::Pos, {}},
        {7, BnSign::Pos, {7}},
        {10, BnSign::Pos, {0, 1}},
        {std::numeric_limits<int64_t>::min(),
         BnSign::Neg,
         {8, 0, 8, 5, 7, 7, 4, 5, 8, 6, 3, 0, 2, 7, 3, 3, 2, 2, 9}},
        {std::numeric_limits<int64_t>::max(),
         BnSign::Pos,
         {7, 0, 8, 5, 7, 7, 4, 5, 8, 6, 3, 0, 2, 7, 3, 3, 2, 2, 9}},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.v);
        Bnum* b = fromInt(c.v);
        EXPECT_EQ(b->sign, c.sign);
        EXPECT_EQ(digitsOf(b), c.digits);
        EXPECT_EQ(b->len, c.digits.size());
        b->free(al);
    }
}

// Unlike seti64, which stores nothing for zero, setu64 writes a digit 0. It also appends to what
// is there instead of clearing it: the one digit plus the 20 digits of the largest uint64_t make
// 21.
TEST_F(BnumTest, Setu64OfZeroAppendsOneDigit) {
    Bnum* b = Bnum::create(al);
    ASSERT_TRUE(b->setu64(al, 0));
    EXPECT_EQ(digitsOf(b), std::vector<int>{0});
    ASSERT_TRUE(b->setu64(al, 18446744073709551615ULL));
    EXPECT_EQ(b->len, 21u);
    b->free(al);
}

struct TextCase {
    std::string_view text;
    bool ok;
    BnSign sign;
    std::vector<int> digits;
};

// A sign counts only as the first character, and dots are dropped wherever they stand, so "12.5"
// reads as 125. Empty text and a lone sign are accepted and leave no digits.
TEST_F(BnumTest, FromText) {
    const TextCase cases[] = {
        {"-00123", true, BnSign::Neg, {3, 2, 1, 0, 0}},
        {"12.5", true, BnSign::Pos, {5, 2, 1}},
        {"+42", true, BnSign::Pos, {2, 4}},
        {"007", true, BnSign::Pos, {7, 0, 0}},
        {"0", true, BnSign::Pos, {0}},
        {"", true, BnSign::Pos, {}},
        {"-", true, BnSign::Neg, {}},
        {"..", true, BnSign::Pos, {}},
        {"1.2.3", true, BnSign::Pos, {3, 2, 1}},
        // The first other byte ends the reading; what was read stays, unreversed.
        {"1e5", false, BnSign::Pos, {1}},
        {"12 3", false, BnSign::Pos, {1, 2}},
        {"+-1", false, BnSign::Pos, {}},
        {"1_000", false, BnSign::Pos, {1}},
        {"\xe0\xa7\xa7", false, BnSign::Pos, {}}, // a Bengali digit
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        Bnum* b = Bnum::create(al);
        // Calls setstr directly, because fromText would record a failure for the texts that are
        // meant to be refused.
        EXPECT_EQ(b->setstr(al, c.text), c.ok);
        EXPECT_EQ(b->sign, c.sign);
        EXPECT_EQ(digitsOf(b), c.digits);
        EXPECT_EQ(b->len, b->digits.len);
        b->free(al);
    }
}

TEST_F(BnumTest, TextWithNulByteIsRejected) {
    Bnum* b = Bnum::create(al);
    // The length is given because a view made from the bare literal would end at the NUL byte. The
    // literal is split so that the 3 is not taken into the octal escape.
    EXPECT_FALSE(b->setstr(al, std::string_view("12\0"
                                                "3",
                                                4)));
    b->free(al);
}

// Trimming works from the high end of the array: 0, 2, 1, 0, 0 becomes 0, 2, 1, and the lowest 0
// stays because it is part of the value. A number made only of zeros loses all digits and its sign
// becomes Zero, a state that reading text does not give.
TEST_F(BnumTest, TrimDropsLeadingZeros) {
    Bnum* b = fromText("-00120");
    b->trim();
    EXPECT_EQ(digitsOf(b), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(b->sign, BnSign::Neg);
    b->free(al);
    Bnum* z = fromText("000");
    z->trim();
    EXPECT_EQ(z->len, 0u);
    EXPECT_EQ(z->sign, BnSign::Zero);
    z->free(al);
}

// The wanted result says how a stands to b, so Lt means that a is the smaller.
struct CompCase {
    std::string_view a, b;
    BnComp want;
};

// Signs play no part, so -5 equals 5, and a number without digits equals any run of zeros.
TEST_F(BnumTest, MagnitudeComparison) {
    const CompCase cases[] = {
        {"12", "12", BnComp::Eq},
        {"9", "10", BnComp::Lt},
        {"10", "9", BnComp::Gt},
        {"", "", BnComp::Eq},
        {"-5", "5", BnComp::Eq},
        {"123", "124", BnComp::Lt},
        {"", "0", BnComp::Eq},
        {"000", "", BnComp::Eq},
        // Leading zeros read from text do not make a magnitude larger.
        {"007", "10", BnComp::Lt},
        {"10", "007", BnComp::Gt},
        {"007", "7", BnComp::Eq},
        {"0099", "100", BnComp::Lt},
    };
    for (const CompCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        Bnum* a = fromText(c.a);
        Bnum* b = fromText(c.b);
        EXPECT_EQ(a->ucomp(*b), c.want);
        a->free(al);
        b->free(al);
    }
}

// The sign is listed besides the text because the text cannot show it for zero: a negative zero is
// also written "+0".
struct ArithCase {
    std::string_view a, b;
    bool add; // else subtract
    std::string_view want;
    BnSign sign;
};

// Subtraction acts as addition with the second sign turned round, so -3 - 10 adds the magnitudes
// to -13, while 3 - 10 takes the smaller from the larger and gives -7.
TEST_F(BnumTest, SignedArithmetic) {
    const ArithCase cases[] = {
        {"999", "1", true, "+1000", BnSign::Pos},
        {"1", "999", true, "+1000", BnSign::Pos},
        {"1000", "1", false, "+999", BnSign::Pos},
        {"100", "11", false, "+89", BnSign::Pos},
        {"5", "8", false, "-3", BnSign::Neg},
        {"-5", "-8", false, "+3", BnSign::Pos},
        {"3", "10", false, "-7", BnSign::Neg},
        {"-3", "10", false, "-13", BnSign::Neg},
        {"3", "-10", false, "+13", BnSign::Pos},
        {"-3", "-10", true, "-13", BnSign::Neg},
        {"-3", "10", true, "+7", BnSign::Pos},
        {"3", "-10", true, "-7", BnSign::Neg},
        {"10", "-3", true, "+7", BnSign::Pos},
        {"-10", "3", true, "-7", BnSign::Neg},
        {"0", "0", true, "+0", BnSign::Pos},
        // Zero results keep the sign chosen for them, and have no digits.
        {"5", "-5", true, "+0", BnSign::Pos},
        {"-5", "5", true, "+0", BnSign::Neg},
        {"5", "5", false, "+0", BnSign::Pos},
        {"-5", "-5", false, "+0", BnSign::Neg},
        // Leading zeros from text: trimmed results, the right order of subtraction.
        {"007", "10", false, "-3", BnSign::Neg},
        {"10", "007", false, "+3", BnSign::Pos},
        {"-007", "10", true, "+3", BnSign::Pos},
        {"0010", "-0007", true, "+3", BnSign::Pos},
        {"000", "5", false, "-5", BnSign::Neg},
        {"00099", "1", true, "+100", BnSign::Pos},
        {"", "42", true, "+42", BnSign::Pos},
        {"9223372036854775807", "9223372036854775807", true, "+18446744073709551614", BnSign::Pos},
        {"100000000000000000000000000000", "1", false, "+99999999999999999999999999999",
         BnSign::Pos},
    };
    for (const ArithCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + (c.add ? " + " : " - ") + std::string(c.b));
        Bnum* a = fromText(c.a);
        Bnum* b = fromText(c.b);
        // Taken before the operation, so that the comparison further down proves that neither
        // operand was changed.
        std::string aBefore = text(a), bBefore = text(b);
        Bnum* r = c.add ? a->add(*b, al) : a->sub(*b, al);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(text(r), c.want);
        EXPECT_EQ(r->sign, c.sign);
        EXPECT_EQ(r->len, r->digits.len);
        // A zero result has no digits, and len - 1 would wrap round to a huge index.
        if (r->len > 0) {
            EXPECT_NE(r->digits[r->len - 1], 0) << "results are trimmed";
        }
        EXPECT_EQ(text(a), aBefore);
        EXPECT_EQ(text(b), bBefore);
        r->free(al);
        a->free(al);
        b->free(al);
    }
}

// The sign of the left operand stays on the zero: 5 + -5 is Pos and -5 + 5 is Neg. Here the
// operands come from integers, not from text as in the table.
TEST_F(BnumTest, ZeroFromNumberPlusMinusFive) {
    Bnum* five = fromInt(5);
    Bnum* minus = fromInt(-5);
    Bnum* z = five->add(*minus, al);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->len, 0u);
    EXPECT_EQ(z->sign, BnSign::Pos);
    Bnum* nz = minus->add(*five, al);
    ASSERT_NE(nz, nullptr);
    EXPECT_EQ(nz->len, 0u);
    EXPECT_EQ(nz->sign, BnSign::Neg);
    EXPECT_EQ(text(nz), "+0");
    for (Bnum* b : {five, minus, z, nz}) b->free(al);
}

// Writing does not trim: "007" keeps its zeros and "-000" keeps its minus. The plain "+0" appears
// only when there are no digits, whatever the sign field says.
TEST_F(BnumTest, Texts) {
    Bnum* a = fromInt(-42);
    EXPECT_EQ(text(a), "-42");
    BnText t = a->toString(al, false);
    EXPECT_EQ(t.view(), "42");
    t.release(al);
    Bnum* b = fromText("007");
    EXPECT_EQ(text(b), "+007");
    Bnum* c = fromText("-000");
    EXPECT_EQ(text(c), "-000");
    Bnum* z = Bnum::create(al);
    z->sign = BnSign::Neg;
    EXPECT_EQ(text(z), "+0");
    EXPECT_EQ(z->textLen(true), 2u);
    // Exactly as large as textLen reports, one sign and one digit, so there is no room for a
    // terminating NUL.
    char buf[2];
    z->writeText(buf, true);
    EXPECT_EQ(std::string_view(buf, 2), "+0");
    for (Bnum* x : {a, b, c, z}) x->free(al);
}

// Long operands: linear digit loops, exact carries across thousands of digits.
TEST_F(BnumTest, LongOperands) {
    // Adding one carries through all 5000 nines and makes a 5001st digit. Subtracting it again
    // borrows all the way back, and the top digit must then be trimmed off.
    std::string nines(5000, '9');
    Bnum* a = fromText(nines);
    Bnum* one = fromInt(1);
    Bnum* s = a->add(*one, al);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text(s), "+1" + std::string(5000, '0'));
    Bnum* d = s->sub(*one, al);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(text(d), "+" + nines);
    for (Bnum* x : {a, one, s, d}) x->free(al);
}

// Random operands of every length up to a few words, so that word-wise and
// digit-wise steps meet at every offset: each sum and difference undoes the
// other, and short ones agree with machine arithmetic.
TEST_F(BnumTest, RandomOperandsAgree) {
    // The fixed seed gives the same operands on every run, so a failing round can be repeated.
    XorShift64 next(0x2545F4914F6CDD1DULL);
    // Gives n digits with leading zeros left in; for n = 0 the text is empty or a lone minus,
    // which setstr also accepts.
    auto randomText = [&](std::size_t n) {
        std::string t = (next() & 1) ? "-" : "";
        // Runs of nines and zeros make long carry and borrow chains.
        int style = static_cast<int>(next() % 3);
        for (std::size_t i = 0; i < n; ++i) {
            char d = style == 0 ? '9' : style == 1 ? static_cast<char>('0' + next() % 10) : '0';
            // About one digit in seven is replaced, so the runs of nines and zeros break at
            // varying places.
            if (next() % 7 == 0) d = static_cast<char>('0' + next() % 10);
            t += d;
        }
        return t;
    };
    // Brings a text to the form that results have: "-007" becomes "-7", and every spelling of
    // zero, "-000" or "" included, becomes "0".
    auto trimmed = [](std::string t) {
        bool neg = !t.empty() && t[0] == '-';
        std::size_t i = neg ? 1 : 0;
        while (i < t.size() && t[i] == '0') ++i;
        std::string digits = t.substr(i);
        if (digits.empty()) return std::string("0");
        return (neg ? "-" : "") + digits;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string ta = randomText(next() % 40);
        std::string tb = randomText(next() % 40);
        SCOPED_TRACE(ta + " and " + tb);
        Bnum* a = fromText(ta);
        Bnum* b = fromText(tb);
        Bnum* sum = a->add(*b, al);
        Bnum* diff = a->sub(*b, al);
        ASSERT_NE(sum, nullptr);
        ASSERT_NE(diff, nullptr);
        Bnum* back = sum->sub(*b, al);   // (a + b) - b
        Bnum* forth = diff->add(*b, al); // (a - b) + b
        ASSERT_NE(back, nullptr);
        ASSERT_NE(forth, nullptr);
        // Leaves out the minus of a zero without digits, so that a negative zero compares equal to
        // the "0" from trimmed.
        auto plain = [&](const Bnum* v) {
            BnText t = v->toString(al, false);
            std::string s((v->sign == BnSign::Neg && v->len > 0) ? "-" : "");
            s += t.view();
            t.release(al);
            return s;
        };
        EXPECT_EQ(plain(back), trimmed(ta));
        EXPECT_EQ(plain(forth), trimmed(ta));
#ifdef __SIZEOF_INT128__
        std::string ra = trimmed(ta), rb = trimmed(tb);
        // With at most 36 digits each, the sum stays below 2 * 10^36, far under the limit of
        // __int128, about 1.7 * 10^38. Longer operands rely on the two round trips above.
        if (ra.size() <= 36 && rb.size() <= 36) {
            auto toI = [](const std::string& t) {
                __int128 v = 0;
                for (char c : t)
                    if (c != '-') v = v * 10 + (c - '0');
                return t[0] == '-' ? -v : v;
            };
            // The magnitude is taken in the unsigned type, where negation cannot overflow. Digits
            // come out lowest first, so each goes in at the front.
            auto toS = [](__int128 v) {
                if (v == 0) return std::string("0");
                bool neg = v < 0;
                unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : v;
                std::string t;
                while (u > 0) {
                    t.insert(t.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
                    u /= 10;
                }
                return (neg ? "-" : "") + t;
            };
            EXPECT_EQ(plain(sum), toS(toI(ra) + toI(rb)));
            EXPECT_EQ(plain(diff), toS(toI(ra) - toI(rb)));
        }
#endif
        for (Bnum* v : {a, b, sum, diff, back, forth}) v->free(al);
    }
}

// Every allocation in turn fails: the routines report it and leak nothing.
TEST_F(BnumTest, AllocationFailures) {
    for (long n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        al.failAfter(-1);
        Bnum* a = fromText("12345");
        Bnum* b = fromText("-678");
        // Lets n more allocations succeed and then fails; -1 turns failing off. The operands are
        // made before this, so only the operations under test are hit.
        al.failAfter(n);
        Bnum* r1 = a->add(*b, al);
        Bnum* r2 = a->sub(*b, al);
        Bnum* c = Bnum::create(al);
        bool okC = c && c->seti64(al, 123456789);
        BnText t = a->toString(al, true);
        // Failing must be off before the checks, since text allocates as well.
        al.failAfter(-1);
        EXPECT_EQ(text(a), "+12345");
        // No result is a fair answer to a failed allocation. One that did come back must be
        // complete: 12345 - 678 = 11667, and 12345 + 678 = 13023 for the subtraction.
        if (r1) {
            EXPECT_EQ(text(r1), "+11667");
        }
        if (r2) {
            EXPECT_EQ(text(r2), "+13023");
        }
        if (okC) {
            EXPECT_EQ(text(c), "+123456789");
        }
        if (t.chars) {
            EXPECT_EQ(t.view(), "+12345");
        }
        t.release(al);
        for (Bnum* x : {a, b, r1, r2, c})
            if (x) x->free(al);
    }
}

} // namespace
} // namespace torvin
