// The headless harness and the timed run: script parsing, script events at their frames, the
// frame driver's timer rules as a game sees them, the statistics lines, the VQ_ probes, frame
// dumps, and the self-test line of a timed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/headless.h"
#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> fixtureLog(const HostRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.linesStartingWith("[log:fx] ")) out.push_back(line.substr(9));
    return out;
}

TEST(RunScripts, ScriptTokensNeedThreeFields) {
    const InputScript s = parseScript("400:tap:400:240;10:key:61:0;10:key:61:5;3:pad:0:1;400:tap:400;400:tap;;x;"
                                      "7:Tap:1:2;8:swipe:5:6");
    ASSERT_EQ(s.events.size(), 5u);
    struct Expect {
        s32 frame;
        bool isKey;
        s32 a, b;
    } expected[] = {{400, false, 400, 240}, {10, true, 61, 0}, {10, true, 61, 5}, {400, false, 400, 0}, {8, false, 5, 6}};
    for (size_t i = 0; i < s.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.events[i].frame, expected[i].frame);
        EXPECT_EQ(s.events[i].isKey, expected[i].isKey);
        EXPECT_EQ(s.events[i].a, expected[i].a);
        EXPECT_EQ(s.events[i].b, expected[i].b);
    }
    ASSERT_EQ(s.pads.size(), 1u);
    EXPECT_EQ(s.pads[0].frame, 3);
    EXPECT_EQ(s.pads[0].button, 0);
    EXPECT_EQ(s.pads[0].b, 1);
}

TEST(RunScripts, InjectWordsChooseTheKind) {
    const auto events = parseInject("1500:shot:7;0:stall:200;2000:kd:79;2600:ku:79;5:key:40;6:stick:100:-200;"
                                    "7:tap:10:20;8:click:1:2;9:shot;99999999999:tap:1");
    struct Expect {
        s64 time;
        InjectKind kind;
        s32 a, b;
    } expected[] = {
        {1500, InjectKind::Shot, 7, 0},   {0, InjectKind::Stall, 200, 0}, {2000, InjectKind::KeyDown, 79, 0},
        {2600, InjectKind::KeyUp, 79, 0}, {5, InjectKind::Key, 40, 0},    {6, InjectKind::Stick, 100, -200},
        {7, InjectKind::Tap, 10, 20},     {8, InjectKind::Tap, 1, 2},     {99999999999, InjectKind::Tap, 1, 0},
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].time, expected[i].time);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_EQ(events[i].a, expected[i].a);
        EXPECT_EQ(events[i].b, expected[i].b);
        EXPECT_FALSE(events[i].fired);
    }
}

// The fixture game logs every native call with the game time; its timers show the firing order:
// timer 1 due exactly at 32 ms, timer 3 re-armed twice in the past, timer 4 re-armed once for
// a later frame, timer 7 re-armed from the highest slot into a lower free one.
TEST(RunHeadless, FramesDeliverScriptEventsThenTimersThenReDraw) {
    ScratchDir dir;
    const HostRun run =
        runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 10 --script '1:key:10000:0;2:tap:400:240;4:key:10001:3'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> expected = {
        "init class=7000001 arrays=7000002,7000003,7000004",
        "redraw t=16",
        "event 2 10000 -1 t=32 dash=0",
        "render 1 t=32",
        "redraw t=32",
        "event 80000001 400 240 t=48 dash=0",
        "redraw t=48",
        "event 3 10000 -1 t=64 dash=0",
        "render 3 t=64",
        "render 3 t=64",
        "render 3 t=64",
        "redraw t=64",
        "event 80000003 400 240 t=80 dash=0",
        "event 2 10001 -1 t=80 dash=0",
        "render 4 t=80",
        "redraw t=80",
        "render 4 t=96",
        "redraw t=96",
        "render 7 t=112",
        "redraw t=112",
        "event 3 10001 -1 t=128 dash=0",
        "render 7 t=128",
        "redraw t=128",
        "redraw t=144",
        "redraw t=160",
    };
    EXPECT_EQ(fixtureLog(run), expected);
}

TEST(RunHeadless, SelfReArmingTimerCannotHoldAFrame) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_runaway") + " --headless 3");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto log = fixtureLog(run);
    for (const char* frame : {"t=16", "t=32", "t=48"}) {
        const auto fires = std::count(log.begin(), log.end(), std::string("render 5 ") + frame);
        EXPECT_EQ(fires, 64) << frame;
    }
}

TEST(RunHeadless, MissingRenderIsFatalWhenTheFirstTimerFires) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_no_render") + " --headless 10");
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> frames = {"init class=7000001 arrays=7000002,7000003,7000004", "redraw t=16",
                                             "redraw t=32"};
    EXPECT_EQ(fixtureLog(run), frames);
    EXPECT_EQ(run.lines().back(), "FATAL: missing export Java_com_tarnix_velkin_WrapperManager_nativeRender");
}

TEST(RunHeadless, StatisticsCloseTheRunAndCountFramesThatRan) {
    struct Case {
        const char* game;
        const char* frames;
        const char* done;
    } cases[] = {
        {"run_game", "0", "headless run done: 0 frames, 0 draw calls, 0 triangles"},
        {"run_game", "4", "headless run done: 4 frames, 0 draw calls, 0 triangles"},
        // Finish from a timer at 160 ms: ten frames ran, not the fifty asked for.
        {"run_finish_early", "50", "headless run done: 10 frames, 0 draw calls, 0 triangles"},
        {"run_finish_in_init", "50", "headless run done: 0 frames, 0 draw calls, 0 triangles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + c.frames);
        ScratchDir dir;
        const HostRun run = runVqhost(dir.path(), fixtureGameArgs(c.game) + " --headless " + c.frames,
                                    "VQ_PROFILE= VQ_QUADSTAT=1");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto lines = run.lines();
        ASSERT_GE(lines.size(), 5u);
        const std::vector<std::string> tail(lines.end() - 5, lines.end());
        EXPECT_EQ(tail[0], "raster: fast=0 slow(persp=0 gouraud=0 env=0 blend=0) fastPx=0 slowPx=0");
        EXPECT_EQ(tail[1], "time in GL draw: 0.00s");
        EXPECT_EQ(tail[2], "PROFILE total 0");
        EXPECT_EQ(tail[3], "quad fast path: 0 hits, 0 misses");
        EXPECT_EQ(tail[4], c.done);
    }
}

TEST(RunHeadless, TimingLineCoversEachHundredFrames) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 101");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = run.lines();
    const std::regex timing(R"(frames    0- 100: +\d+\.\d\d ms/frame \(GL +\d+\.\d\d, game code +-?\d+\.\d\d\))");
    auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind("frames ", 0) == 0; });
    ASSERT_NE(at, lines.end());
    EXPECT_TRUE(std::regex_match(*at, timing)) << *at;
    // It is printed before the hundredth frame (at 101 x 16 ms) runs.
    EXPECT_EQ(*(at - 1), "[log:fx] redraw t=1600");
    EXPECT_EQ(*(at + 1), "[log:fx] redraw t=1616");
    EXPECT_EQ(run.linesStartingWith("frames ").size(), 1u);
}

TEST(RunHeadless, ProbesPrintAndWriteWhatTheyAreAskedFor) {
    ScratchDir dir;
    const std::string env =
        "VQ_PEEK=1000 VQ_WATCHVARS=nGameMode,foo VQ_WATCH= VQ_SNAP=2 VQ_PROBEVK=1 VQ_FORCESTATE=3:7:8 "
        "VQ_DEBUG_STATE= VQ_SLOWFRAMES=0.000001";
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 12", env);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto peeks = run.linesStartingWith("P ");
    ASSERT_EQ(peeks.size(), 3u);  // frames 0, 4 and 8
    EXPECT_TRUE(std::regex_match(peeks[1], std::regex(R"(P 4 \d+ \d+)"))) << peeks[1];

    const std::vector<std::string> watchVars = {"WV 0 nState=12 nGameMode=0 foo=0", "WV 10 nState=12 nGameMode=0 foo=0"};
    EXPECT_EQ(run.linesStartingWith("WV "), watchVars);
    const std::string watch = "nState=12 nGameState=0 nGameMode=0 g_nSubState=52 nGameMsgType=0 blnDialogActive=0 "
                              "blnSltDialog=0 blnPopupCurOn=0 blnPopupCurOn2=0 ";
    const std::vector<std::string> watches = {"W 0 " + watch};
    EXPECT_EQ(run.linesStartingWith("W "), watches);

    EXPECT_EQ(fs::file_size(dir.path() / "snap_2.bin"), 0x300000u);
    EXPECT_FALSE(fs::exists(dir.path() / "snap_0.bin"));
    const auto vk = run.linesStartingWith("VK y=");
    ASSERT_EQ(vk.size(), 30u);
    EXPECT_EQ(vk[0], "VK y=  0 " + std::string(50, 'A') + std::string(50, '.'));
    EXPECT_EQ(vk[29], "VK y=464 " + std::string(50, 'A' + 29 % 16) + std::string(50, '.'));

    const auto log = fixtureLog(run);
    EXPECT_EQ(std::count(log.begin(), log.end(), "state 7 8"), 1);
    const std::vector<std::string> states = {"[state] nState=12 nGameState=0 nGameMode=0"};
    EXPECT_EQ(run.linesStartingWith("[state]"), states);
    EXPECT_EQ(run.linesStartingWith("[slow] frame ").size(), 12u);
}

// Guest memory is mapped lazily from fresh zero pages: after start-up, a page of a region that
// nothing wrote still reads as zeros, and every address outside the regions still faults with
// the full line and exit code 2. VQ_PEEK reads two words at 0x10000000 + its (wrapping) offset.
TEST(RunHeadless, PeekAfterStartUpSeesZeroPagesAndFaultsOutsideTheRegions) {
    const std::string registers = " size=4 pc=0x22000004 (lib+0x12000004) lr=0x22000000";
    struct Case {
        const char* offset;
        int exitCode;
        std::string line;  // the P line or the fault line
    } cases[] = {
        {"3FFFFFF8", 0, "P 0 0 0"},  // the last two words of the heap
        {"500000", 2, "invalid memory read addr=0x10500000" + registers},  // past the library image
        {"40000000", 2, "invalid memory read addr=0x50000000" + registers},  // past the heap
        {"F0000000", 2, "invalid memory read addr=0x0" + registers},  // the null page
        {"12001000", 2, "invalid memory read addr=0x22001000" + registers},  // past the return trap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ScratchDir dir;
        const HostRun run =
            runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 1", std::string("VQ_PEEK=") + c.offset);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        const std::string prefix = c.exitCode == 0 ? "P " : "invalid memory ";
        EXPECT_EQ(run.linesStartingWith(prefix), std::vector<std::string>{c.line});
    }
}

TEST(RunHeadless, FramesAreDumpedEveryNthFrame) {
    ScratchDir dir;
    const HostRun run =
        runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 12 --dump-every 5 --dump-dir out/deeper --res 800x480");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "out/deeper")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"frame_00000.png", "frame_00005.png", "frame_00010.png"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(pngSize(dir.path() / "out/deeper/frame_00005.png"), std::make_pair(800u, 480u));
}

TEST(RunHeadless, DumpFolderThatCannotBeMadeIsReportedOnce) {
    ScratchDir dir;
    dir.write("blocker", "a file where the folder should go");
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") + " --headless 3 --dump-every 1 --dump-dir blocker/frames");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.linesStartingWith("[dump] cannot create blocker/frames").size(), 1u) << run.err;
    EXPECT_EQ(run.linesStartingWith("headless run done: 3 frames").size(), 1u);
}

TEST(RunTimed, SelfTestLineReportsFramesInTheRequestedTime) {
    struct Case {
        const char* game;
        const char* seconds;
        std::regex line;
    } cases[] = {
        {"run_game", "0.3", std::regex(R"(self-test: [1-9]\d* frames in 0\.3s \(\d+\.\d fps\))")},
        {"run_finish_in_init", "1", std::regex(R"(self-test: 0 frames in 1\.0s \(0\.0 fps\))")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        ScratchDir dir;
        const HostRun run = runVqhost(dir.path(), fixtureGameArgs(c.game) + " --run-seconds " + c.seconds);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_FALSE(run.lines().empty());
        EXPECT_TRUE(std::regex_match(run.lines().back(), c.line)) << run.lines().back();
    }
}

// However a windowless run ends (its time up, the game's Finish in a frame or in Init), the game
// is paused once after its last frame, as the phone does before a game's process ends: the game
// saves there. A headless run does not pause it.
TEST(RunTimed, TheEndOfATimedRunPausesTheGameOnce) {
    struct Case {
        const char* game;
        const char* args;
        long pauses;
    } cases[] = {
        {"run_game", "--run-seconds 0.3", 1},
        {"run_finish_early", "--run-seconds 30", 1},
        {"run_finish_in_init", "--run-seconds 1", 1},
        {"run_game", "--headless 5", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + c.args);
        ScratchDir dir;
        const HostRun run = runVqhost(dir.path(), fixtureGameArgs(c.game) + " " + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = run.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "[log:fx] pause"), c.pauses) << run.err;
        const auto pause = std::find(lines.begin(), lines.end(), "[log:fx] pause");
        EXPECT_TRUE(std::none_of(pause, lines.end(), [](const std::string& l) { return l.rfind("[log:fx] redraw", 0) == 0; }))
            << run.err;
    }
}

TEST(RunTimed, FrameRateOptionSetsTheLimiter) {
    // One second of game time: a limiter never lets more frames through than its rate (a late
    // frame is made up, not exceeded); without one the loop only breathes 1 ms per turn.
    struct Case {
        const char* option;
        unsigned long long atLeast, atMost;
    } cases[] = {
        {"--fps 20", 1, 25},
        {"", 1, 65},  // auto: the 60 fps limiter on the software path
        // Without a limiter: more frames than the 60 fps one could let through. The small render
        // size keeps each present cheap, so a loaded machine still gets there.
        {"--fps 0", 66, ~0ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        ScratchDir dir;
        const HostRun run =
            runVqhost(dir.path(), fixtureGameArgs("run_game") + " --res 800x480 --run-seconds 1 " + c.option);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        unsigned long long frames = 0;
        ASSERT_EQ(std::sscanf(run.lines().back().c_str(), "self-test: %llu frames", &frames), 1) << run.err;
        EXPECT_GE(frames, c.atLeast);
        EXPECT_LE(frames, c.atMost);
    }
}

TEST(RunTimed, InjectedShotIsWrittenOnce) {
    ScratchDir dir;
    const HostRun run =
        runVqhost(dir.path(), fixtureGameArgs("run_game") + " --res 800x480 --run-seconds 0.4 --inject '100:shot:7;150:stall:30;garbage'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(pngSize(dir.path() / "selftest_7.png"), std::make_pair(800u, 480u));
}

}  // namespace
