#include "vm.h"

#include <new>

#include "builtins.h"
#include "compiler.h"
#include "fuse.h"
#include "gc.h"
#include "module.h"
#include "runtime_errors.h"

namespace torvin {

namespace {
bool floorsDoubles() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
    __builtin_cpu_init(); // this may run before the library's own start-up code
    return __builtin_cpu_supports("sse4.1");
#else
    return false;
#endif
}
} // namespace

bool CPU_FLOORS_DOUBLES = floorsDoubles();

Result<Vm*> Vm::newVm(Allocator& handy) {
    void* mem = handy.alloc(sizeof(Vm));
    if (mem == nullptr) return Err::OutOfMemory;
    Vm* vm = new (mem) Vm;
    vm->compiler = nullptr;
    vm->gc = nullptr;
    vm->cmod = nullptr;
    vm->stack.reset();
    return vm;
}

Err Vm::bootVm(Gc* collector) {
    gc = collector;
    compiler = nullptr;

    Module* mod = Module::create(*gc);
    if (mod == nullptr) return Err::OutOfMemory;
    if (!mod->init(*gc, "_d_") || !gc->modules.append(gc->hal(), mod)) {
        // Not on the module list yet, so teardown would not find it.
        mod->free(*gc);
        return Err::OutOfMemory;
    }
    gc->modCount += 1;
    cmod = gc->modules[0];

    stack.reset();
    // A root before the first native is made: defineNative keeps its name
    // string and native object on the stack while it allocates.
    gc->stack = &stack;

    return defineBuiltins(*this);
}

Err Vm::defineNative(std::string_view name, NativeFn fn) {
    Result<OString*> str = gc->copyString(name);
    if (!str) return str.error();
    if (Err e = stack.push((*str)->asValue()); e != Err::None) return e;
    Result<ONativeFunction*> native = gc->newNative(this, fn);
    if (!native) return native.error();
    if (Err e = stack.push((*native)->asValue()); e != Err::None) return e;
    // Boot defines names on an empty stack: the pair is in slots 0 and 1.
    OString* key = stack.head[0].asObj()->asString();
    if (Err e = gc->builtins.put(gc->hal(), key, stack.head[1]); e != Err::None) return e;
    forgetGlobalSlots(); // a remembered built-in points into the table's storage
    (void)stack.pop();
    (void)stack.pop();
    return Err::None;
}

IntrpResult Vm::interpret(std::string_view src) {
    Result<Compiler*> made = Compiler::create(src, gc, Ft_SCRIPT);
    if (!made) return IntrpResult::RuntimeError;
    compiler = *made;
    gc->compiler = compiler;

    Result<OFunction*> compiled = compiler->compile(src);
    if (!compiled) return IntrpResult::CompileError;
    OFunction* fn = *compiled;
    if (fn == nullptr) return IntrpResult::RuntimeError; // compile errors were reported
    fuseCode(fn);

    // The function stays on the stack while its closure is made: that
    // allocation may collect.
    if (stack.push(fn->asValue()) != Err::None) {
        throwRuntimeError(rt::PUSH_SCRIPT_FN);
        return IntrpResult::RuntimeError;
    }
    Result<OClosure*> cl = OClosure::create(*gc, fn);
    if (!cl) {
        throwRuntimeError(rt::SCRIPT_CLOSURE);
        return IntrpResult::RuntimeError;
    }
    OClosure* closure = *cl;
    closure->globOwner = 0;
    if (!stack.pop()) return IntrpResult::RuntimeError;
    if (stack.push(closure->asValue()) != Err::None) return IntrpResult::RuntimeError;

    Module* mod = gc->modules[0];
    CallFrame& f0 = mod->frames.stack[0];
    f0.closure = closure;
    f0.ip = fn->ins.code.items;
    f0.slots = stack.head;
    f0.globals = &mod->globals;
    f0.globOwner = 0;
    closure->globals = &mod->globals;
    cmod = mod;
    mod->frameCount = 1;
    mod->isDefault = true;
    return run();
}

Err Vm::putGlobal(StringTable& globals, OString* name, TValue value) {
    const void* before = globals.storageId();
    Result<StringTable::Entry> e = globals.getOrPut(gc->hal(), name);
    // A new name may hide a built-in that reads of this table remembered.
    if (globals.storageId() != before || (e && !e->foundExisting)) forgetGlobalSlots();
    if (!e) return e.error();
    *e->value = value;
    return Err::None;
}

TValue* Vm::findGlobal(StringTable* globals, OString* name, GlobalSlot& c) {
    if (holdsBuiltin(c, globals, name)) return nullptr;
    int64_t i = globals->findSlot(name);
    if (i < 0) return nullptr;
    TValue* v = &globals->valueAt(static_cast<uint32_t>(i));
    c = GlobalSlot{name, storageKey(globals), v};
    return v;
}

TValue* Vm::builtinSlot(const StringTable* globals, OString* name, const uint8_t* site) {
    GlobalSlot& c = globalEntry(site);
    if (holdsBuiltin(c, globals, name)) [[likely]]
        return c.value;
    TValue* b = gc->builtins.getPtr(name);
    if (b) c = GlobalSlot{name, storageKey(globals) | BUILTIN_ENTRY, b};
    return b;
}

void Vm::freeVm() {
    Allocator& handy = gc->hal();
    freeImportCompilers();
    if (compiler != nullptr) compiler->free(gc->getAlc());
    compiler = nullptr;
    gc->compiler = nullptr;
    gc->free();
    resetStack();
    gc->stack = nullptr;
    this->~Vm();
    handy.release(this, sizeof(Vm));
}

} // namespace torvin
