// Imports and module members: Op_Import, Op_EndMod and Op_GetModProp.
//
// A script import reads the file, makes a Module record (it lives until
// teardown) and a module object bound in the importer's globals, compiles the
// source with a fresh compiler and enters the module's code in frame 0 of the
// module's own frame stack. That frame starts at the module object's stack
// slot, with the path value right beneath it; Op_EndMod drops both, so an
// import statement leaves the importer's stack as it found it.
//
// Compilers: while a module's code runs, its compiler stays the collector's
// current one (Module.compiler), and the compiler that was current when its
// import began is remembered beside it (Module.prevCompiler). Op_EndMod and
// every failure after the compiler exists free the module's compiler and
// make the remembered one current again. A run-time error inside module code
// leaves them in place; teardown frees them (freeImportCompilers).
//
// Rooting: every object the import makes stays on the value stack until it
// is bound or owned: the name string and module object until the globals hold
// them, the function until the closure holds it, the closure until its frame
// does. The module's function is the current compiler's function (a root)
// from its creation until it is pushed.
//
// Nothing is cached: every executed import statement imports again, and
// every standard import takes a new record of Gc.stdlibs and a new proxy.
//
// Nesting: imports nest as deep as the shared value stack allows, with no
// bound of their own. Each running import holds two slots there (the path and
// the module object), so a module that imports itself, directly or through
// others, ends on the stack's own overflow report some eight thousand levels
// down. Nothing recurses on the native stack per level: the compile of a
// module is over before its code starts, and that code runs in the same
// dispatch loop as the importer's.

#include "vm.h"

#include <cstring>
#include <string_view>

#include "compiler.h"
#include "fuse.h"
#include "fuzz_budget.h"
#include "gc.h"
#include "io.h"
#include "module.h"
#include "object.h"
#include "runtime_errors.h"
#include "stdlib/registry.h"

namespace torvin {

namespace {

// The first proxy of the module with that import-name hash, or null.
const StdLibProxy* proxyByHash(const Module* m, uint32_t h) {
    for (const StdLibProxy& p : m->stdProxies)
        if (p.proxyHash == h) return &p;
    return nullptr;
}

// Frees the module's compiler (its code has ended, or its import failed) and
// makes the compiler that was current before the import current again.
void dropModuleCompiler(Gc& gc, Module* mod) {
    if (mod->compiler == nullptr) return;
    mod->compiler->free(gc.getAlc());
    gc.compiler = mod->prevCompiler;
    mod->compiler = nullptr;
    mod->prevCompiler = nullptr;
}

bool fail(Vm& vm, std::string_view msg) {
    vm.throwRuntimeError(msg);
    return false;
}

// A failure once the module's compiler exists: it goes first.
bool failAfterCompiler(Vm& vm, Module* mod, std::string_view msg) {
    dropModuleCompiler(*vm.gc, mod);
    return fail(vm, msg);
}

// The module object on top gives way to the member's value.
bool replaceTop(Vm& vm, TValue v, std::string_view popMsg, std::string_view pushMsg) {
    if (!vm.stack.pop()) return fail(vm, popMsg);
    if (vm.stack.push(v) != Err::None) return fail(vm, pushMsg);
    return true;
}

} // namespace

SelfReported Vm::opImport(TValue nameConst) {
    // Imports nest without a bound, so in the fuzz build they spend the
    // run's budget like calls do and every input still ends soon.
    if (fuzzBudgetSpent()) [[unlikely]] {
        throwRuntimeError(FUZZ_BUDGET_SPENT);
        return false;
    }
    if (!nameConst.isString()) {
        throwRuntimeError(rt::IMPORT_NAME_NOT_IDENT);
        return false;
    }
    // The compiled code pushes the path right before Op_Import.
    TValue path = stack.presentcount() > 0 ? peek(0) : NIL_VAL;
    if (!path.isString()) {
        throwRuntimeError(rt::IMPORT_PATH_NOT_STRING);
        return false;
    }
    // Both strings stay reachable throughout: the name is a constant of the
    // running function, the path is on the stack.
    OString* name = nameConst.asObj()->asString();
    OString* file = path.asObj()->asString();
    Module* importer = cmod;
    if (!importModule(name->view(), file->view())) {
        throwRuntimeError(rt::IMPORT_FAILED);
        return false;
    }
    // A standard import leaves the importer current; a script import has
    // entered the module, whose Op_EndMod drops the path later.
    if (cmod == importer) (void)stack.pop();
    return true;
}

namespace {

bool importStdlib(Vm& vm, std::string_view name, std::string_view path) {
    Gc& gc = *vm.gc;
    Module* mod = vm.cmod;

    Result<OString*> str = gc.copyString(name);
    if (!str) return fail(vm, rt::STD_NAME_STRING);
    if (vm.stack.push((*str)->asValue()) != Err::None) return fail(vm, rt::STD_PUSH_NAME);
    OModule* obj = OModule::create(&vm, gc, name);
    if (obj == nullptr) return fail(vm, rt::STD_NEW_MODULE_OBJ);
    if (vm.stack.push(obj->asValue()) != Err::None) return fail(vm, rt::STD_PUSH_MODULE_OBJ);
    OString* key = vm.peek(1).asObj()->asString();
    if (vm.putGlobal(mod->globals, key, obj->asValue()) != Err::None)
        return fail(vm, rt::STD_BIND_GLOBAL);

    uint32_t k = gc.stdlibCount;
    if (!PushStdlib(&vm, path))
        return fail(vm, k >= STDMAX ? rt::STD_RECORDS_FULL : rt::STD_NO_SUCH_MODULE);
    mod->stdlibCount += 1;

    StdLibMod* rec = &gc.stdlibs[k];
    StdLibProxy proxy{rec, rec->name, obj->name->view(), obj->name->hash};
    if (!mod->stdProxies.append(gc.hal(), proxy)) return fail(vm, rt::STD_PROXY);
    (void)vm.stack.pop();
    (void)vm.stack.pop();
    return true;
}

bool importScript(Vm& vm, std::string_view name, std::string_view path) {
    Gc& gc = *vm.gc;
    Allocator& handy = gc.hal();
    Module* importer = vm.cmod;

    Result<FileBytes> read = openfile(path, handy);
    if (!read) return false; // the caller's report stands alone
    FileBytes src = *read;
    // The source is read only while compiling; the code keeps interned
    // copies of every name and string it needs.
    struct SourceGuard {
        Allocator& al;
        FileBytes& bytes;
        ~SourceGuard() { al.release(bytes.data, bytes.len); }
    } guard{handy, src};

    Module* mod = Module::create(gc);
    if (mod == nullptr) return fail(vm, rt::MOD_NEW);
    if (!mod->init(gc, name)) {
        mod->free(gc); // not on the module list, so teardown would miss it
        vm.throwRuntimeError(rt::MOD_INIT);
        return false;
    }
    mod->origin = importer;
    mod->isDefault = false;
    if (!gc.modules.append(handy, mod)) {
        mod->free(gc);
        vm.throwRuntimeError(rt::MOD_ADD_TABLE);
        return false;
    }
    gc.modCount += 1;

    OModule* obj = OModule::create(&vm, gc, name);
    if (obj == nullptr) return fail(vm, rt::MOD_NEW_OBJ);
    if (vm.stack.push(obj->asValue()) != Err::None) return fail(vm, rt::MOD_PUSH_OBJ);
    mod->hash = obj->name->hash;
    Result<OString*> str = gc.copyString(name);
    if (!str) return fail(vm, rt::MOD_NAME_STRING);
    if (vm.stack.push((*str)->asValue()) != Err::None) return fail(vm, rt::MOD_PUSH_NAME);
    if (vm.putGlobal(importer->globals, *str, obj->asValue()) != Err::None)
        return fail(vm, rt::MOD_BIND_GLOBAL);

    Result<Compiler*> made = Compiler::create(src.view(), &gc, Ft_SCRIPT);
    if (!made) return fail(vm, rt::MOD_NEW_COMPILER);
    // Current before anything else is allocated: from here the module's
    // function is a root through the compiler chain.
    mod->compiler = *made;
    mod->prevCompiler = gc.compiler;
    gc.compiler = mod->compiler;

    Result<OFunction*> compiled = mod->compiler->compileModule(src.view());
    if (!compiled) return failAfterCompiler(vm, mod, rt::MOD_COMPILE);
    mod->compiler->markRoots(&gc);
    if (vm.compiler != nullptr) vm.compiler->markRoots(&gc);
    OFunction* fn = *compiled;
    if (fn == nullptr) return failAfterCompiler(vm, mod, rt::MOD_COMPILE_ERRORS);
    fuseCode(fn);

    if (vm.stack.push(fn->asValue()) != Err::None)
        return failAfterCompiler(vm, mod, rt::MOD_PUSH_FN);
    fn->fromMod = true;

    Result<OClosure*> cl = gc.newObj<OClosure>();
    if (!cl) return failAfterCompiler(vm, mod, rt::MOD_NEW_CLOSURE);
    OClosure* closure = *cl;
    // Pinned across the one counted allocation of its upvalue array; it
    // refers to nothing yet, and the function is on the stack.
    closure->obj.isMarked = true;
    Err initErr = closure->init(gc, fn);
    closure->obj.isMarked = false;
    if (initErr != Err::None) return failAfterCompiler(vm, mod, rt::MOD_INIT_CLOSURE);
    if (vm.stack.push(closure->asValue()) != Err::None)
        return failAfterCompiler(vm, mod, rt::MOD_PUSH_CLOSURE);
    closure->globals = &mod->globals;
    closure->globOwner = mod->hash;

    // Closure, function and name string off; the module object stays, right
    // above the path, as slot 0 of the module's frame. Nothing allocates
    // between here and the call, which makes the frame hold the closure.
    for (int i = 0; i < 3; ++i) (void)vm.stack.pop();

    mod->compiler->markRoots(&gc);
    if (vm.compiler != nullptr) vm.compiler->markRoots(&gc);

    vm.cmod = mod;
    if (!vm.call(closure, 0)) {
        vm.cmod = importer; // the report needs a frame to show
        dropModuleCompiler(gc, mod);
        return false;
    }
    return true;
}

} // namespace

SelfReported Vm::importModule(std::string_view name, std::string_view path) {
    if (IsStdlib(path)) return importStdlib(*this, name, path);
    return importScript(*this, name, path);
}

SelfReported Vm::endModule() {
    if (stack.presentcount() == 0) return false;
    (void)stack.pop(); // the nil before Op_EndMod
    Module* mod = cmod;
    // Only an imported module's code ends in Op_EndMod; the compiler never
    // emits it for the main script.
    if (mod->origin == nullptr || mod->frameCount == 0) return false;
    mod->frameCount -= 1;
    TValue* slot0 = mod->frames.stack[mod->frameCount].slots;
    // A top-level block closes its captured locals itself; close anything
    // still open here so that no upvalue is left pointing into dropped slots.
    closeUpv(slot0);
    // Drop the frame (from the module object up) and the path beneath it.
    if (slot0 <= stack.head) return false;
    stack.top = slot0 - 1;
    stack.count = stack.presentcount();
    cmod = mod->origin;
    dropModuleCompiler(*gc, mod);
    return true;
}

SelfReported Vm::getModProp(TValue nameConst) {
    TValue top = stack.presentcount() > 0 ? peek(0) : NIL_VAL;
    if (!top.isMod()) {
        throwRuntimeError(rt::DOT_NOT_MODULE);
        return false;
    }
    OModule* obj = top.asObj()->asModule();
    if (!nameConst.isString() || obj->name == nullptr) {
        throwRuntimeError(rt::NO_MODULE_WITH_NAME);
        return false;
    }
    OString* member = nameConst.asObj()->asString();
    uint32_t h = obj->name->hash;

    for (Module* m : gc->modules) {
        if (m->hash != h) continue;
        std::optional<TValue> v = m->globals.get(member);
        if (!v) {
            throwRuntimeError(rt::MOD_NO_MEMBER);
            return false;
        }
        return replaceTop(*this, *v, rt::INDEX_POP, rt::MOD_PUSH_MEMBER);
    }

    const StdLibProxy* proxy = proxyByHash(cmod, h);
    if (proxy == nullptr) {
        throwRuntimeError(rt::NO_MODULE_WITH_NAME);
        return false;
    }
    const StdLibMod* rec = nullptr;
    for (uint32_t i = 0; i < gc->stdlibCount && i < STDMAX; ++i) {
        if (gc->stdlibs[i].hash == proxy->stdmod->hash) {
            rec = &gc->stdlibs[i];
            break;
        }
    }
    if (rec == nullptr) {
        throwRuntimeError(rt::STD_MODULE_NOT_FOUND);
        return false;
    }
    std::optional<TValue> fn = rec->items.get(member);
    if (!fn) {
        throwRuntimeError(rt::STD_NO_MEMBER);
        return false;
    }
    rememberMember(h, member, gc->modules.len, *fn);
    return replaceTop(*this, *fn, rt::STD_POP_MODULE, rt::STD_PUSH_MEMBER);
}

void Vm::freeImportCompilers() {
    if (gc == nullptr) return;
    for (Module* m : gc->modules) dropModuleCompiler(*gc, m);
    gc->compiler = compiler;
}

} // namespace torvin
