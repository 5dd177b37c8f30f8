/*
 * Drives the game without a window for a fixed number of frames. Each frame advances game time by
 * kHeadlessFrameMs and first feeds in the frame-numbered input script. Script touches and keys go
 * through the frontend's mapping calls when those are set, and straight onto gameEvents otherwise.
 * After each frame, probes switched on by VQ_ environment variables read guest memory, call
 * exported guest functions or write files, and frame dumps go to dumpDir. The time-stamped
 * --inject script is parsed and fired here too, by pushing SDL events, writing shots, stalling or
 * moving the stick; renderStats timings are printed every 100 frames and at the end.
 */
#include "host/headless.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/game_events.h"
#include "frontend/screenshot.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/frame_driver.h"
#include "host/game_clock.h"
#include "host/loader.h"
#include "host/memory.h"
#include "host/stop_request.h"
#include "platform/files.h"

namespace {

// getline drops the separator and yields an empty token between two adjacent separators, while a
// trailing separator adds no token: "a;;b;" gives "a", "", "b", and empty text gives no tokens.
std::vector<std::string> splitTokens(const std::string& text, char separator) {
    std::vector<std::string> tokens;
    std::string token;
    std::istringstream in(text);
    while (std::getline(in, token, separator)) tokens.push_back(token);
    return tokens;
}

// A name the library does not export reads as 0, so the probes print 0 for it rather than
// stopping.
s32 globalValue(const char* name) { return static_cast<s32>(readGuestGlobal(name)); }

// Script touches: down (action 0) at the event's frame, up (action 1) two frames later.
constexpr s32 kTouchActionDown = 0;
constexpr s32 kTouchActionUp = 1;

// Only the frontend mapping receives timeMs; the fallback event carries just the kind and the
// point.
void scriptTouch(s32 action, s32 x, s32 y, s64 timeMs) {
    if (frontendCalls.queueTouch) {
        frontendCalls.queueTouch(action, static_cast<float>(x), static_cast<float>(y), timeMs);
    } else {
        // Without the touch mapping the script's game-space point goes to the game as it is.
        gameEvents.push_back({action == kTouchActionDown ? kTouchDown : kTouchUp, x, y});
    }
}

void scriptKey(s32 key, bool pressed) {
    if (frontendCalls.pressGameKey) {
        frontendCalls.pressGameKey(key, pressed);
    } else {
        // The fallback key event has no second coordinate, so it carries -1 there.
        gameEvents.push_back({pressed ? kKeyDown : kKeyUp, key, -1});
    }
}

}  // namespace

InputScript parseScript(const std::string& text) {
    InputScript script;
    for (const auto& token : splitTokens(text, ';')) {
        int frame = 0, a = 0, b = 0;
        char word[16] = {};
        // Frame, word and a must all parse; b stays 0 when absent. %15[a-z] fits word's 16 bytes
        // and stops at any other character, so "10:tap:5" gives 3 fields while "10:Tap:5" gives 1
        // and is skipped.
        if (std::sscanf(token.c_str(), "%d:%15[a-z]:%d:%d", &frame, word, &a, &b) < 3) continue;
        if (std::strcmp(word, "pad") == 0) {
            script.pads.push_back({frame, a, b});
        } else {
            // Every word except "pad" becomes an event, and only "key" marks it as a key, so "tap"
            // or an unknown word is a touch at (a, b).
            script.events.push_back({frame, std::strcmp(word, "key") == 0, a, b});
        }
    }
    return script;
}

std::vector<InjectEvent> parseInject(const std::string& text) {
    // "tap" has no entry: Tap is InjectEvent's default kind.
    static const struct {
        const char* word;
        InjectKind kind;
    } kWords[] = {{"key", InjectKind::Key},        {"shot", InjectKind::Shot}, {"stall", InjectKind::Stall},
                  {"kd", InjectKind::KeyDown},     {"ku", InjectKind::KeyUp},  {"stick", InjectKind::Stick}};
    std::vector<InjectEvent> events;
    for (const auto& token : splitTokens(text, ';')) {
        long long time = 0;
        int a = 0, b = 0;
        char word[16] = {};
        if (std::sscanf(token.c_str(), "%lld:%15[a-z]:%d:%d", &time, word, &a, &b) < 3) continue;
        InjectEvent event;
        event.time = time;
        event.a = a;
        event.b = b;
        // A word that is not in the table leaves kind at Tap, so an unknown word fires as a tap at
        // (a, b).
        for (const auto& w : kWords) {
            if (std::strcmp(word, w.word) == 0) event.kind = w.kind;
        }
        // A key's value is an SDL scancode, which SDL uses as an index: one outside their range
        // makes the token one that does not parse.
        const bool keyEvent =
            event.kind == InjectKind::Key || event.kind == InjectKind::KeyDown || event.kind == InjectKind::KeyUp;
        if (keyEvent && (a < 0 || a >= SDL_NUM_SCANCODES)) continue;
        events.push_back(event);
    }
    return events;
}

namespace {

// The event is zero-initialised, so every field other than type, button and position is 0.
void pushMouseButton(Uint32 type, s32 x, s32 y) {
    SDL_Event event{};
    event.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void pushKey(Uint32 type, s32 scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    SDL_PushEvent(&event);
}

}  // namespace

bool saveFramePng(const std::string& path) {
    // Paths longer than this are refused whole rather than cut short into another name.
    constexpr size_t kMaxPath = 511;
    // The && stops a path that is too long before any screenshot is taken.
    return path.size() <= kMaxPath && saveScreenshotPng(path);
}

namespace {

// A dump or an injected shot that could not be written says so in one line.
void saveReportedFramePng(const std::string& path) {
    if (!saveFramePng(path)) std::fprintf(stderr, "[dump] not saved: %s\n", path.c_str());
}

}  // namespace

void fireInjectEvent(const InjectEvent& event, s64 msLeftInRun) {
    switch (event.kind) {
        case InjectKind::Tap:
            // Down and up are queued back to back, so a tap or key is a press and release with no
            // frames between them.
            pushMouseButton(SDL_MOUSEBUTTONDOWN, event.a, event.b);
            pushMouseButton(SDL_MOUSEBUTTONUP, event.a, event.b);
            break;
        case InjectKind::Key:
            pushKey(SDL_KEYDOWN, event.a);
            pushKey(SDL_KEYUP, event.a);
            break;
        case InjectKind::Shot:
            saveReportedFramePng("selftest_" + std::to_string(event.a) + ".png");
            break;
        case InjectKind::Stall: {
            // Never past the run's end; a signal meanwhile names the stall, not the game.
            const s64 ms = msLeftInRun < 0 ? event.a : std::min<s64>(event.a, msLeftInRun);
            // With 200 ms of the run left, a 500 ms stall waits 200 ms. With 0 ms left, or with a
            // at 0 or below, it does not wait at all.
            if (ms > 0) {
                const HostWait wait("an injected stall");
                SDL_Delay(static_cast<Uint32>(ms));
            }
            break;
        }
        case InjectKind::KeyDown:
            pushKey(SDL_KEYDOWN, event.a);
            break;
        case InjectKind::KeyUp:
            pushKey(SDL_KEYUP, event.a);
            break;
        case InjectKind::Stick:
            // Without the frontend's stick mapping, a stick event does nothing.
            if (frontendCalls.mapStickToKeys) frontendCalls.mapStickToKeys(event.a, event.b);
            break;
    }
}


namespace {

// The probes that the VQ_ environment variables switch on, read once per run.
struct Probes {
    // Each member is read when a Probes is constructed, which runHeadless does once before its
    // loop. A null pointer means the probe is off, and VQ_WATCH only has to be set.
    const char* snap = std::getenv("VQ_SNAP");
    const char* probeVk = std::getenv("VQ_PROBEVK");
    const char* peek = std::getenv("VQ_PEEK");
    const char* watchVars = std::getenv("VQ_WATCHVARS");
    bool watch = std::getenv("VQ_WATCH") != nullptr;
    const char* forceState = std::getenv("VQ_FORCESTATE");
    const char* guestFb = std::getenv("VQ_GUESTFB");
};

constexpr u32 kSnapBase = 0x10100000;
constexpr u32 kSnapSize = 0x300000;

// The list holds comma-separated frame numbers. atoi turns a non-numeric entry into 0, so that
// entry matches frame 0, and a frame listed twice writes its file twice.
void snapProbe(const char* list, s32 frame) {
    for (const auto& entry : splitTokens(list, ',')) {
        if (std::atoi(entry.c_str()) != frame) continue;
        std::vector<u8> bytes(kSnapSize);
        guestRead(kSnapBase, bytes.data(), bytes.size());
        const std::string name = "snap_" + std::to_string(frame) + ".bin";
        writeFileReplacing(name, bytes.data(), bytes.size());
    }
}

// Samples the guest function on 100 columns 8 apart (x 0 to 792) and 30 rows 16 apart (y 0 to
// 464), printing one stderr line per row. A result of 0xFFFFFFFF or 0xFFFF prints as '.', and any
// other result as 'A' plus r mod 16, so 17 prints 'B'.
void virtualKeyProbe(const char* value, s32 frame) {
    if (std::atoi(value) != frame) return;
    auto function = exportedAddress("GetGameVirtualTouchKey");
    if (!function) return;
    for (u32 y = 0; y < 480; y += 16) {
        char row[101];
        for (u32 i = 0; i < 100; ++i) {
            const u32 r = callGuest(*function, {i * 8, y});
            row[i] = (r == 0xFFFFFFFFu || r == 0xFFFFu) ? '.' : static_cast<char>('A' + r % 16);
        }
        row[100] = '\0';
        std::fprintf(stderr, "VK y=%3u %s\n", y, row);
    }
}

void peekProbe(const char* value, s32 frame) {
    if (frame % 4 != 0) return;
    // The value is a hexadecimal offset from kLibBase; every fourth frame prints the two words
    // there as unsigned numbers.
    const u32 address = kLibBase + static_cast<u32>(std::strtoul(value, nullptr, 16));
    const u32 first = guestRead32(address);
    const u32 second = guestRead32(address + 4);
    std::fprintf(stderr, "P %d %u %u\n", frame, first, second);
}

void watchVarsProbe(const char* list, s32 frame) {
    if (frame % 10 != 0) return;
    // nState always comes first, then each listed name in order, every tenth frame.
    std::string line = "WV " + std::to_string(frame) + " nState=" + std::to_string(globalValue("nState"));
    for (const auto& name : splitTokens(list, ',')) line += " " + name + "=" + std::to_string(globalValue(name.c_str()));
    std::fprintf(stderr, "%s\n", line.c_str());
}

void watchProbe(s32 frame) {
    if (frame % 20 != 0) return;
    static const char* const kNames[] = {"nState",        "nGameState",    "nGameMode",
                                         "g_nSubState",   "nGameMsgType",  "blnDialogActive",
                                         "blnSltDialog",  "blnPopupCurOn", "blnPopupCurOn2"};
    std::string values;
    for (const char* name : kNames) {
        s32 value = globalValue(name);
        // Only the low byte is printed, so 0x1203 shows as 3.
        if (std::strcmp(name, "g_nSubState") == 0) value &= 0xFF;
        values += std::string(name) + "=" + std::to_string(value) + " ";
    }
    std::fprintf(stderr, "W %d %s\n", frame, values.c_str());
}

void forceStateProbe(const char* value, s32 frame) {
    int at = 0, a = 0, b = 0;
    // The value must hold exactly "at:a:b" as three integers; otherwise, or on any other frame,
    // nothing is called.
    if (std::sscanf(value, "%d:%d:%d", &at, &a, &b) != 3 || at != frame) return;
    if (auto function = exportedAddress("SetCurrentState")) callGuest(*function, {static_cast<u32>(a), static_cast<u32>(b)});
}

// The game's 512x256 frame texture, left 384 columns, opaque.
void guestFrameProbe(const char* list, s32 frame) {
    for (const auto& entry : splitTokens(list, ',')) {
        const int number = std::atoi(entry.c_str());
        if (number != frame) continue;
        const TextureObject* found = nullptr;
        // The first matching texture in the map's iteration order is used. When none exists, the
        // return also skips the remaining list entries.
        for (const auto& [name, texture] : textures) {
            if (texture.width == 512 && texture.height == 256 && texture.hasImage()) {
                found = &texture;
                break;
            }
        }
        if (!found) return;
        std::vector<u32> pixels(384 * 256);
        for (size_t y = 0; y < 256; ++y) {
            // Rows start at y*384 in the copy and at y*512 in the texture; OR-ing 0xFF000000 sets
            // each pixel's top byte.
            for (size_t x = 0; x < 384; ++x) pixels[y * 384 + x] = found->pixels[y * 512 + x] | 0xFF000000u;
        }
        // The name comes from the parsed number: the list is free text and must not pick the path.
        const std::string path = "guestfb_" + std::to_string(number) + ".png";
        if (!writePngFile(path, pixels, 384, 256)) std::fprintf(stderr, "[dump] not saved: %s\n", path.c_str());
    }
}

void printStatistics(s32 framesRun) {
    const RenderStats& s = renderStats;
    std::fprintf(stderr, "raster: fast=%llu slow(persp=%llu gouraud=%llu env=%llu blend=%llu) fastPx=%llu slowPx=%llu\n",
                 static_cast<unsigned long long>(s.fastTriangles), static_cast<unsigned long long>(s.perspectiveTriangles),
                 static_cast<unsigned long long>(s.gouraudTriangles), static_cast<unsigned long long>(s.envTriangles),
                 static_cast<unsigned long long>(s.blendTriangles), static_cast<unsigned long long>(s.fastPixels),
                 static_cast<unsigned long long>(s.slowPixels));
    std::fprintf(stderr, "time in GL draw: %.2fs\n", s.glSeconds);
    if (std::getenv("VQ_PROFILE")) std::fprintf(stderr, "PROFILE total %llu\n", 0ULL);
    if (std::getenv("VQ_QUADSTAT")) {
        std::fprintf(stderr, "quad fast path: %llu hits, %llu misses\n", static_cast<unsigned long long>(s.quadHits),
                     static_cast<unsigned long long>(s.quadMisses));
    }
    std::fprintf(stderr, "headless run done: %d frames, %llu draw calls, %llu triangles\n", framesRun,
                 static_cast<unsigned long long>(s.drawCalls), static_cast<unsigned long long>(s.triangles));
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int runHeadless() {
    // The directory is made only when dumps are on. A failure is reported, and the run continues;
    // each dump that then cannot be saved reports itself.
    if (dumpEvery != 0) {
        std::error_code ec;
        std::filesystem::create_directories(dumpDir, ec);
        if (ec) std::fprintf(stderr, "[dump] cannot create %s: %s\n", dumpDir.c_str(), ec.message().c_str());
    }
    const InputScript script = parseScript(scriptText);
    const Probes probes;
    auto reportTime = std::chrono::steady_clock::now();
    double reportGl = renderStats.glSeconds;
    const char* slow = std::getenv("VQ_SLOWFRAMES");
    // Unset or non-numeric VQ_SLOWFRAMES gives 0, which turns the slow-frame report off.
    const double slowThreshold = slow ? std::atof(slow) : 0;
    s64 timeMs = 0;
    s32 frame = 0;

    // After the loop, frame counts the frames that ran, whichever condition ended it.
    for (; frame < headlessFrames && !quitRequested && !stopAtFrameBoundary(); ++frame) {
        if (frame > 0 && frame % 100 == 0) {
            // Both figures are per-frame averages over the last 100 frames. GL seconds times 1000
            // over 100 frames is times 10, so 0.5 s of GL prints 5.00 ms.
            const double total = millisecondsSince(reportTime) / 100.0;
            const double gl = (renderStats.glSeconds - reportGl) * 10.0;
            std::fprintf(stderr, "frames %4d-%4d: %6.2f ms/frame (GL %5.2f, game code %5.2f)\n", frame - 100, frame,
                         total, gl, total - gl);
            reportTime = std::chrono::steady_clock::now();
            reportGl = renderStats.glSeconds;
        }
        // Time advances before the frame runs, so frame 0 runs at 16 ms and frame n at 16(n+1).
        timeMs += kHeadlessFrameMs;

        for (const auto& event : script.events) {
            if (event.isKey) {
                // A key is held for b frames, or 2 when b is below 1: an event at frame 10 with b
                // 0 is released at 12, and with b 5 at 15. The s64 sum cannot overflow.
                const s32 hold = event.b >= 1 ? event.b : 2;
                if (event.frame == frame) scriptKey(event.a, true);
                if (s64(event.frame) + hold == frame) scriptKey(event.a, false);
            } else {
                if (event.frame == frame) scriptTouch(kTouchActionDown, event.a, event.b, timeMs);
                // The release uses the press's point and the release frame's time.
                if (s64(event.frame) + 2 == frame) scriptTouch(kTouchActionUp, event.a, event.b, timeMs);
            }
        }
        if (debugState) isGameplayState();
        // Snapshots and script input come before runGameFrame; the other probes run after it.
        if (probes.snap) snapProbe(probes.snap, frame);
        if (frontendCalls.aimFollowTick) frontendCalls.aimFollowTick();
        for (const auto& pad : script.pads) {
            // The pad button counts as pressed when b is not 0 and as released otherwise.
            if (pad.frame == frame && frontendCalls.mapControllerButton) frontendCalls.mapControllerButton(pad.button, pad.b != 0);
        }

        // The slow-frame figure times runGameFrame alone, without the input or probe work.
        const auto frameStart = std::chrono::steady_clock::now();
        const double glBefore = renderStats.glSeconds;
        runGameFrame(timeMs);
        const double frameMs = millisecondsSince(frameStart);
        if (slowThreshold > 0 && frameMs > slowThreshold) {
            std::fprintf(stderr, "[slow] frame %d: %.1f ms (GL %.1f ms)\n", frame, frameMs,
                         (renderStats.glSeconds - glBefore) * 1000.0);
        }

        if (probes.probeVk) virtualKeyProbe(probes.probeVk, frame);
        if (probes.peek) peekProbe(probes.peek, frame);
        if (probes.watchVars) watchVarsProbe(probes.watchVars, frame);
        if (probes.watch) watchProbe(frame);
        if (probes.forceState) forceStateProbe(probes.forceState, frame);
        if (frontendCalls.chooseOverlay) frontendCalls.chooseOverlay();
        if (probes.guestFb) guestFrameProbe(probes.guestFb, frame);
        // Frame 0 is always dumped. Names are zero-padded to five digits, so frame 42 becomes
        // dumpDir plus "/frame_00042.png".
        if (dumpEvery != 0 && frame % dumpEvery == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%05d.png", frame);
            saveReportedFramePng(dumpDir + name);
        }
    }
    // The frames that actually ran: Finish may end the run before the requested count.
    printStatistics(frame);
    return 0;
}
