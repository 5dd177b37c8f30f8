/*
 * Drains the input queue into the game and answers questions about the game's state by reading its
 * globals by name; flushGameEvents pops one record at a time, so records queued while the game
 * handles one are delivered in the same flush.
 */
#include "frontend/game_events.h"

#include <cstdio>

#include "host/config.h"
#include "host/cpu.h"
#include "host/frame_driver.h"
#include "host/loader.h"
#include "host/memory.h"

std::deque<GameEvent> gameEvents;

namespace {
// The last state logged with VQ_DEBUG_STATE: nState, nGameState, nGameMode.
s32 loggedState[3] = {-1, -1, -1};
}  // namespace

void flushGameEvents() {
    while (!gameEvents.empty()) {
        const GameEvent event = gameEvents.front();
        gameEvents.pop_front();
        if (event.type == kDashReset) {
            // A dash reset only writes the guest variable, and only when that export is found; it
            // never calls Event.
            if (const auto address = exportedAddress("nCheckDashPressStart")) guestWrite32(*address, 0xFFFFFFFFu);
            continue;
        }
        callGuest(nativeExport("Event"), {kJniEnvAddress, wrapperClass, static_cast<u32>(event.type),
                                          static_cast<u32>(event.a), static_cast<u32>(event.b)});
    }
}

bool isGameplayState() {
    const s32 state = static_cast<s32>(readGuestGlobal("nState"));
    const s32 gameState = static_cast<s32>(readGuestGlobal("nGameState"));
    const s32 mode = static_cast<s32>(readGuestGlobal("nGameMode"));
    if (debugState) {
        if (state != loggedState[0] || gameState != loggedState[1] || mode != loggedState[2]) {
            std::fprintf(stderr, "[state] nState=%d nGameState=%d nGameMode=%d\n", state, gameState, mode);
            loggedState[0] = state;
            loggedState[1] = gameState;
            loggedState[2] = mode;
        }
    }
    // gameState is compared unsigned, so -1 becomes 0xFFFFFFFF and fails, while only 0 and 1 pass.
    return state == 12 && static_cast<u32>(gameState) < 2 && mode != 2;
}

bool titleReady() {
    if (static_cast<s32>(readGuestGlobal("nState")) != 4) return false;
    return static_cast<s32>(readGuestGlobal("g_nTitleToMainFra")) >= 10;
}
