// Guest path mapping: the application folder and the SD card go to the save folder, the
// publisher folder on the card to the data folder; paths that could leave those folders are
// refused before anything is created.
#include <gtest/gtest.h>

#include <optional>

#include "libc/paths.h"
#include "unit/files_sandbox.h"

namespace files_test {
namespace {

using FilesPaths = FilesSandbox;

struct MapCase {
    const char* guest;
    std::optional<std::string> host;
};

TEST_F(FilesPaths, MapsEachPrefixIntoItsFolder) {
    const MapCase cases[] = {
        {"", ""},
        {"/data/data/com.tarnix.velkin/a.dat", "save/a.dat"},
        {"/data/data/com.tarnix.velkin/", "save/"},
        {"/data/data/com.tarnix.velkin/files/slot1.sav", "save/files/slot1.sav"},
        {"/sdcard/Tarnix/com.tarnix.velkin/resources.mzq", "data/Tarnix/com.tarnix.velkin/resources.mzq"},
        {"/sdcard/Tarnix/", "data/Tarnix/"},
        {"/sdcard/other/x.txt", "save/other/x.txt"},
        {"/sdcard/TarnixX/y", "save/TarnixX/y"},
        {"/sdcard/", "save/"},
        {"/sdcard//twice", "save//twice"},
        {"/sdcard/./here", "save/./here"},
        {"/sdcard/a..b/.x/x.", "save/a..b/.x/x."},
        {"/sdcard/console.dat", "save/console.dat"},
        {"/sdcard/COM10/nul_file", "save/COM10/nul_file"},
        // The bare folders are their folders.
        {"/data/data/com.tarnix.velkin", "save"},
        {"/sdcard", "save"},
        {"/sdcard/Tarnix", "data/Tarnix"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapGuestPath(c.guest), c.host) << c.guest;
}

TEST_F(FilesPaths, RefusesEveryPathThatCouldLeaveItsFolder) {
    const char* refused[] = {
        "/sdcard/../../x",
        "/sdcard/..",
        "/sdcard/a/../../b",
        "/data/data/com.tarnix.velkin/../../x",
        "/data/data/com.tarnix.velkin/..",
        "/sdcard/Tarnix/../../outside.txt",
        "/sdcard/Tarnix/..",
        "/sdcard/a\\..\\..\\x",
        "/sdcard/C:/Windows",
        "/sdcard/file:stream",
        "/sdcard/line\nbreak",
        "/sdcard/del\x7f",
        // Names that Windows trims into a step up, or opens as a device.
        "/sdcard/...",
        "/sdcard/.. ",
        "/sdcard/a/. ./b",
        "/sdcard/NUL",
        "/sdcard/com1.txt",
        "/sdcard/Con .dat",
        "/data/data/com.tarnix.velkin/lpt9",
        "/sdcard/Tarnix/aux",
        "/etc/passwd",
        "/data/data/com.tarnix.velkinX/a",
        "/data/data/other/a",
        "/SDCARD/x",
        "/Sdcard/Tarnix/x",
        "sdcard/x",
        "save/x",
        "../outside.txt",
        "x/sdcard/y",
    };
    auto before = tree();
    for (const char* p : refused) EXPECT_EQ(mapGuestPath(p), std::nullopt) << p;
    EXPECT_EQ(tree(), before) << "a refused path created something";
}

TEST_F(FilesPaths, SaveFolderIsCreatedOnlyForSavePaths) {
    ASSERT_FALSE(fs::exists(work / "save"));
    mapGuestPath("/sdcard/Tarnix/com.tarnix.velkin/resources.mzq");
    mapGuestPath("/sdcard/../x");
    EXPECT_FALSE(fs::exists(work / "save"));
    // Only the save folder itself: a subfolder of the rest is left to the caller.
    EXPECT_EQ(mapGuestPath("/sdcard/other/x.txt"), "save/other/x.txt");
    EXPECT_TRUE(fs::is_directory(work / "save"));
    EXPECT_FALSE(fs::exists(work / "save/other"));

    saveDir = "deep/er/save";
    EXPECT_EQ(mapGuestPath("/data/data/com.tarnix.velkin/a"), "deep/er/save/a");
    EXPECT_TRUE(fs::is_directory(work / "deep/er/save"));
}

TEST_F(FilesPaths, EmptyRootsAreTheCurrentFolderNotTheRoot) {
    saveDir = "";
    dataDir = "";
    EXPECT_EQ(mapGuestPath("/sdcard/x.dat"), "./x.dat");
    EXPECT_EQ(mapGuestPath("/sdcard//etc/passwd"), ".//etc/passwd");
    EXPECT_EQ(mapGuestPath("/data/data/com.tarnix.velkin/"), "./");
    EXPECT_EQ(mapGuestPath("/sdcard/Tarnix/a"), "./Tarnix/a");
    EXPECT_EQ(mapGuestPath("/sdcard"), ".");
}

TEST_F(FilesPaths, RefusalPrintsOneFileLineWhenTracing) {
    ::testing::internal::CaptureStderr();
    mapGuestPath("/etc/passwd");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    traceFiles = true;
    ::testing::internal::CaptureStderr();
    mapGuestPath("/etc/passwd");
    mapGuestPath("/sdcard/a\\b\x01");
    mapGuestPath("/sdcard/fine");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[file] refused path /etc/passwd\n"
              "[file] refused path /sdcard/a\\x5cb\\x01\n");
}

TEST_F(FilesPaths, GuestPathsAreReadWithTheirCap) {
    // A path running into an unmapped page ends there instead of faulting.
    u32 end = kStackBase + kStackSize;
    std::string p = "/sdcard/edge";
    guestWrite(end - u32(p.size()), p.data(), p.size());
    EXPECT_EQ(mapGuestPathAt(end - u32(p.size())), "save/edge");
    // A path that ends within the cap is taken whole; one that does not is refused rather than
    // cut, since the cut path would name another file.
    struct Case {
        const char* label;
        std::string guest;
        std::optional<std::string> host;
    } cases[] = {
        {"4096 bytes", "/sdcard/" + std::string(4096 - 8, 'a'), "save/" + std::string(4096 - 8, 'a')},
        {"4097 bytes", "/sdcard/" + std::string(4096 - 8, 'a') + "b", std::nullopt},
        {"cut before a step up", "/sdcard/" + std::string(4096, 'a') + "/../../x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mapGuestPathAt(FilesSandbox::guestString(c.guest)), c.host) << c.label;
}

TEST_F(FilesPaths, TheMappedFoldersThemselvesCannotBeRenamedOrRemoved) {
    const char* folders[] = {
        "/data/data/com.tarnix.velkin", "/data/data/com.tarnix.velkin/", "/data/data/com.tarnix.velkin//.",
        "/sdcard",                      "/sdcard/",                      "/sdcard/./",
        "/sdcard/Tarnix",               "/sdcard/Tarnix/",               "/sdcard/Tarnix/.//.",
    };
    for (const char* p : folders) {
        EXPECT_EQ(mapGuestPath(p, PathUse::RenameOrRemove), std::nullopt) << p;
        EXPECT_NE(mapGuestPath(p), std::nullopt) << p << " stays usable for everything else";
    }
    // What lies inside them can be renamed and removed.
    EXPECT_EQ(mapGuestPath("/sdcard/./x", PathUse::RenameOrRemove), "save/./x");
    EXPECT_EQ(mapGuestPath("/sdcard/Tarnix/a/", PathUse::RenameOrRemove), "data/Tarnix/a/");
    EXPECT_EQ(mapGuestPath("/sdcard//Tarnix", PathUse::RenameOrRemove), "save//Tarnix");
}

}  // namespace
}  // namespace files_test
