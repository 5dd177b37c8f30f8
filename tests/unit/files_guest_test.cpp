// Guest code using the file handlers the way the game does: a save written through stdio and
// renamed over the old slot, read back through a descriptor, a counter updated in place, the
// resource file mapped, and paths that try to leave the save and data folders.
#include <gtest/gtest.h>

#include <map>

#include "libc/files.h"
#include "support/host_run.h"
#include "unit/files_sandbox.h"

namespace files_test {
namespace {

class FilesGuestProgram : public FilesSandbox {
protected:
    std::map<std::string, u32> fx;
    u32 api = 0;

    void SetUp() override {
        FilesSandbox::SetUp();
        fx = placeFixtureImage("guest_files.so");
        // The fixture's table of file functions, in the order of its struct Api.
        const char* names[] = {"fopen", "fclose", "fread", "fwrite", "fseek", "fflush", "open", "close", "read",
                               "write", "lseek",  "mkdir",  "rename", "unlink", "stat", "fstat", "mmap", "munmap"};
        api = guestMalloc(sizeof names / sizeof *names * 4);
        for (u32 i = 0; i < sizeof names / sizeof *names; ++i) guestWrite32(api + 4 * i, stub(names[i]));
    }
    s32 run(const std::string& fn, std::vector<u32> args) {
        args.insert(args.begin(), api);
        return s32(callGuest(fx.at(fn), args));
    }
};

TEST_F(FilesGuestProgram, SaveAndLoadASlot) {
    writeHostFile(work / "save/slot.dat", "old save");
    const std::string data = "level=7;gold=1234;name=Velkin";
    EXPECT_EQ(run("save_slot", {guestBytes(data), u32(data.size())}), 0);
    EXPECT_EQ(readHostFile(work / "save/slot.dat"), data);
    EXPECT_FALSE(fs::exists(work / "save/slot.tmp"));

    u32 out = guestBytes(std::string(64, '.'));
    EXPECT_EQ(run("load_slot", {out, 64}), s32(data.size()));
    EXPECT_EQ(readGuest(out, data.size() + 1), data + ".");
    EXPECT_EQ(run("load_slot", {out, 8}), -1);  // larger than the reader's buffer
}

TEST_F(FilesGuestProgram, AFailedSaveKeepsTheOldSlot) {
    writeHostFile(work / "save/slot.dat", "old save");
    // The temporary file cannot take the bytes: the guest learns it at fflush, before rename.
    fs::create_symlink("/dev/full", work / "save/slot.tmp");
    const std::string data = "new save";
    EXPECT_EQ(run("save_slot", {guestBytes(data), u32(data.size())}), 3);
    EXPECT_EQ(readHostFile(work / "save/slot.dat"), "old save");
}

TEST_F(FilesGuestProgram, CounterUpdatedInPlaceWithReadsAndWritesMixed) {
    EXPECT_EQ(run("bump_counter", {}), 1);
    EXPECT_EQ(readHostFile(work / "save/counter.dat"), "\x01M");
    EXPECT_EQ(run("bump_counter", {}), 2);
    EXPECT_EQ(readHostFile(work / "save/counter.dat"), "\x02MM");
}

TEST_F(FilesGuestProgram, MapsTheResourceFileFromTheDataFolder) {
    int sum = 0;
    for (char c : std::string("RESOURCES")) sum += c;
    EXPECT_EQ(run("sum_resources", {}), sum);
    dataDir = "elsewhere";
    EXPECT_EQ(run("sum_resources", {}), -1);
}

TEST_F(FilesGuestProgram, NothingOutsideTheSaveAndDataFoldersIsReached) {
    writeHostFile(work / "save/keep.dat", "keep");
    writeHostFile(work / "save/taken.dat", "taken");
    const auto before = tree();
    const char* escapes[] = {
        "/sdcard/../../outside.txt",
        "/sdcard/../../x",
        "/data/data/com.tarnix.velkin/../../x",
        "/data/data/com.tarnix.velkin/../../outside.txt",
        "/sdcard/Tarnix/../../outside.txt",
        "/sdcard/Tarnix/com.tarnix.velkin/../../../outside.txt",
        "/sdcard/..\\..\\outside.txt",
        "/sdcard/C:\\outside.txt",
        "/etc/passwd",
        "/tmp/vq-escape",
        "../outside.txt",
        "outside.txt",
        "/data/data/com.tarnix.velkin/a/../../../x",
    };
    for (const char* path : escapes) EXPECT_EQ(run("try_escape", {guestString(path)}), 0) << path;
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(readHostFile(root / "outside.txt"), "keep me");
    EXPECT_EQ(readHostFile(work / "save/keep.dat"), "keep");
    EXPECT_EQ(readHostFile(work / "save/taken.dat"), "taken");
    EXPECT_FALSE(fs::exists("/tmp/vq-escape"));
}

// The whole road through vqhost: the loader links the game's file imports and its "__sF", and
// --save and --data (folders that do not exist yet, and a data folder away from the current
// one) are where the game's files land and come from.
TEST(FilesHostRun, SavesAndResourcesLiveInTheFoldersGivenOnTheCommandLine) {
    ScratchDir dir;
    dir.write("game/data/Tarnix/com.tarnix.velkin/resources.mzq", "RES-BYTES");
    fs::create_directories(dir.path() / "cwd");
    const bool tmpEscapeExisted = fs::exists("/tmp/escaped.txt");
    const fs::path save = dir.path() / "saves/velkin";
    const HostRun run = runVqhost(dir.path() / "cwd", "--online --apk '" + guestFixturePath("files_run.apk") +
                                                          "' --data ../game/data --save '" + save.string() +
                                                          "' --trace-files --headless 0");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.linesStartingWith("files: "),
              (std::vector<std::string>{"files: saved", "files: loaded level=7;gold=1234",
                                        "files: resources RES-BYTES", "files: confined"}));
    const auto opens = run.linesStartingWith("[file] fopen(");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.front(), "[file] fopen(" + save.string() + "/slot.tmp,wb) -> ok");
    EXPECT_EQ(run.linesStartingWith("[file] open(../game/data/Tarnix/com.tarnix.velkin/resources.mzq,0x0) -> 10").size(), 1u);
    EXPECT_EQ(run.linesStartingWith("[file] refused path ").size(), 6u);

    EXPECT_EQ(readHostFile(save / "slot.dat"), "level=7;gold=1234");
    std::set<std::string> entries;
    for (auto& e : fs::recursive_directory_iterator(dir.path())) entries.insert(fs::relative(e.path(), dir.path()).string());
    EXPECT_EQ(entries, (std::set<std::string>{"cwd", "game", "game/data", "game/data/Tarnix", "game/data/Tarnix/com.tarnix.velkin",
                                              "game/data/Tarnix/com.tarnix.velkin/resources.mzq", "saves", "saves/velkin",
                                              "saves/velkin/slot.dat"}));
    EXPECT_EQ(readHostFile(dir.path() / "game/data/Tarnix/com.tarnix.velkin/resources.mzq"), "RES-BYTES");
    if (!tmpEscapeExisted) {
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    }
}

}  // namespace
}  // namespace files_test
