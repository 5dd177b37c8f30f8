// The guest's descriptors: numbering, the open flags against existing and missing files, reads
// and writes in bounded chunks, stat records byte for byte, mmap copies, and the folder and
// name operations that must never lose a save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

#include "libc/files.h"
#include "support/boot_fixture.h"
#include "unit/files_sandbox.h"

namespace files_test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class FilesPosix : public FilesSandbox {
protected:
    // Each helper turns host values into the words the guest import takes: strings and byte
    // buffers are first copied into guest memory, and every open asks for mode 0644.
    s32 posixOpen(const std::string& path, u32 flags) { return scall("open", {guestString(path), flags, 0644}); }
    s32 posixClose(s32 fd) { return scall("close", {u32(fd)}); }
    s32 posixRead(s32 fd, u32 dst, u32 n) { return scall("read", {u32(fd), dst, n}); }
    s32 posixWrite(s32 fd, const std::string& bytes) { return scall("write", {u32(fd), guestBytes(bytes), u32(bytes.size())}); }
    // The offset is cast to u32, so a negative offset reaches the guest as its two's complement
    // word, -1 as 0xFFFFFFFF.
    s32 posixLseek(s32 fd, s32 offset, u32 whence) { return scall("lseek", {u32(fd), u32(offset), whence}); }
    s32 posixStat(const std::string& path, u32 record) { return scall("stat", {guestString(path), record}); }
    // The address hint is always 0 and the protection always 1; the result stays a u32 so a failed
    // mapping can be compared with 0xFFFFFFFF.
    u32 posixMmap(u32 length, u32 flags, s32 fd, s32 offset) { return call("mmap", {0, length, 1, flags, u32(fd), u32(offset)}); }
    // One read of at most max bytes into a fresh guest buffer; a negative result becomes "<fail>"
    // so it shows as a mismatch instead of being cast to a huge size_t.
    std::string readAll(s32 fd, u32 max = 256) {
        u32 dst = guestMalloc(max);
        s32 n = posixRead(fd, dst, max);
        return n < 0 ? "<fail>" : readGuest(dst, size_t(n));
    }

    // The guest's 104-byte struct stat as it must look: everything zero but the type and
    // permission bits at 16, the link count at 20 and the 64-bit size at 48.
    static std::string statRecord(u32 mode, u64 size) {
        // Bytes are written little-endian, least significant first: mode 0x81A4 puts A4 81 00 00
        // at offsets 16 to 19.
        std::string r(104, '\0');
        for (int i = 0; i < 4; ++i) {
            r[16 + i] = char(mode >> (8 * i));
            // Only byte 20 is set, so the link count reads as the 32-bit word 1.
            r[20 + i] = char(i == 0 ? 1 : 0);
        }
        // A size of 0x140000005 puts 05 00 00 00 01 00 00 00 at offsets 48 to 55.
        for (int i = 0; i < 8; ++i) r[48 + i] = char(size >> (8 * i));
        return r;
    }
};

TEST_F(FilesPosix, DescriptorsStartAtTenAndAreNeverReused) {
    VQ_RUN_IN_FRESH_PROCESS();  // the first descriptor of the run
    writeHostFile(work / "save/d.dat", "d");
    s32 a = posixOpen("/sdcard/d.dat", 0);
    s32 b = posixOpen("/sdcard/d.dat", 0);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(posixClose(a), 0);
    // A second close of the same descriptor fails.
    EXPECT_EQ(posixClose(a), -1);
    EXPECT_EQ(posixOpen("/sdcard/missing.dat", 0), -1);  // a failed open takes no number
    // Neither the closed 10 nor the failed open frees a number, so the next open gets 12.
    EXPECT_EQ(posixOpen("/sdcard/d.dat", 0), b + 1);
    // Console descriptors and 9, below the first file descriptor, cannot be closed.
    for (s32 fd : {0, 1, 2, 9, -1}) EXPECT_EQ(posixClose(fd), -1) << fd;
}

TEST_F(FilesPosix, OpenFlagsAgainstExistingAndMissingFiles) {
    // Each row opens "/sdcard/f.dat" (holding "abcdef", or missing), seeks to the start and
    // writes "XY" (or, when read-only, reads), then closes.
    struct FlagCase {
        u32 flags;
        std::optional<std::string> before;
        bool opens;
        std::optional<std::string> after;  // nullopt: no file afterwards
    };
    const std::string old = "abcdef";
    // Flag bits as the rows use them: the access mode in the low two bits, 0x40 create, 0x80
    // exclusive, 0x200 truncate, 0x400 append.
    const FlagCase cases[] = {
        {0x0, old, true, old},              // read-only
        {0x0, std::nullopt, false, std::nullopt},
        {0x40, std::nullopt, false, std::nullopt},  // read-only create opens "rb": fails, creates nothing
        {0x1, std::nullopt, false, std::nullopt},   // write-only without O_CREAT
        {0x41, old, true, "XYcdef"},        // write-only keeps the rest of the file
        {0x41, std::nullopt, true, "XY"},
        {0x241, old, true, "XY"},           // O_TRUNC
        {0x441, old, true, "abcdefXY"},     // O_APPEND: writes go to the end whatever the position
        {0x641, old, true, "XY"},           // O_APPEND | O_TRUNC: emptied, then appended
        {0x42, old, true, "XYcdef"},
        {0x42, std::nullopt, true, "XY"},
        {0x43, old, true, "XYcdef"},        // access mode 3 is read-write
        {0x442, old, true, "abcdefXY"},
        {0x442, std::nullopt, true, "XY"},
        {0x242, old, true, "XY"},
        {0x642, old, true, "XY"},
        {0xC1, old, false, old},            // O_EXCL on an existing file fails and keeps it
        {0xC2, old, false, old},
        {0xC1, std::nullopt, true, "XY"},
        {0x80, old, true, old},             // O_EXCL without O_CREAT means nothing
    };
    const fs::path file = work / "save/f.dat";
    for (const auto& c : cases) {
        // Each flags value appears against both an existing and a missing file, so the trace names
        // both.
        SCOPED_TRACE(::testing::Message() << "flags 0x" << std::hex << c.flags << (c.before ? " existing" : " missing"));
        std::error_code ec;
        // The error_code form lets a row start from no file even when the previous row left none.
        fs::remove(file, ec);
        if (c.before) writeHostFile(file, *c.before);
        s32 fd = posixOpen("/sdcard/f.dat", c.flags);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            EXPECT_EQ(posixLseek(fd, 0, 0), 0);
            // Access mode 0 reads the old bytes back and must have its write refused; every other
            // mode writes "XY" at offset 0.
            if ((c.flags & 3) == 0) {
                EXPECT_EQ(readAll(fd), *c.before);
                EXPECT_EQ(posixWrite(fd, "XY"), -1);
            } else {
                EXPECT_EQ(posixWrite(fd, "XY"), 2);
            }
            EXPECT_EQ(posixClose(fd), 0);
        }
        if (c.after) {
            EXPECT_EQ(readHostFile(file), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
    }
}

TEST_F(FilesPosix, CreatingOpensMakeParentFoldersAndOthersMakeNone) {
    // Tracing is on so the exact open and refusal lines can be compared.
    traceFiles = true;
    CaptureStderr();
    s32 fd = posixOpen("/sdcard/a/b/c.dat", 0x241);
    // Read-only create fails on a missing file, as in the flag table, and must not leave save/x
    // behind.
    EXPECT_EQ(posixOpen("/sdcard/x/y.dat", 0x40), -1);
    EXPECT_EQ(posixOpen("/sdcard/x/y.dat", 0x1), -1);
    // A refused path prints only its refusal line, with no open line after it.
    EXPECT_EQ(posixOpen("/sdcard/../y.dat", 0x241), -1);
    std::string err = GetCapturedStderr();
    EXPECT_GE(fd, 10);
    EXPECT_EQ(err, "[file] open(save/a/b/c.dat,0x241) -> " + std::to_string(fd) + "\n"
                   "[file] open(save/x/y.dat,0x40) -> -1\n"
                   "[file] open(save/x/y.dat,0x1) -> -1\n"
                   "[file] refused path /sdcard/../y.dat\n");
    EXPECT_TRUE(fs::is_regular_file(work / "save/a/b/c.dat"));
    EXPECT_FALSE(fs::exists(work / "save/x"));
    posixClose(fd);
}

TEST_F(FilesPosix, ConsoleAndUnknownDescriptors) {
    CaptureStderr();
    // Descriptors 1 and 2 go to stderr byte for byte, embedded NUL included.
    EXPECT_EQ(posixWrite(1, "hello"), 5);
    EXPECT_EQ(posixWrite(2, std::string("a\0b\n", 4)), 4);
    // Descriptor 7 is neither a console descriptor nor open, so the write fails and prints
    // nothing.
    EXPECT_EQ(posixWrite(7, "lost"), -1);
    EXPECT_EQ(GetCapturedStderr(), std::string("hello" "a\0b\n", 9));
    u32 dst = guestBytes("keep");
    // Reads, seeks and fstat fail alike on console and unknown descriptors, and none of them
    // touches the guest buffer.
    for (s32 fd : {0, 1, 2, 7, 9999}) {
        EXPECT_EQ(posixRead(fd, dst, 4), -1) << fd;
        EXPECT_EQ(posixLseek(fd, 0, 0), -1) << fd;
        EXPECT_EQ(scall("fstat", {u32(fd), dst}), -1) << fd;
    }
    EXPECT_EQ(readGuest(dst, 4), "keep");
    // fcntl answers 0 whatever the descriptor and command, even for an all-ones descriptor.
    EXPECT_EQ(call("fcntl", {10, 2, 1}), 0u);
    EXPECT_EQ(call("fcntl", {0xFFFFFFFF, 0x406, 0}), 0u);
}

TEST_F(FilesPosix, LseekReportsThePosition) {
    writeHostFile(work / "save/s.dat", std::string(1000, 's'));
    s32 fd = posixOpen("/sdcard/s.dat", 0);
    struct SeekCase {
        s32 offset;
        u32 whence;
        s32 result;
    };
    // Traced from a 1000-byte file: end+0 is 1000, set 10 is 10, current+5 is 15, end-1000 is 0; a
    // negative result or whence 3 gives -1; seeking past the end to 2000 is allowed.
    const SeekCase cases[] = {{0, 2, 1000}, {10, 0, 10}, {5, 1, 15}, {-1000, 2, 0}, {-1, 0, -1}, {0, 3, -1}, {2000, 0, 2000}};
    for (const auto& c : cases) EXPECT_EQ(posixLseek(fd, c.offset, c.whence), c.result) << c.offset << "," << c.whence;
    posixClose(fd);
}

TEST_F(FilesPosix, ReadsAndWritesMoveInChunksAndStopAtTheEnd) {
    std::string big;
    // 300007 is odd, so no power-of-two chunk size divides it and the last chunk is a partial one.
    for (int i = 0; i < 300007; ++i) big += char('A' + i % 26);
    s32 fd = posixOpen("/sdcard/big.dat", 0x242);
    u32 src = guestBytes(big);
    EXPECT_EQ(scall("write", {u32(fd), src, u32(big.size())}), s32(big.size()));
    EXPECT_EQ(readHostFile(work / "save/big.dat"), big);  // flushed by the write

    posixLseek(fd, 0, 0);
    u32 dst = guestMalloc(400000);
    // "tail" sits just past where the file's bytes will land, to show the read writes no more than
    // the file holds.
    guestWrite(dst + 300007, "tail", 4);
    // A count far beyond the file stops at its end, with no host buffer of that size.
    EXPECT_EQ(posixRead(fd, dst, 0xFFFFFFFF), 300007);
    EXPECT_EQ(readGuest(dst, 300007), big);
    EXPECT_EQ(readGuest(dst + 300007, 4), "tail");
    // At the end of the file a read returns 0.
    EXPECT_EQ(posixRead(fd, dst, 10), 0);
    posixClose(fd);
}

TEST_F(FilesPosix, AnUnmappedSourceEndsTheRunBeforeAnythingIsWritten) {
    writeHostFile(work / "save/keep.dat", "saved");
    s32 fd = posixOpen("/sdcard/keep.dat", 0x42);
    // The source starts 16 bytes before the end of the stack, so a 0x20-byte write runs 16 bytes
    // into the unmapped page at 0x30800000.
    u32 src = kStackBase + kStackSize - 0x10;
    EXPECT_EXIT(scall("write", {u32(fd), src, 0x20}), ::testing::ExitedWithCode(2), "invalid memory read addr=0x30800000 size=16");
    // The source is examined before the descriptor.
    EXPECT_EXIT(scall("write", {7, src, 0x20}), ::testing::ExitedWithCode(2), "invalid memory read addr=0x30800000 size=16");
    // An all-ones count faults at the same address.
    EXPECT_EXIT(scall("write", {u32(fd), src, 0xFFFFFFFF}), ::testing::ExitedWithCode(2), "invalid memory read addr=0x30800000");
    posixClose(fd);
    // Each death ran in a child process, but the host file is shared, so this shows none of them
    // wrote to it.
    EXPECT_EQ(readHostFile(work / "save/keep.dat"), "saved");
}

TEST_F(FilesPosix, AWriteRightAfterAReadLandsAtTheReadPosition) {
    writeHostFile(work / "save/rw.dat", "0123456789");
    // Flags 0x2 open read-write; traced: read "012", write "ab" over 3 and 4, read "56", write
    // "cd" over 7 and 8, giving "012ab56cd9".
    s32 fd = posixOpen("/sdcard/rw.dat", 0x2);
    u32 dst = guestMalloc(4);
    EXPECT_EQ(posixRead(fd, dst, 3), 3);
    EXPECT_EQ(posixWrite(fd, "ab"), 2);
    EXPECT_EQ(posixRead(fd, dst, 2), 2);  // a read right after a write continues after it
    EXPECT_EQ(readGuest(dst, 2), "56");
    EXPECT_EQ(posixWrite(fd, "cd"), 2);
    posixClose(fd);
    EXPECT_EQ(readHostFile(work / "save/rw.dat"), "012ab56cd9");
}

TEST_F(FilesPosix, WritesAndClosesReportHostFailures) {
    fs::create_directories(work / "save");
    // The open succeeds through the link, but every write to the device fails, and the guest must
    // see -1.
    fs::create_symlink("/dev/full", work / "save/full.dat");
    s32 fd = posixOpen("/sdcard/full.dat", 0x1);
    ASSERT_GE(fd, 10);
    EXPECT_EQ(posixWrite(fd, "progress"), -1);
    posixClose(fd);
}

TEST_F(FilesPosix, StatRecordsByteForByte) {
    fs::create_directories(work / "save/folder");
    writeHostFile(work / "save/k.dat", std::string(1000, 'k'));
    {
        std::ofstream(work / "save/huge.dat");
        // The size needs the high word of the 64-bit field: low word 5, high word 1.
        fs::resize_file(work / "save/huge.dat", 0x140000005ull);  // sparse, past 32 bits
    }
    // A FIFO is neither a regular file nor a folder, and its rows expect -1 with the record
    // untouched.
    ASSERT_EQ(mkfifo((work / "save/pipe").c_str(), 0600), 0);
    fs::create_symlink("k.dat", work / "save/link.dat");

    struct StatCase {
        const char* path;
        s32 result;
        std::optional<std::string> record;  // nullopt: the guest record is left alone
    };
    // 0x41ED is a folder with permissions 0755, 0x81A4 a regular file with 0644.
    const StatCase cases[] = {
        {"/sdcard/folder", 0, statRecord(0x41ED, 0)},
        {"/sdcard", 0, statRecord(0x41ED, 0)},
        {"/sdcard/Tarnix/com.tarnix.velkin", 0, statRecord(0x41ED, 0)},
        {"/sdcard/k.dat", 0, statRecord(0x81A4, 1000)},
        {"/sdcard/link.dat", 0, statRecord(0x81A4, 1000)},  // links are followed
        {"/sdcard/huge.dat", 0, statRecord(0x81A4, 0x140000005ull)},
        {"/sdcard/Tarnix/com.tarnix.velkin/resources.mzq", 0, statRecord(0x81A4, 9)},
        {"/sdcard/missing.dat", -1, std::nullopt},
        {"/sdcard/pipe", -1, std::nullopt},
        {"/etc/passwd", -1, std::nullopt},
    };
    // Filling the record with 0xAA shows whether a failing call wrote anything.
    const std::string untouched(104, '\xAA');
    // lstat must give the same results as stat, the symlink row included.
    for (const char* name : {"stat", "lstat"}) {
        for (const auto& c : cases) {
            u32 record = guestBytes(untouched);
            EXPECT_EQ(scall(name, {guestString(c.path), record}), c.result) << name << " " << c.path;
            EXPECT_EQ(readGuest(record, 104), c.record.value_or(untouched)) << name << " " << c.path;
        }
    }

    traceFiles = true;
    CaptureStderr();
    posixStat("/sdcard/k.dat", guestMalloc(104));
    posixStat("/sdcard/nope", guestMalloc(104));
    // The trace shows the mapped host path, not the guest path.
    EXPECT_EQ(GetCapturedStderr(), "[file] stat(save/k.dat) -> 0\n[file] stat(save/nope) -> -1\n");
}

TEST_F(FilesPosix, StatOfAMissingSavePathStillMakesTheSaveFolder) {
    // Mapping a save path makes the save folder even when the stat itself fails.
    EXPECT_EQ(posixStat("/sdcard/none.dat", guestMalloc(104)), -1);
    EXPECT_TRUE(fs::is_directory(work / "save"));
}

TEST_F(FilesPosix, FstatReportsTheSizeAndKeepsThePosition) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += char(i % 251);
    writeHostFile(work / "save/f1000.dat", bytes);
    s32 fd = posixOpen("/sdcard/f1000.dat", 0);
    u32 dst = guestMalloc(16);
    EXPECT_EQ(posixRead(fd, dst, 10), 10);
    u32 record = guestBytes(std::string(104, '\xAA'));
    // fstat is taken at position 10; the read that follows must continue from there.
    EXPECT_EQ(scall("fstat", {u32(fd), record}), 0);
    EXPECT_EQ(readGuest(record, 104), statRecord(0x81A4, 1000));
    EXPECT_EQ(posixRead(fd, dst, 4), 4);
    EXPECT_EQ(readGuest(dst, 4), bytes.substr(10, 4));
    posixClose(fd);
}

TEST_F(FilesPosix, MmapCopiesTheRequestedBytesOnly) {
    std::string bytes;
    for (int i = 0; i < 120; ++i) bytes += char('!' + i % 90);
    writeHostFile(work / "save/m.dat", bytes);
    s32 fd = posixOpen("/sdcard/m.dat", 0);
    // Position 7 is set first so the test can check that mmap leaves it unchanged.
    EXPECT_EQ(posixLseek(fd, 7, 0), 7);

    traceFiles = true;
    CaptureStderr();
    // Flags 2 with descriptor and offset 50: the 120-byte file holds 70 bytes from there, so 30
    // zero bytes fill the rest of the 100.
    u32 block = posixMmap(100, 2, fd, 50);
    std::string err = GetCapturedStderr();
    traceFiles = false;
    char line[96];
    std::snprintf(line, sizeof line, "[file] mmap(len=100 fd=%d off=50) -> 0x%x\n", fd, block);
    EXPECT_EQ(err, line);
    EXPECT_GE(block, kHeapBase);
    EXPECT_EQ(readGuest(block, 100), bytes.substr(50) + std::string(30, '\0'));
    EXPECT_EQ(posixLseek(fd, 0, 1), 7);  // the descriptor's position is unchanged

    // A seek that fails copies nothing, rather than bytes from wherever the stream stood.
    u32 bad = posixMmap(16, 2, fd, -5);
    EXPECT_EQ(readGuest(bad, 16), std::string(16, '\0'));
    EXPECT_EQ(posixLseek(fd, 0, 1), 7);
    // Offset 500 is past the 120-byte end, so nothing is copied.
    u32 past = posixMmap(16, 2, fd, 500);
    EXPECT_EQ(readGuest(past, 16), std::string(16, '\0'));

    // The block is a private copy: writing to it and unmapping leaves the file alone.
    guestWrite(block, "XXXX", 4);
    // munmap answers 0.
    EXPECT_EQ(call("munmap", {block, 100}), 0u);
    EXPECT_EQ(readHostFile(work / "save/m.dat"), bytes);
    posixClose(fd);
}

TEST_F(FilesPosix, MmapWithoutAFile) {
    struct AnonCase {
        u32 flags;
        s32 fd;
        bool maps;
    };
    const AnonCase cases[] = {
        {0x22, -1, true},   // MAP_PRIVATE | MAP_ANONYMOUS
        {0x2, -1, true},    // descriptor -1 alone
        {0x22, 0, true},    // anonymous: the descriptor is not looked at
        {0x2, 7, false},    // a descriptor that is not open
        {0x1, 0, false},
    };
    for (const auto& c : cases) {
        u32 block = posixMmap(64, c.flags, c.fd, 0);
        if (c.maps) {
            EXPECT_GE(block, kHeapBase) << c.flags << "," << c.fd;
            EXPECT_EQ(readGuest(block, 64), std::string(64, '\0'));
        } else {
            // 0xFFFFFFFF is the failure value, -1 as a guest word.
            EXPECT_EQ(block, 0xFFFFFFFFu) << c.flags << "," << c.fd;
        }
    }
    EXPECT_GE(posixMmap(0, 0x22, -1, 0), kHeapBase);  // length 0 still gives a block
}

TEST_F(FilesPosix, MunmapFreesOnlyWhatMmapReturned) {
    u32 probe = guestMalloc(64);
    guestFree(probe);
    // Freed memory is detected only through the heap reusing blocks, so without reuse the test
    // cannot tell and is skipped.
    if (guestMalloc(64) != probe) GTEST_SKIP() << "the heap does not hand freed blocks out again";

    u32 block = posixMmap(256, 0x22, -1, 0);
    // Interior addresses, a heap block mmap did not return, null and a stray address: each munmap
    // answers 0 yet must free nothing.
    const u32 notMapped[] = {block + 16, block + 128, guestMalloc(64), 0, 0x12345678};
    for (u32 a : notMapped) EXPECT_EQ(call("munmap", {a, 16}), 0u);
    // None of those went to the heap, so none comes back from it.
    for (int i = 0; i < 4; ++i) {
        u32 b = guestMalloc(16);
        // Had any of them been freed into the heap, a later small malloc could land inside the
        // mapped block.
        EXPECT_FALSE(b > block && b < block + 256) << std::hex << b;
    }
    EXPECT_EQ(call("munmap", {block, 256}), 0u);
    // Freeing the real block hands it back to the very next allocation of the same size.
    EXPECT_EQ(guestMalloc(256), block);
    EXPECT_EQ(call("munmap", {block, 256}), 0u);  // once only: the block is the heap's again
    EXPECT_NE(guestMalloc(256), block);
}

TEST_F(FilesPosix, FolderAndNameOperations) {
    struct OpCase {
        const char* op;
        const char* path;
        s32 result;
    };
    writeHostFile(work / "save/gone.dat", "x");
    fs::create_directories(work / "save/full/inner");
    const OpCase cases[] = {
        {"mkdir", "/sdcard/new", 0},
        {"mkdir", "/sdcard/new", -1},           // exists already
        {"mkdir", "/sdcard/p/q", -1},           // one folder only
        {"mkdir", "/data/data/com.tarnix.velkin/files", 0},
        {"unlink", "/sdcard/gone.dat", 0},
        {"unlink", "/sdcard/gone.dat", -1},
        {"unlink", "/sdcard/new", 0},           // an empty folder
        {"unlink", "/sdcard/full", -1},         // not empty
        {"mkdir", "/sdcard/../escape", -1},
        {"unlink", "/sdcard/../outside.txt", -1},
    };
    // The same two words go to every call; the second is the mode for mkdir.
    for (const auto& c : cases) EXPECT_EQ(scall(c.op, {guestString(c.path), 0755}), c.result) << c.op << " " << c.path;
    EXPECT_TRUE(fs::is_directory(work / "save/files"));
    EXPECT_FALSE(fs::exists(work / "save/new"));
    EXPECT_TRUE(fs::exists(work / "save/full/inner"));
    EXPECT_FALSE(fs::exists(work / "save/p"));
    // The refused paths created nothing beside the work folder, and the file at the root kept its
    // contents.
    EXPECT_FALSE(fs::exists(work / "escape"));
    EXPECT_EQ(readHostFile(root / "outside.txt"), "keep me");
}

TEST_F(FilesPosix, RenameReplacesATargetOrLeavesItAlone) {
    auto rename = [&](const char* from, const char* to) { return scall("rename", {guestString(from), guestString(to)}); };
    writeHostFile(work / "save/new.dat", "new");
    writeHostFile(work / "save/slot.dat", "old");
    EXPECT_EQ(rename("/sdcard/new.dat", "/sdcard/slot.dat"), 0);
    EXPECT_EQ(readHostFile(work / "save/slot.dat"), "new");
    EXPECT_FALSE(fs::exists(work / "save/new.dat"));

    // A failed rename never costs the target.
    EXPECT_EQ(rename("/sdcard/new.dat", "/sdcard/slot.dat"), -1);
    EXPECT_EQ(rename("/sdcard/slot.dat", "/sdcard/../slot.dat"), -1);
    EXPECT_EQ(rename("/sdcard/../outside.txt", "/sdcard/slot.dat"), -1);
    // A target folder that does not exist makes the rename fail.
    EXPECT_EQ(rename("/sdcard/slot.dat", "/sdcard/nofolder/slot.dat"), -1);
    EXPECT_EQ(readHostFile(work / "save/slot.dat"), "new");
    EXPECT_EQ(readHostFile(root / "outside.txt"), "keep me");

    // Across folders of the mapping: the save folder into the data folder's publisher folder.
    EXPECT_EQ(rename("/data/data/com.tarnix.velkin/slot.dat", "/sdcard/Tarnix/slot.dat"), 0);
    EXPECT_EQ(readHostFile(work / "data/Tarnix/slot.dat"), "new");
}

TEST_F(FilesPosix, RenameHasNoMomentWithoutTheTarget) {
    writeHostFile(work / "save/slot.dat", "0");
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    // The watcher polls the target without pause; each moment it finds the file missing counts.
    std::thread watcher([&] {
        while (!done) {
            if (::access((work / "save/slot.dat").c_str(), F_OK) != 0) ++missing;
        }
    });
    // 300 renames, each replacing an existing slot.dat with a fresh slot.tmp.
    for (int i = 1; i <= 300; ++i) {
        writeHostFile(work / "save/slot.tmp", std::to_string(i));
        ASSERT_EQ(scall("rename", {guestString("/sdcard/slot.tmp"), guestString("/sdcard/slot.dat")}), 0);
    }
    done = true;
    watcher.join();
    EXPECT_EQ(missing, 0);
    // The last rename wins, so slot.dat holds "300".
    EXPECT_EQ(readHostFile(work / "save/slot.dat"), "300");
}

}  // namespace
}  // namespace files_test
