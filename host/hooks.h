#pragma once
// Hooks on Thumb guest functions: a host predicate decides at each call whether the function
// runs or returns at once. The function's first instruction, push {r4-r7, lr}, is replaced by
// svc #index; the dispatcher sends SVC numbers below the stubs' range here.
#include <functional>
#include <vector>

#include "host/types.h"

// True: the hooked function is skipped.
using HookPredicate = std::function<bool()>;

struct ThumbHook {
    u32 address = 0;  // the function's entry as exported, Thumb bit set
    HookPredicate predicate;
};

constexpr size_t kMaxThumbHooks = 16;
constexpr u16 kHookablePrologue = 0xB5F0;  // push {r4-r7, lr}
constexpr u16 kThumbSvc = 0xDF00;          // svc #imm8

extern std::vector<ThumbHook> thumbHooks;

// Installs a hook or ends the run ("cannot hook this function" for an even address or a 17th
// hook, or when the function does not begin with push {r4-r7, lr}).
void hookThumbFunction(u32 address, HookPredicate predicate);

// Serves the SVC of hook index (below thumbHooks.size()): asks the predicate, then returns to
// the caller or performs the replaced push and continues after it.
void runThumbHook(u32 index);
