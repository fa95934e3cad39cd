// The built-in natives called directly: lengths of every kind, the copy
// failure message, and the failures when memory runs out.

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "builtins.h"
#include "copy.h"
#include "value_builders.h"
#include "vm.h"

namespace torvin {
namespace {

struct NativeFixture : testing::ValueFixture {
    std::unique_ptr<Vm> vm = std::make_unique<Vm>();
    NativeFixture() { vm->gc = gc; }

    // Calls fn with the arguments on the stack, as the machine does.
    TValue call(NativeFn callee, std::initializer_list<TValue> args) {
        TValue* base = stack->top;
        for (TValue v : args) push(v);
        std::size_t height = stack->presentcount();
        TValue r = callee(vm.get(), static_cast<uint8_t>(args.size()), base);
        EXPECT_EQ(stack->presentcount(), height) << "a native must leave the stack as it found it";
        stack->top = base;
        return r;
    }
    std::string message(TValue r) {
        EXPECT_TRUE(r.isError());
        return r.isError() ? std::string(r.asObj()->asError()->message()) : "";
    }
};

TEST(Builtins, LenOfEveryKind) {
    NativeFixture f;
    OHmap* m = f.map();
    ASSERT_TRUE(m->addPair(*f.gc, f.s("a"), TValue::makeNumber(1)));
    ASSERT_TRUE(m->addPair(*f.gc, f.s("a"), TValue::makeNumber(2)));
    ASSERT_TRUE(m->addPair(*f.gc, f.s("b"), TValue::makeNumber(3)));
    OFunction* fn = f.fn("g");
    struct Case {
        TValue v;
        TValue want;
    };
    const Case cases[] = {
        {f.s("hello"), TValue::makeNumber(5)},
        {f.s("আয়তন"), TValue::makeNumber(12)},
        {f.s(""), TValue::makeNumber(0)},
        {f.arr({TValue::makeNumber(1), NIL_VAL})->asValue(), TValue::makeNumber(2)},
        {m->asValue(), TValue::makeNumber(2)},
        {TValue::makeNumber(3), NIL_VAL},
        {TRUE_VAL, NIL_VAL},
        {NIL_VAL, NIL_VAL},
        {fn->asValue(), NIL_VAL},
        {f.closure(fn)->asValue(), NIL_VAL},
        {f.native()->asValue(), NIL_VAL},
        {f.err("e"), NIL_VAL},
        {f.big(5)->asValue(), NIL_VAL},
        {f.mod("m"), NIL_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v.bits);
        EXPECT_EQ(f.call(nLen, {c.v}).bits, c.want.bits);
    }
}

TEST(Builtins, ArgumentCountMessages) {
    NativeFixture f;
    EXPECT_EQ(f.message(f.call(nLen, {})), "len(..) function only takes single argument");
    EXPECT_EQ(f.message(f.call(nLen, {NIL_VAL, NIL_VAL})),
              "len(..) function only takes single argument");
    EXPECT_EQ(f.message(f.call(nCopy, {})), "copy(...) takes a single argument");
    EXPECT_EQ(f.message(f.call(nCopy, {NIL_VAL, NIL_VAL})), "copy(...) takes a single argument");
    // clock and show take any count.
    EXPECT_TRUE(f.call(nClock, {NIL_VAL, TRUE_VAL, TValue::makeNumber(1)}).isNumber());
    EXPECT_TRUE(f.call(nShow, {}).isNil());
    EXPECT_EQ(f.takeOutput(), "");
}

TEST(Builtins, ClockGivesWholeSeconds) {
    NativeFixture f;
    double before = static_cast<double>(std::time(nullptr));
    double t = f.call(nClock, {}).asNumber();
    EXPECT_EQ(t, std::floor(t));
    EXPECT_GE(t, before);
    EXPECT_LE(t, before + 2);
}

TEST(Builtins, ShowWritesArgumentsBackToBack) {
    NativeFixture f;
    OArray* self = f.arr({f.s("in")});
    ASSERT_TRUE(self->addItem(*f.gc, self->asValue()));
    EXPECT_TRUE(
        f.call(nShow, {f.s("a"), TValue::makeNumber(1), self->asValue(), f.s("\n")}).isNil());
    EXPECT_EQ(f.takeOutput(), "a1[\"in\", [...]]\n");
}

TEST(Builtins, CopyFailureNamesTheCopyError) {
    NativeFixture f;
    OArray* src = f.arr({f.arr({TValue::makeNumber(1)})->asValue()});
    // The argument and the outer copy fit on the stack; the inner copy does not.
    while (f.stack->presentcount() < VSTACK_MAX - 2) f.push(NIL_VAL);
    EXPECT_EQ(f.message(f.call(nCopy, {src->asValue()})),
              "copy(...) failed due to internal error : Failed to copy array items");
}

// With memory gone for good the natives still fail as failures: the error
// of each, never a nil the script could take for a result. show needs no
// memory for what it prints.
TEST(Builtins, ExhaustedMemoryStillFails) {
    NativeFixture f;
    TValue a = f.arr({TValue::makeNumber(1)})->asValue();
    f.internal.failAfter(0);
    f.handy.failAfter(0);
    EXPECT_EQ(f.message(f.call(nLen, {})), "len(..) function only takes single argument");
    EXPECT_EQ(f.message(f.call(nCopy, {})), "copy(...) takes a single argument");
    EXPECT_EQ(f.message(f.call(nCopy, {a})),
              "copy(...) failed due to internal error : Failed to create new array while copying");
    EXPECT_TRUE(f.call(nShow, {TValue::makeNumber(1)}).isNil());
    f.internal.failAfter(-1);
    f.handy.failAfter(-1);
    EXPECT_EQ(f.takeOutput(), "1");
}

// show cut short for want of memory fails, rather than pass the part it
// wrote for the whole; a failed write still does not.
TEST(Builtins, ShowCutShortByMemoryFails) {
    NativeFixture f;
    TValue deep = f.nest(2000)->asValue();
    f.handy.failAfter(3);
    TValue r = f.call(nShow, {f.s("a"), deep, f.s("b")});
    f.handy.failAfter(-1);
    EXPECT_EQ(f.message(r), "show(...) failed due to internal error : out of memory");
    std::string out = f.takeOutput();
    EXPECT_EQ(out.substr(0, 2), "a[");
    EXPECT_EQ(out.find(']'), std::string::npos);

    f.gc->tstdout = Writer{-1};
    EXPECT_TRUE(f.call(nShow, {f.s("a"), deep}).isNil());
}

// A copy that runs out of memory part of the way gives its error, and
// leaves nothing behind: once the error is dropped, a collection takes the
// heap back to what it was.
TEST(Builtins, FailedCopyLeavesNothingBehind) {
    NativeFixture f;
    OArray* src = f.arr();
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(src->addItem(*f.gc, f.arr({TValue::makeNumber(i)})->asValue()));
    NO_GC = false;
    f.gc->collect();
    std::size_t objects = f.objectCount();
    std::size_t handyBytes = f.handy.liveBytes();
    f.handy.failAfter(40);
    TValue r = f.call(nCopy, {src->asValue()});
    f.handy.failAfter(-1);
    EXPECT_EQ(f.message(r), "copy(...) failed due to internal error : Failed to copy array items");
    f.gc->collect();
    EXPECT_EQ(f.objectCount(), objects);
    EXPECT_EQ(f.handy.liveBytes(), handyBytes);
}

} // namespace
} // namespace torvin
