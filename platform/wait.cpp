// The pacing wait over any time source; the same on every system.
#include "platform/timer.h"

#include <SDL.h>

WaitClock systemWaitClock() {
    return {[] { return static_cast<u64>(SDL_GetPerformanceCounter()); }, [](double ms) { sleepPrecise(ms); }};
}

void waitUntil(u64 target, u64 frequency, const WaitClock& clock) {
    if (frequency == 0) return;
    for (;;) {
        const u64 now = clock.counter();
        if (now >= target) return;
        const double ms = static_cast<double>(target - now) * 1000.0 / static_cast<double>(frequency);
        // The last 1.5 ms are spun: no sleep wakes up that precisely.
        if (ms <= 1.5) continue;
        clock.sleep(ms - 1.0);
    }
}

void waitUntil(u64 target, u64 frequency) {
    static const WaitClock system = systemWaitClock();
    waitUntil(target, frequency, system);
}
