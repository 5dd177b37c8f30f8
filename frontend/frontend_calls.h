#pragma once
// The frontend's entry points as the start-up code and the loops call them: presenting frames,
// the window icon, the audio mixer, input translation, screenshots and the steering hooks.
// Each is empty until its module connects it in connectFrontend(); an empty entry is skipped,
// so a run without a presenter shows an empty window and goes on.
#include <functional>
#include <string>

#include <SDL.h>

#include "host/types.h"

struct LoopState;

struct FrontendCalls {
    // Presentation: set-up of the OpenGL presenter on a window (false: not usable), one frame
    // through it, or one frame through the SDL renderer of the software path.
    std::function<bool(SDL_Window*)> initGpuPresenter;
    std::function<void()> presentGpu;
    std::function<void()> presentSoftware;
    // Picks the overlay for the frame about to be presented.
    std::function<void()> chooseOverlay;
    std::function<void(SDL_Window*)> setWindowIcon;
    // The mixer that SDL's audio thread calls; without it no audio device is opened.
    SDL_AudioCallback audioCallback = nullptr;

    // Input: one SDL event of the interactive loop's drain at the turn's game time (may pause or
    // end the loop), the controller opened before the first turn, and the input script's entries.
    std::function<void(const SDL_Event&, LoopState&, s64 nowMs)> handleEvent;
    std::function<void()> openController;
    std::function<void()> aimFollowTick;
    // A touch in the game's 800x480 space: action 0 down, 1 up, 2 move (the touch module turns
    // it into the game's event type).
    std::function<void(s32 action, float x, float y, s64 nowMs)> queueTouch;
    std::function<void(s32 key, bool pressed)> pressGameKey;
    std::function<void(s32 button, bool pressed)> mapControllerButton;
    std::function<void(s32 x, s32 y)> mapStickToKeys;
    // The steering hooks around each timer's Render.
    std::function<void()> diagonalPreRender;
    std::function<void()> diagonalPostRender;

    // Writes the composed frame as a PNG; false when the file could not be written.
    std::function<bool(const std::string& path)> saveScreenshotPng;
    // Asks the player whether to leave the game; true means exit. Empty: no box, exit.
    std::function<bool()> confirmExit;

    // Sound at focus changes: pauses the current stream's voice in place and answers the stream
    // handle that was current (-1 when none); stops the kind's current sound; sets playing again
    // a voice that the focus pause stopped.
    std::function<s32()> pauseMusicForFocus;
    std::function<void(bool stream)> stopCurrentSound;
    std::function<void(s32 handle)> resumeSound;
    // Every other effect silent while the focus is away, looping ones resumed when it returns.
    std::function<void()> pauseEffectsForFocus;
    std::function<void()> resumeEffectsAfterFocus;
};

extern FrontendCalls frontendCalls;

// The latest press came from the left mouse button or a finger (input translation sets and
// clears it); the interactive loop shows the game's on-screen keys while it holds.
extern bool mouseUsedLast;

// Fills frontendCalls with every frontend module that exists; called once at start-up.
void connectFrontend();
// The sound operations of a focus change, on their own (tests of the focus handling use them).
void connectFocusSound();
