#pragma once
// The host's own drawing over the game's frame at the benchmark's render size: the hotbar
// layout in its three forms, the title-menu highlight, and the overlay choice.

// Prints each beside gameFrameMs (the game-like scene's rasterisation; 0 or less: not run).
// desktopGl: the desktop OpenGL window of the benchmark is open and current.
void benchOverlays(double gameFrameMs, int iterations, bool desktopGl);
