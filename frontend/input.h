#pragma once
// Host input translation: every SDL event of the interactive loop's drain. Keyboard keys and
// controller buttons become the game's keys, the left stick direction keys, the triggers and
// Shift the dash, the pointer touches (frontend/touch.h), window events pause, resume or release
// all held input, and the quit event ends the loop. Nothing reaches the game directly: every
// effect goes through gameEvents, which the next game frame delivers.
#include <SDL.h>

#include "host/types.h"

struct LoopState;

// The device used last, which chooses the button hints' icons.
constexpr s32 kDeviceKeyboard = 0;
constexpr s32 kDeviceController = 1;
constexpr s32 kDeviceMouse = 2;  // mouse or finger
extern s32 lastInputDevice;

// Button-label style of the open controller: letters A and B in green and red, PlayStation
// symbols, or Nintendo letters. Kept when the controller goes away.
constexpr s32 kGlyphLetters = 0;
constexpr s32 kGlyphPlayStation = 1;
constexpr s32 kGlyphNintendo = 2;
extern s32 padGlyphStyle;

// The open game controller, null when none; at most one is open.
extern SDL_GameController* controller;
// The triggers are past the press threshold: the dash is held by a trigger.
extern bool triggerHeld;
// The left shoulder button is held: the d-pad's up is the fifth hotkey in field play.
extern bool hotkeyModifier;
// The key each d-pad direction's press sent (up, right, down, left), -1 none.
extern s32 dpadKeys[4];
// The keys sent for the left stick; secondary is set only while primary is.
struct StickKeys {
    s32 primary = -1;
    s32 secondary = -1;
};
extern StickKeys stickKeys;

// The controller button number that input scripts use for the dash.
constexpr s32 kDashButton = 100;

// One SDL event; nowMs is the loop's game time, the time stamp of touches.
void handleHostEvent(const SDL_Event& event, LoopState& loop, s64 nowMs);
// Opens the first game controller when none is open.
void openController();
// One controller button press or release (an SDL game-controller button, or kDashButton).
void mapControllerButton(s32 button, bool pressed);
// The left stick's two axis values to direction keys.
void mapStickToKeys(s32 x, s32 y);
// Releases everything held: touch, keys, directions, dash, d-pad, stick and shoulder.
void releaseAllInput(s64 nowMs);

// SDL scancode to Android KeyEvent code, and Android code to game key; -1 without an entry.
s32 scancodeToAndroidKey(s32 scancode);
s32 androidKeyToGameKey(s32 code);

// Fills the input entries of frontendCalls.
void connectInput();
// Back to the state at start, the controller closed (tests run many sequences in one process).
void resetInput();
