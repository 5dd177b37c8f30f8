// The memory and string handlers on guest memory: block copies with overlap and page crossings,
// the fault lines of ranges that reach unmapped pages, and the C results of the string calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "libc/strip_filter.h"
#include "unit/libc_calls.h"

namespace {

using namespace libc_test;

// This file's scratch memory: [kBase, kBase + 0x300000).
constexpr u32 kBase = kScratch;

// Each test starts from prepare() and a default StripFilter, because memcpy and memmove consult
// that filter's state, and a frame base or row snapshot left by another test could change what
// they write here.
class LibcString : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        stripFilter = StripFilter{};
    }
};

// Fills [addr, addr + n) with a recognisable pattern and returns it.
std::vector<u8> fillPattern(u32 addr, u32 n, u8 seed) {
    // Byte i is i*7 + seed + (i >> 8), truncated to u8. The i >> 8 term stops the pattern from
    // repeating every 256 bytes, so a copy landing 256 bytes off still shows wrong data. For
    // example, i = 0 gives seed and i = 256 gives seed + 1.
    std::vector<u8> bytes(n);
    for (u32 i = 0; i < n; ++i) bytes[i] = u8(i * 7 + seed + (i >> 8));
    guestWrite(addr, bytes.data(), n);
    return bytes;
}

TEST_F(LibcString, MemcpyAndMemmoveCopyAsMemmove) {
    struct Case {
        const char* label;
        const char* name;
        u32 dstOff, srcOff, n;
    } cases[] = {
        {"small", "memcpy", 0x100, 0x800, 13},
        {"across pages", "memcpy", 0x0FF9, 0x2FFD, 0x2010},
        {"overlap, dst above src", "memcpy", 0x1010, 0x1000, 0x3000},
        {"overlap, dst below src", "memmove", 0x1000, 0x1FF3, 0x3000},
        {"overlap by one byte", "memmove", 0x5001, 0x5000, 0x1FFF},
        {"same place", "memmove", 0x2000, 0x2000, 100},
        {"1 MiB, unaligned", "memcpy", 0x100003, 0x7, 0x100000},
    };
    // The span must hold the largest case: 0x100003 + 0x100000 = 0x200003 is below 0x210000.
    const u32 span = 0x210000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Seeding with the count gives each case different bytes from the previous case's result.
        // The host memmove on the mirror then gives the expected bytes, so memcpy is held to
        // memmove's result even when the ranges overlap.
        std::vector<u8> mirror = fillPattern(kBase, span, u8(c.n));
        std::memmove(mirror.data() + c.dstOff, mirror.data() + c.srcOff, c.n);
        EXPECT_EQ(call32(c.name, {kBase + c.dstOff, kBase + c.srcOff, c.n}), kBase + c.dstOff);
        std::vector<u8> after(span);
        guestRead(kBase, after.data(), span);
        // The whole span is compared, so any byte written outside the destination also fails the
        // case.
        EXPECT_TRUE(after == mirror);
    }
}

// A count of zero returns dst (0 for memcmp) without checking either pointer, although 0 and
// 0x50000000 fault whenever bytes are involved.
TEST_F(LibcString, ZeroCountsTouchNothingEvenAtInvalidAddresses) {
    EXPECT_EQ(call32("memcpy", {0x8, 0x50000010, 0}), 0x8u);
    EXPECT_EQ(call32("memmove", {0x50000000, 0x0, 0}), 0x50000000u);
    EXPECT_EQ(call32("memset", {0x4, 0x55, 0}), 0x4u);
    EXPECT_EQ(call32("memcmp", {0x0, 0x50000000, 0}), 0u);
    EXPECT_EQ(call32("strncpy", {0x0, 0x0, 0}), 0u);
}

TEST_F(LibcString, MemsetWritesTheLowByte) {
    fillPattern(kBase, 0x3000, 1);
    // Only the low byte 0xA5 of 0x1A5 is stored. The range 0xFFE + 0x1003 ends at 0x2001, so it
    // crosses two page boundaries, and the bytes just before and after it must keep the pattern.
    EXPECT_EQ(call32("memset", {kBase + 0xFFE, 0x1A5, 0x1003}), kBase + 0xFFE);
    const std::string bytes = guestBytes(kBase + 0xFFD, 0x1005);
    EXPECT_NE(u8(bytes[0]), 0xA5);
    for (size_t i = 1; i <= 0x1003; ++i) ASSERT_EQ(u8(bytes[i]), 0xA5) << i;
    EXPECT_NE(u8(bytes[0x1004]), 0xA5);
}

// The bytes compare as unsigned, so 0x80 ranks above 0x7f. memcmp also looks past a NUL, so "a\0x"
// ranks below "a\0y".
TEST_F(LibcString, MemcmpOrdersAsUnsignedBytes) {
    struct Case {
        const char *a, *b;
        u32 n;
        int sign;
    } cases[] = {
        {"abc", "abc", 3, 0},       {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1},
        {"abc", "abd", 2, 0},       {"\x80", "\x7f", 1, 1}, {"a\0x", "a\0y", 3, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        guestWrite(kBase + 0x10, c.a, c.n);
        guestWrite(kBase + 0x1FFE, c.b, c.n);  // crosses a page boundary
        const int r = int(call32("memcmp", {kBase + 0x10, kBase + 0x1FFE, c.n}));
        // Only the sign of the result is specified, so the exact magnitude is not checked.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

// Ranges are checked before anything moves: the line names the first unmapped byte and the
// count still to go, as a page-wise transfer would.
TEST_F(LibcString, BlockRangesOnUnmappedPagesFault) {
    // The counts follow from the mapped bytes before 0x50000000. For example, memset at 0x4FFFFFFC
    // for 9 bytes has 4 mapped bytes and 5 still to go. strcpy of "hi" to null needs 3 bytes. With
    // destination 0 and source 0x4FFFFFFC, the read fault is reported rather than the write to 0.
    struct Case {
        const char* label;
        const char* name;
        std::vector<u32> args;
        const char* line;
    } cases[] = {
        {"memcpy source past the heap", "memcpy", {kBase, 0x4FFFFFF0, 32}, "invalid memory read addr=0x50000000 size=16 "},
        {"memcpy from null", "memcpy", {kBase, 0, 4}, "invalid memory read addr=0x0 size=4 "},
        {"memcpy source checked before the destination", "memcpy", {0, 0x4FFFFFFC, 8},
         "invalid memory read addr=0x50000000 size=4 "},
        {"memcpy destination past the heap", "memcpy", {0x4FFFFF00, kBase, 0x200},
         "invalid memory write addr=0x50000000 size=256 "},
        {"memmove huge count", "memmove", {kBase, kBase + 4, 0xFFFFFFF0}, "invalid memory read addr=0x50000000 "},
        {"memset past the heap", "memset", {0x4FFFFFFC, 0, 9}, "invalid memory write addr=0x50000000 size=5 "},
        {"memcmp second range, first bytes differ", "memcmp", {kBase, 0x4FFFFFFF, 2},
         "invalid memory read addr=0x50000000 size=1 "},
        {"memcmp first range", "memcmp", {0x30800000 - 8, kBase, 16}, "invalid memory read addr=0x30800000 size=8 "},
        {"strncpy pads into the gap", "strncpy", {0x4FFFFFFE, kBase + 0x100, 10},
         "invalid memory write addr=0x50000000 size=8 "},
        {"strcpy to null", "strcpy", {0, kBase + 0x100}, "invalid memory write addr=0x0 size=3 "},
    };
    // The string is the source for strcpy and strncpy. The 'x' and 'y' make the memcmp case's
    // first bytes differ, so its fault shows that both ranges are checked before any comparison.
    putString(kBase + 0x100, "hi");
    guestWrite8(kBase, 'x');
    guestWrite8(0x4FFFFFFF, 'y');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // EXPECT_EXIT runs the call in a child process and requires exit code 2 with stderr
        // matching the fault line.
        EXPECT_EXIT(callHandler(c.name, c.args), ::testing::ExitedWithCode(2), c.line);
    }
}

// strcmp and strncmp return the difference of the first differing unsigned bytes, for example 0 -
// 'f' when "help" ends inside "helpful". A null pointer reads as the empty string. In
// "dir/sub/file.txt" the last '/' is at 7, the '.' at 12 and the terminator at 16. 0x12E finds '.'
// through its low byte, while 0x100 finds nothing. atoi clamps to the 32-bit range.
TEST_F(LibcString, StringQueriesAnswerAsC) {
    const u32 a = putString(kBase + 0x200, "hello");
    const u32 b = putString(kBase + 0x300, "help");
    const u32 empty = putString(kBase + 0x400, "");
    const u32 path = putString(kBase + 0x500, "dir/sub/file.txt");
    const u32 high = putString(kBase + 0x600, "\xE9t\xE9");
    struct Case {
        const char* label;
        const char* name;
        std::vector<u32> args;
        u32 expected;
    } cases[] = {
        {"strlen", "strlen", {a}, 5},
        {"strlen of empty", "strlen", {empty}, 0},
        {"strlen of null", "strlen", {0}, 0},
        {"strcmp equal", "strcmp", {a, a}, 0},
        {"strcmp l > p", "strcmp", {a, b}, u32('l' - 'p')},
        {"strcmp prefix", "strcmp", {b, putString(kBase + 0x700, "helpful")}, u32(0 - 'f')},
        {"strcmp bytes above 0x7f", "strcmp", {high, a}, u32(0xE9 - 'h')},
        {"strcmp null is empty", "strcmp", {0, empty}, 0},
        {"strncmp within prefix", "strncmp", {a, b, 3}, 0},
        {"strncmp past difference", "strncmp", {a, b, 4}, u32('l' - 'p')},
        {"strncmp zero", "strncmp", {a, b, 0}, 0},
        {"strncmp huge n", "strncmp", {a, a, 0xFFFFFFFF}, 0},
        {"strrchr last slash", "strrchr", {path, '/'}, path + 7},
        {"strrchr absent", "strrchr", {path, 'z'}, 0},
        {"strrchr terminator", "strrchr", {path, 0}, path + 16},
        {"strrchr 0x100 is not the terminator", "strrchr", {path, 0x100}, 0},
        {"strrchr low byte only", "strrchr", {path, 0x12E}, path + 12},
        {"atoi", "atoi", {putString(kBase + 0x800, "  -42abc")}, u32(-42)},
        {"atoi plus", "atoi", {putString(kBase + 0x820, "+17")}, 17},
        {"atoi nothing", "atoi", {putString(kBase + 0x840, "x1")}, 0},
        {"atoi saturates like a 32-bit long", "atoi", {putString(kBase + 0x860, "99999999999")}, 0x7FFFFFFF},
        {"atoi saturates below", "atoi", {putString(kBase + 0x880, "-99999999999")}, 0x80000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(call32(c.name, c.args), c.expected);
    }
}

// Every copy returns dst. The 'z' bytes in each before-string show where the call must stop
// writing. strcpy from null writes one NUL, strncpy of exactly the source length adds no
// terminator, and a shorter strncpy leaves the rest untouched.
TEST_F(LibcString, StringCopiesWriteTextAndTerminator) {
    const u32 src = putString(kBase + 0x1000, "abc");
    const u32 dst = kBase + 0x1100;
    struct Case {
        const char* label;
        const char* name;
        std::vector<u32> args;
        std::string before, after;  // the destination's bytes
    } cases[] = {
        {"strcpy", "strcpy", {dst, src}, "zzzzz", std::string("abc\0z", 5)},
        {"strcpy from a bad pointer writes one NUL", "strcpy", {dst, 0}, "zzzzz", std::string("\0zzzz", 5)},
        {"strncpy pads with zero bytes", "strncpy", {dst, src, 6}, "zzzzzzz", std::string("abc\0\0\0z", 7)},
        {"strncpy of exactly the length writes no NUL", "strncpy", {dst, src, 3}, "zzzzz", "abczz"},
        {"strncpy shorter than the source", "strncpy", {dst, src, 2}, "zzzzz", "abzzz"},
        {"strcat", "strcat", {dst, src}, std::string("xy\0zzz", 6), std::string("xyabc\0", 6)},
        {"strcat to empty", "strcat", {dst, src}, std::string("\0zzzz", 5), std::string("abc\0z", 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Rewriting the destination for each case keeps the previous case's bytes from passing as
        // this case's result.
        guestWrite(dst, c.before.data(), c.before.size());
        EXPECT_EQ(call32(c.name, c.args), dst);
        EXPECT_EQ(guestBytes(dst, c.after.size()), c.after);
    }
}

// The source text is taken whole before writing. Copying "abcdef" two bytes higher one byte at a
// time would repeat "ab" instead of giving "ababcdef", and strcat of a string onto itself would
// never meet the terminator.
TEST_F(LibcString, OverlappingStringCopiesUseTheOldText) {
    const u32 s = putString(kBase + 0x1200, "abcdef");
    call32("strcpy", {s + 2, s});
    EXPECT_EQ(readGuestString(s), "ababcdef");
    putString(s, "abcdef");
    call32("strcat", {s, s});
    EXPECT_EQ(readGuestString(s), "abcdefabcdef");
}

// The copy lives in the guest heap, apart from the source, and includes the NUL. strdup(0) still
// returns a pointer to an empty string.
TEST_F(LibcString, StrdupCopiesIntoTheGuestHeap) {
    const u32 src = putString(kBase + 0x1300, "duplicate me");
    const u32 copy = call32("strdup", {src});
    EXPECT_GE(copy, kHeapBase);
    EXPECT_LT(copy, kHeapLimit);
    EXPECT_NE(copy, src);
    EXPECT_EQ(guestBytes(copy, 13), std::string("duplicate me\0", 13));
    const u32 none = call32("strdup", {0});
    EXPECT_EQ(guestRead8(none), 0);
}

// The double comes back as the 64-bit result bits. endptr is set to s plus the characters
// consumed: 0 when nothing parses, and all of "0x10" when read as hex 16.
TEST_F(LibcString, StrtodReturnsTheDoubleAndWhereItStopped) {
    const u32 endptr = kBase + 0x1400;
    struct Case {
        const char* text;
        double value;
        u32 consumed;
    } cases[] = {
        {"1.5x", 1.5, 3}, {"  -2e3 ", -2000.0, 6}, {"abc", 0.0, 0}, {"", 0.0, 0}, {"0x10", 16.0, 4}, {".25", 0.25, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const u32 s = putString(kBase + 0x1500, c.text);
        // The 0xDEADBEEF sentinel shows an endptr that was never written.
        guestWrite32(endptr, 0xDEADBEEF);
        const u64 bits = callHandler("strtod", {s, endptr});
        double v;
        std::memcpy(&v, &bits, sizeof v);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(guestRead32(endptr), s + c.consumed);
    }
    // A null endptr is not written.
    const u64 bits = callHandler("strtod", {putString(kBase + 0x1500, "7"), 0});
    // 0x401C000000000000 is the IEEE-754 encoding of 7.0.
    EXPECT_EQ(bits, 0x401C000000000000ull);
}

// A null first argument continues from where the previous call stopped, and calls after the end
// keep returning 0. Only the delimiter that ends a token becomes NUL, so "a,,b" keeps its second
// comma. An empty delimiter set yields the whole string as one token.
TEST_F(LibcString, StrtokSplitsAndRemembersWhereItStopped) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<int> tokens;  // offsets of the tokens returned, -1 for 0
        std::string after;        // the text in guest memory afterwards ('.' for NUL)
    } cases[] = {
        {"a,,b", ",", {0, 3, -1, -1}, "a.,b"},
        {",,,", ",", {-1, -1}, ",,,"},
        {"", ",", {-1}, ""},
        {"  two words ", " ", {2, 6, -1}, "  two.words."},
        {"no delimiters", "", {0, -1}, "no delimiters"},
        {"x;y z", "; ", {0, 2, 4, -1}, "x.y.z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const u32 s = putString(kBase + 0x1600, c.text);
        const u32 delims = putString(kBase + 0x1700, c.delimiters);
        for (size_t k = 0; k < c.tokens.size(); ++k) {
            const u32 r = call32("strtok", {k == 0 ? s : 0, delims});
            EXPECT_EQ(r, c.tokens[k] < 0 ? 0 : s + u32(c.tokens[k])) << "call " << k;
        }
        // Exactly the original length is read, with each NUL shown as '.' so the terminators
        // written by strtok can be compared.
        std::string after = guestBytes(s, std::strlen(c.text));
        for (char& ch : after)
            if (ch == 0) ch = '.';
        EXPECT_EQ(after, c.after);
    }
}

// With 4095 spaces, the '1' is the 4096th character and the '2' falls past the limit, so atoi
// yields 1 while strlen still counts all 4097.
TEST_F(LibcString, AtoiReadsOnlyTheFirst4096Characters) {
    const u32 s = putString(kBase + 0x2000, std::string(4095, ' ') + "12");
    EXPECT_EQ(call32("atoi", {s}), 1u);
    EXPECT_EQ(call32("strlen", {s}), 4097u);
}

// With no NUL before 0x50000000, the first unmapped byte acts as the terminator. strlen gives 4,
// strcmp matches "abcd", and strrchr for 0 points at 0x50000000.
TEST_F(LibcString, StringsEndAtAnUnmappedPage) {
    guestWrite(0x4FFFFFFC, "abcd", 4);  // no NUL before the end of the heap
    EXPECT_EQ(call32("strlen", {0x4FFFFFFC}), 4u);
    EXPECT_EQ(call32("strcmp", {0x4FFFFFFC, putString(kBase + 0x2100, "abcd")}), 0u);
    EXPECT_EQ(call32("strrchr", {0x4FFFFFFC, 0}), 0x50000000u);
}

}  // namespace
