// The guest's stdio streams: mode rewriting, item counts, seeking, flushing and closing, the
// standard records, and failures that must never look like success.
#include <gtest/gtest.h>

#include <optional>

#include "libc/files.h"
#include "unit/files_sandbox.h"

namespace files_test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr u32 kEof = 0xFFFFFFFF;

class FilesStdio : public FilesSandbox {
protected:
    u32 guestFopen(const std::string& path, const std::string& mode) { return call("fopen", {guestString(path), guestString(mode)}); }
    u32 guestFclose(u32 f) { return call("fclose", {f}); }
    u32 guestFread(u32 dst, u32 size, u32 count, u32 f) { return call("fread", {dst, size, count, f}); }
    u32 guestFwrite(u32 src, u32 size, u32 count, u32 f) { return call("fwrite", {src, size, count, f}); }
    u32 guestFseek(u32 f, s32 offset, u32 whence) { return call("fseek", {f, u32(offset), whence}); }
    u32 guestFflush(u32 f) { return call("fflush", {f}); }

    // A heap that hands a freed block out again; the placeholder bump allocator does not.
    static bool heapReusesBlocks() {
        u32 probe = guestMalloc(kGuestFileRecordSize);
        guestFree(probe);
        u32 again = guestMalloc(kGuestFileRecordSize);
        guestFree(again);
        return again == probe;
    }
};

// Each accepted guest mode reaches the host with a 'b': it is inserted after the r/w/a letter, or
// the mode is kept as is when it already has one, so "r+" becomes "rb+" but "r+b" stays. Every
// other spelling is refused before any host call. The after column checks each mode's effect on
// disk: w truncates, a appends, r+ overwrites the start, and a refused mode leaves the file as it
// was.
TEST_F(FilesStdio, ModesAreMadeBinaryAndOthersNeverReachTheHost) {
    struct ModeCase {
        const char* guest;
        const char* host;  // null: refused
        const char* after; // the file after writing "XY" to "abcdef"
    };
    const ModeCase cases[] = {
        {"r", "rb", "abcdef"},     {"w", "wb", "XY"},         {"a", "ab", "abcdefXY"},
        {"r+", "rb+", "XYcdef"},   {"w+", "wb+", "XY"},       {"a+", "ab+", "abcdefXY"},
        {"rb", "rb", "abcdef"},    {"wb+", "wb+", "XY"},      {"r+b", "r+b", "XYcdef"},
        {"rb+", "rb+", "XYcdef"},  {"ab", "ab", "abcdefXY"},
        {"", nullptr, "abcdef"},   {"b", nullptr, "abcdef"},  {"rt", nullptr, "abcdef"},
        {"wx", nullptr, "abcdef"}, {"r++", nullptr, "abcdef"}, {"wbb", nullptr, "abcdef"},
        {"r+b+", nullptr, "abcdef"}, {"W", nullptr, "abcdef"}, {"x", nullptr, "abcdef"},
        {"w,ccs=UTF-8", nullptr, "abcdef"},
    };
    // With traceFiles set, each fopen prints one line to stderr, and the test compares that line
    // exactly.
    traceFiles = true;
    const u32 xy = guestBytes("XY");
    for (const auto& c : cases) {
        // Rewritten each round because the cases before it change the file.
        writeHostFile(work / "save/m.dat", "abcdef");
        CaptureStderr();
        // The trace shows /sdcard/ being mapped to the save folder under the current work folder.
        u32 f = guestFopen("/sdcard/m.dat", c.guest);
        std::string err = GetCapturedStderr();
        if (c.host) {
            ASSERT_NE(f, 0u) << c.guest;
            EXPECT_EQ(err, std::string("[file] fopen(save/m.dat,") + c.host + ") -> ok\n");
            guestFwrite(xy, 1, 2, f);
            EXPECT_EQ(guestFclose(f), 0u);
        } else {
            EXPECT_EQ(f, 0u) << c.guest;
            // A refused mode is traced as the guest spelled it, since no host mode was ever made.
            EXPECT_EQ(err, std::string("[file] fopen(save/m.dat,") + c.guest + ") -> FAIL\n");
        }
        EXPECT_EQ(readHostFile(work / "save/m.dat"), c.after) << c.guest;
    }
}

// The path mapping makes the save folder, but fopen creates no deeper folders, and a path with
// ".." is refused before any host call, so it gets its own trace line.
TEST_F(FilesStdio, FopenCreatesOnlyTheSaveFolder) {
    traceFiles = true;
    CaptureStderr();
    u32 f = guestFopen("/sdcard/new.dat", "w");
    EXPECT_EQ(guestFopen("/sdcard/missing.dat", "r"), 0u);
    EXPECT_EQ(guestFopen("/sdcard/sub/new.dat", "w"), 0u);  // fopen makes no subfolders
    EXPECT_EQ(guestFopen("/sdcard/../new.dat", "w"), 0u);
    EXPECT_EQ(GetCapturedStderr(),
              "[file] fopen(save/new.dat,wb) -> ok\n"
              "[file] fopen(save/missing.dat,rb) -> FAIL\n"
              "[file] fopen(save/sub/new.dat,wb) -> FAIL\n"
              "[file] refused path /sdcard/../new.dat\n");
    // The returned handle is a record on the guest heap, and hostStreamOf maps it back to its host
    // FILE*.
    EXPECT_GE(f, kHeapBase);
    EXPECT_LT(f, kHeapLimit);
    EXPECT_EQ(hostStreamOf(f) != nullptr, true);
    EXPECT_TRUE(fs::is_regular_file(work / "save/new.dat"));
    EXPECT_FALSE(fs::exists(work / "save/sub"));
    EXPECT_FALSE(fs::exists(work / "new.dat"));
    guestFclose(f);

    // Without tracing nothing is printed.
    traceFiles = false;
    CaptureStderr();
    guestFclose(guestFopen("/sdcard/quiet.dat", "w"));
    EXPECT_EQ(GetCapturedStderr(), "");
}

// fread counts only whole items: 14 bytes read as 4-byte items give 3 items, and just their 12
// bytes land in dst.
TEST_F(FilesStdio, FreadCopiesWholeItemsOnly) {
    writeHostFile(work / "save/14.dat", "0123456789ABCD");
    u32 f = guestFopen("/sdcard/14.dat", "r");
    u32 dst = guestBytes(std::string(48, '.'));
    EXPECT_EQ(guestFread(dst, 4, 10, f), 3u);
    EXPECT_EQ(readGuest(dst, 48), "0123456789AB" + std::string(36, '.'));
    EXPECT_EQ(guestFread(dst, 4, 10, f), 0u);  // at the end

    guestFseek(f, 0, 0);
    EXPECT_EQ(guestFread(dst, 0, 10, f), 0u);
    EXPECT_EQ(guestFread(dst, 4, 0, f), 0u);
    EXPECT_EQ(guestFread(dst, 1, 2, f), 2u);  // size 0 and count 0 read nothing
    EXPECT_EQ(readGuest(dst, 2), "01");
    guestFclose(f);
}

TEST_F(FilesStdio, LargeTransfersWorkInChunksAndStopAtTheEnd) {
    std::string big;
    // A 23-letter cycle makes a misplaced chunk show up as wrong bytes.
    for (int i = 0; i < 250001; ++i) big += char('a' + i % 23);
    writeHostFile(work / "save/big.dat", big);
    u32 f = guestFopen("/sdcard/big.dat", "r");
    u32 dst = guestMalloc(400000);

    struct ReadCase {
        u32 size, count, items;
    };
    // Each case is traced against the 250001-byte file: for size 3, 250001/3 gives 83333 items
    // (249999 bytes); for size 100000 the third item has only 50001 bytes and is not counted;
    // 0x10000 squared wraps to 0 in 32 bits, yet the result is still 3 whole 65536-byte items.
    const ReadCase cases[] = {
        {1, 0xFFFFFFFF, 250001},  // a count far beyond the file sizes no host buffer
        {3, 100000, 83333},       // items that do not divide the chunk
        {100000, 3, 2},           // items larger than a chunk, the last one partial
        {0x10000, 0x10000, 3},    // a product of 4 GiB
    };
    for (const auto& c : cases) {
        guestWrite(dst, std::string(400000, '.').data(), 400000);
        guestFseek(f, 0, 0);
        EXPECT_EQ(guestFread(dst, c.size, c.count, f), c.items) << c.size;
        // This is worked out in size_t so the product cannot wrap, as it would in u32.
        const size_t copied = size_t(c.size) * c.items;
        EXPECT_EQ(readGuest(dst, copied), big.substr(0, copied)) << c.size;
        // The dots that stay past the whole items show that the bytes of a partial item are not
        // copied into guest memory.
        EXPECT_EQ(readGuest(dst + u32(copied), 16), std::string(16, '.')) << "bytes beyond whole items, size " << c.size;
    }
    guestFclose(f);

    u32 out = guestFopen("/sdcard/copy.dat", "w");
    u32 src = guestBytes(big);
    // 250001/7 is 35714 items (249998 bytes), and the remaining 3 bytes are written as single
    // bytes on the next line.
    EXPECT_EQ(guestFwrite(src, 7, 250001 / 7, out), 250001u / 7);
    EXPECT_EQ(guestFwrite(src + 250001 / 7 * 7, 1, 250001 % 7, out), 250001u % 7);
    // As with fread, size 0 writes nothing and returns 0.
    EXPECT_EQ(guestFwrite(src, 0, 5, out), 0u);
    EXPECT_EQ(guestFclose(out), 0u);
    EXPECT_EQ(readHostFile(work / "save/copy.dat"), big);
}

TEST_F(FilesStdio, AnUnmappedSourceEndsTheRunBeforeTheFileIsTouched) {
    writeHostFile(work / "save/keep.dat", "saved");
    u32 f = guestFopen("/sdcard/keep.dat", "r+");
    // Two 256-byte items from here run past the stack's end, where the second item would begin.
    u32 src = kStackBase + kStackSize - 0x100;  // the last 256 bytes of the stack
    EXPECT_EXIT(guestFwrite(src, 0x100, 2, f), ::testing::ExitedWithCode(2),
                "invalid memory read addr=0x30800000 size=256");
    // A 4 GiB product is not trimmed first: it fails on the same unmapped read.
    EXPECT_EXIT(guestFwrite(src, 0x10000, 0x10000, f), ::testing::ExitedWithCode(2), "invalid memory read addr=0x30800000");
    guestFclose(f);
    EXPECT_EQ(readHostFile(work / "save/keep.dat"), "saved");
}

TEST_F(FilesStdio, UnknownStreamsFailWithoutTouchingGuestMemory) {
    u32 dst = guestBytes("untouched");
    // These are a null handle, arbitrary words and a heap-range address that no fopen returned.
    const u32 unknown[] = {0, 0x40000001, kHeapLimit - 84, 0x12345678};
    for (u32 s : unknown) {
        EXPECT_EQ(guestFread(dst, 1, 9, s), 0u);
        EXPECT_EQ(guestFwrite(dst, 1, 9, s), 0u);
        EXPECT_EQ(guestFseek(s, 0, 0), kEof);
        EXPECT_EQ(guestFclose(s), kEof);
        // fflush(0) means every open stream, so it is tested only for non-null handles.
        if (s) {
            EXPECT_EQ(guestFflush(s), kEof);
        }
    }
    EXPECT_EQ(readGuest(dst, 9), "untouched");

    // A closed stream is an unknown one.
    u32 f = guestFopen("/sdcard/closed.dat", "w");
    // After a successful close, the same handle is treated like any unknown one: every later call
    // fails.
    EXPECT_EQ(guestFclose(f), 0u);
    EXPECT_EQ(guestFseek(f, 0, 0), kEof);
    EXPECT_EQ(guestFwrite(dst, 1, 9, f), 0u);
    EXPECT_EQ(guestFclose(f), kEof);
}

TEST_F(FilesStdio, FseekMovesWithinTheFileAndRefusesBadWhence) {
    writeHostFile(work / "save/seek.dat", "0123456789");
    u32 f = guestFopen("/sdcard/seek.dat", "r");
    u32 dst = guestMalloc(4);
    struct SeekCase {
        s32 offset;
        u32 whence;
        u32 result;
        const char* next;  // the two bytes read next, null when the seek fails
    };
    // The cases run in order and each read moves the position on by 2. Seeking to 4 reads "45"
    // (position 6), +1 from the current position reads "78", and -3 from the end (10) lands on 7
    // and reads "78" again. A negative absolute offset and any whence above 2 fail.
    const SeekCase cases[] = {
        {4, 0, 0, "45"}, {1, 1, 0, "78"}, {-3, 2, 0, "78"}, {0, 0, 0, "01"},
        {-1, 0, kEof, nullptr}, {0, 3, kEof, nullptr}, {0, 0xFFFFFFFF, kEof, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(guestFseek(f, c.offset, c.whence), c.result) << c.offset << "," << c.whence;
        if (!c.next) continue;
        EXPECT_EQ(guestFread(dst, 1, 2, f), 2u);
        EXPECT_EQ(readGuest(dst, 2), c.next);
    }
    guestFclose(f);
}

TEST_F(FilesStdio, FlushAndCloseReportHostFailures) {
    // Data that cannot be written must not look saved.
    fs::create_directories(work / "save");
    // Writes to /dev/full fail with no space left, so the fwrite buffers the data but a flush must
    // fail.
    fs::create_symlink("/dev/full", work / "save/full.dat");
    u32 f = guestFopen("/sdcard/full.dat", "w");
    ASSERT_NE(f, 0u);
    u32 data = guestBytes("progress");
    EXPECT_EQ(guestFwrite(data, 1, 8, f), 8u);  // buffered
    EXPECT_EQ(guestFflush(f), kEof);
    EXPECT_EQ(guestFwrite(data, 1, 8, f), 8u);
    // Close reports the lost data, yet the record is released all the same.
    EXPECT_EQ(guestFclose(f), kEof);
    EXPECT_EQ(hostStreamOf(f), nullptr);  // gone all the same

    u32 g = guestFopen("/sdcard/full.dat", "w");
    guestFwrite(data, 1, 8, g);
    // fflush(0) fails when any open stream fails; g still points at /dev/full.
    EXPECT_EQ(guestFflush(0), kEof);
    guestFclose(g);

    // guestFflush(0) pushes every open stream's bytes to its file.
    u32 h = guestFopen("/sdcard/flushed.dat", "w");
    guestFwrite(data, 1, 8, h);
    // Only h is open now, so flushing every stream succeeds.
    EXPECT_EQ(guestFflush(0), 0u);
    EXPECT_EQ(readHostFile(work / "save/flushed.dat"), "progress");
    EXPECT_EQ(guestFclose(h), 0u);
}

TEST_F(FilesStdio, CloseGivesTheRecordBackToTheHeap) {
    // Without block reuse the equality checked below could not happen, so the test is skipped
    // instead of failing.
    if (!heapReusesBlocks()) GTEST_SKIP() << "the heap does not hand freed blocks out again";
    u32 f = guestFopen("/sdcard/reuse.dat", "w");
    EXPECT_EQ(guestFclose(f), 0u);
    u32 g = guestFopen("/sdcard/reuse.dat", "r");
    // The record freed by fclose is the block the next fopen receives.
    EXPECT_EQ(g, f);
    guestFclose(g);
}

TEST_F(FilesStdio, StandardRecordsWriteToTheConsoleAndStayOpen) {
    const u32 base = kHostDataBase + 0xF0000;
    // The three records lie 84 bytes apart from base, in the order stdin, stdout, stderr.
    registerStandardStreams(base);
    const u32 in = base, out = base + 84, err = base + 168;
    EXPECT_EQ(stdStreamsBase, base);
    EXPECT_EQ(hostStreamOf(in), stdin);
    EXPECT_EQ(hostStreamOf(out), stdout);
    EXPECT_EQ(hostStreamOf(err), stderr);
    EXPECT_FALSE(isGuestConsoleStream(in));
    EXPECT_TRUE(isGuestConsoleStream(out));
    EXPECT_TRUE(isGuestConsoleStream(err));

    u32 text = guestBytes("abcdefghijkl\n");
    CaptureStderr();
    // Both the guest's stdout and its stderr appear on the host's stderr, where CaptureStderr
    // collects them.
    EXPECT_EQ(guestFwrite(text, 4, 3, out), 3u);
    EXPECT_EQ(guestFwrite(text, 0, 5, out), 5u);
    EXPECT_EQ(guestFwrite(text + 12, 1, 1, err), 1u);
    // Closing a standard record closes nothing: the console keeps working.
    EXPECT_EQ(guestFclose(out), 0u);
    EXPECT_EQ(guestFclose(err), 0u);
    EXPECT_EQ(guestFclose(in), 0u);
    // The flush, write and print calls that follow work after the fclose calls above, and the
    // captured text includes their output.
    EXPECT_EQ(guestFflush(out), 0u);
    EXPECT_EQ(guestFwrite(text, 1, 3, err), 3u);
    EXPECT_EQ(writeGuestStream(out, "xyz", 3), 3);
    EXPECT_EQ(GetCapturedStderr(), "abcdefghijkl\nabcxyz");
    EXPECT_EQ(hostStreamOf(out), stdout);
    // The records are not heap blocks: none may come back from the heap.
    for (int i = 0; i < 8; ++i) {
        // None of the blocks may fall inside the standard records, which are not heap blocks.
        u32 block = guestMalloc(kGuestFileRecordSize);
        EXPECT_TRUE(block < base || block >= base + kStdStreamsSize);
    }
}

TEST_F(FilesStdio, WriteGuestStreamReachesOnlyKnownStreams) {
    // writeGuestStream returns -1 for a handle it does not know, and otherwise returns the number
    // of bytes it passed to the stream.
    EXPECT_EQ(writeGuestStream(0x40000004, "abc", 3), -1);
    u32 f = guestFopen("/sdcard/printed.txt", "w");
    EXPECT_FALSE(isGuestConsoleStream(f));
    EXPECT_EQ(writeGuestStream(f, "line 1\n", 7), 7);
    EXPECT_EQ(guestFclose(f), 0u);
    EXPECT_EQ(readHostFile(work / "save/printed.txt"), "line 1\n");
    // After fclose, the handle is unknown again.
    EXPECT_EQ(writeGuestStream(f, "late", 4), -1);
}

}  // namespace
}  // namespace files_test
