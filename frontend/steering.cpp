/*
 * Turns presses and releases from many input sources into the game's key events on gameEvents.
 * Press counts let several sources hold one key: a non-direction key's down is queued only on its
 * first press, and its up only on its last release. Direction keys never reach the game directly.
 * They go on the heldDirections stack, and updateSteering picks one steerKey, always releasing the
 * old key before pressing the new one. Around each game tick, the render hooks flip diagonalPhase
 * and then add back the speed a one-axis step loses by writing the hero position in guest memory.
 */
#include "frontend/steering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <SDL.h>

#include "frontend/game_events.h"
#include "host/config.h"
#include "host/elf_file.h"
#include "host/loader.h"
#include "host/memory.h"

std::map<s32, s32> keyPressCounts;
std::vector<s32> heldDirections;
s32 steerKey = -1;
s32 dashKey = -1;
u64 horizontalHoldUntil = 0;
bool diagonalPhase = false;
s32 aimRepressCountdown = 0;
float boostRemainder[2] = {0, 0};
s32 heroPositionBefore[2] = {0, 0};

namespace {

u64 sdlTicks() { return SDL_GetTicks64(); }

// The share of a diagonal step that the alternation loses: sqrt(2) - 1.
constexpr float kDiagonalBoost = 0.41421357f;
// A tick that moves the hero further than this is a jump (a warp, a cut scene), not a step.
constexpr s64 kMaxBoostedStep = 16;

// Relies on the four direction codes being contiguous from kKeyUpDir to kKeyRightDir, as the loop
// in releaseAllKeys does too.
bool isDirection(s32 key) { return key >= kKeyUpDir && key <= kKeyRightDir; }
bool isHorizontal(s32 key) { return key == kKeyLeftDir || key == kKeyRightDir; }
bool isVertical(s32 key) { return key == kKeyUpDir || key == kKeyDownDir; }
bool isHotkey(s32 key) {
    return key == kKeyHot1 || key == kKeyHot2 || key == kKeyHot3 || key == kKeyHot4 || key == kKeyHot5;
}

// Without entering the key: the per-tick hooks must not allocate.
s32 pressCount(s32 key) {
    const auto it = keyPressCounts.find(key);
    return it == keyPressCounts.end() ? 0 : it->second;
}

void queueKey(s32 type, s32 key) { gameEvents.push_back({type, key, -1}); }

// Keeps heldDirections free of duplicates: a direction pressed again by a second source moves to
// the newest end instead of appearing twice, so it wins in updateSteering.
void moveToNewest(s32 key) {
    heldDirections.erase(std::remove(heldDirections.begin(), heldDirections.end(), key), heldDirections.end());
    heldDirections.push_back(key);
}

// Each call restarts the window from now rather than extending it; e.g. a call at tick 1000 holds
// until 1450.
void startHorizontalHold() { horizontalHoldUntil = steeringTicks() + kHorizontalHoldMs; }

u32 heroAddress() { return kLibBase + kHeroPositionOffset; }

// One 64-bit load gives both words: the low word is x, the high word is y, each reinterpreted as
// signed.
void readHero(s32 (&position)[2]) {
    const u64 words = guestRead64(heroAddress());
    position[0] = static_cast<s32>(static_cast<u32>(words));
    position[1] = static_cast<s32>(static_cast<u32>(words >> 32));
}

// The facing as a dash direction: left when the facing byte is set, right otherwise.
s32 facingDirection() {
    const auto prop = exportedAddress("g_tHeroProp");
    if (!prop) return kKeyRightDir;
    return guestRead8(*prop + 4) != 0 ? kKeyLeftDir : kKeyRightDir;
}

}  // namespace

u64 (*steeringTicks)() = sdlTicks;

// Reparses libraryFile on every call, and both render hooks call it each tick. A LibraryError or a
// non-ARM file counts as unavailable.
bool heroPositionAvailable() {
    if (!exportedAddress("g_tHeroProp")) return false;
    try {
        const ElfFile file(libraryFile);
        if (!file.isArm()) return false;
        for (u32 i = 0, n = file.programHeaderCount(); i < n; ++i) {
            const ProgramHeader ph = file.programHeader(i);
            if (ph.type != kPtLoad) continue;
            const u64 start = ph.vaddr, end = u64(ph.vaddr) + ph.memSize;
            // The end is computed in 64 bits so vaddr + memSize cannot wrap. The eight bytes
            // 0x3D30BC..0x3D30C4 must fit in one PT_LOAD segment and below kLibSize.
            if (start <= kHeroPositionOffset && kHeroPositionOffset + 8 <= std::min<u64>(end, kLibSize)) return true;
        }
    } catch (const LibraryError&) {
    }
    return false;
}

void pressGameKey(s32 key, bool down) {
    if (key < 0) return;
    if (debugInput) std::fprintf(stderr, "[input] game key %d %s\n", key, down ? "down" : "up");
    // operator[] enters an unseen key at 0, so even a stray release leaves an entry.
    s32& count = keyPressCounts[key];
    if (down) {
        const bool first = count <= 0;
        count = first ? 1 : count + 1;
        // Directions go on the stack on every press, not just the first, so a second source
        // pressing a held direction makes it the newest again.
        if (isDirection(key)) {
            moveToNewest(key);
            updateSteering();
            return;
        }
        // Further presses of an already held non-direction key queue nothing: the game has seen
        // one down.
        if (!first) return;
        if (isHotkey(key)) {
            startHorizontalHold();
            updateSteering();
        } else if (key == kKeyAction) {
            if (!noAimSteer) {
                const auto h = std::find_if(heldDirections.rbegin(), heldDirections.rend(), isHorizontal);
                if (h != heldDirections.rend()) steerFacing(*h == kKeyLeftDir);
            }
            // The count is already 1 here, so updateSteering sees the action held and switches a
            // held diagonal to its horizontal key at once.
            startHorizontalHold();
            updateSteering();
        }
        // Queued after any steering change, so the game gets the new direction before this key's
        // down.
        queueKey(kKeyDown, key);
        return;
    }
    // A release with nothing held is absorbed and clamps the count back to 0.
    if (count <= 0) {
        count = 0;
        return;
    }
    // Only the last release counts: with two sources holding the key, the first release leaves 1
    // and queues nothing.
    if (--count != 0) return;
    if (isDirection(key)) {
        heldDirections.erase(std::remove(heldDirections.begin(), heldDirections.end(), key), heldDirections.end());
        updateSteering();
        return;
    }
    queueKey(kKeyUp, key);
    // No re-steer here: the hold keeps a diagonal horizontal for kHorizontalHoldMs after the
    // action ends.
    if (key == kKeyAction) startHorizontalHold();
}

void updateSteering() {
    s32 wanted = -1;
    if (!heldDirections.empty()) {
        // In four-way mode, or outside gameplay, the newest direction simply wins.
        if (fourWay || !isGameplayState()) {
            wanted = heldDirections.back();
        } else {
            const auto h = std::find_if(heldDirections.rbegin(), heldDirections.rend(), isHorizontal);
            const auto v = std::find_if(heldDirections.rbegin(), heldDirections.rend(), isVertical);
            if (h == heldDirections.rend()) {
                wanted = *v;
            } else if (v == heldDirections.rend()) {
                wanted = *h;
            } else {
                // With both axes held, the diagonal alternates between them. Example: Up then
                // Right held, no action, hold expired: the ticks steer Right, Up, Right, and so
                // on.
                const bool horizontal =
                    pressCount(kKeyAction) > 0 || steeringTicks() < horizontalHoldUntil || diagonalPhase;
                wanted = horizontal ? *h : *v;
            }
        }
    }
    if (wanted == steerKey) return;
    // The old key's up goes before the new key's down, so the game never sees two directions held.
    if (steerKey != -1) queueKey(kKeyUp, steerKey);
    if (wanted != -1) {
        if (!doubleTapDash) gameEvents.push_back({kDashReset, 0, 0});
        queueKey(kKeyDown, wanted);
        // With aimFollow, a direction change while the action is held releases the action and
        // starts a two-frame countdown. Changes during that countdown do not restart it.
        if (aimFollow && pressCount(kKeyAction) > 0 && aimRepressCountdown == 0) {
            queueKey(kKeyUp, kKeyAction);
            aimRepressCountdown = 2;
        }
    }
    steerKey = wanted;
}

void steerFacing(bool left) {
    const s32 state = static_cast<s32>(readGuestGlobal("nState"));
    const s32 mode = static_cast<s32>(readGuestGlobal("nGameMode"));
    if (debugInput) std::fprintf(stderr, "[steer] left=%d nState=%d mode=%d\n", left ? 1 : 0, state, mode);
    // Does nothing unless nState reads 12 and nGameMode reads 0.
    if (state != 12 || mode != 0) return;
    if (const auto prop = exportedAddress("g_tHeroProp")) guestWrite8(*prop + 4, left ? 1 : 0);
}

void dashTrigger(bool pressed) {
    if (!pressed) {
        if (dashKey == -1) return;
        const s32 d = dashKey;
        dashKey = -1;
        pressGameKey(d, false);
        return;
    }
    if (dashKey != -1) return;
    // The newest held direction, or the hero's facing when none is held.
    const s32 d = heldDirections.empty() ? facingDirection() : heldDirections.back();
    if (steerKey != -1) queueKey(kKeyUp, steerKey);
    gameEvents.push_back({kDashReset, 0, 0});
    queueKey(kKeyDown, d);
    queueKey(kKeyUp, d);
    queueKey(kKeyDown, d);
    steerKey = d;
    dashKey = d;
    // Counts as one more press of d, so the dash's release ends the key only if no other source
    // still holds it. Setting steerKey directly stops updateSteering from queuing d again.
    keyPressCounts[d] += 1;
    moveToNewest(d);
}

void aimFollowTick() {
    if (aimRepressCountdown <= 0) return;
    // The action's down is re-queued only if the action is still held when the count reaches zero.
    if (--aimRepressCountdown == 0 && pressCount(kKeyAction) > 0) queueKey(kKeyDown, kKeyAction);
}

void diagonalPreRender() {
    if (!fourWay && heldDirections.size() >= 2) {
        diagonalPhase = !diagonalPhase;
        updateSteering();
    }
    // The snapshot lets diagonalPostRender measure this tick's step.
    if (heroPositionAvailable()) readHero(heroPositionBefore);
}

void diagonalPostRender() {
    if (fourWay || heldDirections.size() < 2 || !isGameplayState() || noDiagBoost) {
        // The carried fraction is cleared whenever the boost does not apply, so a later diagonal
        // starts from zero.
        boostRemainder[0] = boostRemainder[1] = 0;
        return;
    }
    if (!heroPositionAvailable()) return;
    int axis;
    if (isHorizontal(steerKey)) {
        axis = 0;
    } else if (isVertical(steerKey)) {
        axis = 1;
    } else {
        return;
    }
    s32 now[2];
    readHero(now);
    // Per word with 32-bit wrap-around, then widened: negating the most negative change must not
    // overflow.
    const s64 change[2] = {static_cast<s32>(static_cast<u32>(now[0]) - static_cast<u32>(heroPositionBefore[0])),
                           static_cast<s32>(static_cast<u32>(now[1]) - static_cast<u32>(heroPositionBefore[1]))};
    // Only a step on the steered axis alone is boosted; any movement on the other axis skips the
    // tick.
    if (change[1 - axis] != 0) return;
    const s64 d = change[axis];
    const s64 along = (steerKey == kKeyDownDir || steerKey == kKeyRightDir) ? d : -d;
    // Backward or zero steps, and jumps beyond kMaxBoostedStep, are not boosted.
    if (along < 1 || d > kMaxBoostedStep || d < -kMaxBoostedStep) return;
    // Example: a step of 3 adds 1.2426. trunc gives 1, the hero moves one unit further, and 0.2426
    // carries over. A negative step gives a negative t.
    const float r = boostRemainder[axis] + static_cast<float>(d) * kDiagonalBoost;
    boostRemainder[axis] = r;
    const float t = std::trunc(r);
    if (t == 0) return;
    boostRemainder[axis] = r - t;
    // Unsigned addition wraps instead of overflowing, matching how change was computed.
    now[axis] = static_cast<s32>(static_cast<u32>(now[axis]) + static_cast<u32>(static_cast<s32>(t)));
    const u64 words = static_cast<u64>(static_cast<u32>(now[0])) | static_cast<u64>(static_cast<u32>(now[1])) << 32;
    guestWrite64(heroAddress(), words);
}

void releaseAllKeys() {
    // A copy: each release changes the counts.
    const std::map<s32, s32> held = keyPressCounts;
    for (const auto& [key, count] : held) {
        if (count <= 0 || isDirection(key)) continue;
        // Setting 1 makes the release below the last one, so its up is queued however many sources
        // held the key.
        keyPressCounts[key] = 1;
        pressGameKey(key, false);
    }
    // Directions are zeroed in place with no release each; the single updateSteering then queues
    // only the steering key's up.
    for (s32 key = kKeyUpDir; key <= kKeyRightDir; ++key) {
        if (const auto it = keyPressCounts.find(key); it != keyPressCounts.end()) it->second = 0;
    }
    heldDirections.clear();
    updateSteering();
    // No release for the dash: its direction's count was zeroed above.
    dashKey = -1;
}

// Leaves steeringTicks and gameEvents untouched.
void resetSteering() {
    keyPressCounts.clear();
    heldDirections.clear();
    steerKey = dashKey = -1;
    horizontalHoldUntil = 0;
    diagonalPhase = false;
    aimRepressCountdown = 0;
    boostRemainder[0] = boostRemainder[1] = 0;
    heroPositionBefore[0] = heroPositionBefore[1] = 0;
}
