// Import stubs and SVC dispatch: stub words and numbering, the UNIMPLEMENTED and trace lines,
// unexpected SVCs, the typed adapter and the variadic cursor.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/adapter.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "support/guest_env.h"

namespace {

class Dispatch : public ::testing::Test {
protected:
    static std::map<std::string, u32> fx;
    static void SetUpTestSuite() { fx = placeFixtureImage("guest_runtime.so"); }
    void TearDown() override { trace = false; }
    u32 fn(const std::string& name) { return fx.at(name); }
};
std::map<std::string, u32> Dispatch::fx;

TEST_F(Dispatch, StubsAreSvcAndReturnWordsOnePerName) {
    const u32 a = importStub("test_stub_words");
    const u32 i = (a - kStubBase) / 8;
    EXPECT_EQ(a % 8, 0u);
    EXPECT_EQ(guestRead32(a), 0xEF000000u | (0x100 + i));
    EXPECT_EQ(guestRead32(a + 4), 0xE12FFF1Eu);
    EXPECT_EQ(importStub("test_stub_words"), a);
    EXPECT_EQ(importStubs[i].name, "test_stub_words");
    EXPECT_EQ(importStub("test_stub_words_2"), a + 8);
}

TEST_F(Dispatch, HandlerIsCopiedWhenTheStubIsMade) {
    registerHandler("test_copy_early", [] { setGuestResult(1); });
    const u32 stub = importStub("test_copy_early");
    registerHandler("test_copy_early", [] { setGuestResult(2); });
    EXPECT_EQ(callGuest(stub, {}), 1u);
    const u32 late = importStub("test_copy_late");
    registerHandler("test_copy_late", [] { setGuestResult(3); });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(callGuest(late, {9}), 0u);
    ::testing::internal::GetCapturedStderr();
}

TEST_F(Dispatch, UnimplementedImportsAreReportedOnceAndAnswerZero) {
    const u32 stub = importStub("test_missing_import");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(callGuest(stub, {1, 2, 3, 4}), 0u);
    EXPECT_EQ(callGuest(stub, {5, 6, 7, 8}), 0u);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[import] UNIMPLEMENTED test_missing_import(0x1, 0x2, 0x3, 0x4)\n");
    EXPECT_EQ(unimplementedCalls["test_missing_import"], 2u);

    // With trace on, every call prints its [call] line; the UNIMPLEMENTED line stays first-only.
    trace = true;
    const u32 traced = importStub("test_missing_traced");
    ::testing::internal::CaptureStderr();
    callGuest(traced, {0xa, 0xb, 0xc, 0xd});
    callGuest(traced, {1, 0, 0, 0});
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[call] test_missing_traced(0xa, 0xb, 0xc, 0xd)\n"
              "[import] UNIMPLEMENTED test_missing_traced(0xa, 0xb, 0xc, 0xd)\n"
              "[call] test_missing_traced(0x1, 0x0, 0x0, 0x0)\n");
}

TEST_F(Dispatch, SvcBeyondTheStubsLeavesR0Alone) {
    setCpuReg(0, 0x1234);
    dispatchSvc(0xFFFF);
    EXPECT_EQ(cpuReg(0), 0x1234u);
}

TEST_F(Dispatch, UnexpectedSvcNumbersEndTheRun) {
    struct Case {
        const char* func;
        const char* line;
    } cases[] = {
        {"svc_3", "dynarmic: unexpected svc #3 at pc=0x[0-9a-f]+ \\(lib\\+0x[0-9a-f]+\\)"},
        {"svc_10000", "dynarmic: unexpected svc #65536 at pc="},
    };
    for (const auto& c : cases) {
        const u32 f = fn(c.func);
        EXPECT_EXIT(callGuest(f, {}), ::testing::ExitedWithCode(2), c.line);
    }
}

TEST_F(Dispatch, StubRegionFullIsFatal) {
    EXPECT_EXIT(
        {
            for (int i = 0; i < 16385; ++i) importStub("test_fill_" + std::to_string(i));
        },
        ::testing::ExitedWithCode(1), "FATAL: stub region full");
}

// Typed handlers read 64-bit values from aligned register pairs and return them in r0:r1.
u64 wideHandler(u32 a, u64 b) { return b * 2 + a; }
double halve(double d) { return d / 2; }
float addFloats(float a, float b) { return a + b; }
u32 mixed(u32 a, u64 b, u32 c, u64 d) { return u32(a + b + c + d); }

TEST_F(Dispatch, AdapterFollowsTheSoftFloatCallingConvention) {
    registerHandler("test_wide", adapt<wideHandler>());
    const u32 stub = importStub("test_wide");
    const u32 r = callGuest(fn("call_wide"), {stub, 5, 0x00000010, 0x00000001});
    EXPECT_EQ(r, 5u + 0x20);
    EXPECT_EQ(cpuReg(1), 2u);  // high word of the 64-bit result

    struct Case {
        const char* name;
        ImportHandler h;
        std::vector<u32> regs;
        std::vector<u32> stack;
        u64 expected;
    } cases[] = {
        {"double in r0:r1", adapt<halve>(), {0, 0x40100000}, {}, 0x4000000000000000ull},  // 4.0 / 2
        {"floats as bits", adapt<addFloats>(), {0x3F800000, 0x40000000}, {}, 0x40400000},  // 1 + 2
        // a in r0, b in r2:r3 (r1 skipped), c on the stack, d in the next aligned stack pair.
        {"wide after narrow", adapt<mixed>(), {1, 0xDEAD, 2, 0}, {3, 0xBEEF, 4, 0}, 10},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.regs.size(); ++i) setCpuReg(int(i), c.regs[i]);
        setCpuReg(13, 0x30700000);
        for (size_t i = 0; i < c.stack.size(); ++i) guestWrite32(0x30700000 + 4 * u32(i), c.stack[i]);
        c.h();
        const u64 got = u64(cpuReg(0)) | (c.expected >> 32 ? u64(cpuReg(1)) << 32 : 0);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(Dispatch, VarArgCursorAlignsWideValues) {
    // Register form, from compiled variadic calls: fn(7, w1, d1, w2, d2).
    static u32 a, w1, w2;
    static u64 d1, d2;
    registerHandler("test_variadic", [] {
        GuestVarArgs va = GuestVarArgs::fromArgs(1);
        a = guestArg(0);
        w1 = va.next32();
        d1 = va.next64();
        w2 = va.next32();
        d2 = va.next64();
        setGuestResult(u32(va.nextIndex));
    });
    callGuest(fn("call_variadic"), {importStub("test_variadic")});
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(w1, 0x11111111u);
    EXPECT_EQ(d1, 0x2222222233333333ull);
    EXPECT_EQ(w2, 0x44444444u);
    EXPECT_EQ(d2, 0x5555555566666666ull);

    // va_list form, through a guest va_list of the same values.
    static u32 vw1, vw2;
    static u64 vd1;
    registerHandler("test_valist", [] {
        GuestVarArgs va = GuestVarArgs::fromVaList(guestArg(1));
        vw1 = va.next32();
        vd1 = va.next64();
        vw2 = va.next32();
    });
    // call_valist(fn, ...) forwards its own variadic arguments as a va_list.
    callGuest(fn("call_valist"), {importStub("test_valist"), 0xAAAA, 0x1, 0x2, 0xBBBB, 0x3});
    EXPECT_EQ(vw1, 0xAAAAu);
    EXPECT_EQ(vd1, 0x0000000200000001ull);
    EXPECT_EQ(vw2, 0xBBBBu);

    // Registers r0-r3 hold 0xA0-0xA3 and the stack words from sp hold 0xB0, 0xB1, ...: the
    // value read shows which pair was taken. Stack alignment is judged on the slot's address,
    // and moving from r3 to the stack applies no second alignment.
    struct Case {
        const char* label;
        s32 start;
        u32 sp;
        s32 endIndex;
        u64 value;
    } cases[] = {
        {"odd register skips to r2:r3", 1, 0x30700000, 4, 0x000000A3000000A2ull},
        {"even register pair", 0, 0x30700000, 2, 0x000000A1000000A0ull},
        {"index 3 moves to the stack", 3, 0x30700000, 6, 0x000000B1000000B0ull},
        {"index 3 with sp 4 mod 8 is not realigned", 3, 0x30700004, 6, 0x000000B1000000B0ull},
        {"aligned stack pair", 4, 0x30700000, 6, 0x000000B1000000B0ull},
        {"index 4 with sp 4 mod 8 skips one", 4, 0x30700004, 7, 0x000000B2000000B1ull},
        {"misaligned stack slot skips one", 5, 0x30700000, 8, 0x000000B3000000B2ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (int r = 0; r < 4; ++r) setCpuReg(r, 0xA0u + u32(r));
        for (u32 k = 0; k < 6; ++k) guestWrite32(c.sp + 4 * k, 0xB0u + k);
        setCpuReg(13, c.sp);
        GuestVarArgs va = GuestVarArgs::fromArgs(c.start);
        EXPECT_EQ(va.next64(), c.value);
        EXPECT_EQ(va.nextIndex, c.endIndex);
    }
    GuestVarArgs list = GuestVarArgs::fromVaList(0x307FFF04);
    guestWrite64(0x307FFF08, 0x0102030405060708ull);
    EXPECT_EQ(list.next64(), 0x0102030405060708ull);
    EXPECT_EQ(list.vaNext, 0x307FFF10u);
}

}  // namespace
