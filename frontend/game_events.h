#pragma once
// The queue through which every input reaches the game, and the frontend's questions about the
// game's state.
#include <deque>

#include "host/types.h"

struct GameEvent {
    s32 type;
    s32 a;
    s32 b;
};

// Event types as the game's native Event takes them; kDashReset is the host's own marker and
// never reaches the game.
constexpr s32 kTouchDown = s32(0x80000001u);
constexpr s32 kTouchMove = s32(0x80000002u);
constexpr s32 kTouchUp = s32(0x80000003u);
constexpr s32 kKeyDown = 2;
constexpr s32 kKeyUp = 3;
constexpr s32 kDashReset = -100;

// The game's key numbers as the host sends them.
enum GameKey : s32 {
    kKeyUpDir = 58,
    kKeyDownDir = 59,
    kKeyLeftDir = 60,
    kKeyRightDir = 61,
    kKeyAction = 62,
    kKeyBack = 73,
    kKeyHot1 = 49,
    kKeyHot2 = 51,
    kKeyHot3 = 55,
    kKeyHot4 = 57,
    kKeyHot5 = 48,
    kKeyExtra0 = 10000,
    kKeyMenu = 10001,
    kKeyExtra3 = 10003,
};

// First in, first out; emptied into the game once per frame and before every game tick.
extern std::deque<GameEvent> gameEvents;

// Delivers every queued record to the game's native Event in queue order, including records
// queued while it runs; a dash reset writes -1 to nCheckDashPressStart instead.
void flushGameEvents();
// Field play as the input code understands it (stricter than the frame driver's inGameplay).
bool isGameplayState();
// The title menu is up: the title screen (state 4) once its intro counter reaches 10.
bool titleReady();
