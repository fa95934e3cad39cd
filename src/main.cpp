// The program entry: the command line, then the run driver.

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "alloc.h"
#include "common.h"
#include "driver.h"
#include "io.h"

#ifndef TORVIN_VERSION
#error "the build supplies TORVIN_VERSION"
#endif

namespace torvin {
namespace {

constexpr std::string_view version_string = TORVIN_VERSION;

void writeAbout() {
    toStderr(ABOUT_HEAD);
    toStderr(version_string);
    toStderr(ABOUT_TAIL);
}

// The program's own copy of the argument vector: one block from the entry
// allocator, the views first and the bytes after them.
struct Args {
    std::string_view* items = nullptr;
    std::size_t count = 0;
    std::size_t bytes = 0;

    static Result<Args> copy(int argc, char** argv, Allocator& al) {
        Args a;
        a.count = argc > 0 ? static_cast<std::size_t>(argc) : 0;
        std::size_t text = 0;
        for (std::size_t i = 0; i < a.count; ++i) text += std::strlen(argv[i]);
        a.bytes = a.count * sizeof(std::string_view) + text;
        auto* block = static_cast<char*>(al.alloc(a.bytes));
        if (!block) return Err::OutOfMemory;
        a.items = reinterpret_cast<std::string_view*>(block);
        char* p = block + a.count * sizeof(std::string_view);
        for (std::size_t i = 0; i < a.count; ++i) {
            std::size_t n = std::strlen(argv[i]);
            std::memcpy(p, argv[i], n);
            a.items[i] = std::string_view(p, n);
            p += n;
        }
        return a;
    }
    void free(Allocator& al) { al.release(items, bytes); }
};

int failStartup(Err e) {
    toStderr(ERR_STARTUP);
    toStderr(errName(e));
    return 1;
}

int run(int argc, char** argv) {
    // Here rather than in runFile: a process-wide setting, which the process
    // and not the library takes (the tests and fuzzers run their own), made
    // before the first block of any allocator.
    (void)tuneCHeap();
    HeapAllocator entry("entry");
    Result<Args> args = Args::copy(argc, argv, entry);
    if (!args) return failStartup(args.error());

    char* fileToRun = nullptr;
    std::size_t fileLen = 0;
    if (args->count == 1) {
        writeAbout();
        std::_Exit(0);
    }
    if (args->count == 2) {
        std::string_view arg = args->items[1];
        if (arg == "-v" || arg == "--version") {
            toStderr(version_string);
            toStderr("\n");
        } else if (arg == "-h" || arg == "--help") {
            writeAbout();
        } else {
            fileToRun = static_cast<char*>(entry.alloc(arg.size()));
            if (!fileToRun) return failStartup(Err::OutOfMemory);
            if (!arg.empty()) std::memcpy(fileToRun, arg.data(), arg.size());
            fileLen = arg.size();
        }
    }
    args->free(entry);

    if (!fileToRun) {
        (void)entry.deinit();
        return 0;
    }
    if (!runFile(std::string_view(fileToRun, fileLen))) std::_Exit(1);
    entry.release(fileToRun, fileLen);
    (void)entry.deinit();
    return 0;
}

} // namespace
} // namespace torvin

int main(int argc, char** argv) { return torvin::run(argc, argv); }
