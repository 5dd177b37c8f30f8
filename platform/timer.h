#pragma once
// Precise waiting for frame pacing. The frame loop measures time with the performance counter
// and must never return before its deadline; millisecond sleeps alone overshoot by up to a
// scheduler tick, so the wait sleeps on the platform's high-resolution timer until shortly
// before the deadline and spins the rest.
#include <functional>

#include "host/types.h"

// Sleeps the calling thread for about ms milliseconds on the platform's high-resolution timer
// (a waitable timer on Windows, an absolute CLOCK_MONOTONIC deadline elsewhere). It may return
// a little early or late; callers that need an exact deadline use waitUntil.
void sleepPrecise(double ms);

// The time sources of waitUntil; the defaults are SDL's performance counter and sleepPrecise.
struct WaitClock {
    std::function<u64()> counter;
    std::function<void(double ms)> sleep;
};
WaitClock systemWaitClock();

// Returns once the counter has reached target (frequency ticks per second): sleeps until about
// 1 ms before the target and spins the last 1.5 ms. Never returns before the target.
void waitUntil(u64 target, u64 frequency, const WaitClock& clock);
void waitUntil(u64 target, u64 frequency);
