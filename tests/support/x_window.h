#pragma once
// Questions to the X server of the window tests (DISPLAY), asked directly: which windows carry a
// title, a window's real size and the pixels it shows, and whether a window manager runs.
#include <string>
#include <vector>

#include "host/types.h"

// The windows (X ids) whose title is exactly title, at any depth below the root window.
std::vector<unsigned long> windowsTitled(const std::string& title);

// What a window shows, as the X server has it: width x height pixels 0xRRGGBB, top row first.
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<u32> pixels;
    u32 at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};
// Empty (0 x 0) when the window is gone or cannot be read.
WindowPicture captureWindow(unsigned long window);

// A window's state in words (mapped or not, position and size on the screen), for a failure's
// message.
std::string describeWindow(unsigned long window);

// True once a window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRunning();
