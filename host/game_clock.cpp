/*
 * Turns SDL's millisecond ticks into capped game time held in clockState.
 */
#include "host/game_clock.h"

#include <algorithm>

#include <SDL.h>

std::function<s64()> gameClock;
s64 gameTimeMs = 0;
u32 clockCell = 0;
bool quitRequested = false;
ClockState clockState;

s64 advanceClockState(ClockState& state, u64 ticks) {
    // Each step is capped, so a 250 ms gap adds only 100.
    const u64 step = ticks - state.lastTicks;
    state.lastTicks = ticks;
    state.virtualMs += static_cast<s64>(std::min(step, kMaxClockStepMs));
    return state.virtualMs;
}

s64 advanceGameClock() { return advanceClockState(clockState, SDL_GetTicks64()); }

// Without this reading, the first step would count from 0 and add a full 100 ms.
void startGameClock() { clockState.lastTicks = SDL_GetTicks64(); }

void installGameClock() { gameClock = advanceGameClock; }
