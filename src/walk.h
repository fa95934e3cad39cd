#pragma once
// The walk that printing and conversion to text share: every item of a
// value, containers opened and closed around their items, in storage order
// (array items by index, map pairs by ascending slot). It keeps its own work
// stack on the given allocator, one frame per open container, so the depth
// it reaches is bounded by memory alone, and the native stack stays flat.
//
// A sink says what each event writes; every call returns false to stop the
// walk (a failed write). The walk itself fails only when the path or the
// work stack cannot grow. Either way the path is back at the depth it had
// when the walk began, so a caller may go on with it.
//
// Events, for a container C:
//   open(C)                       before C joins the path
//   sep(role, first)              before each item (role: Item, Key, Value)
//   marker(role)                  an item that is a container on the path
//   leaf(v)                       an item that is no container
//   after(role)                   after each item, marker or leaf or container
//   close(C)                      after C's last item, once C left the path

#include <cstddef>
#include <cstdint>

#include "alloc.h"
#include "object.h"
#include "printer.h"
#include "value.h"

namespace torvin {

enum class WalkRole : uint8_t { Item, Key, Value };

template <typename Sink> bool walkValue(TValue v, ParentLink& path, Allocator& al, Sink& sink) {
    if (!ParentLink::isContainer(v)) return sink.leaf(v);

    struct Frame {
        TObj* obj;
        std::size_t pos;  // the next item (array) or slot (map)
        std::size_t done; // pairs finished (map)
        bool atValue;     // a map's key is written, its value is next
    };
    List<Frame> frames{};
    const std::size_t base = path.depth();

    auto enter = [&](TObj* o) {
        return sink.open(o) && path.push(al, o->asValue()) &&
               frames.append(al, Frame{o, 0, 0, false});
    };
    // The role the innermost open container gives its current item: the
    // frame has already been moved past it.
    auto roleInTop = [&]() {
        const Frame& f = frames[frames.len - 1];
        if (f.obj->objtype == Ot_Array) return WalkRole::Item;
        return f.atValue ? WalkRole::Key : WalkRole::Value;
    };

    bool ok = enter(v.asObj());
    while (ok && !frames.empty()) {
        Frame& f = frames[frames.len - 1];
        TValue item = NIL_VAL;
        WalkRole role = WalkRole::Item;
        bool first = false;
        bool finished = false;
        if (f.obj->objtype == Ot_Array) {
            const OArray* a = f.obj->asArray();
            if (f.pos == a->values.len) {
                finished = true;
            } else {
                role = WalkRole::Item;
                first = f.pos == 0;
                item = a->values[f.pos++];
            }
        } else {
            const ValueTable& t = f.obj->asHmap()->values;
            if (!f.atValue) {
                const std::size_t cap = t.capacity();
                while (f.pos < cap && !t.slotUsed(static_cast<uint32_t>(f.pos))) ++f.pos;
                if (f.pos == cap) {
                    finished = true;
                } else {
                    role = WalkRole::Key;
                    first = f.done == 0;
                    item = t.keyAt(static_cast<uint32_t>(f.pos));
                    f.atValue = true;
                }
            } else {
                role = WalkRole::Value;
                first = false;
                item = t.valueAt(static_cast<uint32_t>(f.pos));
                f.atValue = false;
                ++f.pos;
                ++f.done;
            }
        }
        if (finished) {
            TObj* o = f.obj;
            frames.pop();
            path.pop();
            ok = sink.close(o) && (frames.empty() || sink.after(roleInTop()));
            continue;
        }
        if (!sink.sep(role, first)) ok = false;
        else if (path.cuts(item)) ok = sink.marker(role) && sink.after(role);
        else if (ParentLink::isContainer(item)) ok = enter(item.asObj());
        else ok = sink.leaf(item) && sink.after(role);
    }
    path.popTo(base);
    frames.free(al);
    return ok;
}

} // namespace torvin
