#pragma once
// Between every source of keys (keyboard, d-pad, stick, triggers, scripts) and the game's key
// events: press counts per key so that several sources can hold one key, the stack of held
// directions of which the game sees exactly one (the steering key), the per-tick alternation of
// a diagonal with the boost that restores its speed, the action key's horizontal hold-off, the
// dash as a double press, and the aim-follow re-press of the action key.
#include <map>
#include <vector>

#include "host/types.h"

// Press count per game key; a key never pressed counts 0.
extern std::map<s32, s32> keyPressCounts;
// Held direction keys, oldest first; no key twice.
extern std::vector<s32> heldDirections;
// The direction the game currently holds down, -1 none.
extern s32 steerKey;
// The direction of the dash in progress, -1 none.
extern s32 dashKey;
// Tick (milliseconds of steeringTicks) until which a diagonal steers horizontally. 64 bits: a
// 32-bit tick count wraps after 49 days and the comparison would then hold the horizontal key.
extern u64 horizontalHoldUntil;
// Flipped before every game tick while two or more directions are held.
extern bool diagonalPhase;
// Frames until the action key is pressed again (--aim-follow).
extern s32 aimRepressCountdown;
// The fractional diagonal boost carried from tick to tick, x then y.
extern float boostRemainder[2];
// The hero position read before the current game tick.
extern s32 heroPositionBefore[2];

// The millisecond tick source of the hold-off: SDL's ticks, or the clock a test drives.
extern u64 (*steeringTicks)();

// The hero position: two signed words, x then y, at this offset in the game library's image.
constexpr u32 kHeroPositionOffset = 0x3D30BC;
// After the action key or a hotkey, a diagonal steers horizontally this long.
constexpr u64 kHorizontalHoldMs = 450;

// One press or release of a game key from any source; a negative key does nothing.
void pressGameKey(s32 key, bool down);
// Chooses the steering key and queues the change.
void updateSteering();
// Turns the hero (field play only): the facing byte at g_tHeroProp + 4.
void steerFacing(bool left);
// The dash input: a press doubles the newest held direction (or the facing), a release lets
// the dash's hold on it go.
void dashTrigger(bool pressed);
// Once per interactive frame, after the events and before the game frame.
void aimFollowTick();
// Around each game tick's Render: the alternation before, the diagonal boost after.
void diagonalPreRender();
void diagonalPostRender();

// Lets go of every held key with releases only: each other key's last release, then all
// directions at once with one steering update (so no other direction is pressed meanwhile).
void releaseAllKeys();

// The hero words are touched only in a library recognised as the game: it exports g_tHeroProp
// and the eight bytes lie inside one of its loaded segments.
bool heroPositionAvailable();

// Back to the state at start (tests run several sequences in one process).
void resetSteering();
