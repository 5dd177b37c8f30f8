#pragma once
// The window as the window system has it. SDL's own idea of a window's size can differ from the
// real one: under X11 without a window manager (or with one that ignores the request), SDL
// reports a desktop full-screen window at the display's size while the window itself never
// changed. These ask and move such a window directly.
#include <optional>

#include <SDL.h>

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's position on the screen and its real size in pixels, when nothing but the host
// places the window: under X11 with no window manager running. Nothing otherwise: a window
// manager carries out SDL's requests itself, and elsewhere SDL's own size is the truth.
std::optional<ScreenRect> unmanagedWindowRect(SDL_Window* window);

// Moves and sizes the window through the window system itself; false where that is not done
// (every system but X11) or it failed. A window manager, when there is one, may still adjust it.
bool placeWindowDirectly(SDL_Window* window, const ScreenRect& rect);
