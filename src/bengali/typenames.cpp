/*
 * Maps a value to the fixed word for its type: plain kinds are answered from the value's tag,
 * objects from the kind stored in the object itself.
 */
#include "bengali/typenames.h"

namespace torvin {

std::string_view otypeToSimpleString(OType t) {
    // With no default label, a compiler that checks enum switches can point out a kind missing
    // here.
    switch (t) {
    case Ot_String: return simpleNameObjString;
    case Ot_Function: return simpleNameObjFunction;
    case Ot_NativeFunc: return simpleNameObjNativeFunc;
    case Ot_Closure: return simpleNameObjClosure;
    case Ot_UpValue: return simpleNameObjUpvalue;
    case Ot_Array: return simpleNameObjArray;
    case Ot_Hmap: return simpleNameObjHmap;
    case Ot_Error: return simpleNameObjError;
    case Ot_BigInt: return simpleNameObjBigint;
    case Ot_Module: return simpleNameObjModule;
    }
    // A corrupted kind byte still names something rather than nothing.
    return simpleNameUnknown;
}

std::string_view getTypeAsSimpleStr(TValue v) {
    switch (v.getType()) {
    case Tt_Num: return simpleNameNumber;
    case Tt_Bool: return simpleNameBool;
    case Tt_Nil: return simpleNameNil;
    case Tt_Obj: return otypeToSimpleString(v.asObj()->objtype);
    // Leaves the switch for the fallback below, which a tag outside the enum reaches too.
    case Tt_Unknown: break;
    }
    return simpleNameUnknown;
}

} // namespace torvin
