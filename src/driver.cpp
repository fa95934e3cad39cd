#include "driver.h"

#include <cstdlib>

#include "alloc.h"
#include "gc.h"
#include "vm.h"

namespace torvin {

bool _run(std::string_view source, Gc* gc) {
    Result<Vm*> made = Vm::newVm(gc->hal());
    if (!made) {
        toStderr(ERR_NO_VM);
        return false;
    }
    Vm* vm = *made;
    // A machine whose boot failed (memory ran out) has no default module or
    // built-ins to run with; it is only torn down, and the run fails.
    IntrpResult result = IntrpResult::RuntimeError;
    if (vm->bootVm(gc) == Err::None) result = vm->interpret(source);
    else toStderr(ERR_BOOT_VM);
    vm->freeVm();
    return result == IntrpResult::Ok;
}

bool runFile(std::string_view path) {
    // Container storage and texts: the blocks that churn.
    HeapAllocator handy("handy", true, HeapAllocator::TABLE_MAP_FROM);
    HeapAllocator internal("internal", false,
                           CountingAllocator::GROUPS_SLABS ? CountingAllocator::SLAB_GROUP_BYTES
                                                           : 0);

    Result<Gc*> madeGc = Gc::create(internal, handy, true);
    if (!madeGc) {
        toStderr(ERR_NO_GC);
        std::_Exit(1);
    }
    Gc* gc = *madeGc;
    gc->boot(Writer{1}, Writer{2});

    Result<FileBytes> src = openfile(path, handy);
    if (!src) {
        toStderr(ERR_OPEN_FILE_HEAD);
        toStderr(path);
        toStderr(ERR_OPEN_FILE_TAIL);
        std::_Exit(1);
    }

    bool ok = _run(src->view(), gc);

    handy.release(src->data, src->len);
    gc->freeGc(internal);
    // Leak reports go to standard error; they never change the outcome.
    (void)handy.deinit();
    (void)internal.deinit();
    return ok;
}

} // namespace torvin
