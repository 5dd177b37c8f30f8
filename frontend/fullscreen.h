#pragma once
// F11: desktop full screen on and off, with the window really taking the size SDL then reports.
#include <SDL.h>

// Toggles desktop full screen on window. Where no window manager carries the change out (an X
// server without one), the window is placed by the host itself: over the whole display, and
// back where it was. The presenters letterbox into the size SDL reports, so that size must be
// the window's real one after every toggle.
void toggleFullscreen(SDL_Window* window);

// For a window created in desktop full screen (--fullscreen): the same placement as F11's, when
// no window manager made the window cover the display.
void settleFullscreenWindow(SDL_Window* window);
