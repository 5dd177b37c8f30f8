#pragma once
// Import stubs, the registry of host handlers by guest name, and the SVC dispatcher. A guest
// call of an import lands on an eight-byte stub (svc #(0x100 + i); bx lr) whose SVC reaches
// dispatchSvc, which runs the handler registered under the stub's name.
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/types.h"

using ImportHandler = std::function<void()>;

struct ImportStub {
    std::string name;
    ImportHandler handler;
};

constexpr u32 kReturnTrapSvc = 0xFFFFFF;
constexpr u32 kStubSvcBase = 0x100;
constexpr u32 kJniSlotCount = 240;
constexpr u32 kJvmSlotCount = 8;

extern std::unordered_map<std::string, ImportHandler> importHandlers;
extern std::vector<ImportStub> importStubs;
extern std::unordered_map<std::string, u32> stubAddresses;
extern std::map<std::string, u32> unimplementedCalls;

void registerHandler(const std::string& name, ImportHandler handler);
// The stub address for name, creating the stub (with the handler registered now) on first use.
u32 importStub(const std::string& name);
void dispatchSvc(u32 number);

// Argument word n of the call being served (r0-r3, then the stack at r13).
u32 guestArg(int n);
void setGuestResult(u32 value);
void setGuestResult64(u64 value);

// Cursor over a guest call's variadic arguments: a guest va_list, or the call's own registers
// and stack from a given argument index.
struct GuestVarArgs {
    bool isVaList = false;
    u32 vaNext = 0;
    s32 nextIndex = 0;

    static GuestVarArgs fromVaList(u32 vaList) { return {true, vaList, 0}; }
    static GuestVarArgs fromArgs(s32 firstIndex) { return {false, 0, firstIndex}; }
    u32 next32();
    u64 next64();
};

