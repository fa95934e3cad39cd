#pragma once
// The standard-module registry: recognising the five module names and filling
// one of the collector's fixed standard-module records per import.
//
// Every executed import of a standard module takes the next free record of
// Gc.stdlibs, also for a module registered before; records are never reused
// or searched here, so at most STDMAX imports of standard modules succeed in
// one run. A record counts as in use (its member table a collector root)
// before its first member is added, because adding a member interns a name
// and makes a native-function object, and either may collect.

#include <cstddef>
#include <string_view>

#include "common.h"
#include "object.h"
#include "table.h"

namespace torvin {

struct Vm;

// One entry of a module's fixed member table.
struct StdMember {
    std::string_view name;
    NativeFn fn;
};

// True when the import path is, byte for byte, one of the five module names.
bool IsStdlib(std::string_view path);

// Registers the module named by name in record Gc.stdlibCount and returns
// true; false (nothing registered) for a name that is no module name or when
// all STDMAX records are in use. // may collect
bool PushStdlib(Vm* vm, std::string_view name);

// One module per call: builds its member table and hands it to _pushStdlib.
void pushStdlibOs(Vm* vm);     // may collect
void pushStdlibMath(Vm* vm);   // may collect
void pushStdlibString(Vm* vm); // may collect
void pushStdlibMap(Vm* vm);    // may collect
void pushStdlibBig(Vm* vm);    // may collect

// Takes the next record and adds the members in table order. A member whose
// native object cannot be made is left out; any other failure ends the
// registration with the members added so far. Either way the record is in
// use afterwards. The caller has checked that a record is free. // may collect
void _pushStdlib(Vm* vm, std::string_view name, const StdMember* members, std::size_t count);

// Adds one member to items: OutOfMemory when interning the name or the table
// insertion fails, StackOverflow/StackUnderflow from the value stack. A
// native object that cannot be made leaves the member out and is no error.
// // may collect
[[nodiscard]] Err _addStdlib(Vm* vm, StringTable& items, std::string_view name, NativeFn fn);

// Shared by the members that return a new array: the array is made and
// pushed, so that it survives the collections that filling it may start; the
// member pops it before returning it. Null, with nothing pushed, when the
// array cannot be made or the value stack is full. // may collect
OArray* pushNewArray(Vm* vm);

} // namespace torvin
