#include "gl_bench_overlays.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "frontend/hint_overlay.h"
#include "frontend/hotbar.h"
#include "frontend/input.h"
#include "gl/gl.h"
#include "gl_bench_scenes.h"
#include "gl_bench_timing.h"

using namespace glbench;

namespace {

// A frame texture with a picture-like content.
std::vector<u32> frameTexels() {
    std::vector<u32> t(512 * 256);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 512; ++x) t[y * 512 + x] = (x / 2) | y << 8 | ((x + y) & 0xFF) << 16 | 0xff000000u;
    return t;
}

void line(const char* what, double ms, double gameFrameMs) {
    if (gameFrameMs > 0)
        std::printf("  %-58s %9.3f %9.3f %7.2f\n", what, ms, gameFrameMs, ms / gameFrameMs);
    else
        std::printf("  %-58s %9.3f %9s %7s\n", what, ms, "n/a", "");
}

}  // namespace

void benchOverlays(double gameFrameMs, int iterations, bool desktopGl) {
    const std::vector<u32> texels = frameTexels();
    TextureObject frame;
    frame.width = 512;
    frame.height = 256;
    frame.pixels = texels;
    std::vector<u32> out(size_t(kWidth) * kHeight);
    const float scale = float(kWidth) / 800.0f;

    std::printf("Overlays at %dx%d, one thread, median of %d runs (ms)\n", kWidth, kHeight, iterations);
    std::printf("  %-58s %9s %9s %7s\n", "drawing", "host", "frame", "ratio");
    const double hotbarMs = medianMs(iterations, [&] {
        composeHotbarLayout(texels.data(), out.data(), kWidth, kHeight, scale, 1.875f, false);
    });
    line("hotbar layout, per pixel", hotbarMs, gameFrameMs);
    const double titleMs = medianMs(iterations, [&] { blendTitleHighlight(out.data(), kWidth, kHeight, scale, 1); });
    line("title-menu highlight, per pixel", titleMs, gameFrameMs);

    // The direct path's rectangles on SDL's software renderer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 512, 256);
        SDL_UpdateTexture(texture, nullptr, texels.data(), 2048);
        line("hotbar layout and highlight, SDL rectangles (software)", medianMs(iterations, [&] {
                 drawHotbarSdl(renderer, texture, frame, Letterbox{1, 0, 0}, scale, 1.875f, false);
                 drawTitleHighlightSdl(renderer, Letterbox{1, 0, 0}, scale, 1);
                 SDL_RenderFlush(renderer);
             }),
             gameFrameMs);
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
    }
    if (surface) SDL_FreeSurface(surface);

    if (desktopGl) {
        GLuint name = 0;
        glGenTextures(1, &name);
        frame.hostName = name;
        frame.dirty = true;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        line("hotbar layout and highlight, OpenGL quads (glFinish)", medianMs(iterations, [&] {
                 drawHotbarGl(frame, Letterbox{1, 0, 0}, scale, 1.875f, false, true);
                 drawTitleHighlightGl(Letterbox{1, 0, 0}, scale, 1);
                 glFinish();
             }),
             gameFrameMs);
        glDeleteTextures(1, &name);
    }

    // The overlay choice on a menu: the same device every frame, or a new one each time.
    const OverlayGameState menu{6, 0, 0, false, false};
    line("overlay choice, unchanged", medianMs(iterations, [&] {
             chooseOverlayFor(menu, kHintsAuto, kDeviceKeyboard, 0, kWidth, kHeight);
         }),
         gameFrameMs);
    s32 device = 0;
    line("overlay choice, rebuilt (device switch)", medianMs(iterations, [&] {
             device = (device + 1) % 3;
             chooseOverlayFor(menu, kHintsAuto, device, 0, kWidth, kHeight);
         }),
         gameFrameMs);
    std::printf("ratio = host / game-like frame rasterisation.\n");
}
