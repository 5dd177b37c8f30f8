#pragma once
// The pointer as the game's finger: the left mouse button (and one real finger, turned into
// mouse events first) becomes touches in the game's 800x480 space, mapped through either
// presenter's letterbox, filtered and queued; taps on the host hotbar move onto the game's own
// buttons; the right button is the back key.
#include <optional>

#include <SDL.h>

#include "host/types.h"

// A touch is in progress (left button or the tracked finger is down).
extern bool leftButtonHeld;
// The one finger followed, -1 none.
extern s64 trackedFinger;
// The last queued touch, with unrounded game coordinates.
struct LastTouch {
    s32 type = 0;
    float x = 0;
    float y = 0;
    s64 timeMs = 0;
};
extern LastTouch lastTouch;

struct GamePoint {
    float x;
    float y;
};

// Touch coordinates beyond this many game units are no point of the game's screen (and could
// not be rounded to an int): they count as unmappable.
constexpr float kMaxTouchCoordinate = 16777216.0f;
// Past this many queued game events, touch moves are dropped (nothing else is).
constexpr size_t kMaxQueuedEventsForMoves = 4096;

// A window position in framebuffer pixels through the OpenGL presenter's centred letterbox: the
// window of windowW x windowH shows a drawable of drawableW x drawableH. Nothing when a size is
// below 1x1 or the point is not finite.
std::optional<GamePoint> letterboxedWindowToFramebuffer(float x, float y, s64 windowW, s64 windowH, s64 drawableW,
                                                        s64 drawableH, s64 framebufferW, s64 framebufferH);
// A window position in the game's space through the presenter in use, with the hotbar remap in
// field play; nothing when it cannot be mapped.
std::optional<GamePoint> windowToGamePoint(float x, float y);
// A finger's window x pulled toward the window's centre on a display wider than the window, so
// that a finger reaches the picture's edge before the window's.
s32 stretchFingerX(s32 x, s32 windowW, s32 displayW);

// Queues a touch: action 0 down, 1 up, 2 move, at game point (x, y) and game time nowMs. A touch
// whose down reached the game always gets its up; a dropped down drops its moves and up.
void queueTouch(s32 action, float x, float y, s64 nowMs);
// A tap on the host hotbar onto the game's own button; other points get the world's y scale.
void remapHotbarTouch(float& x, float& y);

// The pointer branch of the event handling: mouse motion and buttons, and fingers.
void handlePointerEvent(const SDL_Event& event, s64 nowMs);
// Ends a touch in progress with an up at the last touch's point, ends the mouse capture and
// forgets the tracked finger.
void releaseTouch(s64 nowMs);

void resetTouch();
