/*
 * Connects guest calls to host code. importStub writes a two-word stub for each name and records
 * its name and handler. The stub's SVC reaches dispatchSvc, which maps the number back to the stub
 * and runs callStub. Handlers read their arguments through guestArg or GuestVarArgs and answer
 * through setGuestResult.
 */
#include "host/dispatch.h"

#include <cstdio>
#include <cstdlib>

#include "host/config.h"
#include "host/cpu.h"
#include "host/hooks.h"
#include "host/memory.h"
#include "host/process.h"
#include "java/jni.h"

std::unordered_map<std::string, ImportHandler> importHandlers;
std::vector<ImportStub> importStubs;
std::unordered_map<std::string, u32> stubAddresses;
std::map<std::string, u32> unimplementedCalls;

// Replaces any earlier handler of the name; a stub created before keeps the handler it copied.
void registerHandler(const std::string& name, ImportHandler handler) { importHandlers[name] = std::move(handler); }

u32 importStub(const std::string& name) {
    // A repeated name gets its first stub back, so each name has one stub and one SVC number.
    if (auto it = stubAddresses.find(name); it != stubAddresses.end()) return it->second;
    const u32 i = u32(importStubs.size());
    // Stub i sits 8*i bytes in: i = 3 lies at kStubBase + 24 and issues svc #0x103.
    const u32 address = kStubBase + 8 * i;
    if (address >= kStubBase + kStubSize) fatal("stub region full");
    guestWrite32(address, 0xEF000000u | (kStubSvcBase + i));
    guestWrite32(address + 4, 0xE12FFF1Eu);
    ImportHandler handler;
    if (auto it = importHandlers.find(name); it != importHandlers.end()) handler = it->second;
    importStubs.push_back({name, std::move(handler)});
    stubAddresses[name] = address;
    return address;
}

static void callStub(u32 i) {
    ImportStub& stub = importStubs[i];
    const std::string& name = stub.name;
    // "JNI:" names carry a decimal slot number after the prefix.
    if (name.size() > 4 && name.compare(0, 4, "JNI:") == 0) {
        dispatchJniSlot(u32(std::strtoul(name.c_str() + 4, nullptr, 10)));
        return;
    }
    if (trace)
        std::fprintf(stderr, "[call] %s(0x%x, 0x%x, 0x%x, 0x%x)\n", name.c_str(), cpuReg(0), cpuReg(1), cpuReg(2),
                     cpuReg(3));
    if (stub.handler) {
        stub.handler();
        return;
    }
    // Counts every call but reports only the first; the guest then sees 0 in r0.
    if (unimplementedCalls[name]++ == 0)
        std::fprintf(stderr, "[import] UNIMPLEMENTED %s(0x%x, 0x%x, 0x%x, 0x%x)\n", name.c_str(), cpuReg(0), cpuReg(1),
                     cpuReg(2), cpuReg(3));
    setGuestResult(0);
}

void dispatchSvc(u32 number) {
    // Only numbers below 0x10000 can be stubs; kReturnTrapSvc lies above that range.
    if (number >= kStubSvcBase && number <= 0xFFFF) {
        const u32 i = number - kStubSvcBase;
        if (i < importStubs.size()) callStub(i);
        return;
    }
    if (number == kReturnTrapSvc) {
        currentCpu().jit().HaltExecution(Dynarmic::HaltReason::UserDefined1);
        return;
    }
    if (number >= thumbHooks.size()) {
        u32 pc = cpuReg(15);
        std::fprintf(stderr, "dynarmic: unexpected svc #%u at pc=0x%x (lib+0x%x)\n", number, pc, pc - kLibBase);
        terminateProcess(2);
    }
    runThumbHook(number);
}

u32 guestArg(int n) {
    if (n < 4) return cpuReg(n);
    // Word 4 is at sp, word 5 at sp + 4.
    return guestRead32(cpuReg(13) + 4 * u32(n - 4));
}

void setGuestResult(u32 value) { setCpuReg(0, value); }

void setGuestResult64(u64 value) {
    setCpuReg(0, u32(value));
    setCpuReg(1, u32(value >> 32));
}

u32 GuestVarArgs::next32() {
    if (isVaList) {
        u32 v = guestRead32(vaNext);
        vaNext += 4;
        return v;
    }
    return guestArg(nextIndex++);
}

u64 GuestVarArgs::next64() {
    if (isVaList) {
        // A 64-bit value in a va_list starts at an 8-byte boundary: 0x1004 becomes 0x1008.
        vaNext = (vaNext + 7) & ~7u;
        u64 lo = guestRead32(vaNext), hi = guestRead32(vaNext + 4);
        vaNext += 8;
        return lo | (hi << 32);
    }
    if (nextIndex < 4) {
        // A 64-bit argument takes an even register pair or an 8-byte aligned stack slot, so index
        // 1 moves to 2 and reads r2 and r3.
        if (nextIndex & 1) ++nextIndex;
    } else if (((cpuReg(13) + 4 * u32(nextIndex)) & 7) != 0) {
        ++nextIndex;
    }
    u64 lo = guestArg(nextIndex), hi = guestArg(nextIndex + 1);
    nextIndex += 2;
    return lo | (hi << 32);
}
