#include "host/game_clock.h"

std::function<s64()> gameClock;
s64 gameTimeMs = 0;
u32 clockCell = 0;
bool quitRequested = false;
