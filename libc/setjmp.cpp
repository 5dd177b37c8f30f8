// setjmp and longjmp without guest code of their own. Both arrive through their import stubs,
// which neither move the stack nor change LR, so setjmp sees its caller's SP and return address
// (bit 0 set for a Thumb caller). longjmp loads them back; the stub's bx lr then lands right
// after the setjmp call, in the caller's instruction set, as a second return from setjmp.
//
// The host's part of a jmp_buf is its first ten words: r4-r11, SP, LR. r0-r3 and r12 are
// caller-saved and the guest uses soft float, so nothing else needs keeping.
#include <cstdio>

#include "host/adapter.h"
#include "host/cpu.h"
#include "host/memory.h"
#include "host/process.h"
#include "host/registration.h"

namespace {

constexpr int kSavedWords = 10;
constexpr int kSpWord = 8;

u32 setjmpHandler(u32 buffer) {
    for (int i = 0; i < 8; ++i) guestWrite32(buffer + 4 * u32(i), cpuReg(4 + i));
    guestWrite32(buffer + 4 * kSpWord, cpuReg(13));
    guestWrite32(buffer + 4 * (kSpWord + 1), cpuReg(14));
    return 0;
}

// A jump can only change the registers of the current depth's CPU: it cannot unwind a
// host-to-guest call in progress. A buffer filled at an outer depth (say, before a handler
// called back into the guest) would restart the outer frames on the inner CPU, and when that
// inner call ended the outer CPU would run them a second time; a buffer filled at a deeper
// depth points into frames that are gone. Both are stack pointers outside the live frames of
// the current call, between the longjmp caller's SP and the top the call started from. Stacks
// outside the guest stack region (a guest's own coroutine stacks) are left to the guest.
void checkTargetIsLive(u32 buffer, u32 targetSp) {
    if (callDepth < 1) return;  // not inside a guest call: nothing to unwind
    const u32 stackEnd = kStackBase + kStackSize;
    if (targetSp < kStackBase || targetSp > stackEnd) return;
    const u32 low = cpuReg(13);
    // A nested call starts 256 bytes below the outer CPU's SP (see callGuest).
    const u32 high = callDepth >= 2 ? ((cpus[size_t(callDepth - 2)]->jit().Regs()[13] - 256) & ~7u) : stackEnd;
    if (targetSp >= low && targetSp <= high) return;
    std::fprintf(stderr,
                 "FATAL: longjmp across guest call depths: jmp_buf 0x%x holds sp=0x%x, outside the live frames "
                 "0x%x-0x%x of call depth %d (lr=0x%x)\n",
                 buffer, targetSp, low, high, callDepth, cpuReg(14));
    terminateProcess(2);
}

void longjmpHandler(u32 buffer, u32 value) {
    u32 words[kSavedWords];
    for (int i = 0; i < kSavedWords; ++i) words[i] = guestRead32(buffer + 4 * u32(i));
    checkTargetIsLive(buffer, words[kSpWord]);
    for (int i = 0; i < 8; ++i) setCpuReg(4 + i, words[i]);
    setCpuReg(13, words[kSpWord]);
    setCpuReg(14, words[kSpWord + 1]);
    setCpuReg(0, value != 0 ? value : 1);
    // r1 keeps the value, r2, r3 and r12 keep what they held at the call.
}

}  // namespace

void registerSetjmpHandlers() {
    registerHandlers({
        {"setjmp", adapt<setjmpHandler>()},
        {"longjmp", adapt<longjmpHandler>()},
    });
}
