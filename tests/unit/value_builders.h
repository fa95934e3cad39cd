/*
 * Builds runtime values for tests and renders them as text by printing or by string conversion.
 * Builders pass each new object to keep, whose push roots it on the value stack. Objects are
 * pushed before their elements, names or digits are allocated, since those allocations may
 * collect.
 */
#pragma once
// A captured collector with builders for every kind of value. Everything a
// builder makes stays on the fixture's value stack, as a native's arguments
// would, so tests hold with collection on too.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "ext/Zephalon/src/bnum.h"
#include "gc_fixture.h"
#include "printer.h"

namespace torvin::testing {

struct ValueFixture : GcFixture {
    ValueFixture() : GcFixture(true) {}

    // Every counted allocation from here on collects.
    void collectAlways() {
        NO_GC = false;
        STRESS_GC = true;
    }
    TValue keep(TValue v) {
        push(v);
        return v;
    }
    TValue s(std::string_view text) { return keep(str(text)->asValue()); }
    OArray* arr(std::initializer_list<TValue> items = {}) {
        OArray* a = make<OArray>();
        a->init();
        // Rooted before addItem, which may allocate. The items themselves must already be
        // reachable, because make above can collect too.
        keep(a->asValue());
        for (TValue v : items) EXPECT_TRUE(a->addItem(*gc, v));
        return a;
    }
    OHmap* map() {
        OHmap* m = make<OHmap>();
        m->init();
        keep(m->asValue());
        return m;
    }
    // Nested arrays, levels deep, with only the outermost kept on the stack.
    OArray* nest(std::size_t levels) {
        OArray* outer = arr();
        for (std::size_t i = 1; i < levels; ++i) {
            OArray* next = arr({outer->asValue()});
            // The stack ends in outer, next. Writing next over outer and popping the duplicate
            // leaves one root, and outer stays reachable as next's element. With levels 3 this
            // runs twice; 0 or 1 gives a single empty array.
            stack->top[-2] = next->asValue();
            (void)stack->pop();
            outer = next;
        }
        return outer;
    }
    OFunction* fn(std::string_view name, bool fromMod = false) {
        OFunction* f = make<OFunction>();
        f->init(*gc);
        keep(f->asValue());
        // An empty name is stored as null, not as an empty string.
        f->name = name.empty() ? nullptr : str(name);
        f->fromMod = fromMod;
        return f;
    }
    OClosure* closure(OFunction* f) {
        Result<OClosure*> c = OClosure::create(*gc, f);
        // EXPECT, not ASSERT: a fatal assertion returns void, which a value-returning builder
        // cannot do.
        EXPECT_TRUE(c.ok());
        keep((*c)->asValue());
        return *c;
    }
    ONativeFunction* native() {
        Result<ONativeFunction*> n = gc->newNative(nullptr, nullptr);
        EXPECT_TRUE(n.ok());
        keep((*n)->asValue());
        return *n;
    }
    OUpValue* upvalue() {
        OUpValue* u = make<OUpValue>();
        u->init(nullptr);
        keep(u->asValue());
        return u;
    }
    OBigInt* big(int64_t v, bool noDigits = false) {
        OBigInt* b = make<OBigInt>();
        keep(b->asValue());
        EXPECT_TRUE(b->initInt(gc->hal()));
        // With noDigits the integer stays as initInt left it and v is ignored.
        if (!noDigits) {
            EXPECT_TRUE(b->ival->seti64(gc->hal(), v));
        }
        return b;
    }
    TValue err(std::string_view msg) { return keep(makeError(*gc, msg)); }
    TValue mod(std::string_view name) {
        OModule* m = make<OModule>();
        keep(m->asValue());
        m->name = str(name);
        return m->asValue();
    }

    std::string printed(TValue v) {
        EXPECT_TRUE(printVal(v, *gc, nullptr));
        return takeOutput();
    }
    std::string converted(TValue v) {
        Result<TextBuf> t = toString(v, gc->hal());
        EXPECT_TRUE(t.ok());
        // The expectation above does not stop the test, so a failed result must leave before it is
        // dereferenced.
        if (!t) return "<failed>";
        // Copied out first, because the view refers to the buffer freed next.
        std::string text(t->view());
        t->free(gc->hal());
        return text;
    }
};

} // namespace torvin::testing
