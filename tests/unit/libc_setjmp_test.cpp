// setjmp and longjmp: the ten buffer words, the registers of the second return, jumps through
// the recompiler from ARM and Thumb callers several frames deep, and jumps across a
// host-to-guest call, which end the run instead of running guest frames twice.
#include <gtest/gtest.h>

#include <string>

#include "unit/libc_direct.h"

namespace {

using namespace libc_direct;

constexpr u32 kBuffer = kScratch + 0x10000;

class LibcSetjmp : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        symbols = placeFixtureImage("libc_setjmp.so");
        setjmpStub = stubFor("setjmp");
        longjmpStub = stubFor("longjmp");
        qsortStub = stubFor("qsort");
    }
    u32 fn(const std::string& name) { return symbols.at(name); }

    std::map<std::string, u32> symbols;
    u32 setjmpStub = 0, longjmpStub = 0, qsortStub = 0;
};

TEST_F(LibcSetjmp, SetjmpStoresTenWordsAndReturnsZero) {
    // A buffer crossing a page boundary, with sentinels on both sides.
    const u32 buffer = kScratch + 0x2000 - 12;
    const std::string sentinel(64, '\xA5');
    guestWrite(buffer - 8, sentinel.data(), sentinel.size());
    for (int i = 4; i <= 11; ++i) setCpuReg(i, 0x01010101u * u32(i));
    setCpuReg(13, 0x307FFF48);
    setCpuReg(14, 0x10000123);  // a Thumb caller's return address keeps bit 0
    runHandler("setjmp", {buffer, 0x11, 0x22, 0x33});
    EXPECT_EQ(cpuReg(0), 0u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(guestRead32(buffer + 4 * i), 0x01010101u * (i + 4)) << "r" << i + 4;
    EXPECT_EQ(guestRead32(buffer + 32), 0x307FFF48u);
    EXPECT_EQ(guestRead32(buffer + 36), 0x10000123u);
    for (u32 off : {buffer - 8, buffer - 1, buffer + 40, buffer + 47}) EXPECT_EQ(guestRead8(off), 0xA5) << off - buffer;
}

TEST_F(LibcSetjmp, LongjmpLoadsTheBufferAndAppliesTheValueRule) {
    struct Case {
        u32 value, r0;
    } cases[] = {{5, 5}, {0, 1}, {1, 1}, {0xFFFFFFFF, 0xFFFFFFFF}};
    u32 words[10];
    for (u32 i = 0; i < 10; ++i) words[i] = 0xA0000000u + i;
    guestWrite(kBuffer, words, sizeof words);
    for (const auto& c : cases) {
        for (int i = 4; i <= 14; ++i) setCpuReg(i, 0xDEAD0000u + u32(i));
        setCpuReg(12, 0xC12C12C1);
        runHandler("longjmp", {kBuffer, c.value, 0x22222222, 0x33333333});
        EXPECT_EQ(cpuReg(0), c.r0) << c.value;
        EXPECT_EQ(cpuReg(1), c.value);
        EXPECT_EQ(cpuReg(2), 0x22222222u);
        EXPECT_EQ(cpuReg(3), 0x33333333u);
        EXPECT_EQ(cpuReg(12), 0xC12C12C1u);
        for (int i = 4; i <= 11; ++i) EXPECT_EQ(cpuReg(i), words[i - 4]) << "r" << i;
        EXPECT_EQ(cpuReg(13), words[8]);
        EXPECT_EQ(cpuReg(14), words[9]);
    }
}

// setjmp in one function, longjmp some frames further down (through ARM or Thumb frames): the
// setjmp caller resumes at once, in its own instruction set, with the SP it had.
TEST_F(LibcSetjmp, JumpsLandInTheSetjmpCallerFromArmAndThumbFrames) {
    struct Case {
        const char* caller;
        const char* descender;
        u32 levels, value;
        s32 expected;
    } cases[] = {
        {"jump_from_depth", "descend", 0, 5, 5},
        {"jump_from_depth", "descend", 4, 0, 1},
        {"thumb_jump_from_depth", "thumb_descend", 4, 5, 5},
        {"thumb_jump_from_depth", "thumb_descend", 0, 0, 1},
        {"jump_from_depth", "thumb_descend", 3, 9, 9},
        {"thumb_jump_from_depth", "descend", 6, 0x80000000, s32(0x80000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + " via " + c.descender + ", levels " + std::to_string(c.levels));
        const u32 r = callGuest(fn(c.caller), {setjmpStub, longjmpStub, kBuffer, fn(c.descender), c.levels, c.value});
        EXPECT_EQ(s32(r), c.expected);
        const std::string prefix = std::string(c.caller).rfind("thumb_", 0) == 0 ? "thumb_" : "";
        EXPECT_EQ(callGuest(fn(prefix + "sp_at_first_return"), {}), callGuest(fn(prefix + "sp_at_second_return"), {}));
        EXPECT_EQ(guestRead32(kBuffer + 32), callGuest(fn(prefix + "sp_at_first_return"), {}));
    }
    // No abandoned frame ran on after the jump.
    EXPECT_EQ(callGuest(fn("resumed_frames"), {}), 0u);
    EXPECT_EQ(callGuest(fn("thumb_resumed_frames"), {}), 0u);
    EXPECT_EQ(callDepth, 0);
}

// The second return from setjmp sees r4-r11 and SP as at the setjmp call, r0 by the value rule,
// r1 the value, and r2, r3 and r12 as they were at the longjmp call.
TEST_F(LibcSetjmp, SecondReturnSeesTheSavedRegisters) {
    constexpr u32 kOut = kScratch + 0x11000;
    const u32 saved[] = {0x40404040, 0x50505050, 0x60606060, 0x70707070,
                         0x80808080, 0x90909090, 0xA0A0A0A0, 0xB0B0B0B0};
    struct Case {
        u32 value, r0;
    } cases[] = {{5, 5}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        guestWrite32(kOut + 4 * 17, c.value);
        callGuest(fn("jump_regs_probe"), {kOut, setjmpStub, longjmpStub, kBuffer});
        u32 out[18];
        guestRead(kOut, out, sizeof out);
        EXPECT_EQ(out[15], 2u) << "returns from setjmp";
        EXPECT_EQ(out[0], c.r0);
        EXPECT_EQ(out[1], c.value);
        EXPECT_EQ(out[2], 0x22222222u);
        EXPECT_EQ(out[3], 0x33333333u);
        for (int i = 4; i <= 11; ++i) EXPECT_EQ(out[i], saved[i - 4]) << "r" << i;
        EXPECT_EQ(out[12], 0xC0C0C0C0u);
        EXPECT_EQ(out[13], out[16]) << "sp";
        EXPECT_EQ(out[14], fn("jump_regs_landing")) << "lr";
    }
}

// Inside qsort's comparator (one call depth down) a jump between the comparator's own frames
// is an ordinary jump.
TEST_F(LibcSetjmp, JumpsWithinANestedCallWork) {
    for (const char* prefix : {"", "thumb_"}) {
        SCOPED_TRACE(prefix);
        const std::string p = prefix;
        const u32 r = callGuest(fn(p + "jump_inside_comparator"),
                                {setjmpStub, longjmpStub, qsortStub, kBuffer, fn(p + "descend")});
        EXPECT_EQ(r, 9u);
        EXPECT_EQ(callGuest(fn(p + "resumed_frames"), {}), 0u);
    }
    EXPECT_EQ(callDepth, 0);
}

// A jump between call depths cannot unwind the host-to-guest call in progress: out of the
// comparator to a setjmp made before the sort, or into a comparator frame that has returned.
TEST_F(LibcSetjmp, JumpsAcrossCallDepthsEndTheRun) {
    const char* callers[] = {"jump_out_of_comparator", "thumb_jump_out_of_comparator",
                             "jump_into_finished_comparator", "thumb_jump_into_finished_comparator"};
    for (const char* caller : callers) {
        SCOPED_TRACE(caller);
        EXPECT_EXIT(callGuest(fn(caller), {setjmpStub, longjmpStub, qsortStub, kBuffer}), ::testing::ExitedWithCode(2),
                    "FATAL: longjmp across guest call depths: jmp_buf 0x4d010000 holds sp=0x[0-9a-f]+, outside "
                    "the live frames 0x[0-9a-f]+-0x[0-9a-f]+ of call depth [12] \\(lr=0x[0-9a-f]+\\)\n");
    }
}

TEST_F(LibcSetjmp, UnmappedBuffersFault) {
    EXPECT_EXIT(runHandler("setjmp", {0x4FFFFFF0}), ::testing::ExitedWithCode(2),
                "invalid memory write addr=0x50000000 size=4 ");
    EXPECT_EXIT(runHandler("longjmp", {0x4FFFFFFE, 1}), ::testing::ExitedWithCode(2),
                "invalid memory read addr=0x50000000 size=2 ");
}

}  // namespace
