// The three game hook predicates on the boot fixture's stand-ins for the game functions:
// when each skips its function, and the trace line for the blocked online state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/game_hooks.h"
#include "host/boot.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/hooks.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/boot_fixture.h"

namespace {

// Calls a game function from Thumb code; true when its body ran (it counts its calls).
bool runs(const std::string& fn, u32 arg) {
    const u32 before = readGuestGlobal("calls_" + fn);
    const u32 result = callGuest(guestExport("probe_call_thumb"), {guestExport(fn), arg});
    const bool ran = readGuestGlobal("calls_" + fn) == before + 1;
    EXPECT_EQ(result, ran ? arg + 100 : arg) << fn;
    EXPECT_EQ(cpuReg(1), 0u) << fn << ": registers or sp not preserved";
    return ran;
}

TEST(GameHooks, PredicatesSkipOnlyUnderTheirConditions) {
    resetConfiguration();
    VQ_BOOT_FIXTURE("boot_game.so");
    ASSERT_EQ(thumbHooks.size(), 3u);
    const u32 nState = guestExport("nState");
    struct Case {
        const char* fn;
        u32 arg, state;
        bool hide, ran;
    } cases[] = {
        {"SetCurrentState", 8, 0, true, false},
        {"SetCurrentState", 7, 0, true, true},
        {"SetCurrentState", 9, 0, true, true},
        {"DrawManagerImage", 2386, 4, true, false},
        {"DrawManagerImage", 2386, 3, true, true},
        {"DrawManagerImage", 2385, 4, true, true},
        {"DrawViewGameVirtualKey", 0, 0, true, false},
        {"DrawViewGameVirtualKey", 0, 0, false, true},
        {"DrawViewGameVirtualKey", 5, 4, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fn) + "(" + std::to_string(c.arg) + ") in state " + std::to_string(c.state));
        guestWrite32(nState, c.state);
        hideTouchControls = c.hide;
        EXPECT_EQ(runs(c.fn, c.arg), c.ran);
    }
    hideTouchControls = true;
    guestWrite32(nState, 0);
}

TEST(GameHooks, BlockedOnlineStateIsTracedEachTime) {
    resetConfiguration();
    VQ_BOOT_FIXTURE("boot_game.so");
    trace = true;
    const std::string err = captureStderr([] {
        runs("SetCurrentState", 8);
        runs("SetCurrentState", 7);
        runs("SetCurrentState", 8);
    });
    trace = false;
    EXPECT_EQ(err,
              "blocked SetCurrentState(8) = online/Network state\n"
              "blocked SetCurrentState(8) = online/Network state\n");
    EXPECT_EQ(captureStderr([] { runs("SetCurrentState", 8); }), "");
}

// With --online and --more-games the two functions are not hooked at all.
TEST(GameHooks, SwitchedOffHooksLeaveTheFunctionsAlone) {
    VQ_RUN_IN_FRESH_PROCESS();
    const std::vector<u8> bytes = readFixtureFile("boot_game.so");
    // The trace line for a blocked state would sit between boot's last line and the result.
    EXPECT_EXIT(
        {
            onlineMode = true;
            moreGames = true;
            trace = true;
            bootHost(bytes);
            guestWrite32(guestSymbols.at("nState"), 4);
            const bool state = runs("SetCurrentState", 8);
            const bool image = runs("DrawManagerImage", 2386);
            std::fprintf(stderr, "ran %d %d, hooks %d\n", state, image, int(thumbHooks.size()));
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "\nJNI_OnLoad -> 0x10004\nran 1 1, hooks 1\n$");
}

}  // namespace
