// The "libc torture" library booted as the program boots the game: compiled ARM and Thumb code
// calls the C library imports through the loader's stubs and checks its own results; its output
// lands on standard error under the right tags, and no import it uses is unanswered.
#include <gtest/gtest.h>

#include <string>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "support/boot_fixture.h"

namespace {

TEST(LibcTorture, CompiledCodeGetsCLibraryAnswersThroughTheStubs) {
    VQ_BOOT_FIXTURE("libc_torture.so");
    for (const char* mode : {"arm", "thumb"}) {
        SCOPED_TRACE(mode);
        const u32 entry = guestExport(std::string("torture_") + mode);
        u32 failures = 0xFFFFFFFF;
        const std::string err = captureStderr([&] { failures = callGuest(entry, {}); });
        EXPECT_EQ(failures, 0u) << err;
        const std::string m = mode;
        for (const std::string& line : {
                 "[log:torture] log " + m + " 5\n",
                 "[stdout] printf " + m + " 18446744073709551615\n",
                 "[stdout] puts " + m + "\n",
                 "[stderr] stderr " + m + " 0.5\n",
                 "[stderr] stdout " + m + "\n",
             })
            EXPECT_NE(err.find(line), std::string::npos) << "missing " << line << "in:\n" << err;
        EXPECT_EQ(err.find("[import] UNIMPLEMENTED"), std::string::npos) << err;
    }
    EXPECT_TRUE(unimplementedCalls.empty()) << unimplementedCalls.begin()->first;
}

}  // namespace
