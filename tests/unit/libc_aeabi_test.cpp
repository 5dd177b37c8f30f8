// The soft-float run-time helpers: results and result registers of each import, checked with
// operands placed in registers as the guest places them, and once from compiled ARM and Thumb C.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "unit/libc_direct.h"

namespace {

using namespace libc_direct;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// lo and hi split a 64-bit value into the word for the even register and the word for the odd one.
// For example, bits(1.5) = 0x3FF8000000000000 gives lo 0 and hi 0x3FF80000.
u32 lo(u64 v) { return u32(v); }
u32 hi(u64 v) { return u32(v >> 32); }
u64 bits(double d) { return std::bit_cast<u64>(d); }

// A handler with a (double or 64-bit) operand in r0:r1 and another in r2:r3.
void runPair(const char* name, u64 a, u64 b) { runHandler(name, {lo(a), hi(a), lo(b), hi(b)}); }
// Rebuilds a 64-bit result with r0 as the low word and r1 as the high word, the reverse of
// runPair's split.
u64 resultR0R1() { return u64(cpuReg(0)) | u64(cpuReg(1)) << 32; }
// __aeabi_uldivmod leaves its remainder here, in r2:r3.
u64 resultR2R3() { return u64(cpuReg(2)) | u64(cpuReg(3)) << 32; }

class LibcArithmetic : public ::testing::Test {
protected:
    // prepare registers the arithmetic handlers (among others) before each test, so
    // importHandlers.at finds every name used below.
    void SetUp() override { prepare(); }
};

// __aeabi_d2uiz truncates toward zero, so 3.7 gives 3 and -0.5 gives 0; every negative value and
// NaN give 0, while 5e9 and +infinity clamp to 0xFFFFFFFF. The case 2147483648.5 lies above the
// largest signed 32-bit value and must still come back as 2147483648.
TEST_F(LibcArithmetic, DoubleToUnsignedTruncatesAndSaturates) {
    struct Case {
        double a;
        u32 expected;
    } cases[] = {
        {0.99, 0},          {3.7, 3},           {-1.0, 0},           {-0.0, 0},         {-0.5, 0},
        {5e9, 0xFFFFFFFFu}, {4294967295.0, 0xFFFFFFFFu},             {4294967294.75, 4294967294u},
        {kInf, 0xFFFFFFFFu}, {-kInf, 0},        {kNan, 0},           {2147483648.5, 2147483648u},
    };
    for (const auto& c : cases) {
        runHandler("__aeabi_d2uiz", {lo(bits(c.a)), hi(bits(c.a))});
        EXPECT_EQ(cpuReg(0), c.expected) << c.a;
    }
}

// 1 + 2^-24 lies exactly between 0x3F800000 and 0x3F800001, and it rounds down to the even
// mantissa. 1 + 3·2^-24 lies between 0x3F800001 and 0x3F800002, and it rounds up to the even one.
// 1e300 overflows to a signed infinity, and 1e-50 underflows to +0.
TEST_F(LibcArithmetic, DoubleToFloatRoundsToNearestEven) {
    struct Case {
        double a;
        u32 expected;
    } cases[] = {
        {0.1, 0x3DCCCCCDu},
        {1.0 + std::ldexp(1.0, -24), 0x3F800000u},      // halfway, even neighbour below
        {1.0 + 3 * std::ldexp(1.0, -24), 0x3F800002u},  // halfway, even neighbour above
        {1e300, 0x7F800000u},
        {-1e300, 0xFF800000u},
        {-0.0, 0x80000000u},
        {1e-50, 0x00000000u},
    };
    for (const auto& c : cases) {
        runHandler("__aeabi_d2f", {lo(bits(c.a)), hi(bits(c.a))});
        EXPECT_EQ(cpuReg(0), c.expected) << c.a;
    }
    // NaN is checked with isnan, not by exact bits, because the case table fixes no payload for
    // it.
    runHandler("__aeabi_d2f", {lo(bits(kNan)), hi(bits(kNan))});
    EXPECT_TRUE(std::isnan(std::bit_cast<float>(cpuReg(0))));
}

TEST_F(LibcArithmetic, DoubleComparisonsAreOrderedAndFalseWithNan) {
    struct Case {
        double a, b;
        u32 eq, gt, le, lt;
    } cases[] = {
        {1.0, 1.0, 1, 0, 1, 0},   {1.0, 2.0, 0, 0, 1, 1},  {2.0, 1.0, 0, 1, 0, 0},  {0.0, -0.0, 1, 0, 1, 0},
        {kInf, 1e308, 0, 1, 0, 0}, {-kInf, -kInf, 1, 0, 1, 0}, {kNan, 1.0, 0, 0, 0, 0},
        {1.0, kNan, 0, 0, 0, 0},  {kNan, kNan, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // names and expected line up by index, so k picks a handler and its answer together.
        const char* names[] = {"__aeabi_dcmpeq", "__aeabi_dcmpgt", "__aeabi_dcmple", "__aeabi_dcmplt"};
        const u32 expected[] = {c.eq, c.gt, c.le, c.lt};
        for (int k = 0; k < 4; ++k) {
            runPair(names[k], bits(c.a), bits(c.b));
            EXPECT_EQ(cpuReg(0), expected[k]) << names[k] << "(" << c.a << ", " << c.b << ")";
        }
    }
}

// Single-precision operands take one register each, a in r0 and b in r1.
TEST_F(LibcArithmetic, FloatEqualityTreatsSignedZerosAlike) {
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        u32 expected;
    } cases[] = {{0.0f, -0.0f, 1}, {1.5f, 1.5f, 1}, {1.0f, 2.0f, 0}, {nanf, nanf, 0}, {nanf, 1.0f, 0}};
    for (const auto& c : cases) {
        runHandler("__aeabi_fcmpeq", {std::bit_cast<u32>(c.a), std::bit_cast<u32>(c.b)});
        EXPECT_EQ(cpuReg(0), c.expected) << c.a << " == " << c.b;
    }
}

// Only the low 64 bits survive. (2^32+1)·2^32 = 2^64 + 2^32 leaves 2^32, and (2^64-1)^2 leaves 1.
TEST_F(LibcArithmetic, LongMultiplyKeepsTheLow64Bits) {
    struct Case {
        u64 a, b, product;
    } cases[] = {
        {(1ull << 32) + 1, 1ull << 32, 1ull << 32},
        {u64(-3), 5, u64(-15)},
        {~0ull, ~0ull, 1},
        {123456789, 987654321, 121932631112635269ull},
        {0xDEADBEEFull, 0, 0},
    };
    for (const auto& c : cases) {
        runPair("__aeabi_lmul", c.a, c.b);
        EXPECT_EQ(resultR0R1(), c.product) << c.a << " * " << c.b;
    }
}

// The quotient comes back in r0:r1 and the remainder in r2:r3. 2^63 / 3 = 3074457345618258602
// remainder 2. Dividing by 2^32 splits 0x123456789ABCDEF0 into its high and low words.
TEST_F(LibcArithmetic, UnsignedDivModGivesQuotientInR0R1AndRemainderInR2R3) {
    struct Case {
        u64 n, d, quotient, remainder;
    } cases[] = {
        {7, 2, 3, 1},
        {1ull << 63, 3, 3074457345618258602ull, 2},
        {~0ull, 1, ~0ull, 0},
        {0x123456789ABCDEF0ull, 1ull << 32, 0x12345678, 0x9ABCDEF0},
        {3, 10, 0, 3},
        {5, 0, 0, 0},  // no trap: both results are 0
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        runPair("__aeabi_uldivmod", c.n, c.d);
        EXPECT_EQ(resultR0R1(), c.quotient) << c.n << " / " << c.d;
        EXPECT_EQ(resultR2R3(), c.remainder) << c.n << " % " << c.d;
    }
}

// Expected bits come from the host's std::pow, so even results such as -8 to the power 1/3 must
// match the host exactly.
TEST_F(LibcArithmetic, PowIsTheHostPowBitForBit) {
    struct Case {
        double x, y;
    } cases[] = {{2.0, 10.0}, {2.0, -1.0}, {10.0, 0.5}, {-8.0, 1.0 / 3}, {0.0, 0.0}, {-2.0, 3.0}, {1.0001, 1e5}};
    for (const auto& c : cases) {
        runPair("pow", bits(c.x), bits(c.y));
        EXPECT_EQ(resultR0R1(), bits(std::pow(c.x, c.y))) << c.x << " ^ " << c.y;
    }
    // One fixed value, 2^10 = 1024, that does not depend on what the host's pow returns.
    runPair("pow", bits(2.0), bits(10.0));
    EXPECT_EQ(resultR0R1(), bits(1024.0));
}

// Compiled soft-float C passes the operands itself: this shows the registers the adapter reads
// are the ones the compiler fills, from ARM and from Thumb callers.
TEST_F(LibcArithmetic, CompiledCallersGetEveryResultRight) {
    // symbols.at throws if the fixture image lacks a selfcheck symbol.
    auto symbols = placeFixtureImage("libc_aeabi.so");
    const char* imports[] = {"__aeabi_d2f",    "__aeabi_d2uiz",  "__aeabi_dcmpeq", "__aeabi_dcmpgt", "__aeabi_dcmple",
                             "__aeabi_dcmplt", "__aeabi_fcmpeq", "__aeabi_lmul",   "__aeabi_uldivmod", "pow"};
    // Builds a table of ten stub addresses at kScratch, in the order of imports; the count 10
    // equals the array's length. Each selfcheck receives this table's address and returns a bit
    // mask of its failed checks, 0 when all pass.
    for (u32 i = 0; i < 10; ++i) guestWrite32(kScratch + 4 * i, stubFor(imports[i]));
    for (const char* fn : {"arith_selfcheck", "thumb_arith_selfcheck"}) {
        EXPECT_EQ(callGuest(symbols.at(fn), {kScratch}), 0u) << fn << ": mask of failed checks";
    }
}

}  // namespace
