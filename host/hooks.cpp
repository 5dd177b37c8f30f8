#include "host/hooks.h"

#include "host/cpu.h"
#include "host/memory.h"
#include "host/process.h"

std::vector<ThumbHook> thumbHooks;

constexpr u32 kThumbBit = 0x20;  // CPSR.T

void hookThumbFunction(u32 address, HookPredicate predicate) {
    if ((address & 1) == 0 || thumbHooks.size() >= kMaxThumbHooks) fatal("cannot hook this function");
    const u32 entry = address & ~1u;
    if (guestRead16(entry) != kHookablePrologue) fatal("hooked function does not start with push {r4-r7, lr}");
    const u32 index = u32(thumbHooks.size());
    guestWrite16(entry, u16(kThumbSvc | index));
    thumbHooks.push_back({address, std::move(predicate)});
    // No CPU may run an old translation of the replaced instruction.
    clearAllCpuCaches();
}

void runThumbHook(u32 index) {
    const ThumbHook& hook = thumbHooks[index];
    if (hook.predicate && hook.predicate()) {
        // Return to the caller, in the caller's state; nothing was pushed yet.
        const u32 lr = cpuReg(14);
        setCpuReg(15, lr & ~1u);
        setCpuReg(16, (cpuReg(16) & ~kThumbBit) | ((lr & 1) ? kThumbBit : 0));
        return;
    }
    // Perform push {r4-r7, lr} and continue at the instruction after it.
    const u32 sp = cpuReg(13) - 20;
    const int pushed[] = {4, 5, 6, 7, 14};
    for (int k = 0; k < 5; ++k) guestWrite32(sp + 4 * u32(k), cpuReg(pushed[k]));
    setCpuReg(13, sp);
    setCpuReg(15, (hook.address & ~1u) + 2);
}
