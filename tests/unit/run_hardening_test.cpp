// The host against a broken or hostile game library, APK and command line, run through the real
// vqhost under a time and an address-space limit: each case ends with its line and exit code,
// within seconds and bounded memory, and leaves the save and data folders as they were meant
// to be.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include <map>
#include <string>
#include <vector>

#include "host/startup.h"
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

// Paths longer than the cap are refused, not cut: cut at 4096 bytes, "victim.dat.tmp" would be
// opened (and truncated) as "victim.dat", and "victim.dat.old" unlinked as "victim.dat".
TEST(RunHardening, OverlongGuestPathsAreRefusedNotCut) {
    ScratchDir dir;
    dir.write("save/victim.dat", "precious save");
    const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("long_paths", {"--headless", "0", "--trace-files"}));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.hasLine("[log:fx] fopen 0")) << run.err;
    EXPECT_TRUE(run.hasLine("[log:fx] unlink -1")) << run.err;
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
        EXPECT_TRUE(run.hasLine(std::string("[log:fx] rename ") + folder + " -1")) << folder;
        EXPECT_TRUE(run.hasLine(std::string("[log:fx] unlink ") + folder + " -1")) << folder;
    }
    EXPECT_TRUE(run.hasLine("[log:fx] rename onto -1"));
    EXPECT_TRUE(run.hasLine("[log:fx] rename inside 0"));
    EXPECT_EQ(folderContents(dir.path() / "save"), (std::map<std::string, std::string>{{"b.dat", "slot"}}));
    EXPECT_EQ(dataFolder("roots"), dataBefore);
}

// qsort of fewer than two elements compares nothing and allocates nothing, whatever the size.
TEST(RunHardening, QsortOfNothingNeedsNoHeap) {
    ScratchDir dir;
    const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("qsort_empty"));
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.hasLine("[log:fx] sorted")) << run.err;
    EXPECT_EQ(run.linesStartingWith("[log:fx] comparator").size(), 0u);
}

// A save folder that cannot be written, or that does not exist and cannot be made, is named once
// at start-up; the run goes on. Finding out leaves nothing behind.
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
        {"folders not made yet", "later/deeper/still", false},
        {"a folder under a file", "file-not-folder/save", true},
        {"a folder that cannot be made", "/proc/vqsave/x", true},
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
        EXPECT_TRUE(run.hasLine("[log:fx] sorted"));
    }
    EXPECT_EQ(folderContents(dir.path()),
              (std::map<std::string, std::string>{{"file-not-folder", "x"}, {"fine", "<dir>"}, {"fine/keep.dat", "kept"}}));
}

std::string hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// The number after `prefix` in the first line that starts with it.
u32 loggedAddress(const HostRun& run, const std::string& prefix) {
    const auto lines = run.linesStartingWith(prefix);
    return lines.empty() ? 0 : u32(std::stoul(lines[0].substr(prefix.size()), nullptr, 16));
}

// Execution outside the code the host placed or loaded as executable ends with the fault line
// at the first refused instruction, instead of translating zero-filled memory without end.
TEST(RunHardening, CodeOutsideTheLibraryAndTheStubsIsNotRun) {
    struct Case {
        const char* variant;
        const char* addressLine;  // the log line that names the target
        const char* size;         // a Thumb instruction is 2 bytes, an ARM one 4
    } cases[] = {
        {"heap_jump", "[log:fx] jump ", "2"},
        {"zero_init", "init_array[0] = ", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        ScratchDir dir;
        RunLimits limits;
        limits.addressSpace = 3ull << 30;
        const BoundedRun run = runVqhostBounded(dir.path(), hardArgs(c.variant), limits);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        const u32 target = loggedAddress(run, c.addressLine);
        ASSERT_NE(target, 0u) << run.err;
        const std::string fault = "invalid memory execute addr=" + hex(target) + " size=" + c.size +
                                  " pc=" + hex(target) + " (lib+" + hex(target - 0x10000000) + ") lr=";
        ASSERT_FALSE(run.lines().empty());
        EXPECT_EQ(run.lines().back().rfind(fault, 0), 0u) << run.err;
        EXPECT_LT(run.peakKb, peakAllowanceKb(300 * 1024));
        EXPECT_FALSE(fs::exists(dir.path() / "save"));
    }
}

// A comparator that sorts again nests one recompiler instance per level: the nesting ends at 64
// levels with a fatal line, and where the memory for the levels runs out first, with another.
TEST(RunHardening, EndlessNestingEndsAtItsBound) {
    struct Case {
        const char* what;
        unsigned long long addressSpace;
        int exitCode;
        std::string line;
    } cases[] = {
        {"room for every level", 12ull << 30, 2, "FATAL: host-to-guest calls nested more than 64 deep"},
        {"memory runs out first", 2ull << 30, 1, "FATAL: out of host memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exitCode == 1 && !addressSpaceLimited()) continue;
        ScratchDir dir;
        RunLimits limits;
        limits.addressSpace = c.addressSpace;
        const BoundedRun run = runVqhostBounded(dir.path(), hardArgs("nested_qsort"), limits);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        ASSERT_FALSE(run.lines().empty());
        EXPECT_EQ(run.lines().back(), c.line);
        EXPECT_EQ(run.linesStartingWith("[log:fx] returned").size(), 0u);
        EXPECT_LT(run.peakKb, peakAllowanceKb(1024 * 1024));
        // With room for all levels, level 63 is the last comparator that runs (JNI_OnLoad is
        // the first level).
        const auto depths = run.linesStartingWith("[log:fx] depth ");
        if (c.exitCode == 2 && !depths.empty()) {
            EXPECT_EQ(depths.back(), "[log:fx] depth 63");
        }
    }
}

// A host allocation that fails (here the framebuffer of the largest render size under a small
// address-space limit) ends with a fatal line, not in std::terminate.
TEST(RunHardening, AFailedHostAllocationEndsWithAFatalLine) {
    if (!addressSpaceLimited()) GTEST_SKIP() << "no address-space limit in sanitizer builds";
    ScratchDir dir;
    RunLimits limits;
    limits.addressSpace = 1ull << 30;
    const BoundedRun run =
        runVqhostBounded(dir.path(), hardArgs("qsort_empty", {"--res", "16384x9830", "--dump-every", "1", "--headless", "1"}), limits);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    ASSERT_FALSE(run.lines().empty());
    EXPECT_EQ(run.lines().back(), "FATAL: out of host memory");
}

// A zip archive whose one entry, lib/armeabi/libgame.so, inflates to `size` zero bytes from a
// few MiB: one fixed-Huffman deflate block of a literal 0 and back-references of 258 bytes at
// distance 1. Its CRC is left 0: a reader that stops at its cap never gets to check it.
void writeZipBomb(const fs::path& file, u32 matches) {
    std::string data;
    u32 bits = 0, count = 0;
    auto put = [&](u32 code, int length) {  // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i) {
            bits |= ((code >> i) & 1) << count;
            if (++count == 8) {
                data += char(bits);
                bits = count = 0;
            }
        }
    };
    put(1, 1);     // final block
    put(0b10, 2);  // fixed Huffman codes (BTYPE 01, written low bit first)
    put(0x30, 8);  // literal 0
    for (u32 i = 0; i < matches; ++i) {
        put(0xC5, 8);  // length 258
        put(0, 5);     // distance 1
    }
    put(0, 7);  // end of block
    if (count) data += char(bits);
    const u32 size = 1 + 258 * matches;

    const std::string name = "lib/armeabi/libgame.so";
    std::string zip;
    auto le = [&](u32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) zip += char((v >> (8 * i)) & 0xFF);
    };
    auto header = [&](u32 signature, bool central) {
        le(signature, 4);
        if (central) le(20, 2);                 // made by
        le(20, 2), le(0, 2), le(8, 2);          // version needed, flags, deflate
        le(0, 2), le(0x21, 2), le(0, 4);        // time, date, CRC
        le(u32(data.size()), 4), le(size, 4);   // sizes
        le(u32(name.size()), 2), le(0, 2);      // name, extra
        if (central) le(0, 2), le(0, 2), le(0, 2), le(0, 4), le(0, 4);  // comment, disk, attributes, offset
        zip += name;
    };
    header(0x04034b50, false);
    zip += data;
    const u32 centralAt = u32(zip.size());
    header(0x02014b50, true);
    const u32 centralSize = u32(zip.size()) - centralAt;
    le(0x06054b50, 4), le(0, 2), le(0, 2), le(1, 2), le(1, 2), le(centralSize, 4), le(centralAt, 4), le(0, 2);
    std::ofstream(file, std::ios::binary) << zip;
}

// Only regular files are read as APKs, and the library entry only up to its cap: each bad input
// ends at once with its line and exit code 1, in little memory.
TEST(RunHardening, BadApksEndWithTheirLine) {
    ScratchDir dir;
    const fs::path fifo = dir.path() / "pipe.apk";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir.path() / "folder.apk");
    fs::create_directories(dir.path() / "search/x.apk");
    // A little over 1 GiB inflated from about 6.5 MiB.
    writeZipBomb(dir.path() / "bomb.apk", (1u << 30) / 258 + 1);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string line;
        const char* cwd = ".";
    } cases[] = {
        {"a device that never ends", {"--apk", "/dev/zero"}, "cannot open APK: /dev/zero"},
        {"a FIFO without a writer", {"--apk", "pipe.apk"}, "cannot open APK: pipe.apk"},
        {"a folder", {"--apk", "folder.apk"}, "cannot open APK: folder.apk"},
        {"a folder found by the search", {}, "cannot open APK: ./x.apk", "search"},
        {"a library entry far beyond the cap",
         {"--apk", "bomb.apk"},
         "cannot read lib/armeabi/libgame.so from the APK (damaged, or larger than 256 MiB): bomb.apk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Inflating up to the cap is too slow under the sanitizers; the plain build covers it.
        if (c.args.size() == 2 && c.args[1] == "bomb.apk" && !addressSpaceLimited()) continue;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--headless", "0"});
        RunLimits limits;
        limits.addressSpace = 2ull << 30;
        const BoundedRun run = runVqhostBounded(dir.path() / c.cwd, args, limits);
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line + "\n");
        EXPECT_LT(run.peakKb, peakAllowanceKb(400 * 1024)) << "the entry is not held beyond its cap";
    }
}

// A render size whose framebuffer could not be allocated, or whose size overflows, is refused
// before anything is loaded; the largest allowed sides are 16384.
TEST(RunHardening, RenderSizesBeyondTheMaximumAreRefusedAtStartUp) {
    EXPECT_TRUE(renderSizeFor(2.0f).fits());
    EXPECT_EQ(renderSizeFor(20.48f).width, 16384);
    EXPECT_TRUE(renderSizeFor(20.48f).fits());
    EXPECT_FALSE(renderSizeFor(20.482f).fits());
    ScratchDir dir;
    struct Case {
        const char* res;
        std::string line;
    } cases[] = {
        {"2147483647x2147483647", "render size 2147483648x1288490112 is too large: at most 16384 pixels on each side"},
        {"1000000000x1000000000", "render size 1000000000x600000000 is too large: at most 16384 pixels on each side"},
        {"100000x100000", "render size 100000x60000 is too large: at most 16384 pixels on each side"},
        {"16385x9831", "render size 16385x9831 is too large: at most 16384 pixels on each side"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.res);
        const BoundedRun run = runVqhostBounded(
            dir.path(), hardArgs("qsort_empty", {"--res", c.res, "--dump-every", "1", "--headless", "1"}));
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.line + "\n");
    }
    // The window side is the render side times --scale, formed without overflow: SDL refuses it.
    const BoundedRun run =
        runVqhostBounded(dir.path(), hardArgs("qsort_empty", {"--scale", "2147483647", "--run-seconds", "0.2"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.linesStartingWith("window: ").size(), 1u) << run.err;
}

}  // namespace
