/*
 * Turns SDL host events into game key presses and frontend actions: handleHostEvent dispatches
 * keyboard, controller axes and buttons, controller hot-plug, pointer, window, render-reset and
 * quit events. Keys pressed from the D-pad, stick and trigger are remembered in shared state so
 * that each release sends the key that was pressed, and releaseAllInput drops all of it when the
 * window is resized, loses the pointer or focus, or the controller goes away. lastInputDevice
 * follows the device of the latest press. connectInput installs these handlers into frontendCalls,
 * and resetInput returns every piece of state to its starting value.
 */
#include "frontend/input.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/frontend_calls.h"
#include "frontend/fullscreen.h"
#include "frontend/game_events.h"
#include "frontend/soft_presenter.h"
#include "frontend/steering.h"
#include "frontend/screenshot.h"
#include "frontend/touch.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "host/headless.h"
#include "host/startup.h"
#include "host/stop_request.h"

s32 lastInputDevice = kDeviceKeyboard;
s32 padGlyphStyle = kGlyphLetters;
SDL_GameController* controller = nullptr;
bool triggerHeld = false;
bool hotkeyModifier = false;
// Per D-pad slot, the game key sent on press, or -1 when nothing is held; the release sends this
// stored key even if the game state changed in between.
s32 dpadKeys[4] = {-1, -1, -1, -1};
StickKeys stickKeys;

namespace {

// The stream handle that was current when the focus went, resumed when it comes back.
s32 focusMusicHandle = -1;

// Also clears mouseUsedLast, so a key or button press takes the focus back from the mouse.
void usedDevice(s32 device) {
    lastInputDevice = device;
    mouseUsedLast = false;
}

// --- Keyboard ---------------------------------------------------------------------------------

constexpr s32 kScancodeF11 = 68;
constexpr s32 kScancodeF12 = 69;
// SDL scancodes: Right 79, Left 80, Down 81, Up 82, which is why 140 - scancode yields game keys
// 61 down to 58.
constexpr s32 kScancodeRight = 79;
constexpr s32 kScancodeUp = 82;
constexpr s32 kScancodeLeftShift = 225;
constexpr s32 kScancodeRightShift = 229;

// The run's counter names the shot; a name that an earlier run's shot (or anything else) holds
// is passed over, so a picture is never replaced.
void screenshot(LoopState& loop) {
    // An empty PNG counts as failure: the counter still advances once, written stays Failed and
    // the failure message is printed.
    const std::vector<u8> png = encodeScreenshotPng();
    char name[32];
    FileWrite written = FileWrite::Failed;
    for (;;) {
        std::snprintf(name, sizeof name, "screenshot_%03d.png", loop.screenshotNumber);
        // At INT32_MAX the counter stops growing and that number is tried only once, so the
        // counter never overflows; e.g. with the counter at 7 and screenshot_007.png taken, the
        // next try is 008.
        const bool lastNumber = loop.screenshotNumber == INT32_MAX;
        if (!lastNumber) ++loop.screenshotNumber;
        if (png.empty()) break;
        written = writeNewFile(name, png.data(), png.size());
        // Only an existing name moves on to the next number; a write or any other failure ends the
        // search.
        if (written != FileWrite::Exists || lastNumber) break;
    }
    if (written == FileWrite::Written) {
        std::fprintf(stderr, "saved %s\n", name);
    } else {
        std::fprintf(stderr, "[input] could not save %s\n", name);
    }
}

void handleKey(const SDL_KeyboardEvent& key, LoopState& loop) {
    const s32 scancode = key.keysym.scancode;
    const bool down = key.type == SDL_KEYDOWN;
    const bool repeat = key.repeat != 0;
    // The back key: a press on a ready title screen asks to exit instead of reaching the game;
    // repeats are ignored, and releases or presses elsewhere go to the game as kKeyBack.
    if (scancode == SDL_SCANCODE_AC_BACK) {
        if (repeat) return;
        if (down && titleReady()) {
            // No box to ask with counts as Exit.
            const HostWait wait("the exit confirmation");
            if (!frontendCalls.confirmExit || frontendCalls.confirmExit()) quitRequested = true;
            return;
        }
        pressGameKey(kKeyBack, down);
        return;
    }
    // One toggle and one picture per press: a held key's auto-repeats would flip full screen
    // ten times a second or write a screenshot each.
    if (down && (scancode == kScancodeF11 || scancode == kScancodeF12)) {
        if (repeat) return;
        if (scancode == kScancodeF11) {
            toggleFullscreen(mainWindow);
        } else {
            screenshot(loop);
        }
        return;
    }
    // Runs before the repeat check, so auto-repeats of a held key also keep the keyboard as the
    // last device.
    if (down) usedDevice(kDeviceKeyboard);
    if (repeat) return;
    // Either shift key drives the dash trigger; a release of either one sends a release.
    if (scancode == kScancodeLeftShift || scancode == kScancodeRightShift) {
        dashTrigger(down);
        return;
    }
    // The arrows: right 61, left 60, down 59, up 58.
    const s32 gameKey = scancode >= kScancodeRight && scancode <= kScancodeUp
                            ? 140 - scancode
                            : androidKeyToGameKey(scancodeToAndroidKey(scancode));
    // Keys outside the arrows pass through the Android code table and then the game-key table; a
    // key neither table knows yields -1.
    pressGameKey(gameKey, down);
}

// --- Controller -------------------------------------------------------------------------------

// D-pad keys by slot (up, right, down, left): hotkeys in field play, directions elsewhere.
constexpr s32 kFieldDpadKeys[4] = {kKeyHot1, kKeyHot2, kKeyHot3, kKeyHot4};
constexpr s32 kMenuDpadKeys[4] = {kKeyUpDir, kKeyRightDir, kKeyDownDir, kKeyLeftDir};

// The key is chosen at press time: in field play, up with the left shoulder held gives kKeyHot5. A
// release with no stored key (e.g. after releaseAllInput) sends nothing.
void dpad(s32 slot, bool pressed) {
    if (pressed) {
        s32 key;
        if (isGameplayState()) {
            key = (slot == 0 && hotkeyModifier) ? kKeyHot5 : kFieldDpadKeys[slot];
        } else {
            key = kMenuDpadKeys[slot];
        }
        dpadKeys[slot] = key;
        pressGameKey(key, true);
        return;
    }
    if (dpadKeys[slot] == -1) return;
    const s32 key = dpadKeys[slot];
    dpadKeys[slot] = -1;
    pressGameKey(key, false);
}

// Presses beyond this magnitude on any axis count as using the controller.
constexpr s32 kAxisUseThreshold = 16001;
// Trigger hysteresis: a press needs more than 16000, and once held it stays held until the value
// falls to 8000 or below, so 12000 keeps a held trigger but does not start one.
constexpr s32 kTriggerPress = 16000;
constexpr s32 kTriggerRelease = 8000;
constexpr s64 kStickPress = 18000;
constexpr s64 kStickRelease = 12000;

void handleAxis(const SDL_ControllerAxisEvent& axis) {
    if (std::abs(static_cast<s32>(axis.value)) >= kAxisUseThreshold) usedDevice(kDeviceController);
    if (axis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        // Reads both triggers' current values, not just the event's; the larger one decides, so
        // either trigger alone holds dash.
        const s32 m = std::max<s32>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                                    SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        const bool pressed = m > (triggerHeld ? kTriggerRelease : kTriggerPress);
        if (pressed != triggerHeld) {
            triggerHeld = pressed;
            dashTrigger(pressed);
        }
    } else if (axis.axis == SDL_CONTROLLER_AXIS_LEFTX || axis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
        // Both stick axes are read fresh, so a motion on one axis still considers the other.
        mapStickToKeys(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX),
                       SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    }
}

s32 glyphStyleFor(SDL_GameControllerType type) {
    switch (type) {
        case SDL_CONTROLLER_TYPE_PS3:
        case SDL_CONTROLLER_TYPE_PS4:
        case SDL_CONTROLLER_TYPE_PS5:
            return kGlyphPlayStation;
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO:
        case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
            return kGlyphNintendo;
        default:
            return kGlyphLetters;
    }
}

// Only the removal of the controller in use matters; held input is released first so no key stays
// down, then any other connected controller is opened.
void controllerRemoved(SDL_JoystickID which, s64 nowMs) {
    if (!controller || which != SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))) return;
    releaseAllInput(nowMs);
    SDL_GameControllerClose(controller);
    controller = nullptr;
    openController();
}

// --- Window -----------------------------------------------------------------------------------

void pauseForFocus(LoopState& loop) {
    // The returned handle is kept for resumeAfterFocus; -1 when there is no callback. Every
    // frontend callback here is optional.
    focusMusicHandle = frontendCalls.pauseMusicForFocus ? frontendCalls.pauseMusicForFocus() : -1;
    if (frontendCalls.stopCurrentSound) frontendCalls.stopCurrentSound(false);
    if (frontendCalls.pauseEffectsForFocus) frontendCalls.pauseEffectsForFocus();
    callNativePause();
    loop.paused = true;
}

// Sound and effects restart before the native resume is called.
void resumeAfterFocus(LoopState& loop) {
    if (frontendCalls.resumeSound) frontendCalls.resumeSound(focusMusicHandle);
    if (frontendCalls.resumeEffectsAfterFocus) frontendCalls.resumeEffectsAfterFocus();
    loop.paused = false;
    callNativeResume();
}

void handleWindow(const SDL_WindowEvent& window, LoopState& loop, s64 nowMs) {
    const Uint8 e = window.event;
    // Held keys, touches and stick directions are dropped here, since their release events may
    // never arrive.
    if (e == SDL_WINDOWEVENT_RESIZED || e == SDL_WINDOWEVENT_SIZE_CHANGED || e == SDL_WINDOWEVENT_LEAVE ||
        e == SDL_WINDOWEVENT_FOCUS_LOST) {
        releaseAllInput(nowMs);
    }
    // No renderer state to refresh here: the software presenter letterboxes each frame into the
    // renderer's output as it is then, and a logical size would scale that picture a second time.
    if (e == SDL_WINDOWEVENT_FOCUS_LOST && !loop.paused) pauseForFocus(loop);
    if (e == SDL_WINDOWEVENT_FOCUS_GAINED && loop.paused) resumeAfterFocus(loop);
}

}  // namespace

// Maps SDL scancodes to Android key codes: A-Z (4-29) become 29-54 and 1-9 (30-38) become 8-16;
// unlisted scancodes give -1, which androidKeyToGameKey also maps to -1.
s32 scancodeToAndroidKey(s32 scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return scancode + 25;
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return scancode - 22;
    switch (scancode) {
        case SDL_SCANCODE_0: return 7;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 66;
        case SDL_SCANCODE_ESCAPE: return 4;
        case SDL_SCANCODE_BACKSPACE: return 67;
        case SDL_SCANCODE_TAB:
        case SDL_SCANCODE_F1: return 82;
        case SDL_SCANCODE_SPACE: return 62;
        case SDL_SCANCODE_SEMICOLON: return 74;
        case SDL_SCANCODE_LALT: return 57;
        default: return -1;
    }
}

// Several Android codes share one game key; unlisted codes, -1 included, give -1.
s32 androidKeyToGameKey(s32 code) {
    switch (code) {
        case 4: case 67: return kKeyBack;
        case 7: case 44: case 74: return kKeyExtra0;
        case 8: case 45: return kKeyHot1;
        case 9: case 51: return kKeyHot2;
        case 10: case 33: return kKeyHot3;
        case 11: case 46: return kKeyHot4;
        case 12: case 48: return kKeyHot5;
        case 31: return kKeyRightDir;
        case 32: case 34: case 47: return kKeyUpDir;
        case 37: return kKeyExtra3;
        case 52: case 57: case 77: case 84: return kKeyDownDir;
        case 54: return kKeyLeftDir;
        case 62: case 82: return kKeyMenu;
        case 66: return kKeyAction;
        default: return -1;
    }
}

// The left shoulder presses no key; it only sets the modifier that dpad reads when up is pressed.
void mapControllerButton(s32 button, bool pressed) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_X: pressGameKey(kKeyAction, pressed); break;
        case SDL_CONTROLLER_BUTTON_B: pressGameKey(kKeyBack, pressed); break;
        case SDL_CONTROLLER_BUTTON_Y: pressGameKey(kKeyExtra0, pressed); break;
        case SDL_CONTROLLER_BUTTON_BACK: pressGameKey(kKeyExtra3, pressed); break;
        case SDL_CONTROLLER_BUTTON_START: pressGameKey(kKeyMenu, pressed); break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: hotkeyModifier = pressed; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: dpad(0, pressed); break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: dpad(1, pressed); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: dpad(2, pressed); break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: dpad(3, pressed); break;
        case kDashButton: dashTrigger(pressed); break;
        default: break;
    }
}

void mapStickToKeys(s32 x, s32 y) {
    // Scripts pass any int: the stick's own range, and 64-bit arithmetic from there on.
    const s64 cx = std::clamp<s64>(x, -32768, 32767), cy = std::clamp<s64>(y, -32768, 32767);
    // The magnitudes are taken after clamping and in 64 bits, so -32768 negates without overflow.
    const s64 ax = cx < 0 ? -cx : cx, ay = cy < 0 ? -cy : cy;
    const s64 m = std::max(ax, ay);
    // Stick hysteresis: 18000 is needed to start a direction, and more than 12000 keeps one
    // already held.
    const s64 threshold = stickKeys.primary == -1 ? kStickPress : kStickRelease;
    StickKeys wanted;
    if (m > threshold) {
        const s32 h = cx > 0 ? kKeyRightDir : kKeyLeftDir;
        const s32 v = cy > 0 ? kKeyDownDir : kKeyUpDir;
        // Within 22.5 degrees of a diagonal: min / max above tan(22.5) = 0.414.
        if (!fourWay && isGameplayState() && std::min(ax, ay) * 1000 > m * 414) {
            wanted = {h, v};
        } else {
            // Outside the diagonal case one key, the stronger axis's; equal magnitudes pick the
            // vertical key.
            wanted.primary = ax <= ay ? v : h;
        }
    }
    // Releases go out before presses, and only keys that changed are sent, so a held direction is
    // not re-pressed on each motion event.
    const StickKeys old = stickKeys;
    if (old.primary != -1 && old.primary != wanted.primary) pressGameKey(old.primary, false);
    if (old.secondary != -1 && old.secondary != wanted.secondary) pressGameKey(old.secondary, false);
    if (wanted.primary != -1 && wanted.primary != old.primary) pressGameKey(wanted.primary, true);
    if (wanted.secondary != -1 && wanted.secondary != old.secondary) pressGameKey(wanted.secondary, true);
    stickKeys = wanted;
}

// Opens the first joystick that SDL knows as a game controller and that opens, and sets the button
// glyphs from its type; an already open controller is kept.
void openController() {
    if (controller) return;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* opened = SDL_GameControllerOpen(i);
        if (!opened) continue;
        controller = opened;
        padGlyphStyle = glyphStyleFor(SDL_GameControllerGetType(opened));
        const char* name = SDL_GameControllerName(opened);
        std::fprintf(stderr, "controller: %s\n", name ? name : "");
        return;
    }
}

// Clears held keys, touches, D-pad slots, the stick and the hotkey modifier.
void releaseAllInput(s64 nowMs) {
    releaseTouch(nowMs);
    releaseAllKeys();
    hotkeyModifier = false;
    std::fill(std::begin(dpadKeys), std::end(dpadKeys), -1);
    stickKeys = StickKeys{};
}

void handleHostEvent(const SDL_Event& event, LoopState& loop, s64 nowMs) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(event.key, loop);
            break;
        case SDL_CONTROLLERAXISMOTION:
            handleAxis(event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            // Only presses mark the controller as the last device; releases just forward the
            // button.
            if (down) usedDevice(kDeviceController);
            mapControllerButton(event.cbutton.button, down);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            openController();
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            controllerRemoved(event.cdevice.which, nowMs);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            handlePointerEvent(event, nowMs);
            break;
        case SDL_WINDOWEVENT:
            handleWindow(event.window, loop, nowMs);
            break;
        case SDL_RENDER_DEVICE_RESET:
            // SDL has discarded the renderer's textures, so the software presenter's are made
            // again.
            if (softRenderer) remakePresenterTextures(softRenderer);
            break;
        case SDL_QUIT:
            loop.running = false;
            break;
        default:
            break;
    }
}

void connectInput() {
    frontendCalls.handleEvent = handleHostEvent;
    // Opened before the first frame: the hints start with the controller's buttons.
    frontendCalls.openController = [] {
        openController();
        if (controller) usedDevice(kDeviceController);
    };
    // Every remaining frontend entry point forwards directly to these functions.
    frontendCalls.aimFollowTick = aimFollowTick;
    frontendCalls.queueTouch = queueTouch;
    frontendCalls.pressGameKey = pressGameKey;
    frontendCalls.mapControllerButton = mapControllerButton;
    frontendCalls.mapStickToKeys = mapStickToKeys;
    frontendCalls.diagonalPreRender = diagonalPreRender;
    frontendCalls.diagonalPostRender = diagonalPostRender;
}

// Closes any open controller and returns every input variable, steering and touch to its starting
// state.
void resetInput() {
    if (controller) SDL_GameControllerClose(controller);
    controller = nullptr;
    lastInputDevice = kDeviceKeyboard;
    padGlyphStyle = kGlyphLetters;
    mouseUsedLast = false;
    triggerHeld = hotkeyModifier = false;
    std::fill(std::begin(dpadKeys), std::end(dpadKeys), -1);
    stickKeys = StickKeys{};
    focusMusicHandle = -1;
    resetSteering();
    resetTouch();
}
