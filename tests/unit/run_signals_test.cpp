// SIGINT and SIGTERM sent to the real vqhost: a run whose game returns from its frames ends at
// the next frame boundary the normal way (statistics printed, dumps complete), one stuck inside
// a frame is ended at once after about a second; either way with 128 + the signal and one line
// naming it. Which way a run ended shows in that line, not in the time it took: the times here
// are only bounds against a hang, wide enough for a machine under heavy load.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <regex>
#include <stb_image.h>
#include <string>
#include <vector>

#include "support/guest_env.h"
#include "support/host_run.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

std::string cleanStopLine(int signal) { return std::string("[signal] ") + stopName(signal) + ": the run ends after this frame"; }

// A headless run of many frames with a dump each frame: the run stops after the frame in hand,
// prints its statistics, and every dump it wrote is a whole picture under its final name.
TEST(RunSignals, AHeadlessRunStopsAtTheNextFrameWithItsDumpsComplete) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const BoundedRun run = runVqhostBounded(
            dir.path(), fixtureGameWords("run_game", {"--headless", "100000", "--res", "800x480", "--dump-every", "1",
                                              "--dump-dir", "dumps"}),
            signalOnce(signal, "[log:fx] redraw t=80"));  // once the fifth frame has run
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        // At the next frame boundary: the clean line, not the one of a run that did not get there.
        EXPECT_TRUE(run.hasLine(cleanStopLine(signal))) << run.err;
        EXPECT_TRUE(run.linesStartingWith(std::string("[signal] ") + stopName(signal) + ": the game").empty()) << run.err;

        std::smatch done;
        const std::string err = run.err;
        ASSERT_TRUE(std::regex_search(err, done, std::regex("headless run done: (\\d+) frames"))) << err;
        const int frames = std::stoi(done[1]);
        EXPECT_GE(frames, 5);
        EXPECT_LT(frames, 100000);
        // Frame 0 up to the last frame that ran, each dumped and nothing else: no temporary.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "dumps")) names.push_back(entry.path().filename());
        EXPECT_EQ(names.size(), size_t(frames));
        for (const auto& name : names) {
            ASSERT_TRUE(std::regex_match(name, std::regex("frame_\\d{5}\\.png"))) << name;
            int w = 0, h = 0, n = 0;
            unsigned char* pixels = stbi_load((dir.path() / "dumps" / name).c_str(), &w, &h, &n, 4);
            EXPECT_NE(pixels, nullptr) << name;
            EXPECT_EQ(w, 800);
            EXPECT_EQ(h, 480);
            stbi_image_free(pixels);
        }
    }
}

// A native stuck in an endless loop never reaches a frame boundary: after the grace of about a
// second the run ends at once, with the signal's exit code and the line that blames the game.
TEST(RunSignals, AGameStuckInAFrameIsEndedAfterTheGrace) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const BoundedRun run = runVqhostBounded(dir.path(), fixtureGameWords("hard_spin", {"--save", "save", "--headless", "100"}),
                                                signalOnce(signal, "[log:fx] spinning"));
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        // The grace is waited for (a machine's load only lengthens it); that the watch thread,
        // not the time limit, ended the run is told by its line below.
        EXPECT_GT(run.secondsToExit, 0.5);
        const std::string name = stopName(signal);
        EXPECT_TRUE(run.hasLine("[signal] " + name + ": the game did not return within a second, ending at once"))
            << run.err;
        EXPECT_FALSE(run.hasLine(cleanStopLine(signal)));
    }
}

// Windowed and timed runs end the same way: SDL's own handlers would turn the signal into a quit
// event (a windowed run ending with 0) or let a timed run ignore it.
TEST(RunSignals, WindowedAndTimedRunsStopAtTheNextFrame) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;
        const char* alsoLine;  // a line of the normal end, when the run kind has one
    } cases[] = {
        {"window, OpenGL presenter", {}, SIGTERM, nullptr},
        {"window, software presenter", {"--soft"}, SIGINT, nullptr},
        {"timed run", {"--run-seconds", "60"}, SIGTERM, "self-test: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // Sent at game time 112 ms, when frames have been presented: the first present in a window
        // may take a while, compiling the presenter's shaders on a busy machine. The X and D-Bus
        // client libraries keep allocations until the process ends.
        const BoundedRun run = runVqhostBounded(
            dir.path(), fixtureGameWords("run_game", c.args), signalOnce(c.signal, "[log:fx] render 7"),
            {"DISPLAY=" + display, "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir.path() / "audio.raw").string(),
             "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.err;
        EXPECT_TRUE(run.hasLine(cleanStopLine(c.signal))) << run.err;
        EXPECT_TRUE(run.linesStartingWith(std::string("[signal] ") + stopName(c.signal) + ": the game").empty())
            << run.err;
        if (c.alsoLine) {
            EXPECT_EQ(run.linesStartingWith(c.alsoLine).size(), 1u) << run.err;
        }
        // The game is paused once before the run ends, after its last frame, as on the phone.
        const std::vector<std::string> lines = run.lines();
        const auto stop = std::find(lines.begin(), lines.end(), cleanStopLine(c.signal));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "[log:fx] pause"), 1) << run.err;
        EXPECT_EQ(std::count(stop, lines.end(), "[log:fx] pause"), 1) << run.err;
        EXPECT_TRUE(std::none_of(stop, lines.end(), [](const std::string& l) { return l.rfind("[log:fx] redraw", 0) == 0; }))
            << run.err;
    }
}

// The Pause at the end of a run is the game's code too: one that never returns from it is ended
// by the same watch, a second after the run reached its frame boundary.
TEST(RunSignals, AGameStuckInItsLastPauseIsEndedAfterTheGrace) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const BoundedRun run = runVqhostBounded(dir.path(), fixtureGameWords("run_pause_spin", {"--run-seconds", "60"}),
                                                signalOnce(signal, "[log:fx] render 7"));
        ASSERT_FALSE(run.timedOut) << run.err;
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        EXPECT_TRUE(run.hasLine(cleanStopLine(signal))) << run.err;
        EXPECT_TRUE(run.hasLine("[log:fx] pause")) << run.err;
        EXPECT_TRUE(run.hasLine(std::string("[signal] ") + stopName(signal) +
                                ": the game did not return within a second, ending at once"))
            << run.err;
    }
}

}  // namespace
