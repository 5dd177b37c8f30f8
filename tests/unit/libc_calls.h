#pragma once
// Calling C library handlers the way a guest call reaches them: arguments in r0-r3 and on the
// guest stack of CPU 0, result from r0 (and r1). Scratch guest memory for the C library tests
// lies high in the heap, away from the allocator's blocks.
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

namespace libc_test {

constexpr u32 kScratch = 0x4E000000;      // each test file takes its own slice, see there
constexpr u32 kCallStack = 0x30700000;    // sp of a direct handler call (8-aligned)
constexpr u32 kUnmapped = 0x50000000;     // first byte past the heap

inline void prepare() {
    ensureGuestRuntime();
    registerStringHandlers();
    registerOutputHandlers();
}

// Runs the handler registered under name with the argument words; words beyond the fourth go
// to the stack at kCallStack. Returns r1:r0.
inline u64 callHandler(const std::string& name, const std::vector<u32>& args) {
    for (int i = 0; i < 4; ++i) setCpuReg(i, i < int(args.size()) ? args[size_t(i)] : 0);
    setCpuReg(13, kCallStack);
    for (size_t i = 4; i < args.size(); ++i) guestWrite32(kCallStack + 4 * u32(i - 4), args[i]);
    importHandlers.at(name)();
    return u64(cpuReg(0)) | (u64(cpuReg(1)) << 32);
}

inline u32 call32(const std::string& name, const std::vector<u32>& args) { return u32(callHandler(name, args)); }

// Writes a C string (with its NUL) into guest memory and returns its address.
inline u32 putString(u32 addr, const std::string& text) {
    guestWrite(addr, text.c_str(), text.size() + 1);
    return addr;
}

inline std::string guestBytes(u32 addr, size_t n) {
    std::string out(n, '\0');
    guestRead(addr, out.data(), n);
    return out;
}

// The stub address of an import, with the handler registered now (stubs copy their handler
// when made, and another test may have made this one before the handler existed).
inline u32 stubFor(const std::string& name) {
    const u32 address = importStub(name);
    importStubs[(address - kStubBase) / 8].handler = importHandlers.at(name);
    return address;
}

}  // namespace libc_test
