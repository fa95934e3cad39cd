// libFuzzer target: arbitrary bytes through the lexer and the compiler only.
// Nothing runs; compile-error reports go to /dev/null.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compiler.h"
#include "fuzz_support.h"
#include "gc.h"

using namespace torvin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view src(reinterpret_cast<const char*>(data), size);
    return fuzz::withCollector(data, size, [src](Gc* gc) {
        Result<Compiler*> comp = Compiler::create(src, gc, Ft_SCRIPT);
        if (comp) {
            gc->compiler = *comp;
            Result<OFunction*> fn = (*comp)->compile(src);
            (void)fn;
            (*comp)->free(gc->getAlc());
            gc->compiler = nullptr;
        }
        gc->free();
    });
}
