// The static methods of the game's Java class: timers, the game clock, device facts, text
// metrics, quitting, and the calls the desktop has no use for. Sound is in sound_methods.cpp.
#include <cstdio>

#include "host/game_clock.h"
#include "host/memory.h"
#include "host/registration.h"
#include "java/java_methods.h"
#include "java/jni_objects.h"
#include "java/timers.h"

TimerTable timerTable;

void addTimer(s32 id, s64 dueMs) {
    TimerTable& t = timerTable;
    for (s32 i = 0; i <= t.highest && i < kTimerSlots; ++i) {
        if (t.ids[i] == id) {
            t.dueMs[i] = dueMs;
            return;
        }
    }
    for (s32 i = 0; i < kTimerSlots; ++i) {
        if (t.ids[i] != 0) continue;
        if (i > t.highest) t.highest = i;
        t.ids[i] = id;
        t.dueMs[i] = dueMs;
        return;
    }
}

void unsetTimer(s32 id) {
    TimerTable& t = timerTable;
    for (s32 i = 0; i <= t.highest && i < kTimerSlots; ++i) {
        if (t.ids[i] != id) continue;
        t.ids[i] = 0;
        t.dueMs[i] = 0;
    }
}

namespace {

u64 add(const JavaArgs& a) {
    addTimer(s32(javaArg(a, 0)), s64(u64(javaArg(a, 1)) | u64(javaArg(a, 2)) << 32));
    return 0;
}

u64 unset(const JavaArgs& a) {
    unsetTimer(s32(javaArg(a, 0)));
    return 0;
}

// Without an installed clock (headless runs, and before the entry point installs it) the game
// sees the frame driver's time; with one, each reading advances the clock.
u64 getCurTime(const JavaArgs&) {
    if (!gameClock) return u64(gameTimeMs);
    gameTimeMs = gameClock();
    if (clockCell) guestWrite64(clockCell, u64(gameTimeMs));
    return u64(gameTimeMs);
}

// Text width without a font: every byte is 0.6 of the size wide.
u64 stringWidth(const JavaArgs& a) {
    const u64 length = jniObjectAt(javaArg(a, 0)).value.size();
    return length * javaArg(a, 1) * 6 / 10;
}

u64 zero(const JavaArgs&) { return 0; }

JavaMethod constant(u64 value) {
    return [value](const JavaArgs&) { return value; };
}

// Each call makes a new string object, as the Java side would.
JavaMethod text(const char* value) {
    return [value](const JavaArgs&) -> u64 { return newJniObject("string", value); };
}

u64 gotoMoreGames(const JavaArgs&) {
    std::fprintf(stderr, "[game] 'More Games' pressed (would open Tarnix store page)\n");
    return 0;
}

u64 finish(const JavaArgs&) {
    quitRequested = true;
    return 0;
}

}  // namespace

void registerGameMethods() {
    const struct {
        const char* name;
        JavaMethod method;
    } table[] = {
        {"Add", add},
        {"UnsetTimer", unset},
        {"GetCurTime", getCurTime},
        {"FlurryEvent", zero},  // analytics go nowhere
        {"GetFreeMemory", constant(0x4000000)},
        {"GetScreenWidth", constant(800)},
        {"GetScreenHeight", constant(480)},
        {"SetTexStoreEnable", zero},
        {"GetPhoneNumber", text("000000000000000")},
        {"GetMIN", text("0000000000")},
        {"GetModel", text("PC")},
        {"GetSystemversion", text("Android 2.2")},
        {"GetLocale", text("US")},
        {"GetLanguageName", text("English")},
        {"GetCountryName", text("United States")},
        {"GetActiveWifi", zero},  // no Wi-Fi
        {"vibrate", zero},
        {"StopVibrate", zero},
        {"GetStringWidth", stringWidth},
        {"DrawText", stringWidth},  // measures, draws nothing
        {"GetPixelData", zero},
        // The download view belongs to the phone's store.
        {"ShowDownloadError", zero},
        {"InitializeDownloadView", zero},
        {"DownloadViewStatus", zero},
        {"UninitializeDownloadView", zero},
        {"GotoMoreGames", gotoMoreGames},
        {"Finish", finish},
    };
    for (const auto& row : table) registerJavaMethod(row.name, row.method);
}
