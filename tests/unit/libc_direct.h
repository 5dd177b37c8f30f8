#pragma once
// Helpers of the arithmetic, qsort, setjmp, thread and network tests: running a handler on
// CPU 0 as a guest call reaches it, stubs that carry the handler registered now, and this
// group's scratch memory.
#include <initializer_list>
#include <string>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

namespace libc_direct {

// Scratch guest memory of these tests, high in the heap and away from the allocator's blocks.
constexpr u32 kScratch = 0x4D000000, kScratchSize = 0x100000;

inline void prepare() {
    ensureGuestRuntime();
    registerArithmeticHandlers();
    registerQsortHandler();
    registerSetjmpHandlers();
    registerThreadHandlers();
    registerNetworkHandlers();
}

// r0, r1, ... of CPU 0 set to the words, then the handler registered under name runs.
inline void runHandler(const std::string& name, std::initializer_list<u32> regs = {}) {
    int i = 0;
    for (u32 v : regs) setCpuReg(i++, v);
    importHandlers.at(name)();
}

inline u32 call32(const std::string& name, std::initializer_list<u32> regs) {
    runHandler(name, regs);
    return cpuReg(0);
}

using ::stubFor;

}  // namespace libc_direct
