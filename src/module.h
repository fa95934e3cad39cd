#pragma once
// Module records: not heap objects. A Module (one per loaded script module,
// the default module "_d_" first) lives on the handy allocator from its
// creation to the collector's teardown, which frees it (Gc::free); its globals
// and the closures of its frames 0..frameCount-1 are collector roots.
// StdLibMod records sit inline in Gc.stdlibs; entries below Gc.stdlibCount are
// in use and their member tables are roots. A StdLibProxy is one
// standard-module import under an import name, kept by the importing module;
// its names borrow bytes owned elsewhere (the fixed module name, the interned
// import-name string).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alloc.h"
#include "stack.h"
#include "table.h"

namespace torvin {

struct Compiler;
struct Gc;
struct StdLibMod;

struct StdLibProxy {
    StdLibMod* stdmod;
    std::string_view originName;
    std::string_view proxyName;
    uint32_t proxyHash;
};

struct Module {
    StringTable globals;
    List<StdLibProxy> stdProxies;
    CallStack frames;
    char* name; // own copy (handy allocator); "_d_" for the default module
    std::size_t nameLen;
    Module* origin;
    uint32_t stdlibCount;
    uint32_t frameCount;
    uint32_t hash;
    bool isDefault;
    // An imported module's own compiler while its code runs, and the compiler
    // that was current when its import began (current again at its end).
    // Both null for the default module and once the module's code has ended.
    Compiler* compiler;
    Compiler* prevCompiler;

    // Zero-filled on the handy allocator, room for 2 proxies; null on failure.
    static Module* create(Gc& gc);
    // Stores an own copy of the name; false on failure.
    [[nodiscard]] bool init(Gc& gc, std::string_view modName);
    std::string_view nameView() const { return std::string_view(name, nameLen); }
    // Frees the name, the globals, the proxy list and the record.
    void free(Gc& gc);
};

struct StdLibMod {
    StringTable items;     // member name -> native-function value
    std::string_view name; // fixed text of the system; not owned
    List<uint32_t> owners;
    uint32_t hash;
    uint32_t ownerCount;

    void setEmpty() {
        items = StringTable{};
        name = std::string_view();
        owners = List<uint32_t>{};
        hash = 0;
        ownerCount = 0;
    }
    // Frees the owners list and the member table; not the name.
    void free(Gc& gc);
};

} // namespace torvin
