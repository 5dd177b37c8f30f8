#include "platform/timer.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#endif

#ifdef _WIN32

namespace {
// Created once on first use and kept for the whole run; null when the system has no
// high-resolution waitable timer, in which case a millisecond Sleep serves.
HANDLE highResTimer = nullptr;
bool timerTried = false;

constexpr DWORD kCreateWaitableTimerHighResolution = 0x2;
constexpr DWORD kTimerAllAccess = 0x1F0003;
}  // namespace

void sleepPrecise(double ms) {
    if (ms <= 0) return;
    if (!timerTried) {
        timerTried = true;
        highResTimer = CreateWaitableTimerExW(nullptr, nullptr, kCreateWaitableTimerHighResolution, kTimerAllAccess);
    }
    if (highResTimer) {
        LARGE_INTEGER due;
        // Negative: relative to now, in 100 ns units.
        due.QuadPart = -static_cast<LONGLONG>(ms * 10000.0);
        if (SetWaitableTimer(highResTimer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(highResTimer, 100);
            return;
        }
    }
    Sleep(static_cast<DWORD>(ms));
}

#else

void sleepPrecise(double ms) {
    if (ms <= 0) return;
    // An absolute deadline keeps a sleep that a signal interrupts from drifting when resumed.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long ns = static_cast<long long>(ms * 1e6);
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec += static_cast<long>(ns % 1000000000LL);
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        deadline.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

#endif
