/*
 * Builds and tears down module records by hand on the collector's allocator, passing each release
 * the size that was allocated.
 */
#include "module.h"

#include <cstring>
#include <new>

#include "gc.h"

namespace torvin {

Module* Module::create(Gc& gc) {
    void* mem = gc.hal().alloc(sizeof(Module));
    if (!mem) return nullptr;
    std::memset(mem, 0, sizeof(Module));
    Module* m = new (mem) Module();
    if (!m->stdProxies.reserve(gc.hal(), 2)) {
        gc.hal().release(mem, sizeof(Module));
        return nullptr;
    }
    return m;
}

bool Module::init(Gc& gc, std::string_view modName) {
    char* p = nullptr;
    if (!modName.empty()) {
        p = static_cast<char*>(gc.hal().alloc(modName.size()));
        if (!p) return false;
        std::memcpy(p, modName.data(), modName.size());
    }
    // The old name goes only after the copy succeeds, so a failed allocation keeps it and modName
    // may view its bytes.
    gc.hal().release(name, nameLen);
    name = p;
    nameLen = modName.size();
    return true;
}

void Module::free(Gc& gc) {
    Allocator& h = gc.hal();
    h.release(name, nameLen);
    globals.deinit(h);
    stdProxies.free(h);
    // Must come last: the calls above still read this record's fields.
    h.release(this, sizeof(Module));
}

void StdLibMod::free(Gc& gc) {
    owners.free(gc.hal());
    items.deinit(gc.hal());
}

} // namespace torvin
