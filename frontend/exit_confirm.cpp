/*
 * Builds the exit question as an SDL message box description and asks it through a replaceable
 * function, which defaults to SDL's own and lets tests answer without a display; the chosen button
 * id alone decides the answer.
 */
#include "frontend/exit_confirm.h"

#include <cstdio>

std::function<int(const SDL_MessageBoxData*, int*)> showMessageBox = SDL_ShowMessageBox;

namespace {
constexpr int kCancelId = 0;
constexpr int kExitId = 1;
// Escape picks Cancel and Return picks Exit; the array has static storage, so the pointer stored
// in each description stays valid.
const SDL_MessageBoxButtonData kButtons[] = {
    {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kCancelId, "Cancel"},
    {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kExitId, "Exit"},
};
}  // namespace

SDL_MessageBoxData exitBoxDescription() {
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;
    data.title = "Velkin Quarrow QZ";
    data.message = "Are you sure you want to exit?";
    data.numbuttons = 2;
    data.buttons = kButtons;
    data.colorScheme = nullptr;
    return data;
}

bool confirmExit() {
    const SDL_MessageBoxData data = exitBoxDescription();
    // A box closed without pressing a button leaves the id as it was: that must mean "stay".
    int chosen = -1;
    if (showMessageBox(&data, &chosen) < 0) {
        std::fprintf(stderr, "[input] exit confirmation cannot be shown (%s): exiting\n", SDL_GetError());
        return true;
    }
    return chosen == kExitId;
}
