#pragma once
// The question asked when the Android back key goes down on the title menu: leave the game?
#include <functional>

#include <SDL.h>

// The box as it is shown: an information box without a parent window, titled like the window,
// with "Cancel" (id 0, Escape) and "Exit" (id 1, Return). Its buttons live as long as the program.
SDL_MessageBoxData exitBoxDescription();

// Shows the box and blocks until it is answered; true means exit. Closing the box without a
// button stays. A box that cannot be shown at all counts as exit, after one line on stderr.
bool confirmExit();

// Seam for tests: shows a message box, as SDL_ShowMessageBox does (negative when it cannot).
extern std::function<int(const SDL_MessageBoxData* data, int* buttonId)> showMessageBox;
