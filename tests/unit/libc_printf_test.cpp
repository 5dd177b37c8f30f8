// The guest printf engine: every conversion and modifier against the host's own formatting,
// the literal copies and cut pieces of unusual specifications, malformed specifications made
// well-formed, and arguments taken from registers, the stack and va_lists as compiled guest C
// passes them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "libc/printf_format.h"
#include "unit/libc_calls.h"

namespace {

using namespace libc_test;

// This file's scratch memory: [kBase, kBase + 0x100000).
constexpr u32 kBase = kScratch + 0x400000;
constexpr u32 kVaList = kBase;            // 8-aligned argument words
constexpr u32 kStrings = kBase + 0x1000;  // argument strings
constexpr u32 kOut = kBase + 0x8000;      // output buffers

using Arg = std::variant<int, unsigned, long long, unsigned long long, double, const char*>;

// Lays arguments out as a guest va_list does: words, 64-bit values 8-aligned.
struct VaList {
    std::vector<u32> words;
    u32 nextString = kStrings;

    void add(const Arg& a) {
        if (auto* s = std::get_if<const char*>(&a)) {
            words.push_back(s[0] ? putString(nextString, s[0]) : 0);
            nextString += 0x100;
        } else if (std::holds_alternative<int>(a) || std::holds_alternative<unsigned>(a)) {
            words.push_back(std::holds_alternative<int>(a) ? u32(std::get<int>(a)) : std::get<unsigned>(a));
        } else {
            u64 bits;
            if (auto* d = std::get_if<double>(&a))
                std::memcpy(&bits, d, 8);
            else if (auto* ll = std::get_if<long long>(&a))
                bits = u64(*ll);
            else
                bits = std::get<unsigned long long>(a);
            if (words.size() & 1) words.push_back(0xA5A5A5A5);  // padding
            words.push_back(u32(bits));
            words.push_back(u32(bits >> 32));
        }
    }
};

// Formats fmt over a guest va_list holding args; reports the words consumed through consumed.
std::string formatVa(const std::string& fmt, const std::vector<Arg>& args, u32* consumed = nullptr) {
    VaList va;
    for (const auto& a : args) va.add(a);
    for (size_t i = 0; i < va.words.size(); ++i) guestWrite32(kVaList + 4 * u32(i), va.words[i]);
    GuestVarArgs cursor = GuestVarArgs::fromVaList(kVaList);
    std::string out = formatGuest(fmt, cursor);
    if (consumed) *consumed = (cursor.vaNext - kVaList) / 4;
    return out;
}

std::string hostFormat(const char* fmt, const Arg& a) {
    char buf[1024];
    std::visit([&](auto v) { std::snprintf(buf, sizeof buf, fmt, v); }, a);
    return buf;
}

class LibcPrintf : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
};

TEST_F(LibcPrintf, ConversionsMatchTheHostsFormatting) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* guest;
        const char* host;  // the same conversion for the host's type sizes
        Arg arg;
    } cases[] = {
        {"%d", "%d", -5},
        {"%i", "%i", 123},
        {"[%+d]", "[%+d]", 5},
        {"[% d]", "[% d]", 5},
        {"[%-6d]", "[%-6d]", 42},
        {"[%06d]", "[%06d]", -42},
        {"[%.4d]", "[%.4d]", 7},
        {"[%8.4d]", "[%8.4d]", -7},
        {"%d", "%d", std::numeric_limits<int>::min()},
        {"%u", "%u", 0xFFFFFFFFu},
        {"%o", "%o", 8u},
        {"%#o", "%#o", 8u},
        {"%x", "%x", 0xBEEFu},
        {"%#X", "%#X", 0xBEEFu},
        {"[%08x]", "[%08x]", 0x1Fu},
        {"%lld", "%lld", -1234567890123LL},
        {"%lli", "%lli", std::numeric_limits<long long>::min()},
        {"%llu", "%llu", 18446744073709551615ULL},
        {"%llx", "%llx", 0x1122334455667788ULL},
        {"%#llo", "%#llo", 0777ULL},
        {"[%-20llX]", "[%-20llX]", 0xABCDEF0123ULL},
        {"%c", "%c", int('A')},
        {"[%-3c]", "[%-3c]", int('B')},
        {"%f", "%f", 3.14159},
        {"%.2f", "%.2f", 2.675},
        {"[%10.3e]", "[%10.3e]", 12345.678},
        {"%E", "%E", -0.00042},
        {"%g", "%g", 0.0001},
        {"%G", "%G", 1e20},
        {"%#g", "%#g", 2.0},
        {"[%+.1f]", "[%+.1f]", -0.05},
        {"[%012.3f]", "[%012.3f]", -3.5},
        {"%f", "%f", inf},
        {"%e", "%e", -inf},
        {"%s", "%s", "text"},
        {"[%10s]", "[%10s]", "right"},
        {"[%-10s]", "[%-10s]", "left"},
        {"[%.2s]", "[%.2s]", "cut"},
        // The guest's long, size_t and ptrdiff_t are 32 bits: the modifier changes nothing.
        {"%ld", "%d", -9},
        {"%lu", "%u", 4000000000u},
        {"%zu", "%u", 4000000000u},
        {"%td", "%d", -3},
        {"%lx", "%x", 0xCAFEu},
        // 'h' narrows only signed conversions; 'hh' acts as one 'h'.
        {"%hd", "%hd", 70000},
        {"%hhd", "%d", 300},
        {"%hu", "%u", 70000u},
        {"%hx", "%x", 0x12345u},
        {"%lf", "%f", 1.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guest);
        EXPECT_EQ(formatVa(c.guest, {c.arg}), hostFormat(c.host, c.arg));
    }
}

// Texts that are not ordinary conversions, with the argument words each consumes.
TEST_F(LibcPrintf, UnusualSpecificationsComeOutAsWritten) {
    struct Case {
        const char* fmt;
        std::vector<Arg> args;
        std::string out;
        u32 words;
    } cases[] = {
        {"abc", {}, "abc", 0},
        {"50%", {}, "50%", 0},
        {"%d %s", {5, "x"}, "5 x", 2},
        {"[%s]", {(const char*)nullptr}, "[]", 1},
        {"[%*d]", {5, 42}, "[   42]", 2},
        {"[%.*s]", {3, "abcdef"}, "[abc]", 2},
        {"%p", {0x1234}, "0x1234", 1},
        {"%08p", {0x1234}, "0x1234", 1},
        {"[%-20.5p]", {0xABCu}, "[0xabc]", 1},
        {"%5%", {}, "%", 0},
        {"%%d", {}, "%d", 0},
        {"%n %F|%d", {7, 8}, "%n %F|7", 1},
        {"%ln", {}, "%n", 0},
        {"%Lf", {}, "%Lf", 0},
        {"%jd", {}, "%jd", 0},
        {"%1$d", {}, "%1$d", 0},
        {"%qx %a", {}, "%qx %a", 0},
        {"%*n|%d", {6, 9}, "%6n|9", 2},
        {"x%", {}, "x%", 0},
        {"x%-5", {}, "x%-5", 0},
        {"x%ll", {}, "x%", 0},
        {"[%c]", {0}, "[]", 1},
        {"[%3c]", {0}, "[  ]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        u32 words = 0;
        EXPECT_EQ(formatVa(c.fmt, c.args, &words), c.out);
        EXPECT_EQ(words, c.words);
    }
}

// Each piece is cut at 511 characters (a string piece at its length + 511).
TEST_F(LibcPrintf, PiecesAreCutAtTheirBuffer) {
    EXPECT_EQ(formatVa("%600d", {1}), std::string(511, ' '));
    EXPECT_EQ(formatVa("%-600d|", {1}), "1" + std::string(510, ' ') + "|");
    EXPECT_EQ(formatVa("%.600f", {1.0}), "1." + std::string(509, '0'));
    const std::string longText(1000, 'q');
    EXPECT_EQ(formatVa("%s", {longText.c_str()}), longText);
    EXPECT_EQ(formatVa("%2000s", {longText.c_str()}), std::string(1000, ' ') + std::string(511, 'q'));
    EXPECT_EQ(formatVa("%-2000s", {longText.c_str()}), longText + std::string(511, ' '));
}

// Flags, width and precision in an order or number C does not define are read into one
// canonical set (a later width or precision replaces an earlier one) before the host sees them.
TEST_F(LibcPrintf, MalformedSpecificationsAreMadeWellFormed) {
    struct Case {
        const char* fmt;
        std::vector<Arg> args;
        std::string out;
    } cases[] = {
        {"[%5.3.2d]", {7}, "[   07]"},
        {"[%.*d]", {-1, 5}, "[5]"},
        {"[%.*f]", {-2, 1.5}, "[1.500000]"},
        {"[%*d]", {-4, 3}, "[3   ]"},
        {"[%*.*s]", {-6, -1, "ab"}, "[ab    ]"},
        {"[%*5d]", {9, 1}, "[    1]"},
        {"[%5*d]", {3, 1}, "[  1]"},
        {"[%-05d]", {3}, "[3    ]"},
        {"[%5-d]", {3}, "[3    ]"},
        {"[%#d]", {5}, "[5]"},
        {"[%05s]", {"ab"}, "[   ab]"},
        {"[%.3c]", {int('x')}, "[x]"},
        {"[%+u]", {5u}, "[5]"},
        {"[% +d]", {1}, "[+1]"},
        {"[%.d]", {0}, "[]"},
        {"[%..5d]", {1}, "[00001]"},
        {"[%.05d]", {1}, "[00001]"},
        {"[%00005d]", {1}, "[00001]"},
        {"[%99999999999d]", {1}, "[" + std::string(511, ' ') + "]"},
        {"[%.99999999999f]", {1.0}, "[1." + std::string(509, '0') + "]"},
        {"[%*d]", {std::numeric_limits<int>::min(), 1}, "[1" + std::string(510, ' ') + "]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(formatVa(c.fmt, c.args), c.out);
    }
}

// The register-and-stack cursor: a 64-bit value skips an odd register, and on the stack an
// unaligned slot; doubles the same.
TEST_F(LibcPrintf, WideArgumentsAlignInRegistersAndOnTheStack) {
    struct Case {
        const char* label;
        s32 first;                // index of the first variadic argument
        u32 sp;
        std::vector<u32> words;   // r0-r3, then the stack from sp
        const char* fmt;
        std::string out;
    } cases[] = {
        {"from r1: r1 skipped for r2:r3", 1, kCallStack, {0, 0xBAD, 5, 1}, "%lld", "4294967301"},
        {"from r2: straight into r2:r3", 2, kCallStack, {0, 0, 6, 0, 0xBAD}, "%lld", "6"},
        {"from r3: to the first stack pair", 2, kCallStack, {0, 0, 7, 0xBAD, 8, 0}, "%d %lld", "7 8"},
        {"stack pair after one stack word", 4, kCallStack, {0, 0, 0, 0, 1, 0xBAD, 2, 0}, "%d %lld", "1 2"},
        {"stack word that is already aligned", 5, kCallStack - 4, {0, 0, 0, 0, 0xBAD, 3, 0}, "%lld", "3"},
        {"double after an int", 1, kCallStack, {0, 9, 0, 0x3FF80000}, "%d %.1f", "9 1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int i = 0; i < 4; ++i) setCpuReg(i, c.words[size_t(i)]);
        setCpuReg(13, c.sp);
        for (size_t i = 4; i < c.words.size(); ++i) guestWrite32(c.sp + 4 * u32(i - 4), c.words[i]);
        GuestVarArgs cursor = GuestVarArgs::fromArgs(c.first);
        EXPECT_EQ(formatGuest(c.fmt, cursor), c.out);
    }
}

// Compiled guest C, ARM and Thumb, calling the sprintf family through the stubs: arguments in
// registers, on the stack and in va_lists, as the compiler lays them out.
TEST_F(LibcPrintf, CompiledGuestCallsFormatAsTheHostWould) {
    char expect[4][512];
    const int n0 = std::snprintf(expect[0], 512, "%d|%lld|%s|%.3f|%c|%llx|%d|%hd", 7, -1234567890123LL, "str", 2.5, 'Q',
                                 0x1122334455667788ULL, -5, 70000);
    const int n1 = std::snprintf(expect[1], 512, "%lld %d %g", 0x100000000LL, 9, -0.125);
    const int n2 = std::snprintf(expect[2], 512, "%d %lld %g %s %c %d", 1, -2LL, 3.25, "four", '5', 6);
    const int n3 = std::snprintf(expect[3], 512, "%x/%llu/%e/%*d", 0xabc, 18446744073709551615ULL, -1e-5, 4, 3);
    const std::string bounded = "abc-12-0.500000";
    for (const char* lib : {"libc_format_arm.so", "libc_format_thumb.so"}) {
        SCOPED_TRACE(lib);
        auto sym = placeFixtureImage(lib);
        const u32 buf = kOut;
        EXPECT_EQ(callGuest(sym.at("fmt_mixed"), {stubFor("sprintf"), buf}), u32(n0));
        EXPECT_EQ(readGuestString(buf), expect[0]);
        EXPECT_EQ(callGuest(sym.at("fmt_pair"), {stubFor("sprintf"), buf}), u32(n1));
        EXPECT_EQ(readGuestString(buf), expect[1]);
        EXPECT_EQ(callGuest(sym.at("fmt_valist"), {stubFor("vsnprintf"), buf, 100}), u32(n2));
        EXPECT_EQ(readGuestString(buf), expect[2]);
        EXPECT_EQ(callGuest(sym.at("fmt_valist_unbounded"), {stubFor("vsprintf"), buf}), u32(n3));
        EXPECT_EQ(readGuestString(buf), expect[3]);
        EXPECT_EQ(callGuest(sym.at("fmt_bounded"), {stubFor("snprintf"), buf, 100}), u32(bounded.size()));
        EXPECT_EQ(readGuestString(buf), bounded);
        EXPECT_EQ(callGuest(sym.at("fmt_bounded"), {stubFor("snprintf"), buf, 5}), u32(bounded.size()));
        EXPECT_EQ(readGuestString(buf), "abc-");
    }
}

TEST_F(LibcPrintf, ArgumentsOnUnmappedPagesFault) {
    EXPECT_EXIT(
        {
            guestWrite32(0x4FFFFFFC, 1);
            GuestVarArgs va = GuestVarArgs::fromVaList(0x4FFFFFFC);
            formatGuest("%d %d", va);
        },
        ::testing::ExitedWithCode(2), "invalid memory read addr=0x50000000 size=4 ");
    EXPECT_EXIT(
        {
            setCpuReg(13, 0x307FFFF8);
            GuestVarArgs args = GuestVarArgs::fromArgs(4);
            formatGuest("%d %d %d", args);
        },
        ::testing::ExitedWithCode(2), "invalid memory read addr=0x30800000 size=4 ");
}

}  // namespace
