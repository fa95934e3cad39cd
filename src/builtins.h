#pragma once
// The four built-in functions every script reaches without an import. The
// machine's boot (Vm::bootVm) enters them under their ten names with
// Vm::defineNative; each is an ordinary NativeFn.
//
// The arguments are a view of the value stack above the callee, so they stay
// roots for the whole call. A failure is reported only by returning an error
// object; the dispatch loop turns it into the run-time error.

#include <cstdint>
#include <string_view>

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

} // namespace torvin
