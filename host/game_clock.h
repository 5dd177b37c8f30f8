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
