// Guest memory: page-wise transfers, straddling values, and the fault line of every access
// that reaches an unmapped page.
#include <gtest/gtest.h>

#include "host/cpu.h"
#include "host/memory.h"
#include "support/guest_env.h"

namespace {

class GuestMemory : public ::testing::Test {
protected:
    // Every test here reads or writes guest addresses, so the guest runtime is made ready before
    // each one.
    void SetUp() override { ensureGuestRuntime(); }
};

TEST_F(GuestMemory, RegionsAreMappedAndTheGapsAreNot) {
    struct Case {
        u32 addr;
        bool mapped;
    } cases[] = {
        {0x0, false},        {kStubBase, true},   {kStubBase + kStubSize - 1, true},
        {kStubBase + kStubSize, false},           {kHostDataBase + 0xFFFFF, true},
        {kReturnTrap, true}, {kReturnTrap + 0x1000, false}, {0x307FFFFF, true},
        {0x30800000, false}, {0x4FFFFFFF, true},  {0x50000000, false},
        {0xFFFFFFFF, false},
    };
    // Mapped means guestPointer returns non-null. The stub region ends exactly at kStubSize: its
    // last byte is mapped, the next is not.
    for (const auto& c : cases) EXPECT_EQ(guestPointer(c.addr) != nullptr, c.mapped) << std::hex << c.addr;
    // The return trap page is not zero-filled; it holds this fixed word.
    EXPECT_EQ(guestRead32(kReturnTrap), 0xEFFFFFFFu);
}

// At 0x40001FFE two bytes fall on one page and two on the next. Little-endian order puts the low
// byte 0x44 at the lower address.
TEST_F(GuestMemory, ValuesStraddlingTwoMappedPagesAreLittleEndian) {
    const u32 a = 0x40001FFE;
    guestWrite32(a, 0x11223344);
    EXPECT_EQ(guestRead8(a), 0x44);
    EXPECT_EQ(guestRead8(a + 1), 0x33);
    EXPECT_EQ(guestRead8(a + 2), 0x22);
    EXPECT_EQ(guestRead8(a + 3), 0x11);
    EXPECT_EQ(guestRead32(a), 0x11223344u);
    // The 8-byte value at 0x40002FFC splits four and four, so its upper half 0x88776655 is read
    // back at 0x40003000.
    guestWrite64(0x40002FFC, 0x8877665544332211ull);
    EXPECT_EQ(guestRead64(0x40002FFC), 0x8877665544332211ull);
    EXPECT_EQ(guestRead32(0x40003000), 0x88776655u);
    // A 16-bit write at a page's last byte sends the high byte 0xBE to the next page.
    guestWrite16(0x40003FFF, 0xBEEF);
    EXPECT_EQ(guestRead16(0x40003FFF), 0xBEEF);
    EXPECT_EQ(guestRead8(0x40004000), 0xBE);
}

// Zero-length transfers return without fault even at unmapped addresses, and an empty range counts
// as mapped.
TEST_F(GuestMemory, ZeroByteTransfersNeverFault) {
    char buf[1] = {0};
    guestRead(0, buf, 0);
    guestWrite(0x60000000, buf, 0);
    EXPECT_TRUE(guestRangeMapped(0, 0));
}

TEST_F(GuestMemory, RangeCheckCoversEveryPage) {
    EXPECT_TRUE(guestRangeMapped(0x40000000, 0x1000));
    EXPECT_TRUE(guestRangeMapped(0x4FFFF000, 0x1000));
    // 0x4FFFF000 plus 0x1001 reaches 0x50000000, the first unmapped byte past the heap.
    EXPECT_FALSE(guestRangeMapped(0x4FFFF000, 0x1001));
    EXPECT_FALSE(guestRangeMapped(0x307FFFFF, 2));
    EXPECT_FALSE(guestRangeMapped(0xFFFFFFFF, 2));  // wraps to page 0
    // A length of 2^33 is larger than the 32-bit address space, so it cannot all be mapped.
    EXPECT_FALSE(guestRangeMapped(0x40000000, u64(1) << 33));
}

TEST_F(GuestMemory, StringsStopAtNulCapOrUnmappedPage) {
    const char text[] = "hello";
    guestWrite(0x40005000, text, sizeof text);
    EXPECT_EQ(readGuestString(0x40005000), "hello");
    EXPECT_EQ(readGuestString(0x40005000, 3), "hel");
    // An unmapped start address gives an empty string instead of a fault.
    EXPECT_EQ(readGuestString(0), "");
    // A string running into the end of the stack stops there without faulting.
    const char tail[] = {'a', 'b', 'c', 'd'};
    guestWrite(0x307FFFFC, tail, 4);
    EXPECT_EQ(readGuestString(0x307FFFFC), "abcd");
    // Across a page boundary inside the heap.
    const char across[] = "straddle";
    guestWrite(0x40006FFD, across, sizeof across);
    EXPECT_EQ(readGuestString(0x40006FFD), "straddle");
}

// Each fault prints the stopping address and the bytes not transferred, exit code 2.
TEST_F(GuestMemory, FaultLinesNameAddressAndRemainingSize) {
    struct Case {
        const char* label;
        void (*access)();
        const char* line;
    } cases[] = {
        {"read straddling stack end", [] { guestRead32(0x307FFFFE); }, "invalid memory read addr=0x30800000 size=2 "},
        {"null read", [] { guestRead32(0); }, "invalid memory read addr=0x0 size=4 "},
        {"byte past heap", [] { guestWrite8(0x50000000, 1); }, "invalid memory write addr=0x50000000 size=1 "},
        {"block write", [] {
             char buf[16] = {};
             guestWrite(0x4FFFFFF8, buf, 16);
         }, "invalid memory write addr=0x50000000 size=8 "},
    };
    // Each access runs in a death-test child. Example: the 16-byte block write at 0x4FFFFFF8
    // stores 8 bytes, stops at 0x50000000 and reports size=8.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(c.access(), ::testing::ExitedWithCode(2), c.line);
    }
}

// The fault line shows the current CPU's pc and lr. A pc inside the library is also shown as an
// offset from the library base.
TEST_F(GuestMemory, FaultLineReportsRegistersOfTheCurrentCpu) {
    EXPECT_EXIT(
        {
            setCpuReg(15, 0x10000123);
            setCpuReg(14, 0x10000456);
            guestRead32(0x8);
        },
        ::testing::ExitedWithCode(2), "invalid memory read addr=0x8 size=4 pc=0x10000123 \\(lib\\+0x123\\) lr=0x10000456");
}

}  // namespace
