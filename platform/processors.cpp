#include "platform/processors.h"

#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <bit>

int usableProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    // The mask covers the process's processor group, the only one its threads start in.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return std::popcount(static_cast<unsigned long long>(process));
    return int(std::thread::hardware_concurrency());
}

#else
#include <sched.h>

int usableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The calling thread's mask, which it inherited from the process's start (a fixed-size set
    // holds 1024 processors; a larger machine falls back to the system's count).
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return int(std::thread::hardware_concurrency());
}

#endif
