// Start-up and shut-down: every start-up failure with its message and exit code, the choice of
// the APK, the data check, the run kinds and the frame-rate choice of the OpenGL presenter.
#include <gtest/gtest.h>

#include <string>

#include "host/config.h"
#include "host/startup.h"
#include "support/guest_env.h"
#include "support/host_run.h"

namespace {

// The second line of every data-not-found message, appended to the expected standard error below.
const std::string kPass = "Pass --data <folder containing Tarnix/>.\n";

// Wraps the fixture's path in single quotes, as the other paths in these argument strings are.
std::string fixtureApk(const std::string& name) { return "'" + guestFixturePath(name + ".apk") + "'"; }

// Each case adds --headless 0, so a run that passed start-up would end at once. The expected text
// is the whole of standard error, so any extra line fails the case too.
TEST(RunStartup, FailuresPrintTheirMessageAndExitWithOne) {
    ScratchDir dir;
    dir.write("empty.apk", "");
    dir.write("text.apk", "this is not an archive\n");
    dir.write("nodata/readme", "no Tarnix here");
    // The bare folder holds no .apk at all, so a run from it without --apk ends in the search
    // failure with the usage text.
    dir.write("bare/readme", "no APK here");
    const std::string noApk =
        std::string("No APK found. Pass --apk <VelkinQuarrow.apk> or put it next to this program.\n") + usageText;
    struct Case {
        const char* what;
        std::string args;
        std::string expected;  // the whole of standard error
        // The run's working directory, relative to the scratch folder; only the search case
        // changes it.
        const char* cwd = ".";
    } cases[] = {
        {"no APK given and none here", "", noApk, "bare"},
        {"APK cannot be opened", "--apk missing.apk", "cannot open APK: missing.apk\n"},
        {"empty file", "--apk empty.apk", "not a valid APK/zip: empty.apk\n"},
        {"not a zip archive", "--apk text.apk", "not a valid APK/zip: text.apk\n"},
        {"archive without the library", "--apk " + fixtureApk("run_nolib"),
         "lib/armeabi/libgame.so not found inside the APK\n"},
        {"data folder without the resource file", "--apk " + fixtureApk("run_game") + " --data nodata",
         "Game data not found: expected nodata/Tarnix/com.tarnix.velkin/resources.mzq\n" + kPass},
        {"data folder missing", "--apk " + fixtureApk("run_game") + " --data /no/such/folder",
         "Game data not found: expected /no/such/folder/Tarnix/com.tarnix.velkin/resources.mzq\n" + kPass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The relative paths in the arguments, such as missing.apk and nodata, resolve against
        // this working directory.
        const HostRun run = runVqhost(dir.path() / c.cwd, c.args + " --headless 0");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.expected);
    }
}

TEST(RunStartup, TheFirstApkInNameOrderIsTaken) {
    const std::string game = readFileOrEmpty(guestFixturePath("run_game.apk"));
    ASSERT_FALSE(game.empty());
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string expected;  // the first line of standard error
    } cases[] = {
        // a.apk is taken before b.apk whatever order the file system lists them in.
        {"two APKs", {{"b.apk", game}, {"a.apk", ""}}, "not a valid APK/zip: ./a.apk"},
        {"capital extension is not an APK", {{"GAME.APK", game}},
         "No APK found. Pass --apk <VelkinQuarrow.apk> or put it next to this program."},
        {"extension must be exact", {{"game.apk.bak", game}, {"z.apk", "x"}}, "not a valid APK/zip: ./z.apk"},
    };
    // In each case the file that wins the search is one that cannot be read as an archive, so its
    // name in the error shows which file was taken. For two APKs the empty a.apk is named,
    // although b.apk holds the real game.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const auto& [name, content] : c.files) dir.write(name, content);
        // Without --apk the host searches its working directory, and the error names the file as
        // ./ plus its name.
        const HostRun run = runVqhost(dir.path(), "--headless 0");
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_FALSE(run.lines().empty());
        EXPECT_EQ(run.lines().front(), c.expected);
    }
    // The search finds a good APK too: the run gets as far as the data check.
    ScratchDir dir;
    // The good b.apk comes before the empty c.apk in name order, so the run passes the APK check
    // and stops at the data check.
    dir.write("b.apk", game);
    dir.write("c.apk", "");
    const HostRun run = runVqhost(dir.path(), "--data . --headless 0");
    EXPECT_EQ(run.lines().front(), "Game data not found: expected ./Tarnix/com.tarnix.velkin/resources.mzq");
}

TEST(RunStartup, ResourceFileMayBeAnyKindOfEntry) {
    ScratchDir dir;
    // A directory stands in the resource file's place; the data check still passes and the
    // headless run completes.
    std::filesystem::create_directories(dir.path() / "data/Tarnix/com.tarnix.velkin/resources.mzq");
    const HostRun run = runVqhost(dir.path(), "--online --apk " + fixtureApk("run_game") + " --data data --headless 0");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.linesStartingWith("headless run done: ").size(), 1u);
}

TEST(RunStartup, MissingInitIsFatalAtStartUp) {
    ScratchDir dir;
    // The library lacks the init export, so the run ends with exit code 1 and the FATAL line last,
    // before any of the five headless frames.
    const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_no_init") + " --headless 5");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.lines().back(), "FATAL: missing export Java_com_tarnix_velkin_WrapperManager_nativeInit");
}

TEST(RunStartup, BoundedRunsNeedNoDisplay) {
    // Timed and headless runs use SDL's dummy drivers, so neither needs a display or a sound card.
    ScratchDir dir;
    // Clears every variable that could point SDL at a real display or sound driver, so each run
    // must pick its dummy drivers itself.
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u SDL_AUDIODRIVER";
    for (const char* kind : {"--headless 3", "--run-seconds 0.2", "--run-seconds 0.2 --soft --gpu"}) {
        SCOPED_TRACE(kind);
        const HostRun run = runVqhost(dir.path(), fixtureGameArgs("run_game") + " " + kind, noDisplay);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
}

TEST(RunStartup, RunKindsFollowTheOptions) {
    struct Case {
        s32 headless;
        double seconds;
        bool soft, gpu;
        RunKind kind;
        bool bounded, useGpu;
    } cases[] = {
        {-1, 0, false, false, RunKind::Interactive, false, true},
        {-1, 0, true, false, RunKind::Interactive, false, false},
        {-1, 2.5, false, false, RunKind::Timed, true, false},
        {-1, 2.5, false, true, RunKind::Timed, true, true},
        {0, 0, false, false, RunKind::Headless, true, false},
        {10, 2.5, false, true, RunKind::Headless, true, true},
        {10, 0, true, true, RunKind::Headless, true, false},  // --soft wins over --gpu
        {-1, -1, false, false, RunKind::Interactive, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.headless << " " << c.seconds << " " << c.soft << c.gpu);
        // These are the globals the option parser fills. A headless count of 0 or more makes a
        // headless run whatever the seconds are, positive seconds alone make a timed run, and -1
        // seconds counts as none.
        headlessFrames = c.headless, runSeconds = c.seconds, softRequested = c.soft, gpuRequested = c.gpu;
        EXPECT_EQ(currentRunKind(), c.kind);
        EXPECT_EQ(isBoundedRun(currentRunKind()), c.bounded);
        EXPECT_EQ(wantsGpu(currentRunKind()), c.useGpu);
    }
    // Restores the defaults so later tests do not inherit the last case's options.
    resetConfiguration();
}

TEST(RunStartup, GpuFrameRateFollowsTheDisplay) {
    struct Case {
        s32 refresh, option, rate, interval;
        const char* message;
    } cases[] = {
        {60, -1, 60, 1, "[gpu] 60 Hz display: pacing at 60 fps (every  vblank)\n"},
        {75, -1, 75, 1, "[gpu] 75 Hz display: pacing at 75 fps (every  vblank)\n"},
        {144, -1, 72, 2, "[gpu] 144 Hz display: pacing at 72 fps (every 2th vblank)\n"},
        {120, -1, 60, 2, "[gpu] 120 Hz display: pacing at 60 fps (every 2th vblank)\n"},
        {240, -1, 80, 3, "[gpu] 240 Hz display: pacing at 80 fps (every 3th vblank)\n"},
        {165, -1, 60, 0, "[gpu] 165 Hz display: 60 fps limiter, vsync off for even pacing\n"},
        {59, -1, 60, 0, "[gpu] 59 Hz display: 60 fps limiter, vsync off for even pacing\n"},
        {0, -1, 60, 0, "[gpu] 0 Hz display: 60 fps limiter, vsync off for even pacing\n"},
        {144, 0, 0, 0, ""},  // unlimited: no limiter and no vsync
        {144, 30, 30, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.refresh << " Hz, option " << c.option);
        // Seeded with values no case expects, so each case proves that both outputs are written,
        // even the empty message and zero interval of the unlimited case.
        s32 interval = 99;
        std::string message = "stale";
        // With option -1 the rate follows the display: 144 Hz paces every 2nd vblank at 72 fps and
        // 240 Hz every 3rd at 80. 165, 59 and 0 Hz instead get a 60 fps limiter with vsync off. An
        // option of 0 or 30 sets the rate itself and prints nothing.
        EXPECT_EQ(chooseGpuFrameRate(c.refresh, c.option, interval, message), c.rate);
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(message, c.message);
    }
}

}  // namespace
