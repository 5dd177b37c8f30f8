#include "frontend/game_hooks.h"

#include <cstdio>

#include "host/config.h"
#include "host/cpu.h"
#include "host/loader.h"

bool hideTouchControls = true;

// Each runs inside the hook's SVC: r0 still holds the hooked function's first argument.

bool hideVirtualKeysHook() { return hideTouchControls; }

bool hideMoreGamesImageHook() { return cpuReg(0) == kMoreGamesImage && readGuestGlobal("nState") == kTitleState; }

bool blockOnlineStateHook() {
    if (cpuReg(0) != kOnlineState) return false;
    if (trace) std::fprintf(stderr, "blocked SetCurrentState(8) = online/Network state\n");
    return true;
}
