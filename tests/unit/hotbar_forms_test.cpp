// The hotbar layout and the title-menu highlight as the player gets them from each presenter,
// at 1600x960 with nearest filtering: composeSoftwareFrame (per pixel on the CPU), presentSoftware
// on SDL's software renderer (read back from the renderer) and presentGpu on a real window (Xvfb,
// llvmpipe, read back before the swap). Each pixel of one form must be within 3 per channel of a
// pixel at most one position away in the other, both ways.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "frontend/hotbar.h"
#include "frontend/soft_presenter.h"
#include "gl/gl.h"
#include "gl/internal.h"
#include "gpu_test_support.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/guest_env.h"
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

// The game's globals the title-menu test reads, at a scratch guest address.
constexpr u32 kGlobals = 0x30610000;

// The game's picture (texels 0-383 x 0-255 of the frame texture) scaled to the render size with
// nearest sampling, as the game's frame shows it.
Image scaledPicture(const std::vector<u32>& texels) {
    Image out(size_t(kW) * kH);
    for (s32 y = 0; y < kH; ++y)
        for (s32 x = 0; x < kW; ++x) {
            const s32 tx = std::min(s32((float(x) + 0.5f) * 384.0f / float(kW)), 383);
            const s32 ty = std::min(s32((float(y) + 0.5f) * 256.0f / float(kH)), 255);
            out[size_t(y * kW + x)] = texels[size_t(ty * 512 + tx)];
        }
    return out;
}

// The globals the presenters read, set for 1600x960 with nearest filtering, the hotbar on, the
// frame texture under name 7 and the three forms connected as the frontend connects them; all
// restored afterwards.
class HotbarForms : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuestRuntime();
        saved = {renderScale, worldScaleY, framebufferWidth, framebufferHeight, hotbarHud, hotbarHidden,
                 inGameplay, nearestOnly};
        savedTextures.swap(textures);
        savedSymbols = guestSymbols;
        savedForms = hotbarForms;
        savedOverlay = currentOverlay;
        savedFramebuffer = framebuffer;
        renderScale = kScale;
        worldScaleY = 1.875f;
        framebufferWidth = kW;
        framebufferHeight = kH;
        ensureFramebufferSize();
        hotbarHud = true;
        inGameplay = true;
        nearestOnly = true;
        currentOverlay = nullptr;
        discardPendingQuad();
        connectHotbarForms();
        guestSymbols["nState"] = kGlobals;
        guestSymbols["g_nTitleToMainFra"] = kGlobals + 4;
        guestSymbols["g_nMenuIndex"] = kGlobals + 8;
        setTitle(12, 0, 0);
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
        guestSymbols = savedSymbols;
        hotbarForms = savedForms;
        currentOverlay = savedOverlay;
        framebuffer = savedFramebuffer;
    }
    static void setTitle(s32 state, s32 frames, s32 menu) {
        guestWrite32(kGlobals, u32(state));
        guestWrite32(kGlobals + 4, u32(frames));
        guestWrite32(kGlobals + 8, u32(menu));
    }

    // The OpenGL presenter on a window of the render size: the letterbox is the identity.
    bool startGpu() { return session.start(kW, kH); }
    // Out of field play: the frame texture's picture scaled into the framebuffer and, once the
    // presenter has started, into the FBO, as the title screen would show it.
    bool showTitlePicture(Image& picture) {
        inGameplay = false;
        picture = scaledPicture(texels);
        framebuffer = picture;
        if (!startGpu()) return false;
        fillFbo(picture);
        return true;
    }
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

    // The per-pixel form: what composeSoftwareFrame makes of the software framebuffer.
    Image composedForm() { return composeSoftwareFrame(); }
    // The rectangle form: presentSoftware on SDL's software renderer drawing into a surface of
    // the render size, with the frame texture's texels in a 512x256 streaming texture, read
    // back from the renderer.
    Image rendererForm() {
        const auto box = fitLetterbox(kW, kH, framebufferWidth, framebufferHeight);
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        EXPECT_NE(renderer, nullptr) << SDL_GetError();
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 512, 256);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        SDL_UpdateTexture(texture, nullptr, texels.data(), 2048);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        presentSoftware(renderer, texture, textures[7], hotbarHud && inGameplay, currentOverlay, titleMenuIndex(), *box);
        Image out(size_t(kW) * kH);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, out.data(), kW * 4), 0)
            << SDL_GetError();
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        return out;
    }
    // The quad form: presentGpu over the FBO's frame, read from the back buffer before the swap.
    Image gpuForm() {
        const PresentedFrame shown = presentAndRead(titleMenuIndex(), currentOverlay);
        EXPECT_TRUE(shown.swapped);
        EXPECT_EQ(shown.width, kW);
        return shown.pixels;
    }
    // The game's frame in the FBO, as pixels with row 0 at the top.
    void fillFbo(const Image& pixels) {
        std::vector<u32> bottomUp(pixels.size());
        for (s32 y = 0; y < kH; ++y)
            std::copy_n(pixels.begin() + size_t(y) * kW, kW, bottomUp.begin() + size_t(kH - 1 - y) * kW);
        glBindTexture(GL_TEXTURE_2D, fboTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    }

    const std::vector<u32> texels = frameTexels();
    GpuSession session;
    struct Saved {
        float renderScale, worldScaleY;
        s32 fbW, fbH;
        bool hotbarHud, hotbarHidden, inGameplay, nearestOnly;
    } saved;
    std::map<u32, TextureObject> savedTextures;
    std::unordered_map<std::string, u32> savedSymbols;
    ::HotbarForms savedForms;
    const OverlayImage* savedOverlay = nullptr;
    std::vector<u32> savedFramebuffer;
};

TEST_F(HotbarForms, FieldPlayLayoutAgreesInEveryForm) {
    ASSERT_TRUE(startGpu());
    for (bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        hotbarHidden = hidden;
        const Image perPixel = composedForm();
        const Image sdl = rendererForm();
        mirrorFrame(false);
        const Image quads = gpuForm();
        EXPECT_FALSE(textures[7].dirty);
        // Hidden, the rectangle forms leave the screen below the strips (game y 412.5) black
        // while the per-pixel form repeats the last rows.
        const s32 rows = hidden ? 825 : kH;
        expectSameLayout(perPixel, sdl, "per pixel / SDL", rows);
        expectSameLayout(perPixel, quads, "per pixel / GL", rows);
        expectSameLayout(sdl, quads, "SDL / GL");
        // The layout itself, not the frame: the field grows downward over the bar's rows.
        EXPECT_NE(perPixel, scaledPicture(texels));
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
    const Image quads = gpuForm();
    EXPECT_EQ(quads[size_t(959 * kW + 20)] & 0xffffff, 0u);
    EXPECT_EQ(quads[size_t(900 * kW + 1500)] & 0xffffff, 0u);
    glDeleteTextures(1, &textures[7].hostName);
}

// The title screen: the game's picture in every form, with the selected row's box only while
// the menu is up and its index is a row.
TEST_F(HotbarForms, TitleHighlightAgreesInEveryForm) {
    Image picture;
    ASSERT_TRUE(showTitlePicture(picture));
    struct Case {
        s32 state, frames, menu;
        bool drawn;
    } cases[] = {{4, 10, 0, true},  {4, 400, 1, true}, {4, 10, 2, true},
                 {4, 10, 3, false}, {4, 10, -1, false}, {4, 9, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + "/" + std::to_string(c.frames) + "/" + std::to_string(c.menu));
        setTitle(c.state, c.frames, c.menu);
        const Image perPixel = composedForm();
        const Image sdl = rendererForm();
        const Image quads = gpuForm();
        expectSameLayout(perPixel, sdl, "per pixel / SDL");
        expectSameLayout(perPixel, quads, "per pixel / GL");
        expectSameLayout(sdl, quads, "SDL / GL");
        EXPECT_EQ(perPixel != picture, c.drawn);
        EXPECT_EQ(quads != picture, c.drawn);
    }
}

// The hint panel lies over the title highlight in every form: where they meet, the panel's
// opaque pixels keep their colour and its translucent ones blend over the highlighted picture.
TEST_F(HotbarForms, OverlayLiesOverTheTitleHighlight) {
    Image picture;
    ASSERT_TRUE(showTitlePicture(picture));
    setTitle(4, 10, 0);
    // Across the top of row 0's box (its frame is rows 386 to 389, its fill below): the left
    // half opaque red, the right half green at alpha 128.
    constexpr s32 kX = 1000, kY = 380, kOw = 40, kOh = 20;
    OverlayImage overlay{kOw, kOh, 9, kX, kY, {}};
    for (s32 j = 0; j < kOh; ++j)
        for (s32 i = 0; i < kOw; ++i) overlay.pixels.push_back(i < kOw / 2 ? 0xFF0000FFu : 0x8000FF00u);
    const struct {
        const char* name;
        std::function<Image()> form;
    } forms[] = {{"per pixel", [&] { return composedForm(); }},
                 {"SDL", [&] { return rendererForm(); }},
                 {"GL", [&] { return gpuForm(); }}};
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        currentOverlay = nullptr;
        const Image highlighted = f.form();
        currentOverlay = &overlay;
        const Image shown = f.form();
        int wrong = 0;
        for (s32 j = 0; j < kOh; ++j)
            for (s32 i = 0; i < kOw; ++i) {
                const size_t at = size_t((kY + j) * kW + kX + i);
                const u32 s = overlay.pixels[size_t(j * kOw + i)], a = s >> 24;
                for (int shift = 0; shift < 24; shift += 8) {
                    const int under = int(highlighted[at] >> shift & 255), over = int(s >> shift & 255);
                    const int expected = (under * int(255 - a) + over * int(a)) / 255;
                    wrong += std::abs(int(shown[at] >> shift & 255) - expected) > 3;
                }
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(highlighted, picture) << "the box is drawn";
    }
    currentOverlay = nullptr;
}

}  // namespace
