// The guest heap: block layout and addresses, exact-size reuse, realloc, exhaustion, and the
// allocation imports called from compiled guest code.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/cpu.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/boot_fixture.h"
#include "support/guest_env.h"

namespace {

u32 sizeWord(u32 user) { return guestRead32(user - 8); }

// Calls a registered import handler as a stub would, with r0 and r1 set.
u32 callImport(const char* name, u32 r0, u32 r1 = 0) { return u32(callHandler(name, {r0, r1})); }

// Exact addresses need a heap that no other test used: each test here runs first in its process.
class GuestHeap : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuestRuntime();
        registerHeapHandlers();
    }
};

TEST_F(GuestHeap, BlocksAreCarvedFromTheBottomWithTheirSizeWord) {
    VQ_RUN_IN_FRESH_PROCESS();
    struct Case {
        u32 request, user, size;
    } cases[] = {
        {1, 0x40000010, 16},   // first block: header at 0x40000000
        {16, 0x40000030, 16},  // the next header follows the 16 bytes of user data
        {0, 0x40000050, 16},   // malloc(0) still gets a 16-byte block
        {17, 0x40000070, 32},  // sizes round up to 16
        {40, 0x400000A0, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(guestMalloc(c.request), c.user);
        EXPECT_EQ(sizeWord(c.user), c.size);
    }
    EXPECT_EQ(heapTop, 0x400000A0u + 48);
}

TEST_F(GuestHeap, FreedBlocksServeTheSameSizeLastInFirstOut) {
    VQ_RUN_IN_FRESH_PROCESS();
    const u32 a = guestMalloc(32), b = guestMalloc(32);
    guestWrite32(a, 0xA11CE);
    guestFree(a);
    guestFree(b);
    // A 40-byte request is a 48-byte block: it cannot use the 32-byte ones.
    const u32 top = heapTop;
    EXPECT_EQ(guestMalloc(40), top + 16);
    EXPECT_EQ(guestMalloc(25), b);
    const u32 again = guestMalloc(32);
    EXPECT_EQ(again, a);
    EXPECT_EQ(guestRead32(again), 0xA11CEu);  // reused blocks are not cleared
    EXPECT_EQ(sizeWord(again), 32u);

    // free(0) touches nothing.
    const auto lists = heapFreeLists;
    const u32 before = heapTop;
    guestFree(0);
    callImport("free", 0);
    EXPECT_EQ(heapFreeLists, lists);
    EXPECT_EQ(heapTop, before);
}

// A block freed twice goes on its list once, so two later allocations never share it.
TEST_F(GuestHeap, DoubleFreeDoesNotHandTheBlockOutTwice) {
    VQ_RUN_IN_FRESH_PROCESS();
    const u32 a = guestMalloc(64);
    guestFree(a);
    guestFree(a);
    callImport("free", a);
    EXPECT_EQ(heapFreeLists[64].size(), 1u);
    const u32 first = guestMalloc(64), second = guestMalloc(64);
    EXPECT_EQ(first, a);
    EXPECT_NE(second, a);
    // Once reallocated, the block can be freed (once) again.
    guestFree(first);
    EXPECT_EQ(guestMalloc(64), a);
}

TEST_F(GuestHeap, ReallocGrowsOnlyWhenTheBlockIsTooSmall) {
    VQ_RUN_IN_FRESH_PROCESS();
    const u32 p = guestMalloc(48);
    for (u32 i = 0; i < 48; i += 4) guestWrite32(p + i, 0x1000 + i);
    struct Case {
        u32 request;
        bool stays;
    } cases[] = {{40, true}, {0, true}, {48, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(callImport("realloc", p, c.request), p) << c.request;
        EXPECT_EQ(sizeWord(p), 48u);
    }
    const u32 top = heapTop;
    const u32 q = callImport("realloc", p, 49);
    EXPECT_EQ(q, top + 16);
    EXPECT_EQ(sizeWord(q), 64u);
    for (u32 i = 0; i < 48; i += 4) EXPECT_EQ(guestRead32(q + i), 0x1000 + i) << i;
    ASSERT_EQ(heapFreeLists[48].size(), 1u);
    EXPECT_EQ(heapFreeLists[48].back(), p);
    // realloc(0, n) is malloc(n).
    EXPECT_EQ(callImport("realloc", 0, 48), p);
}

// A size word the guest corrupted never sizes a host buffer: a huge one fails in the guest
// heap, a large one is copied guest to guest in pieces.
TEST_F(GuestHeap, ReallocOfACorruptedBlockCopiesWithinGuestMemory) {
    VQ_RUN_IN_FRESH_PROCESS();
    const u32 p = guestMalloc(16);
    guestWrite32(p - 8, 0xFFFFFFF0);
    EXPECT_EXIT(callImport("realloc", p, 0xFFFFFFF8), ::testing::ExitedWithCode(1), "FATAL: guest heap exhausted");
    guestWrite32(p - 8, 0x00200000);  // claims 2 MiB: copied into a new 2 MiB + 16 block
    for (u32 i = 0; i < 0x00200000; i += 0x40000) guestWrite32(p + i, i | 1);
    const u32 q = callImport("realloc", p, 0x00200001);
    for (u32 i = 0; i < 0x00200000; i += 0x40000) EXPECT_EQ(guestRead32(q + i), i | 1) << i;
}

TEST_F(GuestHeap, ExhaustionIsFatal) {
    VQ_RUN_IN_FRESH_PROCESS();
    for (u32 request : {0xFFFFFFF8u, 0xFFFFFFFFu, 0x10000000u})
        EXPECT_EXIT(guestMalloc(request), ::testing::ExitedWithCode(1), "^FATAL: guest heap exhausted\n$") << request;
    // A block may end exactly at the limit; the next byte is one too many.
    EXPECT_EXIT(
        {
            const u32 p = guestMalloc(kHeapLimit - heapTop - 16);
            std::fprintf(stderr, "fit at 0x%x\n", p);
            guestMalloc(1);
        },
        ::testing::ExitedWithCode(1), "^fit at 0x40000010\nFATAL: guest heap exhausted\n$");
}

// The seven imports through compiled guest code and the loader's stubs.
TEST(GuestHeapImports, OperatorsAndMallocShareTheFreeLists) {
    VQ_RUN_IN_FRESH_PROCESS();
    VQ_BOOT_FIXTURE("runtime_support.so");
    auto call = [](const char* fn, u32 arg0, u32 arg1 = 0) { return callGuest(guestExport(fn), {arg0, arg1}); };
    ASSERT_TRUE(heapFreeLists[32].empty());
    const u32 top = heapTop;
    const u32 a = call("call_new", 24);
    EXPECT_EQ(a, top + 16);
    EXPECT_EQ(sizeWord(a), 32u);
    call("call_delete", a);
    EXPECT_EQ(call("call_new_array", 20), a);
    call("call_delete_array", a);
    EXPECT_EQ(call("call_malloc", 32), a);
    guestWrite32(a, 0xFEED);
    const u32 b = call("call_realloc", a, 100);
    EXPECT_EQ(sizeWord(b), 112u);
    EXPECT_EQ(guestRead32(b), 0xFEEDu);
    EXPECT_EQ(call("call_realloc", b, 1), b);
    call("call_free", b);
    EXPECT_EQ(call("call_malloc", 97), b);
    EXPECT_EQ(call("call_malloc", 24), a);
}

}  // namespace
