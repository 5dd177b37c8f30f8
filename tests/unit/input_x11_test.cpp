// Real X input: under Xvfb, xdotool sends keys and pointer clicks through the XTEST extension to
// the vqhost window, and the fixture game logs what reaches its Event.
#include <gtest/gtest.h>

#include <sstream>

#include "support/guest_env.h"
#include "support/host_run.h"
#include "support/xvfb.h"

namespace {

TEST(XInput, KeysAndClicksReachTheGame) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    ScratchDir dir;
    // An interactive run: a real window (1600x960, the frame's size: window (800, 480) is game
    // (400, 240)) that plays until the test has seen the last event reach the game, and then ends
    // it with SIGTERM, so a slow machine never cuts the keys short. The time limits only stop a hang.
    // In sanitizer builds the leak check is off for this run: the X and D-Bus client libraries
    // keep allocations until the process ends.
    const std::string script =
        "cd '" + dir.path().string() + "'\n"
        "export DISPLAY=" + display + "\n"
        "ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=dummy '" + VQ_HOST_BINARY + "' " + fixtureGameArgs("input_game") +
        " 2>err.txt & host=$!\n"
        "w=$(timeout 120 xdotool search --sync --onlyvisible --name 'Velkin Quarrow QZ' | head -n 1)\n"
        "timeout 60 xdotool windowfocus --sync \"$w\"\n"
        "sleep 0.3\n"
        "xdotool key --delay 60 Return\n"
        "xdotool keydown Right; sleep 0.1; xdotool keyup Right\n"
        "sleep 0.1\n"
        "xdotool mousemove --window \"$w\" 800 480\n"
        "sleep 0.1\n"
        "xdotool click --delay 60 1\n"
        "sleep 0.1\n"
        "xdotool click --delay 60 3\n"
        "for i in $(seq 600); do grep -q 'event 3 73 ' err.txt && break; sleep 0.1; done\n"
        "kill -TERM $host\n"
        "wait $host\n";
    const CommandResult r = runCommand(script);
    const std::string err = readFileOrEmpty(dir.path() / "err.txt");
    ASSERT_EQ(r.exitCode, 128 + 15) << r.err << err;
    EXPECT_NE(err.find("[signal] SIGTERM: the run ends after this frame\n"), std::string::npos) << err;
    std::vector<std::string> events;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("[log:fx] event ", 0) == 0) events.push_back(line.substr(15));
    }
    const std::vector<std::string> expected = {
        "2 62 -1 dash=0",         "3 62 -1 dash=0",         "2 61 -1 dash=-1", "3 61 -1 dash=0",
        "80000001 400 240 dash=0", "80000003 400 240 dash=0", "2 73 -1 dash=0",  "3 73 -1 dash=0",
    };
    EXPECT_EQ(events, expected) << err;
}

}  // namespace
