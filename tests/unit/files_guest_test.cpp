// Guest code using the file handlers the way the game does: a save written through stdio and
// renamed over the old slot, read back through a descriptor, a counter updated in place, the
// resource file mapped, and paths that try to leave the save and data folders.
#include <gtest/gtest.h>

#include <map>

#include "libc/files.h"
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

}  // namespace
}  // namespace files_test
