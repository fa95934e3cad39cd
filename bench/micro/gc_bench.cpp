// Micro-benchmark of the tables and the collector: interning, string-keyed
// and value-keyed table insert/lookup, and full collections over a large
// live heap and over a heap of garbage. Prints a checksum line first so a
// runner can tell the work was done, then one line per figure.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc.h"
#include "gc.h"
#include "object.h"
#include "stack.h"
#include "table.h"

using namespace torvin;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void report(const char* what, std::size_t n, double secs) {
    std::printf("%-36s %9zu ops %8.3f ms %8.1f ns/op\n", what, n, secs * 1e3,
                secs * 1e9 / double(n));
}

struct Heap {
    HeapAllocator internal{"internal"};
    HeapAllocator handy{"handy"};
    Gc* gc;
    std::unique_ptr<VStack> stack = std::make_unique<VStack>();
    Heap() {
        gc = *Gc::create(internal, handy);
        NO_GC = true; // collections only where the benchmark asks
        gc->boot(Writer{1}, Writer{2});
        stack->reset();
        gc->stack = stack.get();
    }
    ~Heap() {
        gc->free();
        gc->freeGc(internal);
    }
};

} // namespace

int main(int argc, char** argv) {
    std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
    uint64_t checksum = 0;
    std::vector<std::string> texts;
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) texts.push_back("key" + std::to_string(i * 2654435761u));

    Heap h;
    Gc& gc = *h.gc;

    // Interning: new texts, then hits.
    std::vector<OString*> strs(n);
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i) strs[i] = *gc.copyString(texts[i]);
    double tIntern = secondsSince(t0);
    t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i) checksum += (*gc.copyString(texts[i]))->hash & 1;
    double tHit = secondsSince(t0);

    // String-keyed table (globals): put and get by interned string.
    StringTable globals;
    t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        if (globals.put(gc.hal(), strs[i], TValue::makeNumber(double(i))) != Err::None) return 1;
    double tSPut = secondsSince(t0);
    t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        checksum += static_cast<uint64_t>(globals.get(strs[i])->asNumber());
    double tSGet = secondsSince(t0);
    globals.deinit(gc.hal());

    // Value-keyed map storage: number keys.
    OHmap* map = *gc.newObj<OHmap>();
    if (h.stack->push(map->asValue()) != Err::None) return 1;
    t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        if (!map->addPair(gc, TValue::makeNumber(double(i)), TValue::makeNumber(double(i))))
            return 1;
    double tMPut = secondsSince(t0);
    t0 = Clock::now();
    for (std::size_t i = 0; i < n; ++i)
        checksum += static_cast<uint64_t>(map->getValue(TValue::makeNumber(double(i)))->asNumber());
    double tMGet = secondsSince(t0);

    // A large live heap: every string in arrays of 16, the arrays in one array.
    OArray* root = *gc.newObj<OArray>();
    if (h.stack->push(root->asValue()) != Err::None) return 1;
    for (std::size_t i = 0; i < n; i += 16) {
        OArray* a = *gc.newObj<OArray>();
        if (!root->addItem(gc, a->asValue())) return 1;
        for (std::size_t j = i; j < i + 16 && j < n; ++j)
            if (!a->addItem(gc, strs[j]->asValue())) return 1;
    }
    std::size_t live = 0;
    for (TObj* o = gc.objects; o; o = o->next) ++live;
    t0 = Clock::now();
    gc.collect();
    double tLive = secondsSince(t0);

    // The same heap turned to garbage: marking nothing, sweeping everything.
    h.stack->reset();
    t0 = Clock::now();
    gc.collect();
    double tDead = secondsSince(t0);
    for (TObj* o = gc.objects; o; o = o->next) ++checksum;

    std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
    report("intern new strings", n, tIntern);
    report("intern hits", n, tHit);
    report("StringTable put", n, tSPut);
    report("StringTable get", n, tSGet);
    report("map addPair (number keys)", n, tMPut);
    report("map getValue (number keys)", n, tMGet);
    report("collect, live heap (objects)", live, tLive);
    report("collect, all garbage (objects)", live, tDead);
    return 0;
}
