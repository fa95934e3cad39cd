#pragma once
// The four built-in functions every script reaches without an import, and
// their table of ten names. The machine's boot (Vm::bootVm) enters them with
// defineBuiltins; each is an ordinary NativeFn.
//
// The arguments are a view of the value stack above the callee, so they stay
// roots for the whole call. A failure is reported only by returning an error
// object; the dispatch loop turns it into the run-time error.

#include <cstdint>
#include <string_view>

#include "common.h"
#include "object.h"
#include "value.h"

namespace torvin {

struct Vm;

// Whole seconds since 1970 as a number; ignores its arguments, never fails.
TValue nClock(Vm* vm, uint8_t argc, TValue* args);
// Byte length of a string, count of an array or map, nil for anything else.
TValue nLen(Vm* vm, uint8_t argc, TValue* args);
// Writes every argument back to back (strings without quotes); returns nil.
TValue nShow(Vm* vm, uint8_t argc, TValue* args);
// Deep copy of its one argument, or an error object. // may collect
TValue nCopy(Vm* vm, uint8_t argc, TValue* args);

// Enters the ten names in their fixed order with Vm::defineNative; the first
// failure stops it, unreported, and is returned. // may collect
[[nodiscard]] Err defineBuiltins(Vm& vm);

} // namespace torvin
