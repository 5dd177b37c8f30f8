/*
 * Times the host's own drawing over a game frame: hotbar composition, hint-panel and title blends,
 * the software frame composition, the SDL software presentation, OpenGL quads when a desktop
 * context is current, and the overlay choice with and without a device change. benchOverlays first
 * sets shared globals (texture 1 as a 512x256 frame texture, the framebuffer size, the render
 * scale, the hotbar and gameplay flags) and then connects the hotbar forms, so the timed calls
 * read that state. Each median is printed beside gameFrameMs with their ratio. currentOverlay
 * points at a local image only while the composition is timed and is reset to null before
 * returning.
 */
#include "gl_bench_overlays.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frontend/hint_overlay.h"
#include "frontend/hotbar.h"
#include "frontend/input.h"
#include "frontend/layout.h"
#include "frontend/soft_presenter.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "gl_bench_scenes.h"
#include "gl_bench_timing.h"

using namespace glbench;

namespace {

// A frame texture with a picture-like content.
std::vector<u32> frameTexels() {
    // x / 2 in the low byte, y in the next, (x + y) & 0xFF in the third, alpha 255: texel (10, 3)
    // is 0xFF0D0305.
    std::vector<u32> t(512 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 512; ++x) t[y * 512 + x] = (x / 2) | y << 8 | ((x + y) & 0xFF) << 16 | 0xff000000u;
    return t;
}

// The ratio column is filled only when the game-frame time is positive, which also avoids dividing
// by zero.
void line(const char* what, double ms, double gameFrameMs) {
    if (gameFrameMs > 0)
        std::printf("  %-58s %9.3f %9.3f %7.2f\n", what, ms, gameFrameMs, ms / gameFrameMs);
    else
        std::printf("  %-58s %9.3f %9s %7s\n", what, ms, "n/a", "");
}

}  // namespace

void benchOverlays(double gameFrameMs, int iterations, bool desktopGl) {
    const std::vector<u32> texels = frameTexels();
    // Relative to an 800-pixel width: 1600 / 800 gives 2.
    const float scale = float(kWidth) / 800.0f;
    const auto box = fitLetterbox(kWidth, kHeight, kWidth, kHeight);
    // The frame as the presenters find it: the game's 512x256 frame texture among its textures,
    // field play with the hotbar on, the forms connected as the frontend connects them.
    textures.clear();
    // Name 1 holds the frame texture, as the first guest texture does in the scenes; clearing
    // first leaves it the only entry.
    TextureObject& frame = textures[1];
    frame.width = 512;
    frame.height = 256;
    frame.pixels = texels;
    framebufferWidth = kWidth;
    framebufferHeight = kHeight;
    ensureFramebufferSize();
    renderScale = scale;
    hotbarHud = true;
    inGameplay = true;
    // Runs after the globals above are set, as the frontend connects the forms.
    connectHotbarForms();
    std::vector<u32> out(size_t(kWidth) * kHeight);
    // The hint panel of a menu, and the title screen's picture.
    const OverlayGameState menu{6, 0, 0, false, false};
    const OverlayImage* panel = chooseOverlayFor(menu, kHintsAuto, kDeviceKeyboard, 0, kWidth, kHeight);
    const OverlayImage* title =
        chooseOverlayFor(OverlayGameState{4, 0, 0, true, false}, kHintsAuto, kDeviceKeyboard, 0, kWidth, kHeight);
    // Copies, with an empty image when no overlay is chosen, so the blends and presenters get an
    // object either way.
    const OverlayImage panelImage = panel ? *panel : OverlayImage{};
    const OverlayImage titleImage = title ? *title : OverlayImage{};

    std::printf("Overlays at %dx%d, one thread, median of %d runs (ms)\n", kWidth, kHeight, iterations);
    std::printf("  %-58s %9s %9s %7s\n", "drawing", "host", "frame", "ratio");
    // Writes a kWidth x kHeight frame into out from the 512x256 texels.
    const double hotbarMs = medianMs(iterations, [&] {
        composeHotbarLayout(texels.data(), out.data(), kWidth, kHeight, scale, worldScaleY, false);
    });
    line("hotbar layout, per pixel", hotbarMs, gameFrameMs);
    const double panelMs = medianMs(iterations, [&] { blendOverlayInto(panelImage, out); });
    line("hint panel blend, per pixel", panelMs, gameFrameMs);
    // composeSoftwareFrame draws with currentOverlay, so it must point at the panel while timed;
    // it is reset at the end because panelImage is local.
    currentOverlay = &panelImage;
    const double composedMs = medianMs(iterations, [&] { composeSoftwareFrame(); });
    line("hotbar and hint panel, composeSoftwareFrame", composedMs, gameFrameMs);
    const double titleMs = medianMs(iterations, [&] { blendTitleHighlight(out.data(), kWidth, kHeight, scale, 1); });
    line("title-menu highlight blend, per pixel", titleMs, gameFrameMs);
    line("title picture blend, per pixel", medianMs(iterations, [&] { blendOverlayInto(titleImage, out); }),
         gameFrameMs);

    // The direct path: the frame texture's texels sent to SDL, then presentSoftware on SDL's
    // software renderer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
    // A renderer only when the surface exists; both are released below, the renderer first.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 512, 256);
        // No blending, so each update replaces the texture's contents outright.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        line("direct path, hotbar and hint panel (presentSoftware, SDL)", medianMs(iterations, [&] {
                 // Pitch 2048 = 512 texels * 4 bytes.
                 SDL_UpdateTexture(texture, nullptr, texels.data(), 2048);
                 presentSoftware(renderer, texture, frame, true, &panelImage, -1, *box);
                 SDL_RenderFlush(renderer);
             }),
             gameFrameMs);
        line("direct path, title picture and highlight (presentSoftware)", medianMs(iterations, [&] {
                 SDL_UpdateTexture(texture, nullptr, texels.data(), 2048);
                 presentSoftware(renderer, texture, frame, false, &titleImage, 1, *box);
                 SDL_RenderFlush(renderer);
             }),
             gameFrameMs);
        SDL_DestroyTexture(texture);
        dropOverlayTexture();
        SDL_DestroyRenderer(renderer);
    }
    if (surface) SDL_FreeSurface(surface);

    if (desktopGl) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // The frame gets a real GL name for the GL path and is marked dirty; hostName is set back
        // to 0 once the name is deleted.
        frame.hostName = name;
        frame.dirty = true;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom 0 and top kHeight: y grows upward here, unlike the scenes' projection.
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        line("hotbar layout and highlight, OpenGL quads (glFinish)", medianMs(iterations, [&] {
                 drawHotbarGl(frame, *box, scale, worldScaleY, false, true);
                 drawTitleHighlightGl(*box, scale, 1);
                 // Waits for the GL work so it is inside the timed interval.
                 glFinish();
             }),
             gameFrameMs);
        glDeleteTextures(1, &name);
        frame.hostName = 0;
    }

    // The overlay choice on a menu: the same device every frame, or a new one each time.
    line("overlay choice, unchanged", medianMs(iterations, [&] {
             chooseOverlayFor(menu, kHintsAuto, kDeviceKeyboard, 0, kWidth, kHeight);
         }),
         gameFrameMs);
    s32 device = 0;
    line("overlay choice, rebuilt (device switch)", medianMs(iterations, [&] {
             // Cycles 0, 1, 2, so each call gets a different device from the call before.
             device = (device + 1) % 3;
             chooseOverlayFor(menu, kHintsAuto, device, 0, kWidth, kHeight);
         }),
         gameFrameMs);
    currentOverlay = nullptr;
    std::printf("ratio = host / game-like frame rasterisation.\n");
    // Sum of the hotbar and hint-panel medians.
    std::printf("hotbar plus hint panel per pixel: %.3f ms (target below 0.8 ms on one thread)\n", hotbarMs + panelMs);
}
