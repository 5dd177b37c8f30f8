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
#include <map>
#include <string>
#include <vector>

#include "frontend/hotbar.h"
#include "gl/gl.h"
#include "gpu_test_support.h"
#include "host/config.h"
#include "host/frame_driver.h"

namespace {

constexpr s32 kW = 1600, kH = 960;
constexpr float kScale = 2.0f;
using Image = std::vector<u32>;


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

// The globals the presenters read, set for field play at 1600x960 with nearest filtering and
// the frame texture under name 7; restored afterwards.
class HotbarForms : public ::testing::Test {
protected:
    void SetUp() override {
        saved = {renderScale, worldScaleY, framebufferWidth, framebufferHeight, hotbarHud, hotbarHidden,
                 inGameplay, nearestOnly};
        savedTextures.swap(textures);
        renderScale = kScale;
        worldScaleY = 1.875f;
        framebufferWidth = kW;
        framebufferHeight = kH;
        ensureFramebufferSize();
        hotbarHud = true;
        inGameplay = true;
        nearestOnly = true;
        TextureObject& frame = textures[7];
        frame.width = 512;
        frame.height = 256;
        frame.pixels = texels;
    }
    void TearDown() override {
        session.stop();
        renderScale = saved.renderScale;
        worldScaleY = saved.worldScaleY;
        framebufferWidth = saved.fbW;
        framebufferHeight = saved.fbH;
        hotbarHud = saved.hotbarHud;
        hotbarHidden = saved.hotbarHidden;
        inGameplay = saved.inGameplay;
        nearestOnly = saved.nearestOnly;
        textures.swap(savedTextures);
    }
    // The OpenGL presenter on a window of the render size: the letterbox is the identity.
    bool startGpu() { return session.start(kW, kH); }
    // A desktop texture for the frame object: empty, with the object marked changed, so the
    // presenter must send the image before sampling it; or already holding the image.
    void mirrorFrame(bool uploaded) {
        TextureObject& frame = textures[7];
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     uploaded ? texels.data() : nullptr);
        frame.hostName = name;
        frame.dirty = !uploaded;
    }
    Image presentGpuFrame(s32 menuIndex) {
        const PresentedFrame shown = presentAndRead(menuIndex, nullptr);
        EXPECT_TRUE(shown.swapped);
        EXPECT_EQ(shown.width, kW);
        return shown.pixels;
    }

    const std::vector<u32> texels = frameTexels();
    GpuSession session;
    struct Saved {
        float renderScale, worldScaleY;
        s32 fbW, fbH;
        bool hotbarHud, hotbarHidden, inGameplay, nearestOnly;
    } saved;
    std::map<u32, TextureObject> savedTextures;
};

TEST_F(HotbarForms, PerPixelRectanglesAndQuadsAgree) {
    ASSERT_TRUE(startGpu());
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        hotbarHidden = hidden;
        Image perPixel(size_t(kW) * kH);
        composeHotbarLayout(texels.data(), perPixel.data(), kW, kH, kScale, 1.875f, hidden);
        const Image sdl = drawWithSdl(
            [&](SDL_Renderer* r, SDL_Texture* t) {
                drawHotbarSdl(r, t, textures[7], Letterbox{1, 0, 0}, kScale, 1.875f, hidden);
            },
            texels, 0);
        mirrorFrame(false);
        const Image quads = presentGpuFrame(-1);
        EXPECT_FALSE(textures[7].dirty);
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
        glDeleteTextures(1, &textures[7].hostName);
    }
    // A frame texture whose image lives only on the GPU: the band is black.
    hotbarHidden = false;
    mirrorFrame(true);
    textures[7].gpuOnly = true;
    std::vector<u32>().swap(textures[7].pixels);
    const Image quads = presentGpuFrame(-1);
    EXPECT_EQ(quads[size_t(959 * kW + 20)] & 0xffffff, 0u);
    EXPECT_EQ(quads[size_t(900 * kW + 1500)] & 0xffffff, 0u);
    glDeleteTextures(1, &textures[7].hostName);
}

TEST_F(HotbarForms, TitleHighlightAgrees) {
    const u32 background = 0xff503c28;
    inGameplay = false;
    ASSERT_TRUE(startGpu());
    for (s32 index : {0, 1, 2, 3, -1}) {
        SCOPED_TRACE(index);
        Image perPixel(size_t(kW) * kH, background);
        blendTitleHighlight(perPixel.data(), kW, kH, kScale, index);
        const Image sdl = drawWithSdl(
            [&](SDL_Renderer* r, SDL_Texture*) { drawTitleHighlightSdl(r, Letterbox{1, 0, 0}, kScale, index); },
            texels, background);
        // The frame in the FBO: the background colour all over.
        glClearColor(channel(background, 0) / 255.0f, channel(background, 1) / 255.0f,
                     channel(background, 2) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        const Image quads = presentGpuFrame(index);
        expectSameLayout(perPixel, sdl, "per pixel / SDL");
        expectSameLayout(perPixel, quads, "per pixel / GL");
        const bool drawn = index >= 0 && index <= 2;
        EXPECT_EQ(perPixel != Image(perPixel.size(), background), drawn);
    }
}

}  // namespace
