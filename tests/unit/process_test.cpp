// The runtime-support imports, called from compiled guest code built with the stack protector:
// the three ways the guest ends the process, errno, destructor registration and the
// exception-index lookup.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/cpu.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/boot_fixture.h"

namespace {

class RuntimeSupport : public ::testing::Test {
protected:
    static u32 call(const char* fn, u32 arg = 0) { return callGuest(guestExport(fn), {arg}); }
};

TEST_F(RuntimeSupport, ExitPassesTheGuestStatusThrough) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    struct Case {
        u32 status;
        int code;
        const char* line;
    } cases[] = {
        {5, 5, "^guest exit\\(5\\)\n$"},
        {0, 0, "^guest exit\\(0\\)\n$"},
        {0xFFFFFFFF, 255, "^guest exit\\(-1\\)\n$"},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(call("call_exit", c.status), ::testing::ExitedWithCode(c.code), c.line) << c.status;
}

// The process ends from inside the recompiler's SVC callback: buffered host output is flushed
// on the way out and nothing is torn down under the running Jit.
TEST_F(RuntimeSupport, EndingInsideAGuestCallFlushesBufferedOutput) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    EXPECT_EXIT(
        {
            static char buffer[4096];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("buffered before exit\n", stderr);
            call("call_exit", 7);
        },
        ::testing::ExitedWithCode(7), "^buffered before exit\nguest exit\\(7\\)\n$");
}

TEST_F(RuntimeSupport, AbortNamesItsCaller) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    const u32 lr = guestExport("call_abort") + 4;
    char line[96];
    std::snprintf(line, sizeof line, "^guest abort\\(\\) lr=0x%x \\(lib\\+0x%x\\)\n$", lr, lr - kLibBase);
    EXPECT_EXIT(call("call_abort"), ::testing::ExitedWithCode(3), line);
}

TEST_F(RuntimeSupport, StackProtectorChecksAgainstTheSuppliedGuard) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    // Every function of the fixture checks its frame; an intact one returns normally.
    EXPECT_EQ(call("smash", 8), 0x55u);
    EXPECT_EXIT(call("smash", 64), ::testing::ExitedWithCode(1), "^FATAL: stack smashing detected in guest\n$");
}

TEST_F(RuntimeSupport, ErrnoIsOneCellTheHostNeverWrites) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    const u32 cell = call("errno_roundtrip", 1234);
    ASSERT_NE(cell, 0u);
    EXPECT_EQ(guestRead32(cell), 1234u);
    EXPECT_EQ(call("errno_roundtrip", 99), cell);
    EXPECT_EQ(guestRead32(cell), 99u);
    // The cell is a heap block of its own.
    EXPECT_GE(cell, kHeapBase);
    EXPECT_LT(cell, kHeapLimit);
}

TEST_F(RuntimeSupport, DestructorsAndExceptionTablesAreNeverUsed) {
    VQ_BOOT_FIXTURE("runtime_support.so");
    EXPECT_EQ(call("register_destructor"), 0u);
    EXPECT_EQ(call("find_exidx"), 0u);  // no table, and the count is left alone
    // The registered destructor (it aborts) does not run when the guest exits either.
    EXPECT_EXIT(call("call_exit", 4), ::testing::ExitedWithCode(4), "^guest exit\\(4\\)\n$");
}

}  // namespace
