/*
 * Provides the InputGame fixture that the input tests share. boot either returns false, when
 * bootFixtureOrRerun reports that the test ran in a child process, or runs the library's Init once
 * per process with its stderr captured. It then puts configuration, input, the event queue, the
 * fake clock and the game state back to field play, so each test starts from the same state.
 * TearDown puts the real SDL clock, the frontend calls and the render hooks back. The remaining
 * helpers write game globals by their exported names, read and write the hero words at a fixed
 * offset from the library base, and format and drain the event queue.
 */
#include "unit/input_support.h"

#include "frontend/frontend_calls.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/memory.h"
#include "java/timers.h"
#include "support/boot_fixture.h"

// boot sets this to 1000000 for every test, so the zero here is never what the hold-off sees.
u64 InputGame::fakeTicks = 0;

namespace {
// Shared by every test in the process, so Init runs on the first boot only, even though each test
// boots again.
bool initDone = false;
}

bool InputGame::boot(const char* library) {
    // A true result means the test ran in a child process, and the caller's BOOT_INPUT_OR_RETURN
    // returns at once.
    if (::bootFixtureOrRerun(library)) return false;
    if (!initDone) {
        captureStderr([] { callNativeInit(); });
        initDone = true;
    }
    resetConfiguration();
    resetInput();
    gameEvents.clear();
    fakeTicks = 1000000;
    // From here on the steering hold-off reads fakeTicks, so its timing moves only when a test
    // changes that value.
    steeringTicks = readFakeTicks;
    setState(12);
    setTitleFrames(0);
    return true;
}

void InputGame::TearDown() {
    resetInput();
    resetConfiguration();
    gameEvents.clear();
    // Puts the SDL millisecond clock back so that code running after this test is not left on the
    // frozen test clock.
    steeringTicks = [] { return u64(SDL_GetTicks64()); };
    frontendCalls = FrontendCalls{};
    preRenderHook = nullptr;
    postRenderHook = nullptr;
}

// Each of the three values goes to its own exported global; field play is 12/0/0.
void InputGame::setState(s32 state, s32 gameState, s32 mode) {
    guestWrite32(guestExport("nState"), u32(state));
    guestWrite32(guestExport("nGameState"), u32(gameState));
    guestWrite32(guestExport("nGameMode"), u32(mode));
}

void InputGame::setTitleFrames(s32 frames) { guestWrite32(guestExport("g_nTitleToMainFra"), u32(frames)); }

// The letters match the legend in input_support.h; any other event type comes out as "?" followed
// by its number, so it still shows up in a failed comparison.
std::string InputGame::formatRecord(const GameEvent& e) {
    switch (e.type) {
        case kKeyDown: return "d" + std::to_string(e.a);
        case kKeyUp: return "u" + std::to_string(e.a);
        case kDashReset: return "r";
        case kTouchDown: return "D" + std::to_string(e.a) + "," + std::to_string(e.b);
        case kTouchMove: return "M" + std::to_string(e.a) + "," + std::to_string(e.b);
        case kTouchUp: return "U" + std::to_string(e.a) + "," + std::to_string(e.b);
        default: return "?" + std::to_string(e.type);
    }
}

std::string InputGame::takeRecords() {
    std::string out;
    // The first record has no leading blank, and an empty queue gives "", which is what the
    // "nothing queued" steps expect.
    for (const auto& e : gameEvents) out += (out.empty() ? "" : " ") + formatRecord(e);
    gameEvents.clear();
    return out;
}

// x is stored at the offset and y four bytes after it, as raw 32-bit words, so negative
// coordinates read back unchanged through hero.
void InputGame::setHero(s32 x, s32 y) {
    guestWrite32(kLibBase + kHeroPositionOffset, u32(x));
    guestWrite32(kLibBase + kHeroPositionOffset + 4, u32(y));
}

std::pair<s32, s32> InputGame::hero() {
    return {s32(guestRead32(kLibBase + kHeroPositionOffset)), s32(guestRead32(kLibBase + kHeroPositionOffset + 4))};
}
