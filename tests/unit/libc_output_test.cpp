// The console, log and sprintf-family handlers: the tagged lines on standard error, the bytes
// stored in guest memory with their bounds and results, and fprintf to the guest's streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libc/files.h"
#include "unit/libc_calls.h"

namespace {

using namespace libc_test;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// This file's scratch memory: [kBase, kBase + 0x100000).
constexpr u32 kBase = kScratch + 0x500000;
// The output buffer and the va_list words both lie inside this file's slice, well apart from the
// format strings at kBase.
constexpr u32 kBuf = kBase + 0x10000;
constexpr u32 kVa = kBase + 0x20000;
// Guest FILE records of this file's own; they are entered in guestFiles directly.
constexpr u32 kOutRecord = kBase + 0x30000, kErrRecord = kBase + 0x30054, kFileRecord = kBase + 0x300A8;

class LibcOutput : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }

    // Runs the handler and returns what it printed on standard error.
    static std::string printed(const std::string& name, const std::vector<u32>& args, u32* r0 = nullptr) {
        // Capture starts before the call, so everything the handler writes to standard error lands
        // in the returned string. The result goes to r0 only when a pointer was given.
        CaptureStderr();
        const u32 result = call32(name, args);
        std::string err = GetCapturedStderr();
        if (r0) *r0 = result;
        return err;
    }
};

// __android_log_print takes a priority, a tag and a format, then the values. A null tag and a
// format at 0x50000000, the first byte past the heap, print as empty text instead of faulting.
// printf's r0 counts only the formatted text, not the tag: "a-b" is 3 and "v=10!" is 5. For %lld,
// r1 is skipped and the value is read from r2:r3.
TEST_F(LibcOutput, ConsoleAndLogLinesGoToStandardErrorTagged) {
    const u32 tag = putString(kBase, "Game");
    const u32 xfmt = putString(kBase + 0x100, "x=%d");
    const u32 three = putString(kBase + 0x200, "%d %d %d");
    const u32 wide = putString(kBase + 0x300, "v=%lld!");
    const u32 noNewline = putString(kBase + 0x400, "a%sb");
    const u32 str = putString(kBase + 0x500, "-");
    const u32 empty = putString(kBase + 0x600, "");
    struct Case {
        const char* label;
        const char* name;
        std::vector<u32> args;
        std::string line;
        u32 r0;
    } cases[] = {
        {"log line", "__android_log_print", {3, tag, xfmt, 3}, "[log:Game] x=3\n", 0},
        {"every priority prints", "__android_log_print", {7, tag, three, 1, 2, 3}, "[log:Game] 1 2 3\n", 0},
        {"log with unreadable tag and format", "__android_log_print", {4, 0, 0x50000000}, "[log:] \n", 0},
        {"printf adds no newline", "printf", {noNewline, str}, "[stdout] a-b", 3},
        {"printf 64-bit value in r2:r3", "printf", {wide, 0xBAD, 10, 0}, "[stdout] v=10!", 5},
        {"puts", "puts", {str}, "[stdout] -\n", 1},
        {"puts of an empty string", "puts", {empty}, "[stdout] \n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        u32 r0 = 0xDEAD;
        EXPECT_EQ(printed(c.name, c.args, &r0), c.line);
        EXPECT_EQ(r0, c.r0);
    }
    // Lines without a newline run together, one tag each.
    CaptureStderr();
    call32("printf", {noNewline, str});
    call32("printf", {noNewline, str});
    EXPECT_EQ(GetCapturedStderr(), "[stdout] a-b[stdout] a-b");
}

// vaWords holds 5 in slot 0 and padding in slot 1. The 64-bit -2 follows in slots 2 and 3, low
// word first, and key sits in slot 4. snprintf always returns the full length, 10 for
// "0123456789", however much it stores. Size 0 stores nothing, and a null destination with size 0
// just measures "k=123" as 5.
TEST_F(LibcOutput, SprintfFamilyStoresTheTextWithinItsBound) {
    const u32 kv = putString(kBase + 0x700, "%s=%d");
    const u32 ten = putString(kBase + 0x800, "0123456789");
    const u32 key = putString(kBase + 0x900, "k");
    const u32 vafmt = putString(kBase + 0xA00, "%d/%lld/%s");
    // A va_list: 5, padding, then the 64-bit value at the next 8-aligned slot, then a string.
    const u32 vaWords[] = {5, 0xBAD, 0xFFFFFFFE, 0xFFFFFFFF, key};
    for (u32 i = 0; i < 5; ++i) guestWrite32(kVa + 4 * i, vaWords[i]);
    struct Case {
        const char* label;
        const char* name;
        std::vector<u32> args;
        std::string stored;  // the buffer's first bytes afterwards (filled with '#' before)
        u32 r0;
    } cases[] = {
        {"sprintf", "sprintf", {kBuf, kv, key, 10}, std::string("k=10\0#", 6), 4},
        {"snprintf room for all", "snprintf", {kBuf, 64, kv, key, 10}, std::string("k=10\0#", 6), 4},
        {"snprintf cut to size 4", "snprintf", {kBuf, 4, ten}, std::string("012\0#", 5), 10},
        {"snprintf size 1", "snprintf", {kBuf, 1, ten}, std::string("\0#", 2), 10},
        {"snprintf size 0", "snprintf", {kBuf, 0, ten}, "##", 10},
        {"snprintf size 0 to null sizes the text", "snprintf", {0, 0, kv, key, 123}, "##", 5},
        {"snprintf largest size", "snprintf", {kBuf, 0xFFFFFFFF, ten}, std::string("0123456789\0#", 12), 10},
        {"vsprintf", "vsprintf", {kBuf, vafmt, kVa}, std::string("5/-2/k\0#", 8), 6},
        {"vsnprintf", "vsnprintf", {kBuf, 4, vafmt, kVa}, std::string("5/-\0#", 5), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The buffer is refilled with 32 '#' before each case, so the bytes past the stored NUL
        // show whether the handler wrote beyond its bound.
        putString(kBuf, std::string(32, '#'));
        EXPECT_EQ(call32(c.name, c.args), c.r0);
        EXPECT_EQ(guestBytes(kBuf, c.stored.size()), c.stored);
    }
}

// Both %s arguments point at the destination itself. The result "ab+ab" (5) shows the arguments
// were read before the buffer was overwritten.
TEST_F(LibcOutput, SprintfFormatsFromTheOldContentsOfAnOverlappingArgument) {
    const u32 fmt = putString(kBase + 0xB00, "%s+%s");
    putString(kBuf, "ab");
    EXPECT_EQ(call32("sprintf", {kBuf, fmt, kBuf, kBuf}), 5u);
    EXPECT_EQ(readGuestString(kBuf), "ab+ab");
}

TEST_F(LibcOutput, DestinationsOnUnmappedPagesFault) {
    const u32 fmt = putString(kBase + 0xC00, "abcdef");
    // EXPECT_EXIT runs the call in a child process. "abcdef" plus its NUL is 7 bytes from
    // 0x4FFFFFFE; the first 2 fit below 0x50000000 and the remaining 5 fault there.
    EXPECT_EXIT(callHandler("sprintf", {0x4FFFFFFE, fmt}), ::testing::ExitedWithCode(2),
                "invalid memory write addr=0x50000000 size=5 ");
    // A nonzero size with a null destination writes, and faults, at address 0.
    EXPECT_EXIT(callHandler("snprintf", {0, 2, fmt}), ::testing::ExitedWithCode(2),
                "invalid memory write addr=0x0 size=1 ");
}

// fprintf looks the guest FILE up: the guest's stdout and stderr print "[stderr]" lines, a file
// gets the text's bytes, and an unknown record or a failed write answers -1.
TEST_F(LibcOutput, FprintfWritesToTheGuestsStreams) {
    // "n=%d;" with 1 gives 4 characters, the result expected from every stream that accepts the
    // write.
    const u32 fmt = putString(kBase + 0xD00, "n=%d;");
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Opened read-only, so every write to it fails; this gives the short-write case.
    FILE* readOnly = std::fopen(VQ_SOURCE_DIR "/CMakeLists.txt", "rb");
    ASSERT_NE(readOnly, nullptr);
    // guestFiles maps a guest record address to a host FILE*. Both guest stdout and guest stderr
    // print "[stderr]" lines, per the cases below.
    guestFiles[kOutRecord] = stdout;
    guestFiles[kErrRecord] = stderr;
    guestFiles[kFileRecord] = file;
    guestFiles[kFileRecord + 4] = readOnly;
    struct Case {
        const char* label;
        u32 record;
        std::string line;
        u32 r0;
    } cases[] = {
        {"guest stdout", kOutRecord, "[stderr] n=1;", 4},
        {"guest stderr", kErrRecord, "[stderr] n=1;", 4},
        {"a file", kFileRecord, "", 4},
        {"a file again", kFileRecord, "", 4},
        {"unknown record", kBase + 0x77, "", u32(-1)},
        {"short write", kFileRecord + 4, "", u32(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        u32 r0 = 0;
        EXPECT_EQ(printed("fprintf", {c.record, fmt, 1}, &r0), c.line);
        EXPECT_EQ(r0, c.r0);
    }
    // Two successful writes leave the position at the end, so the file is rewound before reading
    // back 8 bytes, "n=1;" twice.
    std::rewind(file);
    char contents[32] = {};
    EXPECT_EQ(std::fread(contents, 1, sizeof contents, file), 8u);
    EXPECT_EQ(std::string(contents), "n=1;n=1;");
    // guestFiles outlives this test, so these records are erased; otherwise a later test would
    // find them still pointing at closed FILEs.
    for (u32 r : {kOutRecord, kErrRecord, kFileRecord, kFileRecord + 4}) guestFiles.erase(r);
    std::fclose(file);
    std::fclose(readOnly);
}

}  // namespace
