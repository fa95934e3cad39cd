// Micro-benchmark of the compiler alone: a large generated source, compiled
// once. Prints a checksum line first (the size of the code made) so a runner
// can tell the work was done, then the speed in lines per second.
// usage: torvin_micro_compile [LINES]   (default 100000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "alloc.h"
#include "compiler.h"
#include "gc.h"
#include "object.h"

using namespace torvin;

namespace {

// A function's pool holds 256 constants, so the source is many functions
// whose bodies mostly work on locals.
std::string makeSource(long want, long& lines) {
    std::string src;
    lines = 0;
    for (int f = 0; lines < want; ++f) {
        src += "func f";
        src += std::to_string(f);
        src += "(a, b)\n  let c = 0\n";
        lines += 2;
        for (int k = 0; k < 1000; ++k) {
            src += "  c = a * b + c - a / (b % a)\n"
                   "  if c > a then c = c / b else c = -c end\n"
                   "  while c < b and !(a == b) do c = c + a end\n"
                   "  { let d = [a, b, c] c = d[a] }\n";
            lines += 4;
        }
        src += "  return c\nend\n";
        lines += 2;
    }
    return src;
}

} // namespace

int main(int argc, char** argv) {
    long want = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    long lines = 0;
    const std::string src = makeSource(want, lines);

    HeapAllocator internal{"internal"};
    HeapAllocator handy{"handy"};
    Result<Gc*> g = Gc::create(internal, handy);
    if (!g) return 1;
    Gc* gc = *g;
    gc->boot(Writer{1}, Writer{2});
    Result<Compiler*> c = Compiler::create(src, gc, Ft_SCRIPT);
    if (!c) return 1;
    gc->compiler = *c;

    auto t0 = std::chrono::steady_clock::now();
    Result<OFunction*> fn = (*c)->compile(src);
    auto t1 = std::chrono::steady_clock::now();
    int status = 0;
    if (!fn || !*fn) {
        std::fprintf(stderr, "the generated source did not compile\n");
        status = 1;
    } else {
        double secs = std::chrono::duration<double>(t1 - t0).count();
        std::printf("checksum %zu\n", (*fn)->ins.code.len);
        std::printf("compile: %ld lines in %.3f s: %.0f lines/s\n", lines, secs,
                    double(lines) / secs);
    }
    (*c)->free(gc->getAlc());
    gc->compiler = nullptr;
    gc->free();
    gc->freeGc(internal);
    return status;
}
