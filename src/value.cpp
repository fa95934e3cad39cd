#include "value.h"

#include "object.h"

namespace torvin {

uint32_t gHashSeed = 0;

bool TValue::isEqual(TValue a, TValue b) {
    TValueType ta = a.getType();
    if (ta != b.getType()) return false;
    switch (ta) {
    case Tt_Bool: return a.asBool() == b.asBool();
    case Tt_Num: return a.asNumber() == b.asNumber();
    case Tt_Nil: return true;
    case Tt_Obj:
        // Strings are interned by their bytes, so one text is one object.
        // Every other object is equal to nothing, itself included.
        return a.asObj()->isString() && b.asObj()->isString() && a.bits == b.bits;
    case Tt_Unknown: return false;
    }
    return false;
}

} // namespace torvin
