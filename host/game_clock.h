#pragma once
// Game time shared by the frame driver, the frame loop and the Java method GetCurTime.
#include <functional>

#include "host/types.h"

// The game time source in milliseconds; empty in headless runs.
extern std::function<s64()> gameClock;
// The current game time as the frame driver and GetCurTime last set it.
extern s64 gameTimeMs;
// Guest address of the one-element Java long array that mirrors the game time (0 before Init).
extern u32 clockCell;
// Set by the Java method Finish and by an accepted exit confirmation; ends the loops.
extern bool quitRequested;

// Real time summed into game time. Each reading adds the real time since the previous one but
// never more than 100 ms, so a stalled process or a dragged window does not make the game jump.
struct ClockState {
    u64 lastTicks = 0;  // the previous millisecond tick reading
    s64 virtualMs = 0;  // the game time
};
extern ClockState clockState;

constexpr u64 kMaxClockStepMs = 100;

// Advances state with the tick reading ticks (milliseconds) and returns the new game time.
s64 advanceClockState(ClockState& state, u64 ticks);
// Advances clockState with SDL's millisecond ticks.
s64 advanceGameClock();
// Takes the clock's reference reading now; done once at start-up before the clock is used.
void startGameClock();
// Makes advanceGameClock the game time source of GetCurTime (interactive and timed runs).
void installGameClock();
