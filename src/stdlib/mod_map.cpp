#include "stdlib/mod_map.h"

#include "gc.h"
#include "object.h"
#include "stdlib/messages.h"
#include "stdlib/registry.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

bool isMap(TValue v) { return isObjType(v, Ot_Hmap); }

// A new array of the map's keys (or values) in slot order, or nil when the
// array cannot be made, pushed or grown. The array stays on the value stack
// while it is filled: making it may have collected, and the items are the
// map's own objects, which the map keeps alive.
TValue listOf(Vm* vm, OHmap* map, bool keys) {
    Gc& gc = *vm->gc;
    OArray* arr = pushNewArray(vm);
    if (arr == nullptr) return NIL_VAL;
    for (auto item : map->values) {
        TValue v = keys ? item.key : item.value;
        // Everything is reachable, so a collection may make room.
        if (!arr->addItem(gc, v) && !(gc.collectForRoom() && arr->addItem(gc, v))) {
            (void)vm->stack.pop();
            return NIL_VAL;
        }
    }
    (void)vm->stack.pop();
    return arr->asValue();
}

} // namespace

TValue map_Exists(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 2) return makeError(*vm->gc, MAP_EXISTS_ARG_COUNT);
    if (!isMap(args[0])) return makeError(*vm->gc, MAP_EXISTS_NOT_MAP);
    const OHmap* map = args[0].asObj()->asHmap();
    if (map->values.count() == 0) return FALSE_VAL;
    return TValue::makeBool(map->values.contains(args[1]));
}

TValue map_Keys(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return makeError(*vm->gc, MAP_KEYS_ARG_COUNT);
    if (!isMap(args[0])) return makeError(*vm->gc, MAP_KEYS_NOT_MAP);
    return listOf(vm, args[0].asObj()->asHmap(), true);
}

TValue map_Values(Vm* vm, uint8_t argc, TValue* args) {
    if (argc != 1) return makeError(*vm->gc, MAP_VALUES_ARG_COUNT);
    if (!isMap(args[0])) return makeError(*vm->gc, MAP_VALUES_NOT_MAP);
    return listOf(vm, args[0].asObj()->asHmap(), false);
}

} // namespace torvin
