// The machine on hand-made bytecode: what the compiler never emits (bytes
// without a handler, constant indices past the pool, operations on an empty
// stack) must end the run with its report and never read out of bounds.
// Also the record's boot and teardown.

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "alloc.h"
#include "fuse.h"
#include "gc.h"
#include "instruction.h"
#include "module.h"
#include "object.h"
#include "vm.h"
#include "vm_fixture.h"
#include "xorshift.h"

namespace torvin {
namespace {

// A booted machine whose standard output goes to a temporary file; teardown
// checks that both allocators got every block back.
class VmTest : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = std::tmpfile();
        ASSERT_NE(out_, nullptr);
        testing::bootMachine(internal_, handy_, fileno(out_), gc_, vm_);
    }
    void TearDown() override {
        testing::freeMachine(internal_, handy_, gc_, vm_);
        if (out_) std::fclose(out_);
    }

    std::string output() {
        std::string s;
        int fd = fileno(out_);
        off_t end = lseek(fd, 0, SEEK_END);
        s.resize(static_cast<std::size_t>(end));
        if (end > 0 && pread(fd, s.data(), s.size(), 0) != end) s.clear();
        return s;
    }

    // Runs code (every byte on line 1) as the script's top level, the way
    // interpret installs a compiled script, with the given constants.
    IntrpResult runCode(std::initializer_list<uint8_t> code,
                        std::initializer_list<std::string_view> stringConsts = {}) {
        Result<OFunction*> f = gc_->newObj<OFunction>();
        EXPECT_TRUE(f.ok());
        OFunction* fn = *f;
        fn->init(*gc_);
        EXPECT_EQ(vm_->stack.push(fn->asValue()), Err::None);
        for (std::string_view s : stringConsts) {
            Result<OString*> str = gc_->copyString(s);
            EXPECT_TRUE(str.ok());
            EXPECT_TRUE(fn->ins.addConst((*str)->asValue()).ok());
        }
        for (uint8_t b : code) EXPECT_EQ(fn->ins.write(b, InstPos::ofLine(1)), Err::None);
        Result<OClosure*> cl = OClosure::create(*gc_, fn);
        EXPECT_TRUE(cl.ok());
        (void)vm_->stack.pop();
        EXPECT_EQ(vm_->stack.push((*cl)->asValue()), Err::None);
        Module* mod = gc_->modules[0];
        CallFrame& f0 = mod->frames.stack[0];
        f0.closure = *cl;
        f0.ip = fn->ins.code.items;
        f0.slots = vm_->stack.head;
        f0.globals = &mod->globals;
        f0.globOwner = 0;
        (*cl)->globals = &mod->globals;
        vm_->cmod = mod;
        mod->frameCount = 1;
        mod->isDefault = true;
        return vm_->run();
    }

    HeapAllocator internal_{"internal"};
    HeapAllocator handy_{"handy"};
    Gc* gc_ = nullptr;
    Vm* vm_ = nullptr;
    std::FILE* out_ = nullptr;
};

const std::string HEAD = "1 নং লাইনে প্রোগ্রাম চলাকালীন গোলযোগ : \n";
const std::string FRAME = "\n[1নং লাইনে] <script>\n";

struct CodeCase {
    const char* name;
    std::initializer_list<uint8_t> code;
    std::string want; // the whole standard output
};

// Op_Pop first takes the script closure out of slot 0, so the operation
// after it finds an empty stack.
const CodeCase kRefused[] = {
    {"no handler: Op_SetModProp",
     {Op_SetModProp},
     HEAD + "unknown opcode found" + FRAME + "OPCODE -> instruction.OpCode.Op_SetModProp"},
    {"no handler: Op_Err",
     {Op_Nil, Op_Err},
     HEAD + "unknown opcode found" + FRAME + "OPCODE -> instruction.OpCode.Op_Err"},
    // The bytes after the opcodes are the fused operations the machine
    // writes over loaded code; the byte after those is the first it has no
    // handler for.
    {"the byte just past the last fused operation",
     {Fo_End_},
     HEAD + "unknown opcode found" + FRAME + "OPCODE -> instruction.OpCode." +
         std::to_string(Fo_End_)},
    {"byte 255",
     {Op_True, Op_Pop, 255},
     HEAD + "unknown opcode found" + FRAME + "OPCODE -> instruction.OpCode.255"},
    {"constant index past an empty pool",
     {Op_Const, 0},
     HEAD + "Constant index is outside the constant pool" + FRAME},
    {"name constant past the pool",
     {Op_GetGlob, 3},
     HEAD + "Constant index is outside the constant pool" + FRAME},
    {"pop on an empty stack", {Op_Pop, Op_Pop}, HEAD + "Failed to pop stack on op pop" + FRAME},
    {"neg on an empty stack", {Op_Pop, Op_Neg}, HEAD + "Failed to pop stack for neg" + FRAME},
    {"add on one value", {Op_Add}, HEAD + "Failed to do binary add" + FRAME},
    {"mul on an empty stack", {Op_Pop, Op_Mul}, HEAD + "Failed to do binary mul" + FRAME},
    {"eq on one value", {Op_Eq}, HEAD + "Failed to do binary eq" + FRAME},
    {"noteq on one value", {Op_Neq}, HEAD + "Failed to do binary noteq" + FRAME},
    {"show on an empty stack", {Op_Pop, Op_Show}, HEAD + "faild to pop stack for showing" + FRAME},
    {"closing an upvalue on an empty stack",
     {Op_Pop, Op_ClsUp},
     HEAD + "Failed pop stack while closing upvalue" + FRAME},
    {"return with nothing to return",
     {Op_Pop, Op_Return},
     HEAD + "Failed to pop stack for return" + FRAME},
    {"subtraction on an empty stack: no report", {Op_Pop, Op_Sub}, ""},
    {"not on an empty stack: no report", {Op_Pop, Op_Not}, ""},
};

TEST_F(VmTest, RefusesWhatCompiledCodeNeverHolds) {
    for (const CodeCase& c : kRefused) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        EXPECT_EQ(runCode(c.code), IntrpResult::RuntimeError);
        EXPECT_EQ(output(), c.want);
    }
}

TEST_F(VmTest, ShowWritesTheValueWithoutSeparator) {
    EXPECT_EQ(runCode({Op_True, Op_Show, Op_Nil, Op_Show, Op_Nil, Op_Return}), IntrpResult::Ok);
    EXPECT_EQ(output(), "সত্যিনিল");
}

TEST_F(VmTest, DefGlobalWithNothingToPop) {
    EXPECT_EQ(runCode({Op_Pop, Op_DefGlob, 0}, {"x"}), IntrpResult::RuntimeError);
    EXPECT_EQ(output(), HEAD + "Failed to pop value for def global" + FRAME);
}

TEST_F(VmTest, BootEntersExactlyTheTenBuiltinNames) {
    const char* names[] = {"clock",  "সময়",  "somoy", "len",    "আয়তন",
                           "ayoton", "show", "দেখাও", "dekhau", "copy"};
    EXPECT_EQ(gc_->builtins.count(), 10u);
    for (const char* n : names) {
        SCOPED_TRACE(n);
        Result<OString*> s = gc_->copyString(n);
        ASSERT_TRUE(s.ok());
        std::optional<TValue> v = gc_->builtins.get(*s);
        ASSERT_TRUE(v.has_value());
        EXPECT_TRUE(isObjType(*v, Ot_NativeFunc));
    }
    for (const char* n : {"Clock", "LEN", "কপি", "kopi"}) {
        Result<OString*> s = gc_->copyString(n);
        ASSERT_TRUE(s.ok());
        EXPECT_FALSE(gc_->builtins.contains(*s)) << n;
    }
    // Boot leaves the stack empty and the default module current, frameless.
    EXPECT_EQ(vm_->stack.presentcount(), 0u);
    ASSERT_EQ(gc_->modules.len, 1u);
    EXPECT_EQ(vm_->cmod, gc_->modules[0]);
    EXPECT_EQ(vm_->cmod->nameView(), "_d_");
    EXPECT_EQ(vm_->cmod->frameCount, 0u);
}

TEST_F(VmTest, PeekAndResetStack) {
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(1)), Err::None);
    ASSERT_EQ(vm_->stack.push(TValue::makeNumber(2)), Err::None);
    EXPECT_EQ(vm_->peek(0).asNumber(), 2);
    EXPECT_EQ(vm_->peek(1).asNumber(), 1);
    EXPECT_EQ(vm_->stack.presentcount(), 2u);
    vm_->resetStack();
    EXPECT_EQ(vm_->stack.presentcount(), 0u);
    EXPECT_EQ(vm_->stack.top, vm_->stack.head);
}

TEST_F(VmTest, InterpretOfAnEmptySourceIsOk) {
    EXPECT_EQ(vm_->interpret(""), IntrpResult::Ok);
    EXPECT_EQ(output(), "");
}

TEST_F(VmTest, CompileErrorsGiveRuntimeErrorAndNothingRuns) {
    EXPECT_EQ(vm_->interpret("show(\"ran\")\nlet = 1\n"), IntrpResult::RuntimeError);
    EXPECT_EQ(output().find("ran"), std::string::npos);
}

// Member names whose keys share one set of the member cache: the two
// remembered last stay, and no key, however close, ever gives another's value.
TEST_F(VmTest, MemberCacheSetKeepsTheLastTwoAndNeverMisleads) {
    const uint32_t mod = 0x1234567u;
    OString names[3] = {};
    uint32_t h = 0;
    for (OString& n : names) {
        n.hash = h++;
        while (Vm::memberCacheSet(mod, &n) != Vm::memberCacheSet(mod, &names[0])) n.hash = h++;
    }
    const std::size_t mods = 1;
    auto found = [&](const OString& n, double want) {
        const TValue* v = vm_->cachedMember(mod, &n, mods);
        return v != nullptr && v->isNumber() && v->asNumber() == want;
    };
    vm_->rememberMember(mod, &names[0], mods, TValue::makeNumber(0));
    vm_->rememberMember(mod, &names[1], mods, TValue::makeNumber(1));
    EXPECT_TRUE(found(names[0], 0));
    EXPECT_TRUE(found(names[1], 1));

    vm_->rememberMember(mod, &names[2], mods, TValue::makeNumber(2));
    EXPECT_EQ(vm_->cachedMember(mod, &names[0], mods), nullptr);
    EXPECT_TRUE(found(names[1], 1));
    EXPECT_TRUE(found(names[2], 2));

    EXPECT_EQ(vm_->cachedMember(mod + 1, &names[2], mods), nullptr);
    EXPECT_EQ(vm_->cachedMember(mod, &names[2], mods + 1), nullptr);
    Module* cmod = vm_->cmod;
    vm_->cmod = nullptr;
    EXPECT_EQ(vm_->cachedMember(mod, &names[2], mods), nullptr);
    vm_->cmod = cmod;

    vm_->rememberMember(mod, &names[0], mods, TValue::makeNumber(0));
    EXPECT_TRUE(found(names[0], 0));
    EXPECT_TRUE(found(names[2], 2));
    EXPECT_EQ(vm_->cachedMember(mod, &names[1], mods), nullptr);
}

// Boot failing at each of its allocations in turn, on either allocator,
// stops with an error and the teardown still gives every block back.
TEST(VmBoot, EveryFailedAllocationIsReturnedAndReleased) {
    for (bool failHandy : {true, false}) {
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(failHandy ? "handy " : "internal ") + std::to_string(n));
            HeapAllocator internal("internal");
            HeapAllocator handy("handy");
            Result<Gc*> g = Gc::create(internal, handy);
            ASSERT_TRUE(g.ok());
            Gc* gc = *g;
            gc->boot(Writer{1}, Writer{2});
            Result<Vm*> v = Vm::newVm(gc->hal());
            ASSERT_TRUE(v.ok());
            HeapAllocator& victim = failHandy ? handy : internal;
            victim.failAfter(n);
            Err e = (*v)->bootVm(gc);
            victim.failAfter(-1);
            (*v)->freeVm();
            gc->freeGc(internal);
            EXPECT_EQ(handy.liveBlocks(), 0u);
            EXPECT_EQ(internal.liveBlocks(), 0u);
            if (e == Err::None) break;
            EXPECT_EQ(e, Err::OutOfMemory);
            ASSERT_LT(n, 1000);
        }
    }
}

// The remainder by a whole constant takes its quotient by multiplying where
// the processor floors doubles, by an integer division elsewhere: both ways
// must give the integer remainder, most of all next to the multiples of b,
// where a rounded quotient would be one off.
TEST(WholeDivisorRemainder, EqualsTheIntegerRemainderBothWays) {
    std::vector<std::pair<double, double>> cases = {
        {1, 1},
        {7, 1},
        {1, 7},
        {6, 7},
        {7, 7},
        {8, 7},
        {2147483647, 1},
        {2147483647, 2},
        {2147483647, 2147483647},
        {2147483646, 2147483647},
        {2147483647, 4294967295.0},
        {1000002, 1000003},
        {1000003, 1000003},
        {1000004, 1000003},
        {4294967295.0, 3},
        {2147483648.0, 3},
        {3, 4294967295.0},
        {2147483647, 65536},
        {2147483647, 3},
        {0x1p51 - 1, 4294967295.0},
        {0x1p51 - 1, 3},
        {0x1p51, 3},
        {0x1p51 + 1, 7},
        {0x1p53 - 1, 4294967291.0},
        {36092416896979.0, 2147483647},
    };
    XorShift64 next(0x9E3779B97F4A7C15u);
    for (int i = 0; i < 200000; ++i) {
        double b = static_cast<double>(next() % (i % 2 ? 4294967295u : 5000u) + 1);
        auto k = static_cast<double>(next() % (2147483647u / static_cast<uint64_t>(b) + 1));
        double a = k * b + static_cast<double>(static_cast<int>(next() % 3) - 1);
        if (a > 0 && a < 0x1p32) cases.emplace_back(a, b);
        cases.emplace_back(static_cast<double>(next() % 2147483648u), b);
        // Up to 2^51, the top of the multiplying way, and past it.
        auto kb = static_cast<double>(next() % ((uint64_t{1} << 52) / static_cast<uint64_t>(b)));
        cases.emplace_back(kb * b + static_cast<double>(next() % 3), b);
        cases.emplace_back(static_cast<double>(next() % (uint64_t{1} << 53)), b);
    }
    const bool cpu = CPU_FLOORS_DOUBLES;
    for (bool floors : {false, cpu}) {
        CPU_FLOORS_DOUBLES = floors;
        for (auto [a, b] : cases) {
            double want = static_cast<double>(static_cast<uint64_t>(a) % static_cast<uint64_t>(b));
            ASSERT_EQ(numModWholeDivisor(a, b), want) << a << " % " << b << " floors " << floors;
        }
    }
    CPU_FLOORS_DOUBLES = cpu;
    // What is not a whole number below 2^32 keeps the general remainder.
    for (double a : {-7.0, -0.0, 0.0, 2.5, 0x1p40, -0x1p40}) {
        double got = numModWholeDivisor(a, 7);
        double want = numMod(a, 7);
        ASSERT_TRUE(std::bit_cast<uint64_t>(got) == std::bit_cast<uint64_t>(want)) << a;
    }
}

} // namespace
} // namespace torvin
