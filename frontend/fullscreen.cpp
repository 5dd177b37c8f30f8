#include "frontend/fullscreen.h"

#include <optional>

#include "platform/window_placement.h"

namespace {

// Where the window was before it went full screen, when the host places it itself.
std::optional<ScreenRect> windowedRect;

bool sameSize(const ScreenRect& a, const ScreenRect& b) { return a.width == b.width && a.height == b.height; }

void coverDisplay(SDL_Window* window, const ScreenRect& real) {
    // SDL reports the display's size for the window already; the window is made that size.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
    const ScreenRect display{bounds.x, bounds.y, bounds.w, bounds.h};
    if (sameSize(real, display)) return;
    // A window made full screen at its creation was never placed otherwise: where it is now is
    // where it goes back to.
    if (!windowedRect) windowedRect = real;
    placeWindowDirectly(window, display);
}

void restoreWindowed(SDL_Window* window, const ScreenRect& real) {
    if (windowedRect && !sameSize(real, *windowedRect)) {
        // SDL reaches the window system itself here, and takes the new size as its own.
        SDL_SetWindowSize(window, windowedRect->width, windowedRect->height);
        SDL_SetWindowPosition(window, windowedRect->x, windowedRect->y);
    }
    // Whatever happened, SDL's size is made the window's real one.
    const std::optional<ScreenRect> now = unmanagedWindowRect(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (now && (now->width != w || now->height != h)) SDL_SetWindowSize(window, now->width, now->height);
}

}  // namespace

void toggleFullscreen(SDL_Window* window) {
    if (!window) return;
    const bool leaving = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!leaving) windowedRect = unmanagedWindowRect(window);
    SDL_SetWindowFullscreen(window, leaving ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Only a window that nothing else places can differ from what SDL reports.
    const std::optional<ScreenRect> real = unmanagedWindowRect(window);
    if (!real) return;
    if (leaving) {
        restoreWindowed(window, *real);
    } else {
        coverDisplay(window, *real);
    }
}

void settleFullscreenWindow(SDL_Window* window) {
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) return;
    if (const std::optional<ScreenRect> real = unmanagedWindowRect(window)) coverDisplay(window, *real);
}
