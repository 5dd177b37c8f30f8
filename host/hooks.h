#pragma once
// Hooks on Thumb guest functions: a host predicate decides at each call whether the function
// runs or returns at once.
#include <functional>
#include <vector>

#include "host/types.h"

using HookPredicate = std::function<bool()>;

struct ThumbHook {
    u32 address = 0;  // the hooked function's entry, Thumb bit clear
    HookPredicate predicate;
};

extern std::vector<ThumbHook> thumbHooks;

// Serves the SVC of hook index (below thumbHooks.size()).
void runThumbHook(u32 index);
