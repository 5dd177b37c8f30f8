// The host against a broken or hostile game library, APK and command line, run through the real
// vqhost under a time and an address-space limit: each case ends with its line and exit code,
// within seconds and bounded memory, and leaves the save and data folders as they were meant
// to be.
#include <gtest/gtest.h>

#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "support/guest_env.h"
#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

// The arguments that run a misbehaving fixture library (tests/guest/hardening) with a save
// folder "save" in the run's folder.
std::vector<std::string> hardArgs(const std::string& variant, std::vector<std::string> more = {"--headless", "0"}) {
    std::vector<std::string> args{"--online",
                                  "--apk",
                                  guestFixturePath("hard_" + variant + ".apk"),
                                  "--data",
                                  guestFixturePath("hard_" + variant + ".data"),
                                  "--save",
                                  "save"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::map<std::string, std::string> dataFolder(const std::string& variant) {
    return folderContents(guestFixturePath("hard_" + variant + ".data"));
}

bool hasLine(const HostRun& run, const std::string& line) {
    for (const auto& l : run.lines())
        if (l == line) return true;
    return false;
}

// Paths longer than the cap are refused, not cut: cut at 4096 bytes, "victim.dat.tmp" would be
// opened (and truncated) as "victim.dat", and "victim.dat.old" unlinked as "victim.dat".
TEST(RunHardening, OverlongGuestPathsAreRefusedNotCut) {
    ScratchDir dir;
    dir.write("save/victim.dat", "precious save");
    const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("long_paths", {"--headless", "0", "--trace-files"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(hasLine(run, "[log:fx] fopen 0")) << run.err;
    EXPECT_TRUE(hasLine(run, "[log:fx] unlink -1")) << run.err;
    EXPECT_EQ(run.linesStartingWith("[file] refused path /data/data/com.tarnix.velkin/").size(), 2u);
    EXPECT_EQ(folderContents(dir.path() / "save"), (std::map<std::string, std::string>{{"victim.dat", "precious save"}}));
}

// The save folder, the card and the publisher folder cannot be renamed or removed as a whole;
// what lies in them can.
TEST(RunHardening, TheMappedFoldersThemselvesStayInPlace) {
    ScratchDir dir;
    dir.write("save/a.dat", "slot");
    const auto dataBefore = dataFolder("roots");
    const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("roots"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* folder : {"/sdcard/Tarnix", "/sdcard/Tarnix/", "/sdcard", "/sdcard/", "/data/data/com.tarnix.velkin",
                               "/data/data/com.tarnix.velkin/."}) {
        EXPECT_TRUE(hasLine(run, std::string("[log:fx] rename ") + folder + " -1")) << folder;
        EXPECT_TRUE(hasLine(run, std::string("[log:fx] unlink ") + folder + " -1")) << folder;
    }
    EXPECT_TRUE(hasLine(run, "[log:fx] rename onto -1"));
    EXPECT_TRUE(hasLine(run, "[log:fx] rename inside 0"));
    EXPECT_EQ(folderContents(dir.path() / "save"), (std::map<std::string, std::string>{{"b.dat", "slot"}}));
    EXPECT_EQ(dataFolder("roots"), dataBefore);
}

// qsort of fewer than two elements compares nothing and allocates nothing, whatever the size.
TEST(RunHardening, QsortOfNothingNeedsNoHeap) {
    ScratchDir dir;
    const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("qsort_empty"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(hasLine(run, "[log:fx] sorted")) << run.err;
    EXPECT_EQ(run.linesStartingWith("[log:fx] comparator").size(), 0u);
}

// A save folder that exists but cannot be written is named once at start-up; the run goes on.
TEST(RunHardening, AnUnwritableSaveFolderIsReportedAndTheRunGoesOn) {
    ScratchDir dir;
    dir.write("file-not-folder", "x");
    dir.write("fine/keep.dat", "kept");
    struct Case {
        const char* what;
        std::string save;
        bool warned;
    } cases[] = {
        {"a file", "file-not-folder", true},
        // Read-only for everyone, the administrator included.
        {"a read-only folder", "/proc", true},
        {"a writable folder", "fine", false},
        {"a folder not made yet", "later", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = hardArgs("qsort_empty");
        args.insert(args.end(), {"--save", c.save});
        const BoundedRun run = runVqhostBounded(dir.path(), args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto warnings = run.linesStartingWith("[save]");
        if (c.warned) {
            ASSERT_EQ(warnings.size(), 1u) << run.err;
            EXPECT_EQ(warnings[0], "[save] cannot write to the save folder " + c.save + ": saves will be lost");
        } else {
            EXPECT_TRUE(warnings.empty()) << run.err;
        }
        EXPECT_TRUE(hasLine(run, "[log:fx] sorted"));
    }
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::string>{{"file-not-folder", "x"}, {"fine", "<dir>"}, {"fine/keep.dat", "kept"}}));
}

}  // namespace
