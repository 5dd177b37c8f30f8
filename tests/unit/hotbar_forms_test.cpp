// The hotbar layout and the title-menu highlight drawn in their three forms at 1600x960 with
// nearest filtering: per pixel on the CPU, SDL rectangles through SDL's software renderer, and
// OpenGL quads on a real window (Xvfb, llvmpipe, read back before the swap). Each pixel of one
// form must be within 3 per channel of a pixel at most one position away in the other.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/hotbar.h"
#include "gl/gl.h"
#include "support/xvfb.h"

namespace {

constexpr s32 kW = 1600, kH = 960;
constexpr float kScale = 2.0f;
using Image = std::vector<u32>;

u32 channel(u32 p, int c) { return p >> (8 * c) & 0xFF; }

// A picture-like frame texture: smooth gradients with sharp-edged blocks, a distinct row 215.
std::vector<u32> frameTexels() {
    std::vector<u32> t(512 * 256);
    for (s32 y = 0; y < 256; ++y)
        for (s32 x = 0; x < 512; ++x) {
            u32 r = u32(x * 255 / 511), g = u32(y), b = u32((x + 2 * y) / 4);
            if ((x / 16 + y / 16) % 5 == 0) r = 255 - r, b = 40;
            if (y == 215) r = 200, g = 120, b = u32(x % 64);
            t[size_t(y * 512 + x)] = r | g << 8 | b << 16 | 0xff000000u;
        }
    return t;
}

// The first pixel of a with no pixel of b within 3 per channel at most one position away;
// empty when every pixel has one. rows limits the comparison to rows 0 to rows - 1.
std::string firstUnmatched(const Image& a, const Image& b, const char* what, s32 rows = kH) {
    for (s32 y = 0; y < rows; ++y) {
        for (s32 x = 0; x < kW; ++x) {
            const u32 p = a[size_t(y * kW + x)];
            bool found = false;
            for (s32 dy = -1; dy <= 1 && !found; ++dy)
                for (s32 dx = -1; dx <= 1 && !found; ++dx) {
                    const s32 nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kW || ny >= rows) continue;
                    const u32 q = b[size_t(ny * kW + nx)];
                    found = true;
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(s32(channel(p, c)) - s32(channel(q, c))) > 3) found = false;
                }
            if (!found) {
                return std::string(what) + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " (" +
                       std::to_string(channel(p, 0)) + "," + std::to_string(channel(p, 1)) + "," +
                       std::to_string(channel(p, 2)) + ") has no match near it";
            }
        }
    }
    return {};
}

void expectSameLayout(const Image& a, const Image& b, const std::string& what, s32 rows = kH) {
    EXPECT_EQ(firstUnmatched(a, b, (what + ", first against second").c_str(), rows), "");
    EXPECT_EQ(firstUnmatched(b, a, (what + ", second against first").c_str(), rows), "");
}

// The SDL form on SDL's software renderer drawing into a surface of the render size.
Image drawWithSdl(const std::function<void(SDL_Renderer*, SDL_Texture*)>& draw, const std::vector<u32>& texels,
                  u32 background) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    EXPECT_NE(renderer, nullptr) << SDL_GetError();
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 512, 256);
    SDL_UpdateTexture(texture, nullptr, texels.data(), 2048);
    SDL_SetRenderDrawColor(renderer, channel(background, 0), channel(background, 1), channel(background, 2), 255);
    SDL_RenderClear(renderer);
    draw(renderer, texture);
    SDL_RenderFlush(renderer);
    Image out(size_t(kW) * kH);
    for (s32 y = 0; y < kH; ++y)
        std::memcpy(&out[size_t(y * kW)], static_cast<u8*>(surface->pixels) + y * surface->pitch, kW * 4);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return out;
}

// A real OpenGL window on the shared X server, projected in window pixels with y upward.
class GlWindow {
public:
    GlWindow() {
        if (sharedXvfbDisplay().empty()) return;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("hotbar", 0, 0, kW, kH, SDL_WINDOW_OPENGL);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    ~GlWindow() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    bool ready() const { return context_ != nullptr; }

    // Clears to background, runs draw, reads the back buffer before any swap (top row first).
    Image draw(const std::function<void()>& drawing, u32 background) {
        glViewport(0, 0, kW, kH);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kW, 0, kH, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glClearColor(channel(background, 0) / 255.0f, channel(background, 1) / 255.0f,
                     channel(background, 2) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawing();
        glFinish();
        std::vector<u32> raw(size_t(kW) * kH);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        Image out(raw.size());
        for (s32 y = 0; y < kH; ++y) std::copy_n(&raw[size_t((kH - 1 - y) * kW)], kW, &out[size_t(y * kW)]);
        return out;
    }
    // A desktop texture holding texels (or nothing yet).
    u32 texture(const std::vector<u32>* texels) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texels ? texels->data() : nullptr);
        return name;
    }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

TEST(HotbarForms, PerPixelRectanglesAndQuadsAgree) {
    const std::vector<u32> texels = frameTexels();
    TextureObject frame;
    frame.width = 512;
    frame.height = 256;
    frame.pixels = texels;
    GlWindow gl;
    ASSERT_TRUE(gl.ready()) << SDL_GetError();
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        Image perPixel(size_t(kW) * kH);
        composeHotbarLayout(texels.data(), perPixel.data(), kW, kH, kScale, 1.875f, hidden);
        const Image sdl = drawWithSdl(
            [&](SDL_Renderer* r, SDL_Texture* t) { drawHotbarSdl(r, t, frame, Letterbox{1, 0, 0}, kScale, 1.875f, hidden); }, texels, 0);
        // The desktop texture starts empty and the object is marked changed: it must be
        // uploaded before the quads sample it.
        frame.hostName = gl.texture(nullptr);
        frame.dirty = true;
        const Image quads = gl.draw([&] { drawHotbarGl(frame, Letterbox{1, 0, 0}, kScale, 1.875f, hidden, true); }, 0);
        EXPECT_FALSE(frame.dirty);
        // Hidden, the rectangle forms leave the screen below the strips (game y 412.5) black
        // while the per-pixel form repeats the last rows.
        const s32 rows = hidden ? 825 : kH;
        expectSameLayout(perPixel, sdl, "per pixel / SDL", rows);
        expectSameLayout(perPixel, quads, "per pixel / GL", rows);
        expectSameLayout(sdl, quads, "SDL / GL");
        if (hidden) {
            EXPECT_EQ(sdl[size_t(900 * kW + 800)] & 0xffffff, 0u);
            EXPECT_EQ(quads[size_t(900 * kW + 800)] & 0xffffff, 0u);
        }
    }
    // A frame texture whose image lives only on the GPU: the band is black.
    TextureObject gpuOnly;
    gpuOnly.width = 512;
    gpuOnly.height = 256;
    gpuOnly.gpuOnly = true;
    gpuOnly.dirty = false;
    gpuOnly.hostName = gl.texture(&texels);
    const Image quads = gl.draw([&] { drawHotbarGl(gpuOnly, Letterbox{1, 0, 0}, kScale, 1.875f, false, true); }, 0);
    EXPECT_EQ(quads[size_t(959 * kW + 20)] & 0xffffff, 0u);
    EXPECT_EQ(quads[size_t(900 * kW + 1500)] & 0xffffff, 0u);
}

TEST(HotbarForms, TitleHighlightAgrees) {
    const u32 background = 0xff503c28;
    const std::vector<u32> texels = frameTexels();
    GlWindow gl;
    ASSERT_TRUE(gl.ready()) << SDL_GetError();
    for (s32 index : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(index);
        Image perPixel(size_t(kW) * kH, background);
        blendTitleHighlight(perPixel.data(), kW, kH, kScale, index);
        const Image sdl = drawWithSdl(
            [&](SDL_Renderer* r, SDL_Texture*) { drawTitleHighlightSdl(r, Letterbox{1, 0, 0}, kScale, index); }, texels, background);
        const Image quads = gl.draw([&] { drawTitleHighlightGl(Letterbox{1, 0, 0}, kScale, index); }, background);
        expectSameLayout(perPixel, sdl, "per pixel / SDL");
        expectSameLayout(perPixel, quads, "per pixel / GL");
        const bool drawn = index >= 0 && index <= 2;
        EXPECT_EQ(perPixel != Image(perPixel.size(), background), drawn);
    }
}

}  // namespace
