// Guest CPUs and host-to-guest calls: the stack rules of callGuest, ARM and Thumb entry,
// nesting on one CPU per call depth, and the fatal recompiler events.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "support/guest_env.h"

namespace {

class GuestCpu : public ::testing::Test {
protected:
    static std::map<std::string, u32> fx;
    static void SetUpTestSuite() { fx = placeFixtureImage("guest_runtime.so"); }
    u32 fn(const std::string& name) {
        auto it = fx.find(name);
        EXPECT_NE(it, fx.end()) << name;
        return it == fx.end() ? 0 : it->second;
    }
};
std::map<std::string, u32> GuestCpu::fx;

TEST_F(GuestCpu, TopLevelCallsStartAtTheStackTop) {
    EXPECT_EQ(callGuest(fn("get_sp"), {}), kStackTop);
    // Four arguments use no stack.
    EXPECT_EQ(callGuest(fn("get_sp"), {1, 2, 3, 4}), kStackTop);
    // Five or six arguments lower sp by 8; the fifth sits at the new sp.
    EXPECT_EQ(callGuest(fn("weigh5"), {1, 1, 1, 1, 10}), 1u + 2 + 3 + 4 + 50);
    EXPECT_EQ(guestRead32(kStackTop - 8), 10u);
    EXPECT_EQ(callGuest(fn("weigh6"), {1, 0, 0, 0, 2, 3}), 1u + 10 + 18);
    // Repeated calls with stack arguments do not walk the top-level stack down.
    for (int i = 0; i < 3; ++i) callGuest(fn("weigh5"), {0, 0, 0, 0, 1});
    EXPECT_EQ(callGuest(fn("get_sp"), {}), kStackTop);
    EXPECT_EQ(callDepth, 0);
}

TEST_F(GuestCpu, OddAddressesEnterThumbState) {
    const u32 thumb = fn("thumb_weigh5");
    ASSERT_EQ(thumb & 1, 1u);
    EXPECT_EQ(callGuest(thumb, {5, 4, 3, 2, 1}), 5u + 8 + 9 + 8 + 5);
    EXPECT_EQ(callGuest(fn("thumb_get_sp"), {}), kStackTop);
    const u32 cpsr = callGuest(fn("get_cpsr"), {});
    EXPECT_EQ(cpsr & 0x20, 0u);  // the ARM routine ran in ARM state
    EXPECT_EQ(cpsr & 0x1F, 0x10u);
}

// A handler serving a top-level call nests a guest call on CPU 1, 256 bytes below the
// interrupted frame; CPU 0's callee-saved registers survive the nested run.
TEST_F(GuestCpu, NestedCallsRunOnTheNextCpu) {
    static u32 innerSp, innerDepth, outerSp;
    static u32 getSp;
    getSp = fn("get_sp");
    registerHandler("test_nest_probe", [] {
        outerSp = cpuReg(13);
        innerDepth = u32(callDepth);
        innerSp = callGuest(getSp, {});
        setGuestResult(cpuReg(0) * 2);
    });
    const u32 stub = importStub("test_nest_probe");
    // clobber_and_call sets r4-r11 to 4..11, calls fn(x) and adds them up afterwards.
    const u32 r = callGuest(fn("clobber_and_call"), {stub, 100});
    EXPECT_EQ(r, 200u + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11);
    EXPECT_EQ(innerDepth, 1u);
    EXPECT_EQ(innerSp, (outerSp - 256) & ~7u);
    EXPECT_GE(cpus.size(), 2u);
    EXPECT_EQ(callDepth, 0);
}

TEST_F(GuestCpu, FiveArgumentImportCallsReadTheStackWord) {
    static u32 seen[5];
    registerHandler("test_five_args", [] {
        for (int i = 0; i < 5; ++i) seen[i] = guestArg(i);
        setGuestResult(seen[4]);
    });
    const u32 stub = importStub("test_five_args");
    EXPECT_EQ(callGuest(fn("call5"), {stub, 20}), 24u);
    EXPECT_EQ(callGuest(fn("thumb_call5"), {stub, 30}), 34u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], 30u + i);
}

TEST_F(GuestCpu, RecompiledAccessesStraddlePagesAndFaultAtUnmappedOnes) {
    // Straddling accesses between two mapped heap pages go through the page-wise path.
    callGuest(fn("write32"), {0x40010FFE, 0xA1B2C3D4});
    EXPECT_EQ(guestRead32(0x40010FFE), 0xA1B2C3D4u);
    EXPECT_EQ(callGuest(fn("read32"), {0x40010FFE}), 0xA1B2C3D4u);
    callGuest(fn("write64"), {0x40011FFC, 0, 0x01234567, 0x89ABCDEF});
    EXPECT_EQ(guestRead64(0x40011FFC), 0x89ABCDEF01234567ull);
    EXPECT_EQ(callGuest(fn("read16"), {0x40012FFF}), 0u);

    struct Case {
        const char* label;
        const char* func;
        std::vector<u32> args;
        const char* line;
    } cases[] = {
        {"null read", "read32", {0}, "invalid memory read addr=0x0 size=4 "},
        {"stack end", "read32", {0x307FFFFE}, "invalid memory read addr=0x30800000 size=2 "},
        {"byte past heap", "write8", {0x50000000, 1}, "invalid memory write addr=0x50000000 size=1 "},
        {"doubleword off the library", "write64", {kLibBase + kLibSize - 4, 0, 1, 2},
         "invalid memory write addr=0x10500000 size=4 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const u32 f = fn(c.func);
        EXPECT_EXIT(callGuest(f, c.args), ::testing::ExitedWithCode(2), c.line);
    }
}

TEST_F(GuestCpu, UndefinedInstructionEndsTheRun) {
    const u32 f = fn("undefined_insn");
    EXPECT_EXIT(callGuest(f, {}), ::testing::ExitedWithCode(2),
                "dynarmic: exception 0 at pc=0x[0-9a-f]+ \\(lib\\+0x[0-9a-f]+\\)");
}

// A coprocessor instruction is undefined on the guest CPU, which has none: executed, it ends the
// run with the exception line at its own address; skipped by its condition, it does nothing.
TEST_F(GuestCpu, CoprocessorInstructionsAreUndefined) {
    EXPECT_EQ(callGuest(fn("coproc_mrc"), {0}), 7u);
    struct Case {
        const char* func;
        std::vector<u32> args;
        u32 offset;  // of the instruction from the function's start
    } cases[] = {
        {"coproc_mrc", {1}, 4}, {"coproc_mcr", {}, 4},       {"coproc_cdp", {}, 4},
        {"coproc_ldc", {}, 4},  {"coproc_mrrc", {}, 4},      {"thumb_coproc_mrc", {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.func);
        const u32 pc = (fn(c.func) & ~1u) + c.offset;
        char line[96];
        std::snprintf(line, sizeof line, "dynarmic: exception 0 at pc=0x%x \\(lib\\+0x%x\\)", pc, pc - kLibBase);
        EXPECT_EXIT(callGuest(fn(c.func), c.args), ::testing::ExitedWithCode(2), line);
    }
}

TEST_F(GuestCpu, InterpreterFallbackIsFatal) {
    EXPECT_EXIT(currentCpu().InterpreterFallback(0x10000040, 3), ::testing::ExitedWithCode(2),
                "dynarmic: interpreter fallback at pc=0x10000040 \\(lib\\+0x40\\), 3 instructions");
}

TEST_F(GuestCpu, CpuRegSixteenIsTheCpsr) {
    callGuest(fn("get_sp"), {});
    EXPECT_EQ(cpuReg(16) & 0x1F, 0x10u);
}

}  // namespace
