#include <gtest/gtest.h>

#include <SDL.h>

#include "support/xvfb.h"

// The shared server accepts a real window: the window tests rely on nothing more.
TEST(SharedXvfb, OpensAWindowOnItsDisplay) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    EXPECT_EQ(display, sharedXvfbDisplay());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("t", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
