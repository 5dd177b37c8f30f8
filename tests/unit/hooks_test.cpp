// Thumb function hooks on assembly fixtures that begin with push {r4-r7, lr}: the patched
// instruction, the predicate's two answers seen from ARM and Thumb callers, the host-side push,
// and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "host/cpu.h"
#include "host/hooks.h"
#include "host/memory.h"
#include "support/boot_fixture.h"

namespace {

// Hook indices count from 0 in each process: every test here starts in a process of its own.
class ThumbHooks : public ::testing::Test {
protected:
    static u32 target(int n) { return guestExport("hookable_" + std::to_string(n)); }
    static u32 targetResult(int n, u32 arg) { return arg + u32(n) * 0x100 + 1; }
};

TEST_F(ThumbHooks, PatchedInstructionIsSvcWithTheHookIndex) {
    VQ_RUN_IN_FRESH_PROCESS();
    VQ_BOOT_FIXTURE("hook_targets.so");
    ASSERT_TRUE(thumbHooks.empty());
    for (int n = 0; n < 3; ++n) {
        const u32 fn = target(n);
        ASSERT_EQ(fn & 1, 1u);
        EXPECT_EQ(guestRead16(fn - 1), kHookablePrologue);
        hookThumbFunction(fn, [] { return false; });
        EXPECT_EQ(guestRead16(fn - 1), 0xDF00u + u32(n));
        EXPECT_EQ(thumbHooks[size_t(n)].address, fn);
    }
}

TEST_F(ThumbHooks, PredicateDecidesAtEveryCallFromEitherState) {
    VQ_RUN_IN_FRESH_PROCESS();
    VQ_BOOT_FIXTURE("hook_targets.so");
    static bool skip;
    static u32 seenR0;
    const u32 fn = target(5);
    // Another hook first, so that the index of this one is not 0.
    hookThumbFunction(target(2), [] { return true; });
    hookThumbFunction(fn, [] {
        seenR0 = cpuReg(0);
        return skip;
    });
    struct Case {
        const char* caller;
        bool skip;
    } cases[] = {
        {"probe_call", false},      {"probe_call", true},       {"probe_call", false},
        {"probe_call_thumb", true}, {"probe_call_thumb", false}, {"probe_call_thumb", true},
    };
    u32 arg = 0x1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + (c.skip ? " skipped" : " run"));
        skip = c.skip;
        seenR0 = 0;
        const u32 result = callGuest(guestExport(c.caller), {fn, arg});
        // Skipped: r0 still holds the first argument. Run: the function's own result.
        EXPECT_EQ(result, c.skip ? arg : targetResult(5, arg));
        EXPECT_EQ(cpuReg(1), 0u) << "r4-r7 (bits 0-3) or sp (bit 4) changed";
        EXPECT_EQ(seenR0, arg);
        ++arg;
    }
    // The other hook answers true: the function is skipped from both callers.
    EXPECT_EQ(callGuest(guestExport("probe_call"), {target(2), 77}), 77u);
    EXPECT_EQ(callGuest(guestExport("probe_call_thumb"), {target(2), 78}), 78u);
}

// The host performs the replaced push itself, word by word through the page table, also across
// a page boundary; a skip returns in the state bit 0 of lr names.
TEST_F(ThumbHooks, HostSideEffectsOnTheCpu) {
    VQ_RUN_IN_FRESH_PROCESS();
    VQ_BOOT_FIXTURE("hook_targets.so");
    static bool skip;
    const u32 fn = target(7);
    hookThumbFunction(fn, [] { return skip; });
    const u32 lr = 0x10000123;
    struct Case {
        u32 sp;
    } pushes[] = {{0x30700008}, {0x30700002}};
    for (const auto& c : pushes) {
        SCOPED_TRACE(c.sp);
        skip = false;
        for (int r = 4; r <= 7; ++r) setCpuReg(r, 0x1111u * u32(r));
        setCpuReg(14, lr);
        setCpuReg(13, c.sp);
        setCpuReg(16, 0x30);
        runThumbHook(0);
        const u32 sp = c.sp - 20;
        EXPECT_EQ(cpuReg(13), sp);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(guestRead32(sp + 4 * u32(k)), 0x1111u * u32(k + 4));
        EXPECT_EQ(guestRead32(sp + 16), lr);
        EXPECT_EQ(cpuReg(15), fn - 1 + 2);
        EXPECT_EQ(cpuReg(16) & 0x20, 0x20u);
    }
    struct Return {
        u32 lr, pc, thumb;
    } returns[] = {{0x10000201, 0x10000200, 0x20}, {0x10000300, 0x10000300, 0}};
    for (const auto& c : returns) {
        skip = true;
        setCpuReg(14, c.lr);
        setCpuReg(13, 0x30700000);
        setCpuReg(16, 0x30);
        runThumbHook(0);
        EXPECT_EQ(cpuReg(15), c.pc);
        EXPECT_EQ(cpuReg(16) & 0x20, c.thumb);
        EXPECT_EQ(cpuReg(13), 0x30700000u);
    }
}

TEST_F(ThumbHooks, RefusalsAreFatal) {
    VQ_RUN_IN_FRESH_PROCESS();
    VQ_BOOT_FIXTURE("hook_targets.so");
    auto never = [] { return false; };
    const char* const cannot = "^FATAL: cannot hook this function\n$";
    EXPECT_EXIT(hookThumbFunction(target(0) - 1, never), ::testing::ExitedWithCode(1), cannot);
    EXPECT_EXIT(hookThumbFunction(guestExport("not_hookable"), never), ::testing::ExitedWithCode(1),
                "^FATAL: hooked function does not start with push \\{r4-r7, lr\\}\n$");
    EXPECT_EXIT(hookThumbFunction(0x60000001, never), ::testing::ExitedWithCode(2),
                "^invalid memory read addr=0x60000000 size=2 ");
    // Sixteen hooks fit; the seventeenth is refused even on a hookable function.
    EXPECT_EXIT(
        {
            for (int n = 0; n < 16; ++n) hookThumbFunction(target(n), never);
            std::fprintf(stderr, "sixteen\n");
            hookThumbFunction(target(16), never);
        },
        ::testing::ExitedWithCode(1), "^sixteen\nFATAL: cannot hook this function\n$");
    // A hooked function no longer begins with the push: it cannot be hooked twice.
    EXPECT_EXIT(
        {
            hookThumbFunction(target(3), never);
            hookThumbFunction(target(3), never);
        },
        ::testing::ExitedWithCode(1), "does not start with push");
}

}  // namespace
