// The program's entry point; SDL's own main wrapper is not used (SDL_SetMainReady at start-up).
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "host/startup.h"

int main(int argc, char** argv) { return runHost(argc, argv); }
