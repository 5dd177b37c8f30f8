// Faults of a run met through the real vqhost: screenshots that must not replace a player's
// earlier ones, capture files that cannot be written, a machine without a display, and injected
// events with values out of range.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/headless.h"
#include "support/guest_env.h"
#include "support/host_run.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

// F12 twice in each of two runs, in a folder that holds an earlier shot: the earlier shot is
// kept, each run takes the next free names, and every new file is a whole picture.
TEST(RunFaults, F12ShotsTakeFreeNamesAndKeepEarlierOnes) {
    ScratchDir dir;
    dir.write("screenshot_001.png", "an earlier run's picture");
    const std::vector<std::vector<std::string>> savedPerRun = {
        {"saved screenshot_000.png", "saved screenshot_002.png"},
        {"saved screenshot_003.png", "saved screenshot_004.png"},
    };
    for (const auto& saved : savedPerRun) {
        const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") +
                                                      " --res 800x480 --run-seconds 0.4 --inject "
                                                      "'50:kd:69;60:ku:69;100:kd:69;110:ku:69'");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.linesStartingWith("saved "), saved) << run.err;
    }
    EXPECT_EQ(readFileOrEmpty(dir.path() / "screenshot_001.png"), "an earlier run's picture");
    for (const char* name : {"screenshot_000.png", "screenshot_002.png", "screenshot_003.png", "screenshot_004.png"}) {
        EXPECT_EQ(pngSize(dir.path() / name), std::make_pair(800u, 480u)) << name;
    }
}

// VQ_WINSHOT names a file that cannot be written: the run says so in one line naming it, when the
// capture falls due (the 90th frame in field play), and leaves nothing there.
TEST(RunFaults, WindowCaptureThatCannotBeWrittenIsNamed) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    ScratchDir dir;
    fs::create_directory(dir.path() / "taken.bmp");
    const std::string cases[] = {
        (dir.path() / "missing" / "w.bmp").string(),  // no such folder
        (dir.path() / "taken.bmp").string(),          // a folder holds the name
        "/proc/w.bmp",                                // a place nobody may write to
        "/dev/full",                                  // a device that takes no bytes
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        const BoundedRun run = runVqhostBounded(
            dir.path(), fixtureGameWords("run_game", {"--gpu", "--res", "800x480", "--fps", "0", "--run-seconds", "100000"}),
            signalOnce(SIGTERM, "[gpu] window capture not written"),
            {"DISPLAY=" + display, "VQ_WINSHOT=" + path, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
        EXPECT_EQ(run.linesStartingWith("[gpu] window capture not written: "),
                  std::vector<std::string>{"[gpu] window capture not written: " + path})
            << run.err;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.bmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// Without a display SDL falls back to a video driver that shows nothing. An interactive run then
// ends at start-up with one line naming the driver; a driver the user asked for, and the
// bounded runs, play as before.
TEST(RunFaults, AnInteractiveRunWithoutADisplayEndsAtStartUp) {
    const std::vector<std::string> noDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
    const std::regex line(
        R"re(no display: SDL's video driver is "(offscreen|dummy)", which shows no window \(set DISPLAY or )re"
        R"re(WAYLAND_DISPLAY, or SDL_VIDEODRIVER=\1 to run without one\))re");
    ScratchDir dir;
    {
        SCOPED_TRACE("interactive, no driver asked for");
        const BoundedRun run = runVqhostBounded(dir.path(), fixtureGameWords("run_game", {}), RunLimits{}, noDisplay);
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        int matching = 0;
        for (const auto& l : run.lines()) matching += std::regex_match(l, line) ? 1 : 0;
        EXPECT_EQ(matching, 1) << run.err;
        EXPECT_TRUE(run.linesStartingWith("[log:fx] init").empty()) << "ended before the game started";
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int signal;  // sent once the game has drawn frames; 0: the run ends by itself
        int exitCode;
    } cases[] = {
        {"interactive, the offscreen driver asked for", {}, {"SDL_VIDEODRIVER=offscreen"}, SIGTERM, 128 + SIGTERM},
        {"timed", {"--run-seconds", "0.2"}, {}, 0, 0},
        {"headless", {"--headless", "3"}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> env = noDisplay;
        env.insert(env.end(), c.env.begin(), c.env.end());
        const RunLimits limits = c.signal ? signalOnce(c.signal, "[log:fx] render 7") : RunLimits{};
        const BoundedRun run = runVqhostBounded(dir.path(), fixtureGameWords("run_game", c.args), limits, env);
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(run.linesStartingWith("no display").empty()) << run.err;
        EXPECT_FALSE(run.linesStartingWith("[log:fx] init").empty()) << run.err;
    }
}

// Key values of --inject are SDL scancodes: one outside their range makes its token one that does
// not parse, skipped when the script is read; the values at the range's ends are kept.
TEST(RunFaults, InjectedKeysOutsideTheScancodesDoNotParse) {
    const auto events = parseInject("100:key:-1;100:kd:512;100:ku:2147483647;100:key:-2147483648;"
                                    "100:key:0;100:kd:511;100:ku:79");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].a, 0);
    EXPECT_EQ(events[1].a, 511);
    EXPECT_EQ(events[2].a, 79);

    // Through the binary: the run plays on (a sanitizer build would stop at the bad scancode).
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") +
                                                  " --run-seconds 0.3 --inject '100:key:-1;110:kd:-5;120:ku:99999;"
                                                  "130:key:2147483647'");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.linesStartingWith("self-test: ").size(), 1u) << run.err;
}

// An injected stall is the host's own wait: it ends with a timed run, and a stop that cannot wait
// for it names the stall rather than the game.
TEST(RunFaults, AnInjectedStallEndsWithTheRunAndIsNamedOnAStop) {
    ScratchDir dir;
    {
        SCOPED_TRACE("timed run");
        RunLimits limits;
        limits.seconds = 120;  // against a hang only: the stall asked for lasts 24 days
        const BoundedRun run =
            runVqhostBounded(dir.path(), fixtureGameWords("run_game", {"--run-seconds", "0.5", "--inject", "100:stall:2147483647"}),
                             limits, {"SDL_AUDIODRIVER=dummy"});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.linesStartingWith("self-test: ").size(), 1u) << run.err;
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // The stall falls due in the loop's first turn, just after the game's Init has logged. The
        // signal comes a second after that line: long after the stall began on any machine.
        RunningHost host(dir.path(), fixtureGameWords("run_game", {"--run-seconds", "100000", "--inject", "0:stall:2147483647"}),
                         {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_TRUE(host.waitFor([&] { return host.err().find("[log:fx] init") != std::string::npos; })) << host.err();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const HostRun run = host.stop(signal);
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        const std::string name = stopName(signal);
        EXPECT_TRUE(run.hasLine("[signal] " + name +
                                ": the host did not return from an injected stall within a second, ending at once"))
            << run.err;
        EXPECT_TRUE(run.linesStartingWith("[signal] " + name + ": the game").empty()) << run.err;
    }
}

}  // namespace
