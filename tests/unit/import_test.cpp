// What imports leave behind in the machine and the collector: which compiler
// is current, the module records and the standard-module records and
// proxies, and that teardown frees every module compiler, also after a
// run-time error inside nested module code.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "alloc.h"
#include "compiler.h"
#include "gc.h"
#include "module.h"
#include "vm.h"
#include "vm_fixture.h"

namespace torvin {
namespace {

// A booted machine whose working directory is a fresh folder for the
// module files of one test.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/torvin_import_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the template has to be a writable array and not
        // a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        oldDir_ = here;
        // The test scripts import by bare file name, such as "a.mod", so both file() and the
        // imports depend on this working directory.
        ASSERT_EQ(chdir(dir_.c_str()), 0);

        testing::bootMachine(internal_, handy_, 1, gc_, vm_);
    }
    void TearDown() override {
        // The machine goes first, while the module files and the working directory are still as
        // the test left them.
        testing::freeMachine(internal_, handy_, gc_, vm_);
        for (const std::string& f : files_) std::remove(f.c_str());
        // The paths in files_ are absolute, so removal does not depend on the working directory;
        // rmdir then succeeds only if the folder is empty, which is why each file must be
        // recorded.
        EXPECT_EQ(chdir(oldDir_.c_str()), 0);
        rmdir(dir_.c_str());
    }

    // Writes a module into the test's folder and records it for TearDown. The name must be
    // relative, because the recorded path is dir_ plus "/" plus name. A failed open ends only this
    // helper, and the test body goes on.
    void file(const std::string& name, std::string_view text) {
        FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        files_.push_back(dir_ + "/" + name);
    }
    IntrpResult run(std::string_view src) { return vm_->interpret(src); }
    // Index 0 is the main script's module; imported modules follow in the order their imports
    // start, so in a chain where a imports b, a is 1 and b is 2.
    Module* module(std::size_t i) const { return gc_->modules[i]; }

    HeapAllocator internal_{"internal"};
    HeapAllocator handy_{"handy"};
    Gc* gc_ = nullptr;
    Vm* vm_ = nullptr;
    std::string dir_, oldDir_;
    std::vector<std::string> files_;
};

TEST_F(ImportTest, NestedModulesHandTheCompilerBack) {
    file("a.mod", "import b \"b.mod\"\nlet x = b.y\n");
    file("b.mod", "let y = 2\n");
    ASSERT_EQ(run("import a \"a.mod\"\nlet z = a.x\n"), IntrpResult::Ok);
    EXPECT_EQ(gc_->compiler, vm_->compiler) << "the main compiler is current again";
    ASSERT_EQ(gc_->modules.len, 3u);
    EXPECT_EQ(gc_->modCount, 3u);
    EXPECT_EQ(vm_->cmod, module(0));
    // The origin links follow the import chain: b (2) points to a (1), which points to the script
    // (0).
    EXPECT_EQ(module(1)->origin, module(0));
    EXPECT_EQ(module(2)->origin, module(1));
    EXPECT_EQ(module(1)->hash, hashChars("a"));
    EXPECT_EQ(module(2)->hash, hashChars("b"));
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(module(i)->compiler, nullptr);
        EXPECT_EQ(module(i)->frameCount, 0u);
        EXPECT_FALSE(module(i)->isDefault);
    }
    // Only the script's closure in slot 0: the imports left nothing behind.
    EXPECT_EQ(vm_->stack.presentcount(), 1u);
}

TEST_F(ImportTest, RuntimeErrorInNestedModuleLeavesItsCompilerForTeardown) {
    file("a.mod", "import b \"b.mod\"\n");
    file("b.mod", "let q = [1]\nlet r = q[3]\n");
    ASSERT_EQ(run("import a \"a.mod\"\n"), IntrpResult::RuntimeError);
    ASSERT_EQ(gc_->modules.len, 3u);
    // The error stops the run inside b, so nothing unwinds: cmod stays on module 2 and the
    // prevCompiler links still run from b's compiler through a's to the main one.
    EXPECT_EQ(vm_->cmod, module(2));
    EXPECT_EQ(gc_->compiler, module(2)->compiler);
    EXPECT_EQ(module(2)->prevCompiler, module(1)->compiler);
    EXPECT_EQ(module(1)->prevCompiler, vm_->compiler);
    // TearDown checks that freeVm released both module compilers.
}

TEST_F(ImportTest, FailedImportRestoresTheCompiler) {
    file("bad.mod", "let = 1\n");
    // The module fails to compile, but its import executes while the script is already running, so
    // the script reports a RuntimeError. Module 1 still has its record, with the compiler cleared.
    ASSERT_EQ(run("import b \"bad.mod\"\n"), IntrpResult::RuntimeError);
    EXPECT_EQ(gc_->compiler, vm_->compiler);
    EXPECT_EQ(module(1)->compiler, nullptr);
}

TEST_F(ImportTest, EveryStandardImportTakesARecordAndAProxy) {
    // The first two imports name the same standard module under different proxy names; they are
    // not merged, so three imports give three records, the first two with equal hashes.
    ASSERT_EQ(run("import s \"স্ট্রিং\"\nimport t \"স্ট্রিং\"\nimport o \"ওএস\"\n"), IntrpResult::Ok);
    Module* main = module(0);
    EXPECT_EQ(gc_->stdlibCount, 3u);
    EXPECT_EQ(main->stdlibCount, 3u);
    ASSERT_EQ(main->stdProxies.len, 3u);
    const char* names[] = {"s", "t", "o"};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const StdLibProxy& p = main->stdProxies[i];
        EXPECT_EQ(p.stdmod, &gc_->stdlibs[i]);
        EXPECT_EQ(p.originName, gc_->stdlibs[i].name);
        EXPECT_EQ(p.proxyName, names[i]);
        EXPECT_EQ(p.proxyHash, hashChars(names[i]));
    }
    EXPECT_EQ(gc_->stdlibs[0].hash, gc_->stdlibs[1].hash);
    EXPECT_EQ(gc_->modules.len, 1u) << "standard imports make no module record";
}

// One whole run over fresh allocators of which one fails from its nth
// allocation on. Whatever fails, the run must end, and teardown must give
// every block back.
struct OomRun {
    IntrpResult result;
    bool leaked;
};
// Builds a machine separate from the fixture's and runs src on it; a limit of -1 means that
// allocator never fails.
OomRun runFailing(std::string_view src, long failInternalAfter, long failHandyAfter) {
    HeapAllocator internal("internal");
    HeapAllocator handy("handy");
    Result<Gc*> g = Gc::create(internal, handy);
    if (!g) return {IntrpResult::RuntimeError, false};
    Gc* gc = *g;
    int devnull = open("/dev/null", O_WRONLY);
    gc->boot(Writer{devnull}, Writer{devnull});
    IntrpResult r = IntrpResult::RuntimeError;
    Result<Vm*> v = Vm::newVm(gc->hal());
    if (v) {
        Vm* vm = *v;
        if (vm->bootVm(gc) == Err::None) {
            // The limits are set only once booting has succeeded, so the failures fall within
            // interpret, and they are lifted again before teardown.
            internal.failAfter(failInternalAfter);
            handy.failAfter(failHandyAfter);
            r = vm->interpret(src);
            internal.failAfter(-1);
            handy.failAfter(-1);
        }
        vm->freeVm();
    }
    gc->freeGc(internal);
    close(devnull);
    // Live blocks are counted after both the machine and the collector are freed, so anything
    // still held is a leak.
    return {r, handy.liveBlocks() != 0 || internal.liveBlocks() != 0};
}

TEST_F(ImportTest, RunningOutOfMemoryDuringImportsEndsCleanly) {
    file("a.mod", "import s \"স্ট্রিং\"\nimport b \"b.mod\"\nlet x = s.ভাগ(\"a,b\", \",\")\n"
                  "func f()\n  return b.y\nend\n");
    file("b.mod", "import m \"ম্যাপ\"\nlet y = m.সূচক({\"k\": 1})\n");
    const std::string_view src = "import a \"a.mod\"\nimport o \"ওএস\"\nlet z = a.f()\n"
                                 "let w = o.বর্তমান()\nlet u = a.x[1]\n";
    // Without limits the script must succeed; otherwise the loop below could pass on a script that
    // stops early for some other reason.
    ASSERT_EQ(runFailing(src, -1, -1).result, IntrpResult::Ok);
    // Each n makes two runs, with one allocator failing at a time. Only leaks are checked, not the
    // result, since a large n may lie beyond the last allocation and let the run finish normally.
    for (long n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(runFailing(src, n, -1).leaked) << "counted memory failing";
        EXPECT_FALSE(runFailing(src, -1, n).leaked) << "handy memory failing";
    }
}

} // namespace
} // namespace torvin
