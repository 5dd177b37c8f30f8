/*
 * Turns mouse and finger input into touch events on gameEvents. One finger at a time is followed
 * and pushed back into SDL as left-button mouse events, so both kinds of input reach queueTouch
 * through handleMouseButton and the motion case of handlePointerEvent. Window positions are mapped
 * to game points through the active presenter's letterbox and renderScale. In gameplay with the
 * hotbar HUD, remapHotbarTouch also applies. queueTouch then filters: the route state makes a
 * delivered down always get its up, and moves are thinned by time, distance and queue size.
 */
#include "frontend/touch.h"

#include <cmath>

#include "frontend/frontend_calls.h"
#include "frontend/game_events.h"
#include "frontend/input.h"
#include "frontend/layout.h"
#include "frontend/soft_presenter.h"
#include "frontend/steering.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/loader.h"
#include "host/startup.h"

bool leftButtonHeld = false;
s64 trackedFinger = -1;
LastTouch lastTouch;

namespace {

// Where the touch between a down and its up stands with the game.
enum class TouchRoute { None, Delivered, Dropped };
// Set by each down and cleared by each up; moves consult it to skip a touch whose down was
// dropped.
TouchRoute route = TouchRoute::None;

// The game's own buttons that hotbar taps land on, in game units: the five hotkey slots of its
// bottom bar, and the spot that taps on the bar's lower strip and gaps go to.
constexpr float kSlotButtonY = 433.125f;
constexpr float kSlotButtonX[hotbar::kSlots] = {107200.0f / 384, 137600.0f / 384, 168000.0f / 384, 198400.0f / 384,
                                               228800.0f / 384};
constexpr float kBarSpotX = 125.0f;
constexpr float kBarSpotY = 459.375f;
// The game's rows are 480/256 of its texture's; with the hotbar hidden the world is shown with
// worldScaleY instead.
constexpr float kGameRowScale = 480.0f / 256.0f;

// The title screen's corner that hides the "more games" button.
bool titleGuardCovers(float x, float y) {
    if (moreGames) return false;
    // Covers only game points right of x 480 and below y 400, and only while nState reads 4.
    return y > 400 && x > 480 && readGuestGlobal("nState") == 4;
}

// Also rejects NaN, which pointOrUnmappable uses for positions that could not be mapped.
bool mappable(float x, float y) {
    return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxTouchCoordinate &&
           std::fabs(y) <= kMaxTouchCoordinate;
}

void deliver(s32 type, float x, float y, s64 nowMs) {
    // The event gets rounded ints, but lastTouch keeps the unrounded point for distance checks and
    // substituted ups.
    gameEvents.push_back({type, static_cast<s32>(std::lroundf(x)), static_cast<s32>(std::lroundf(y))});
    lastTouch = {type, x, y, nowMs};
}

// Without a window the size stays 1x1; false only when SDL reports a size below 1.
bool windowSize(s32& w, s32& h) {
    w = h = 1;
    if (mainWindow) SDL_GetWindowSize(mainWindow, &w, &h);
    return w >= 1 && h >= 1;
}

void pushMouseEvent(Uint32 type, s32 x, s32 y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
        event.motion.xrel = 99;  // counts as mouse use
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
    }
    SDL_PushEvent(&event);
}

// A window position that no mapping accepts: the finger's point was not a number.
constexpr s32 kNoWindowPosition = INT32_MIN;

void handleFinger(const SDL_TouchFingerEvent& finger) {
    // The first finger down while none is tracked is followed; other fingers are ignored until it
    // lifts.
    if (finger.type == SDL_FINGERDOWN && trackedFinger == -1) trackedFinger = finger.fingerId;
    if (finger.fingerId != trackedFinger) return;
    // Cleared before the up is pushed, so the next finger down can be tracked.
    if (finger.type == SDL_FINGERUP) trackedFinger = -1;
    s32 w, h;
    windowSize(w, h);
    s32 x = kNoWindowPosition, y = kNoWindowPosition;
    // finger.x and finger.y are fractions of the window; this scales them to window pixels.
    const float fx = static_cast<float>(w) * finger.x, fy = static_cast<float>(h) * finger.y;
    if (mappable(fx, fy)) {
        x = static_cast<s32>(fx);
        y = static_cast<s32>(fy);
        SDL_Rect display;
        // x is stretched only when display 0's bounds can be read; y never is.
        if (SDL_GetDisplayBounds(0, &display) == 0) x = stretchFingerX(x, w, display.w);
    }
    const Uint32 type = finger.type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN
                        : finger.type == SDL_FINGERUP ? SDL_MOUSEBUTTONUP
                                                      : SDL_MOUSEMOTION;
    pushMouseEvent(type, x, y);
}

// The window position in game space, or nothing (as unmappable coordinates for queueTouch).
GamePoint pointOrUnmappable(s32 x, s32 y) {
    // NaN makes queueTouch's mappable check fail for the point.
    if (x == kNoWindowPosition || y == kNoWindowPosition) return {NAN, NAN};
    return windowToGamePoint(static_cast<float>(x), static_cast<float>(y)).value_or(GamePoint{NAN, NAN});
}

void handleMouseButton(const SDL_MouseButtonEvent& button, s64 nowMs) {
    lastInputDevice = kDeviceMouse;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    // The right button presses and releases the back key wherever the pointer is.
    if (button.button == SDL_BUTTON_RIGHT) {
        pressGameKey(kKeyBack, down);
        return;
    }
    if (button.button != SDL_BUTTON_LEFT) return;
    const GamePoint p = pointOrUnmappable(button.x, button.y);
    if (down) {
        mouseUsedLast = true;
        leftButtonHeld = true;
        // Capture keeps the button-up arriving if the pointer leaves the window during a drag.
        SDL_CaptureMouse(SDL_TRUE);
        // Queued even when unmappable; queueTouch then marks the whole touch dropped.
        queueTouch(0, p.x, p.y, nowMs);
        return;
    }
    SDL_CaptureMouse(SDL_FALSE);
    // An up with no matching down queues nothing.
    if (!leftButtonHeld) return;
    leftButtonHeld = false;
    queueTouch(1, p.x, p.y, nowMs);
}

}  // namespace

std::optional<GamePoint> letterboxedWindowToFramebuffer(float x, float y, s64 windowW, s64 windowH, s64 drawableW,
                                                        s64 drawableH, s64 framebufferW, s64 framebufferH) {
    if (windowW < 1 || windowH < 1 || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto box = fitLetterbox(drawableW, drawableH, framebufferW, framebufferH);
    if (!box) return std::nullopt;
    // Scales to drawable pixels, which differ from window pixels on high-DPI windows, then removes
    // the letterbox. Example: if fitLetterbox gives offset (0,0) and scale 2 for a 1600x960
    // drawable in an 800x480 window, then window (100,50) goes to drawable (200,100) and
    // framebuffer (100,50).
    const float px = (x * static_cast<float>(drawableW) / static_cast<float>(windowW) - box->offsetX) / box->scale;
    const float py = (y * static_cast<float>(drawableH) / static_cast<float>(windowH) - box->offsetY) / box->scale;
    return GamePoint{px, py};
}

std::optional<GamePoint> windowToGamePoint(float x, float y) {
    GamePoint p{0, 0};
    s32 ww, wh;
    if (!windowSize(ww, wh) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    // Both presenters letterbox the frame themselves (fitLetterbox) into what they draw on: the
    // OpenGL drawable, or the renderer's output.
    int dw = 0, dh = 0;
    if (gpuActive) {
        // With no window, dw and dh stay 0 and fitLetterbox decides the outcome.
        if (mainWindow) SDL_GL_GetDrawableSize(mainWindow, &dw, &dh);
    } else if (softRenderer) {
        if (!rendererOutputSize(softRenderer, dw, dh)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    const auto mapped = letterboxedWindowToFramebuffer(x, y, ww, wh, dw, dh, framebufferWidth, framebufferHeight);
    if (!mapped) return std::nullopt;
    p = *mapped;
    p.x /= renderScale;
    p.y /= renderScale;
    // Checked after renderScale, so an out-of-range result is rejected before the hotbar remap.
    if (!mappable(p.x, p.y)) return std::nullopt;
    if (hotbarHud && inGameplay) remapHotbarTouch(p.x, p.y);
    return p;
}

s32 stretchFingerX(s32 x, s32 windowW, s32 displayW) {
    // Example: window 800 on a 1600-wide display gives pull 0.5^3.2 ≈ 0.109, so x 0 maps to about
    // 356.
    if (displayW <= windowW || windowW < 1) return x;
    const float w = static_cast<float>(windowW);
    const float pull = std::pow(w / static_cast<float>(displayW), 3.2f);
    return static_cast<s32>(w * 0.5f + (static_cast<float>(x) - w * 0.5f) * pull);
}

void queueTouch(s32 action, float x, float y, s64 nowMs) {
    const bool ok = mappable(x, y) && !titleGuardCovers(x, y);
    if (action == 0) {
        // The down decides the route for the whole touch.
        route = ok ? TouchRoute::Delivered : TouchRoute::Dropped;
        if (ok) deliver(kTouchDown, x, y, nowMs);
        return;
    }
    if (action == 1) {
        const TouchRoute was = route;
        route = TouchRoute::None;
        // An up arriving with route None still delivers when its point is mappable.
        if (ok && was != TouchRoute::Dropped) {
            deliver(kTouchUp, x, y, nowMs);
        } else if (was == TouchRoute::Delivered) {
            // The game saw the finger go down: it must see it go up, where it last saw it.
            deliver(kTouchUp, lastTouch.x, lastTouch.y, nowMs);
        }
        return;
    }
    if (!ok || route == TouchRoute::Dropped) return;
    if (gameEvents.size() >= kMaxQueuedEventsForMoves) return;
    // After a down or move, the next move must come more than 150 ms later. Example: last at 1000,
    // a move at 1150 is dropped. After an up, any time passes.
    const s64 gap = (lastTouch.type == kTouchDown || lastTouch.type == kTouchMove) ? 150 : 0;
    if (nowMs - lastTouch.timeMs <= gap) return;
    // The move must also be more than 3 game units away on at least one axis.
    if (std::fabs(x - lastTouch.x) <= 3 && std::fabs(y - lastTouch.y) <= 3) return;
    deliver(kTouchMove, x, y, nowMs);
}

void remapHotbarTouch(float& x, float& y) {
    // The world's y: the presented y divided by worldScaleY and rescaled to the game's rows.
    const float worldY = y / worldScaleY * kGameRowScale;
    if (hotbarHidden) {
        y = worldY;
        return;
    }
    // u and v are the point in hotbar grid cells, with columns counted from the centre column.
    const float u = (x - hotbar::kCentreX) / hotbar::kPixel + hotbar::kCentreColumn;
    const float v = (y - hotbar::kGridTop) / hotbar::kPixel;
    if (!(u >= 0 && u < hotbar::kGridColumns && v >= 0 && v < hotbar::kGridRows)) {
        y = worldY;
        return;
    }
    if (v < hotbar::kSlotSize) {
        // Integer division picks the slot; a u past the slot's width lies in the gap and falls
        // through to the bar spot.
        const s32 slot = static_cast<s32>(u) / hotbar::kSlotPitch;
        if (u - static_cast<float>(slot * hotbar::kSlotPitch) < hotbar::kSlotSize) {
            x = kSlotButtonX[slot];
            y = kSlotButtonY;
            return;
        }
    }
    x = kBarSpotX;
    y = kBarSpotY;
}

void handlePointerEvent(const SDL_Event& event, s64 nowMs) {
    switch (event.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            handleFinger(event.tfinger);
            break;
        case SDL_MOUSEMOTION: {
            // Motion of 4 or more pixels marks the mouse as last used; the finger's synthetic
            // motion, with xrel 99, always does.
            const s64 travel = std::abs(s64(event.motion.xrel)) + std::abs(s64(event.motion.yrel));
            if (travel >= 4) lastInputDevice = kDeviceMouse;
            if (!leftButtonHeld) break;
            const GamePoint p = pointOrUnmappable(event.motion.x, event.motion.y);
            queueTouch(2, p.x, p.y, nowMs);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handleMouseButton(event.button, nowMs);
            break;
        default:
            break;
    }
}

void releaseTouch(s64 nowMs) {
    if (leftButtonHeld) {
        leftButtonHeld = false;
        // lastTouch is already in game units, so this up goes through the same route checks as any
        // other.
        queueTouch(1, lastTouch.x, lastTouch.y, nowMs);
    }
    SDL_CaptureMouse(SDL_FALSE);
    trackedFinger = -1;
}

// Unlike releaseTouch, queues nothing and leaves the mouse capture as it is.
void resetTouch() {
    leftButtonHeld = false;
    trackedFinger = -1;
    lastTouch = LastTouch{};
    route = TouchRoute::None;
}
