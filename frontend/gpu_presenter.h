#pragma once
// The OpenGL presenter: a desktop context on the game's window with one framebuffer object of the
// render size, into which the GPU back end draws the game's frame; each present letterboxes the
// FBO's texture (or, in field play with the hotbar on, the hotbar layout) into the window, adds
// the title-menu highlight and the overlay, and swaps.
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "frontend/layout.h"
#include "frontend/overlay_image.h"
#include "host/types.h"

extern SDL_Window* gpuWindow;
extern SDL_GLContext gpuContext;
// The FBO and its colour texture (desktop names; 0 without a presenter).
extern u32 fbo;
extern u32 fboTexture;

// Sets up the presenter on a window made with the OpenGL flag. False, after one line on standard
// error and with everything it made released, when the context, framebuffer objects, the render
// size or the set-up itself fails; the caller then falls back to the software presenter.
bool initGpuPresenter(SDL_Window* window);
// Shows the FBO's frame in the window and swaps; the FBO is bound again afterwards.
void presentGpu(s32 menuIndex, const OverlayImage* overlay);

// Writes the window capture: width x height BGRA pixels, bottom row first, as a 32-bit BMP.
// False, after one line on standard error naming the file, when the picture is too large for
// the format or the file cannot be created, written or put in place.
bool writeWindowCapture(const std::string& path, s64 width, s64 height, const std::vector<u8>& bgra);

// The window capture (VQ_WINSHOT): field-play frames presented so far, and whether it was made.
extern s32 winshotFrames;
extern bool winshotDone;

// What tests put in place of things a test machine cannot do or show.
struct GpuPresenterSeams {
    // Stands in for SDL_GL_CreateContext.
    std::function<SDL_GLContext(SDL_Window*)> createContext;
    // Stands in for glGetString (drivers may answer null).
    std::function<const u8*(u32 name)> getString;
    // Stands in for glCheckFramebufferStatus's answer.
    std::function<u32()> framebufferStatus;
    // Runs just before set-up looks for GL errors.
    std::function<void()> beforeSetupErrorCheck;
    // Stands in for SDL_GL_GetDrawableSize.
    std::function<void(SDL_Window*, int*, int*)> drawableSize;
    // Runs just before each swap, with the window framebuffer bound and the frame drawn.
    std::function<void(int drawableWidth, int drawableHeight)> beforeSwap;
};
extern GpuPresenterSeams gpuPresenterSeams;

// Releases the presenter (tests make several in one process); gpuActive becomes false.
void shutdownGpuPresenter();
