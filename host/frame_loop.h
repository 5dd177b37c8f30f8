#pragma once
// The interactive loop of windowed and timed runs: one turn per frame advances the game clock,
// fires injected events, drains SDL events, runs and presents a game frame and waits for the
// next frame deadline.
#include "host/types.h"

struct LoopState {
    bool running = true;    // cleared when the window is closed
    bool paused = false;    // the window lost focus: turns run no game frame
    u64 frameCount = 0;     // turns that ran a game frame
    s32 screenshotNumber = 0;
};

// The pacing schedule: the performance-counter value at which the current frame period began.
struct PacingState {
    u64 frequency = 0;
    u64 baseline = 0;
};
enum class PaceAction {
    SleepOneMs,  // no limiter: a 1 ms breather, no deadline
    Wait,        // wait until target, the next period's start
    Restart,     // too late to catch up: the schedule starts again now
};
struct PaceStep {
    PaceAction action;
    u64 target = 0;
};

// Decides the wait after a presented frame at counter value now and moves the baseline. A frame
// up to 50 ms late is made up by shorter waits, so the average rate stays at fps; a later one
// drops the missed periods.
PaceStep paceFrame(PacingState& state, s32 fps, u64 now);

// Runs the loop until the game finishes, the window closes or the user confirms the exit; a
// timed run ends after --run-seconds of game time and prints its "self-test" line.
void runFrameLoop();
