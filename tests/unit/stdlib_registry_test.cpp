// The standard-module registry: which paths name a module, what one
// registration puts into the collector's records, and the record limit.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "alloc.h"
#include "gc.h"
#include "module.h"
#include "stdlib/registry.h"
#include "vm.h"
#include "vm_fixture.h"

namespace torvin {
namespace {

struct PathCase {
    std::string_view path;
    bool isModule;
};
constexpr PathCase kPaths[] = {
    {"ওএস", true},
    {"গণিত", true},
    {"স্ট্রিং", true},
    {"ম্যাপ", true},
    {"বড়", true},
    // The last letter written as U+09A1 with the nukta U+09BC.
    {"ব\u09a1\u09bc", false},
    {"ওএসx", false}, // one byte more
    {"ম্যা", false},  // a prefix
    {"ওএ", false},
    {"", false},
    {"os", false},
    {"ওএস ", false},
    {"stdlib/ওএস", false},
};

TEST(StdlibRegistry, RecognisesExactlyTheFiveNames) {
    for (const PathCase& c : kPaths) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(IsStdlib(c.path), c.isModule);
    }
}

// A booted machine over leak-checked allocators; teardown checks that the
// records and their tables were all freed.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { testing::bootMachine(internal_, handy_, 1, gc_, vm_); }
    void TearDown() override { testing::freeMachine(internal_, handy_, gc_, vm_); }

    // The member names of record i, in slot order.
    std::size_t memberCount(uint32_t i) const { return gc_->stdlibs[i].items.count(); }

    HeapAllocator internal_{"internal"};
    HeapAllocator handy_{"handy"};
    Gc* gc_ = nullptr;
    Vm* vm_ = nullptr;
};

struct ModuleCase {
    std::string_view name;
    std::size_t members;
};
constexpr ModuleCase kModules[] = {
    {"ওএস", 5}, {"গণিত", 18}, {"স্ট্রিং", 3}, {"ম্যাপ", 3}, {"বড়", 3},
};

TEST_F(RegistryTest, EachRegistrationTakesTheNextRecordWithItsFullTable) {
    for (const ModuleCase& c : kModules) {
        SCOPED_TRACE(std::string(c.name));
        uint32_t k = gc_->stdlibCount;
        ASSERT_TRUE(PushStdlib(vm_, c.name));
        EXPECT_EQ(gc_->stdlibCount, k + 1);
        const StdLibMod& rec = gc_->stdlibs[k];
        EXPECT_EQ(rec.name, c.name);
        EXPECT_EQ(rec.hash, hashChars(c.name));
        EXPECT_EQ(memberCount(k), c.members);
        for (auto item : rec.items) {
            ASSERT_TRUE(item.value.isObj());
            EXPECT_EQ(item.value.asObj()->objtype, Ot_NativeFunc);
        }
        EXPECT_EQ(vm_->stack.presentcount(), 0u) << "registration leaves the stack as it was";
    }
}

TEST_F(RegistryTest, SameModuleTwiceFillsTwoRecords) {
    ASSERT_TRUE(PushStdlib(vm_, "গণিত"));
    ASSERT_TRUE(PushStdlib(vm_, "গণিত"));
    ASSERT_EQ(gc_->stdlibCount, 2u);
    EXPECT_EQ(memberCount(0), 18u);
    EXPECT_EQ(memberCount(1), 18u);
    EXPECT_EQ(gc_->stdlibs[0].hash, gc_->stdlibs[1].hash);
}

TEST_F(RegistryTest, NoModuleNameRegistersNothing) {
    EXPECT_FALSE(PushStdlib(vm_, "ব\u09a1\u09bc"));
    EXPECT_FALSE(PushStdlib(vm_, "lib.trv"));
    EXPECT_EQ(gc_->stdlibCount, 0u);
}

TEST_F(RegistryTest, SixtyFourRecordsAtMost) {
    for (std::size_t i = 0; i < STDMAX; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(PushStdlib(vm_, kModules[i % 5].name));
    }
    EXPECT_EQ(gc_->stdlibCount, STDMAX);
    EXPECT_EQ(memberCount(STDMAX - 1), kModules[(STDMAX - 1) % 5].members);
    EXPECT_FALSE(PushStdlib(vm_, "ওএস"));
    EXPECT_EQ(gc_->stdlibCount, STDMAX);
}

} // namespace
} // namespace torvin
