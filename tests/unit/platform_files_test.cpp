// Files the host writes itself go to a temporary beside the final name and are renamed over it
// only when complete: the final name holds the old content or the whole new one, never a part,
// and no temporary stays behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>

#include "platform/files.h"
#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

FileWrite writeText(const fs::path& path, const std::string& text) {
    return writeFileReplacing(path.string(), text.data(), text.size());
}

// Where the write lands and what it may not disturb: each case arranges the scratch folder,
// writes "new picture" to its target and compares the whole folder afterwards.
TEST(FileReplacing, TheTargetHoldsTheOldOrTheWholeNewContent) {
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&)> arrange;
        std::string target;
        FileWrite expected;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"a new file", [](const ScratchDir&) {}, "shot.png", FileWrite::Written, {{"shot.png", "new picture"}}},
        {"an older file is replaced",
         [](const ScratchDir& d) { d.write("shot.png", "an older, longer picture"); },
         "shot.png",
         FileWrite::Written,
         {{"shot.png", "new picture"}}},
        {"a missing folder", [](const ScratchDir&) {}, "missing/shot.png", FileWrite::NotCreated, {}},
        {"a file where the folder should be",
         [](const ScratchDir& d) { d.write("plain", "x"); },
         "plain/shot.png",
         FileWrite::NotCreated,
         {{"plain", "x"}}},
        {"a folder at the name",
         [](const ScratchDir& d) { fs::create_directory(d.path() / "shot.png"); },
         "shot.png",
         FileWrite::NotCreated,
         {{"shot.png", "<dir>"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.arrange(dir);
        EXPECT_EQ(writeText(dir.path() / c.target, "new picture"), c.expected);
        EXPECT_EQ(folderContents(dir.path()), c.after);
    }
    // A device at the name is not a picture to replace (nor, for the administrator, a device
    // node to swap for a file).
    EXPECT_EQ(writeFileReplacing("/dev/full", "x", 1), FileWrite::NotCreated);
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A new file never replaces anything: whatever is at the name (a file, a folder, a link that leads
// nowhere) stays, and no temporary is left beside it.
TEST(FileReplacing, ANewFileTakesOnlyAFreeName) {
    struct Case {
        const char* what;
        std::function<void(const ScratchDir&)> arrange;
        FileWrite expected;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"a free name", [](const ScratchDir&) {}, FileWrite::Written, {{"shot.png", "new picture"}}},
        {"an older file",
         [](const ScratchDir& d) { d.write("shot.png", "older"); },
         FileWrite::Exists,
         {{"shot.png", "older"}}},
        {"a folder",
         [](const ScratchDir& d) { fs::create_directory(d.path() / "shot.png"); },
         FileWrite::Exists,
         {{"shot.png", "<dir>"}}},
        {"a dangling link",
         [](const ScratchDir& d) { fs::create_symlink(d.path() / "nowhere", d.path() / "shot.png"); },
         FileWrite::Exists,
         {{"shot.png", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        c.arrange(dir);
        const std::string text = "new picture";
        EXPECT_EQ(writeNewFile((dir.path() / "shot.png").string(), text.data(), text.size()), c.expected);
        EXPECT_EQ(folderContents(dir.path()), c.after);
    }
}

// Failures: the write stops part way (the file size limit), the folder does not let this user
// create anything, or the file is read-only to this user. The previous file stays as it was and
// no temporary is left. Each runs in a child of its own, whose limits and user it may change.
TEST(FileReplacing, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
    const std::string old = "the previous picture";
    const std::string big(4096, 'p');
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> limit;  // runs in the child before the write
        FileWrite expected;
    } cases[] = {
        {"cut short by the file size limit",
         [](const fs::path&) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit size{100, 100};
             setrlimit(RLIMIT_FSIZE, &size);
         },
         FileWrite::Failed},
        {"a folder this user may not write",
         [](const fs::path& folder) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
             // The administrator writes anywhere: the child becomes an ordinary user first, one
             // that may still reach the folder.
             fs::permissions(folder.parent_path(), fs::perms::others_exec, fs::perm_options::add);
             if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
         },
         FileWrite::NotCreated},
        {"a read-only file in a folder this user may write",
         [](const fs::path& folder) {
             // The folder would let the rename replace the file; the file itself says no.
             fs::permissions(folder, fs::perms::all);
             fs::permissions(folder / "shot.png", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             // The child keeps the administrator's group, so the group may reach the folder too.
             fs::permissions(folder.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                             fs::perm_options::add);
             if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(3);
         },
         FileWrite::NotCreated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const fs::path folder = dir.path() / "shots";
        const fs::path target = folder / "shot.png";
        dir.write("shots/shot.png", old);
        auto writeInChild = [&] {
            c.limit(folder);
            std::_Exit(writeText(target, big) == c.expected ? 0 : 1);
        };
        EXPECT_EXIT(writeInChild(), ::testing::ExitedWithCode(0), "");
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(folderContents(folder), (std::map<std::string, std::string>{{"shot.png", old}}));
    }
}

}  // namespace
