#include "host/frame_driver.h"

#include "frontend/game_events.h"
#include "gl/gl.h"
#include "host/cpu.h"
#include "host/game_clock.h"
#include "host/loader.h"
#include "host/memory.h"
#include "host/process.h"
#include "java/jni_objects.h"
#include "java/timers.h"
#include "libc/strip_filter.h"

u32 wrapperClass = 0;
bool inGameplay = false;
std::function<void()> preRenderHook;
std::function<void()> postRenderHook;

namespace {

// The two int arrays of Init belong to the game: created zero-filled and never touched again.
constexpr s32 kInitIntArrayLength = 16384;
constexpr s32 kInitFlagArrayLength = 3;

// Field play with no dialog and no message: the memcpy row filter works only then, and it lets
// everything through for this long after field play begins.
constexpr s64 kStripSettleMs = 1500;

struct GameGlobals {
    s32 state = 0;
    s32 mode = 0;
    bool dialog = false;
    s32 messageType = 0;
    s32 gameState = 0;
};

GameGlobals readGameGlobals() {
    GameGlobals g;
    const auto state = exportedAddress("nState");
    const auto mode = exportedAddress("nGameMode");
    if (state && mode) {
        g.state = static_cast<s32>(guestRead32(*state));
        g.mode = static_cast<s32>(guestRead32(*mode));
    }
    if (const auto dialog = exportedAddress("blnDialogActive")) g.dialog = guestRead8(*dialog) != 0;
    g.messageType = static_cast<s32>(readGuestGlobal("nGameMsgType"));
    g.gameState = static_cast<s32>(readGuestGlobal("nGameState"));
    return g;
}

void updateStripFilterInputs(const GameGlobals& g, s64 now) {
    const bool active = g.state == 12 && g.mode != 2 && !g.dialog && g.messageType == 0;
    if (active && !stripFilter.active) stripFilter.acceptUntil = now + kStripSettleMs;
    stripFilter.active = active;
    stripFilter.now = now;
}

void callNative(const std::string& name, std::initializer_list<u32> extra) {
    std::vector<u32> args{kJniEnvAddress, wrapperClass};
    args.insert(args.end(), extra);
    callGuest(nativeExport(name), args);
}

// Fires every due timer through Render. A slot is examined again after it fired, so a timer
// that the game re-armed for a time already reached fires again within the frame, up to
// kMaxRefiresPerSlot times in a row; the rest waits for the next frame.
void fireDueTimers() {
    TimerTable& t = timerTable;
    if (t.highest < 0) return;
    s32 i = 0;
    int firesHere = 0;
    for (;;) {
        const bool due = t.ids[i] != 0 && gameTimeMs >= t.dueMs[i] && firesHere < kMaxRefiresPerSlot;
        if (!due) {
            if (i >= t.highest || i + 1 >= kTimerSlots) return;
            ++i;
            firesHere = 0;
            continue;
        }
        const s64 remembered = t.dueMs[i];
        if (i == t.highest) --t.highest;
        if (preRenderHook) {
            preRenderHook();
            flushGameEvents();
        }
        callNative("Render", {static_cast<u32>(t.ids[i])});
        if (postRenderHook) postRenderHook();
        if (t.dueMs[i] == remembered) t.ids[i] = 0;
        ++firesHere;
        if (i > t.highest) return;
    }
}

}  // namespace

u32 nativeExport(const std::string& name) {
    const std::string full = kNativePrefix + name;
    const auto address = exportedAddress(full);
    if (!address) fatal("missing export " + full);
    return *address;
}

void callNativeInit() {
    wrapperClass = newJniObject("class", "com/tarnix/velkin/WrapperManager");
    const u32 clockArray = newJniArray(8, 1);
    const u32 intArray = newJniArray(4, kInitIntArrayLength);
    const u32 flagArray = newJniArray(4, kInitFlagArrayLength);
    clockCell = jniObjectAt(clockArray).data;
    gameTimeMs = 0;
    guestWrite64(clockCell, 0);
    callNative("Init", {clockArray, intArray, flagArray});
}

void runGameFrame(s64 nowMs) {
    gameTimeMs = nowMs;
    if (clockCell) guestWrite64(clockCell, static_cast<u64>(nowMs));
    const GameGlobals g = readGameGlobals();
    const bool fieldState = g.gameState == 5 || g.gameState == 0 || g.gameState == 1;
    inGameplay = g.state == 12 && g.mode != 2 && fieldState && !g.dialog;
    updateStripFilterInputs(g, nowMs);
    flushGameEvents();
    fireDueTimers();
    callNative("ReDraw", {});
    finishFrameDrawing();
}

void callNativePause() { callNative("Pause", {}); }

void callNativeResume() { callNative("Resume", {}); }

void pauseGameForRunEnd(bool pausedByFocus) {
    if (pausedByFocus || !exportedAddress(kNativePrefix + std::string("Pause"))) return;
    callNativePause();
}
