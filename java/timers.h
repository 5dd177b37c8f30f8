#pragma once
// The game's timers. The Java methods Add and UnsetTimer write the table; the frame driver
// fires due slots through the game's native Render and frees them.
#include <array>

#include "host/types.h"

constexpr s32 kTimerSlots = 128;

struct TimerTable {
    std::array<s32, kTimerSlots> ids{};    // timer id per slot; 0 marks a free slot
    std::array<s64, kTimerSlots> dueMs{};  // game time at which the slot's timer is due
    // Highest slot index in use, -1 before the first timer. Every used slot lies at or below
    // it: Add raises it, UnsetTimer leaves it, and only the frame driver lowers it (by one,
    // while it fires the slot at highest, which it frees afterwards).
    s32 highest = -1;
};

extern TimerTable timerTable;

// Add: re-arms the slot already holding id, else fills the lowest free slot. With all slots in
// use a new id is dropped.
void addTimer(s32 id, s64 dueMs);
// UnsetTimer: frees every slot holding id; highest stays.
void unsetTimer(s32 id);
