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
constexpr u32 kCallStack = kDirectCallStack;  // sp of a direct handler call (8-aligned)
constexpr u32 kUnmapped = 0x50000000;     // first byte past the heap

inline void prepare() {
    ensureGuestRuntime();
    registerStringHandlers();
    registerOutputHandlers();
}

using ::callHandler;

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

using ::stubFor;

}  // namespace libc_test
