// The demo game runs to the end of a bounded run: it boots, draws, keeps time through its
// timers, reacts to script input and saves its progress, and the host answers every call it
// makes. It starts on its title menu; the action key there starts field play.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>

#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(VQ_HOST_BINARY).parent_path() / "demo";

std::string demoArgs() {
    return "--apk '" + (kDemo / "demo.apk").string() + "' --data '" + (kDemo / "data").string() + "'";
}

// Lines that report a call the host does not answer.
std::vector<std::string> unexpectedUnimplemented(const HostRun& run) {
    std::vector<std::string> out;
    for (const auto& line : run.lines()) {
        if (line.find("UNIMPLEMENTED") != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(RunDemo, HeadlessRunPlaysSavesAndFinishes) {
    ScratchDir dir;
    // 320 frames are 5120 ms of game time: one periodic save at 5000 ms. The title menu takes
    // input from its tenth tick on (frame 20 here); the action key at frame 24 starts field play.
    const HostRun run = runVqhost(
        dir.path(), demoArgs() + " --headless 320 --script '24:key:62:2;40:key:61:40;90:tap:400:240;150:key:62:0'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(unexpectedUnimplemented(run), std::vector<std::string>{});
    EXPECT_TRUE(run.hasLine("[log:vqdemo] field play 1 at 184,100")) << run.err;
    const auto done = run.linesStartingWith("headless run done: 320 frames, ");
    ASSERT_EQ(done.size(), 1u) << run.err;
    EXPECT_TRUE(std::regex_match(done[0], std::regex(R"(headless run done: 320 frames, [1-9]\d* draw calls, [1-9]\d* triangles)")))
        << done[0];
    const std::string save = readFileOrEmpty(dir.path() / "save/demo_progress.dat");
    ASSERT_EQ(save.size(), 16u);
    EXPECT_EQ(save.substr(0, 4), "VQDP");
}

TEST(RunDemo, BackKeyEndsTheRunEarly) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), demoArgs() + " --headless 300 --script '30:key:73:0'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.linesStartingWith("headless run done: 31 frames").size(), 1u) << run.err;
    EXPECT_TRUE(fs::exists(dir.path() / "save/demo_progress.dat"));
}

// What the host reads of the demo's state as it is played: the title menu (nState 4, its index
// in g_nMenuIndex, input from g_nTitleToMainFra 10 on), field play (nState 12 with nGameState
// and nGameMode 0) and back. WV lines show the globals after frames 30, 40, ...
TEST(RunDemo, TitleMenuFieldPlayAndBackAsTheHostSeesThem) {
    const struct {
        const char* what;
        const char* script;
        std::vector<std::string> lines;  // each must begin a line
        int frames;
        const char* done;
    } cases[] = {
        {"arrows, the action key on each row, back from field play and from the title",
         "24:key:59:2;34:key:62:2;44:key:58:2;54:key:62:2;64:key:73:2;94:key:73:2",
         {"WV 10 nState=4 g_nTitleToMainFra=5 g_nMenuIndex=0 nGameState=0 nGameMode=0",
          "WV 30 nState=4 g_nTitleToMainFra=10 g_nMenuIndex=1 nGameState=0 nGameMode=0",
          "WV 40 nState=4 g_nTitleToMainFra=10 g_nMenuIndex=1 nGameState=0 nGameMode=0",
          "WV 50 nState=4 g_nTitleToMainFra=10 g_nMenuIndex=0 nGameState=0 nGameMode=0",
          "WV 60 nState=12 g_nTitleToMainFra=10 g_nMenuIndex=0 nGameState=0 nGameMode=0",
          "[log:vqdemo] field play 1 at 184,100", "[log:vqdemo] field play ends at 184,100 with ",
          "WV 70 nState=4 g_nTitleToMainFra=3 g_nMenuIndex=0 nGameState=0 nGameMode=0"},
         120, "headless run done: 95 frames"},
        {"up from the first row wraps to QUIT",
         "24:key:58:2;34:key:62:2",
         {"WV 30 nState=4 g_nTitleToMainFra=10 g_nMenuIndex=2 nGameState=0 nGameMode=0"},
         40, "headless run done: 35 frames"},
        {"the menu takes no input before it is up",
         "4:key:62:2;8:tap:600:368",
         {"WV 10 nState=4 g_nTitleToMainFra=5 g_nMenuIndex=0 nGameState=0 nGameMode=0"},
         40, "headless run done: 40 frames"},
        {"a tap on PLAY starts field play", "30:tap:600:220", {"[log:vqdemo] field play 1 at 184,100"}, 40,
         "headless run done: 40 frames"},
        {"a tap on QUIT ends the demo", "30:tap:600:368", {}, 40, "headless run done: 33 frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const HostRun run = runVqhost(
            dir.path(), demoArgs() + " --headless " + std::to_string(c.frames) + " --script '" + c.script + "'",
            "VQ_WATCHVARS=g_nTitleToMainFra,g_nMenuIndex,nGameState,nGameMode");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& line : c.lines) EXPECT_FALSE(run.linesStartingWith(line).empty()) << line << "\n" << run.err;
        EXPECT_EQ(run.linesStartingWith(c.done).size(), 1u) << run.err;
    }
}

TEST(RunDemo, TimedRunPresentsFrames) {
    ScratchDir dir;
    const HostRun run = runVqhost(dir.path(), demoArgs() + " --run-seconds 0.5");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(unexpectedUnimplemented(run), std::vector<std::string>{});
    EXPECT_TRUE(std::regex_match(run.lines().back(), std::regex(R"(self-test: [1-9]\d* frames in 0\.5s \(\d+\.\d fps\))")))
        << run.err;
}

TEST(RunDemo, GuestFrameProbeNamesFilesByTheParsedNumber) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "run");
    const HostRun run = runVqhost(dir.path() / "run", demoArgs() + " --headless 4", "VQ_GUESTFB=' 2,../escape'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "run")) {
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // "../escape" reads as 0: frame 0, named from the number, inside the current folder.
    const std::vector<std::string> expected = {"guestfb_0.png", "guestfb_2.png"};
    EXPECT_EQ(names, expected);
    const std::string png = readFileOrEmpty(dir.path() / "run/guestfb_2.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x01\x80\0\0\x01\0", 8));  // 384 x 256
}

// A guest-texture dump that cannot be written (a folder holds its name, the name leads to a device
// that takes no bytes, the current folder takes no files) says so in one line naming it.
TEST(RunDemo, GuestFrameProbeNamesTheFileItCannotWrite) {
    struct Case {
        const char* what;
        std::function<fs::path(const ScratchDir&)> arrange;  // returns the run's folder
    } cases[] = {
        {"a folder at the name",
         [](const ScratchDir& d) {
             fs::create_directory(d.path() / "guestfb_2.png");
             return d.path();
         }},
        {"a link to a full device",
         [](const ScratchDir& d) {
             fs::create_symlink("/dev/full", d.path() / "guestfb_2.png");
             return d.path();
         }},
        {"a folder nobody may write to", [](const ScratchDir&) { return fs::path("/proc"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path cwd = c.arrange(dir);
        const HostRun run =
            runVqhost(cwd, demoArgs() + " --save '" + (dir.path() / "save").string() + "' --headless 4", "VQ_GUESTFB=2");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.linesStartingWith("[dump] "), std::vector<std::string>{"[dump] not saved: guestfb_2.png"}) << run.err;
    }
}

}  // namespace
