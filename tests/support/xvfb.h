#pragma once
// One X server for the window tests of a test process. Xvfb picks a free display number itself
// (-displayfd), so tests running in parallel never race for one; it is stopped at exit.
#include <string>

// Starts the server on first use and points DISPLAY at it; the display name (":N"), or an
// empty string when Xvfb could not be started. Screen 0 is 3200x2400 at 24 bits. Mesa's
// libraries are loaded then and stay until exit, so the leak check can name what they hold.
std::string sharedXvfbDisplay();
