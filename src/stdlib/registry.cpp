/*
 * Ties the five standard module names to fixed tables of native functions and loads one table into
 * the virtual machine per request. PushStdlib checks for a free record, picks the module's own
 * push function by name, and that function hands its table to _pushStdlib, which opens the record
 * and calls _addStdlib for each entry. New objects sit on the value stack until the member table
 * holds them, because making the next object may collect. pushNewArray gives the same protection
 * to natives that build an array.
 */
#include "stdlib/registry.h"

#include "gc.h"
#include "module.h"
#include "stdlib/messages.h"
#include "stdlib/mod_bigint.h"
#include "stdlib/mod_map.h"
#include "stdlib/mod_math.h"
#include "stdlib/mod_os.h"
#include "stdlib/mod_string.h"
#include "vm.h"

namespace torvin {

namespace {

using namespace stdmsg;

constexpr StdMember kOsMembers[] = {
    {Os_NameFuncName, os_Name},         {Os_NameFuncArch, os_Arch},
    {Os_NameFuncUsername, os_Username}, {Os_NameFuncHomdir, os_Homedir},
    {Os_NameFuncCurdir, os_Curdir},
};
constexpr StdMember kMathMembers[] = {
    {Math_NameFuncPi, math_Pi},           {Math_NameFuncE, math_E},
    {Math_NameFuncSqrt, math_Sqrt},       {Math_NameFuncLog10, math_Log10},
    {Math_NameFuncLog, math_Log},         {Math_NameFuncLogX, math_LogX},
    {Math_NameFuncGcd, math_Gcd},         {Math_NameFuncLcm, math_Lcm},
    {Math_NameFuncSine, math_Sine},       {Math_NameFuncCosine, math_Cosine},
    {Math_NameFuncTangent, math_Tangent}, {Math_NameFuncDegree, math_Degree},
    {Math_NameFuncRadians, math_Radians}, {Math_NameFuncNumber, math_Number},
    {Math_NameFuncAbs, math_Abs},         {Math_NameFuncRound, math_Round},
    {Math_NameFuncFloor, math_Floor},     {Math_NameFuncCeil, math_Ceil},
};
constexpr StdMember kStringMembers[] = {
    {Str_NameFuncSplit, str_Split},
    {Str_NameFuncString, str_String},
    {Str_NameFuncUnicode, str_Unicode},
};
constexpr StdMember kMapMembers[] = {
    {Map_NameFuncExists, map_Exists},
    {Map_NameFuncKeys, map_Keys},
    {Map_NameFuncValues, map_Values},
};
constexpr StdMember kBigMembers[] = {
    {Big_NameFuncNew, big_New},
    {Big_NamefuncAdd, big_Add},
    {Big_NamefuncSub, big_Sub},
};

// Each table's length is deduced from its entries, so adding or dropping a member stops the build
// here until the matching count is changed too.
static_assert(std::size(kOsMembers) == 5 && std::size(kMathMembers) == 18 &&
              std::size(kStringMembers) == 3 && std::size(kMapMembers) == 3 &&
              std::size(kBigMembers) == 3);

// Names are compared as raw bytes: no normalisation, so the big-integer name
// written with a nukta sign is no module name.
bool matchU8(std::string_view a, std::string_view b) { return a.size() == b.size() && a == b; }

} // namespace

bool IsStdlib(std::string_view path) {
    return matchU8(path, OsName) || matchU8(path, MathName) || matchU8(path, StringName) ||
           matchU8(path, MapName) || matchU8(path, BigName);
}

bool PushStdlib(Vm* vm, std::string_view name) {
    // _pushStdlib indexes gc.stdlibs with this count and tests nothing itself, so a direct call to
    // pushStdlibOs or one of its siblings needs the same check first. At STDMAX - 1 one more
    // module still fits.
    if (vm->gc->stdlibCount >= STDMAX) return false;
    if (matchU8(name, OsName)) pushStdlibOs(vm);
    else if (matchU8(name, MathName)) pushStdlibMath(vm);
    else if (matchU8(name, StringName)) pushStdlibString(vm);
    else if (matchU8(name, MapName)) pushStdlibMap(vm);
    else if (matchU8(name, BigName)) pushStdlibBig(vm);
    else return false;
    // Tells that a record was taken, not that every member got in: the push functions return
    // nothing.
    return true;
}

void pushStdlibOs(Vm* vm) { _pushStdlib(vm, OsName, kOsMembers, std::size(kOsMembers)); }
void pushStdlibMath(Vm* vm) { _pushStdlib(vm, MathName, kMathMembers, std::size(kMathMembers)); }
void pushStdlibString(Vm* vm) {
    _pushStdlib(vm, StringName, kStringMembers, std::size(kStringMembers));
}
void pushStdlibMap(Vm* vm) { _pushStdlib(vm, MapName, kMapMembers, std::size(kMapMembers)); }
void pushStdlibBig(Vm* vm) { _pushStdlib(vm, BigName, kBigMembers, std::size(kBigMembers)); }

void _pushStdlib(Vm* vm, std::string_view name, const StdMember* members, std::size_t count) {
    Gc& gc = *vm->gc;
    uint32_t nameHash = hashChars(name);
    StdLibMod& rec = gc.stdlibs[gc.stdlibCount];
    rec.setEmpty();
    rec.name = name;
    rec.hash = nameHash;
    rec.ownerCount = 0;
    // In use before the first member: the collector marks its table from now.
    gc.stdlibCount += 1;
    for (std::size_t i = 0; i < count; ++i) {
        // stdlibCount has already moved on, so the record being filled is the one at count - 1,
        // the same as rec.
        if (_addStdlib(vm, gc.stdlibs[gc.stdlibCount - 1].items, members[i].name, members[i].fn) !=
            Err::None)
            return;
    }
}

Err _addStdlib(Vm* vm, StringTable& items, std::string_view name, NativeFn fn) {
    Gc& gc = *vm->gc;
    Result<OString*> str = gc.copyString(name);
    if (!str) return Err::OutOfMemory;
    // newNative may collect, and the name is in no table yet; the stack keeps it alive. Each way
    // out of this method leaves the stack as high as it was on entry.
    if (Err e = vm->stack.push((*str)->asValue()); e != Err::None) return e;
    Result<ONativeFunction*> native = gc.newNative(vm, fn);
    if (!native) {
        // The member is left out; the registration goes on without it.
        (void)vm->stack.pop();
        return Err::None;
    }
    if (Err e = vm->stack.push((*native)->asValue()); e != Err::None) {
        (void)vm->stack.pop();
        return e;
    }
    // The name was pushed first, so it lies one below the native function, which is on top.
    OString* key = vm->peek(1).asObj()->asString();
    // The pops come only after the insertion, when the table, itself a collector root, holds both
    // objects.
    Err put = items.put(gc.hal(), key, vm->peek(0));
    (void)vm->stack.pop();
    (void)vm->stack.pop();
    return put == Err::None ? Err::None : Err::OutOfMemory;
}

OArray* pushNewArray(Vm* vm) {
    Result<OArray*> made = vm->gc->newObj<OArray>();
    if (!made) return nullptr;
    OArray* arr = *made;
    // Initialised before the push, since from then on a collection can reach the array and walk
    // its fields.
    arr->init();
    if (vm->stack.push(arr->asValue()) != Err::None) return nullptr;
    return arr;
}

} // namespace torvin
