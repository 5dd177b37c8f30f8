// The software presenter in real windows under Xvfb, on SDL's opengl and software renderers:
// the frame letterboxed where fitLetterbox puts it, the direct path for a pending full-screen
// quad showing what the composed path shows, and the overlay picture kept in its texture.
// Pictures are read back just before SDL_RenderPresent. Also the screenshot of a frame that
// lives in OpenGL.
#include <SDL.h>
#include <SDL_opengl.h>
#include <stb_image.h>

#include <functional>

#include "frontend/input.h"
#include "frontend/screenshot.h"
#include "frontend/soft_presenter.h"
#include "frontend/touch.h"
#include "gl_test_support.h"
#include "host/frame_loop.h"
#include "host/startup.h"
#include "support/host_run.h"
#include "support/xvfb.h"

namespace {

constexpr u32 kBlack = 0;
constexpr u32 kFrameTex = 3;

struct ReadBack {
    int w = 0, h = 0;
    std::vector<u32> pixels;
    int presents = 0;
    // RGB only: what a renderer keeps of alpha in its output is its own affair.
    u32 at(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu; }
};

class PresentWindow : public GlFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        ASSERT_FALSE(sharedXvfbDisplay().empty());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        saved = {softRenderer, frameTexture, fastFrameTexture, fastPresent, currentOverlay, rendererOutputSize};
        fastPresent = false;
        currentOverlay = nullptr;
        discardPendingQuad();
        beforeRenderPresent = [this](SDL_Renderer* r) {
            SDL_GetRendererOutputSize(r, &shot.w, &shot.h);
            shot.pixels.assign(size_t(shot.w) * size_t(shot.h), 0);
            SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ABGR8888, shot.pixels.data(), shot.w * 4);
            shot.presents += 1;
        };
        useFramebuffer(1600, 960);
    }
    void TearDown() override {
        closeWindow();
        beforeRenderPresent = nullptr;
        discardPendingQuad();
        softRenderer = saved.renderer;
        frameTexture = saved.frame;
        fastFrameTexture = saved.fast;
        fastPresent = saved.fastPresent;
        currentOverlay = saved.overlay;
        rendererOutputSize = saved.outputSize;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GlFixture::TearDown();
    }

    // A window of w x h with the renderer under test and the presenter's textures.
    void openWindow(int w, int h) {
        closeWindow();
        window = SDL_CreateWindow("present", 0, 0, w, h, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        int index = -1;
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == GetParam()) index = i;
        }
        ASSERT_GE(index, 0) << GetParam();
        softRenderer = SDL_CreateRenderer(window, index, 0);
        ASSERT_NE(softRenderer, nullptr) << SDL_GetError();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        ASSERT_TRUE(makePresenterTextures(softRenderer)) << SDL_GetError();
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(softRenderer, &ow, &oh);
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
    }
    void closeWindow() {
        dropOverlayTexture();
        if (frameTexture) SDL_DestroyTexture(frameTexture);
        if (fastFrameTexture) SDL_DestroyTexture(fastFrameTexture);
        frameTexture = fastFrameTexture = nullptr;
        if (softRenderer) SDL_DestroyRenderer(softRenderer);
        softRenderer = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }

    // The read-back picture against a frame made of block x block squares of one colour each
    // (frame gives a square's colour at any of its pixels), letterboxed by fitLetterbox. Output
    // pixels whose 3x3 neighbourhood lies in one square, or wholly in the bars, must match
    // exactly; pixels on an edge may go either way. Returns the mismatches.
    int letterboxMismatches(const std::function<u32(s64, s64)>& frame, s64 block, int* checked = nullptr) const {
        const auto box = fitLetterbox(shot.w, shot.h, framebufferWidth, framebufferHeight);
        // Square index of each output column and row (one extra on each side); -1 in the bars.
        auto keys = [&](int n, float offset, s64 size) {
            std::vector<s64> k(size_t(n) + 2);
            for (int i = -1; i <= n; ++i) {
                const float f = (float(i) + 0.5f - offset) / box->scale;
                k[size_t(i + 1)] = f < 0 || f >= float(size) ? -1 : s64(f) / block;
            }
            return k;
        };
        const auto cols = keys(shot.w, box->offsetX, framebufferWidth);
        const auto rows = keys(shot.h, box->offsetY, framebufferHeight);
        auto uniform = [](const std::vector<s64>& k, int i) { return k[size_t(i)] == k[size_t(i) + 1] && k[size_t(i) + 1] == k[size_t(i) + 2]; };
        int wrong = 0, n = 0;
        for (int y = 0; y < shot.h; ++y) {
            for (int x = 0; x < shot.w; ++x) {
                const s64 cx = cols[size_t(x) + 1], ry = rows[size_t(y) + 1];
                const bool bar = cx < 0 || ry < 0;
                // A bar pixel next to the frame is an edge pixel as well.
                if (!uniform(cols, x) || !uniform(rows, y)) continue;
                const u32 want = bar ? kBlack : frame(cx * block, ry * block) & 0xFFFFFFu;
                ++n;
                wrong += shot.at(x, y) != want;
            }
        }
        if (checked) *checked = n;
        return wrong;
    }

    // The game's 512x256 frame texture, bound and ready for a full-screen quad.
    void frameTextureForQuads() {
        std::vector<u32> texels(512 * 256);
        for (u32 y = 0; y < 256; ++y)
            for (u32 x = 0; x < 512; ++x) texels[y * 512 + x] = rgba((x * 7) & 255, (y * 3) & 255, (x + y) & 255, 255);
        bindTexture(kFrameTex, 512, 256, texels, glc::kClampToEdge);
        glState.texEnvMode = glc::kReplace;
    }
    void drawQuad(float s0, float s1, float t0, float t1) {
        const u32 verts = kGlScratch + 0x40000, coords = kGlScratch + 0x50000;
        writeFloats(verts, {-1, 1, 1, 1, -1, -1, 1, -1});
        writeFloats(coords, {s0, t0, s1, t0, s0, t1, s1, t1});
        glState.vertexArray = {true, 2, glc::kFloat, 0, verts};
        glState.texCoordArray = {true, 2, glc::kFloat, 0, coords};
        callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
    }

    SDL_Window* window = nullptr;
    ReadBack shot;
    struct Saved {
        SDL_Renderer* renderer;
        SDL_Texture* frame;
        SDL_Texture* fast;
        bool fastPresent;
        const OverlayImage* overlay;
        std::function<bool(SDL_Renderer*, int&, int&)> outputSize;
    } saved{};
};

// Squares of 40 x 40 pixels, each its own colour; some not opaque at all.
u32 blockFrame(s64 x, s64 y) {
    const u32 bx = u32(x / 40), by = u32(y / 40);
    const u32 alpha = (bx + by) % 3 == 0 ? 0 : (bx + by) % 3 == 1 ? 100 : 255;
    return rgba(bx * 6, by * 10, (bx * 13 + by * 29) & 255, alpha);
}

TEST_P(PresentWindow, FrameIsLetterboxedWithBlackBars) {
    for (s64 y = 0; y < 960; ++y)
        for (s64 x = 0; x < 1600; ++x) framebuffer[size_t(y * 1600 + x)] = blockFrame(x, y);
    const int sizes[][2] = {{1600, 960}, {1920, 1080}, {1600, 1200}, {1601, 961}, {333, 201}, {1, 1}};
    for (const auto& size : sizes) {
        openWindow(size[0], size[1]);
        shot.presents = 0;
        presentSoftwareFrame();
        ASSERT_EQ(shot.presents, 1);
        int checked = 0;
        EXPECT_EQ(letterboxMismatches(blockFrame, 40, &checked), 0) << size[0] << "x" << size[1];
        if (size[0] > 1) {
            EXPECT_GT(checked, size[0] * size[1] / 2) << size[0] << "x" << size[1];
        }
    }
    // The bars of a 1600x1200 window: 120 rows above and below.
    openWindow(1600, 1200);
    presentSoftwareFrame();
    EXPECT_EQ(shot.at(800, 118), kBlack);
    EXPECT_EQ(shot.at(800, 121), blockFrame(800, 0) & 0xFFFFFF);
    EXPECT_EQ(shot.at(800, 1081), kBlack);
}

// The window's own events (shown, resized, restored) leave the picture where fitLetterbox puts
// it, and a pointer over a frame pixel reaches that pixel's game point.
TEST_P(PresentWindow, WindowEventsKeepTheLetterboxAndThePointerMapping) {
    for (s64 y = 0; y < 960; ++y)
        for (s64 x = 0; x < 1600; ++x) framebuffer[size_t(y * 1600 + x)] = blockFrame(x, y);
    openWindow(1920, 1080);
    renderScale = 2;
    SDL_Window* const savedMain = mainWindow;
    mainWindow = window;
    for (Uint8 which : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_RESTORED}) {
        SCOPED_TRACE(int(which));
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        LoopState loop;
        handleHostEvent(e, loop, 0);
        presentSoftwareFrame();
        EXPECT_EQ(letterboxMismatches(blockFrame, 40), 0);
        // Scale 1.125, 60 columns of bar on the left: window (510, 270) shows frame pixel
        // (400, 240), game point (200, 120) at render scale 2.
        const auto p = windowToGamePoint(510, 270);
        ASSERT_TRUE(p.has_value());
        EXPECT_FLOAT_EQ(p->x, 200);
        EXPECT_FLOAT_EQ(p->y, 120);
    }
    mainWindow = savedMain;
}

TEST_P(PresentWindow, NoOutputAreaPresentsNothingAndTheNextFrameIsRight) {
    std::fill(framebuffer.begin(), framebuffer.end(), rgba(10, 200, 30, 255));
    openWindow(400, 300);
    const struct {
        const char* what;
        bool known;
        int w, h;
    } outputs[] = {{"0 x 0", true, 0, 0}, {"400 x 0", true, 400, 0}, {"unknown", false, 0, 0}};
    for (const auto& o : outputs) {
        rendererOutputSize = [&](SDL_Renderer*, int& w, int& h) {
            w = o.w;
            h = o.h;
            return o.known;
        };
        presentSoftwareFrame();
        EXPECT_EQ(shot.presents, 0) << o.what;
    }
    rendererOutputSize = saved.outputSize;
    presentSoftwareFrame();
    ASSERT_EQ(shot.presents, 1);
    EXPECT_EQ(letterboxMismatches([](s64, s64) { return rgba(10, 200, 30, 255); }, 1600), 0);
}

TEST_P(PresentWindow, DirectPathShowsWhatTheComposedPathShows) {
    fastPresent = true;
    openWindow(1600, 960);
    ASSERT_NE(fastFrameTexture, nullptr);
    frameTextureForQuads();
    // Ranges on whole texels: the texture's source rectangle is whole texels too.
    const struct {
        float s0, s1, t0, t1;
    } ranges[] = {
        {0, 0.75f, 0, 1}, {0.75f, 0, 0, 1}, {0, 0.75f, 1, 0}, {0.75f, 0, 1, 0}, {0.125f, 0.625f, 0.25f, 0.875f},
        {0, 1, 0, 1},
    };
    for (const auto& r : ranges) {
        std::fill(framebuffer.begin(), framebuffer.end(), 0xFF00FF00u);
        drawQuad(r.s0, r.s1, r.t0, r.t1);
        ASSERT_TRUE(pendingQuad.pending);
        presentSoftwareFrame();
        // Shown straight from the texture: the quad is still pending and the framebuffer untouched.
        EXPECT_TRUE(pendingQuad.pending);
        EXPECT_EQ(framebuffer[800 * 1600 + 800], 0xFF00FF00u);
        const ReadBack direct = shot;
        // The same frame composed: the quad drawn into the framebuffer by the rasteriser.
        composeSoftwareFrame();
        presentSoftwareFrame();
        // Nearest sampling either way; where a texel edge falls between the two, one pixel of
        // shift is allowed.
        int wrong = 0;
        for (int y = 0; y < shot.h; ++y)
            for (int x = 0; x < shot.w; ++x) {
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        near = nx >= 0 && ny >= 0 && nx < shot.w && ny < shot.h && shot.at(nx, ny) == direct.at(x, y);
                    }
                wrong += !near;
            }
        EXPECT_EQ(wrong, 0) << r.s0 << ".." << r.s1 << ", " << r.t0 << ".." << r.t1;
    }
}

TEST_P(PresentWindow, DecoratedFramesTakeTheDirectPathOnlyForThePictureItself) {
    fastPresent = true;
    openWindow(1600, 1200);
    frameTextureForQuads();
    // Reaching 10 pixels beyond the frame on each side: the SDL path cuts it at the frame's edge.
    OverlayImage overlay{1620, 20, 1, -10, -10, std::vector<u32>(1620 * 20, rgba(255, 0, 0, 255))};
    currentOverlay = &overlay;

    drawQuad(0, 0.75f, 0, 1);
    presentSoftwareFrame();
    EXPECT_TRUE(pendingQuad.pending);
    EXPECT_EQ(shot.at(800, 118), kBlack);                 // the bar above the frame
    EXPECT_EQ(shot.at(800, 125), rgba(255, 0, 0, 0));     // the overlay's rows inside the frame
    EXPECT_EQ(shot.at(800, 600), textures[kFrameTex].pixels[128 * 512 + 192] & 0xFFFFFF);

    // Any other source rectangle would be shown wrongly by that path: the frame is composed.
    drawQuad(0.1f, 0.6f, 0.2f, 0.9f);
    presentSoftwareFrame();
    EXPECT_FALSE(pendingQuad.pending);
}

TEST_P(PresentWindow, OverlayTextureIsRemadeWhenItsKeyOrSizeChanges) {
    fastPresent = true;
    openWindow(1600, 960);
    frameTextureForQuads();
    const u32 red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255);
    OverlayImage overlay{40, 30, 5, 100, 100, std::vector<u32>(40 * 30, red)};
    currentOverlay = &overlay;
    const struct {
        const char* what;
        std::function<void()> change;
        u32 shown;
        bool wide;  // the picture reaches x 160
    } steps[] = {
        {"first picture", [] {}, red & 0xFFFFFF, false},
        {"new pixels, same key and size", [&] { overlay.pixels.assign(40 * 30, green); }, red & 0xFFFFFF, false},
        {"new key", [&] { overlay.id = 6; }, green & 0xFFFFFF, false},
        {"same key, new size",
         [&] {
             overlay.width = 80;
             overlay.pixels.assign(80 * 30, red);
         },
         red & 0xFFFFFF, true},
        {"renderer's device reset",
         [&] {
             // What the reset lost must not be taken for the picture: it is sent again.
             overlay.pixels.assign(80 * 30, green);
             SDL_Event reset{};
             reset.type = SDL_RENDER_DEVICE_RESET;
             LoopState loop;
             handleHostEvent(reset, loop, 0);
         },
         green & 0xFFFFFF, true},
    };
    for (const auto& step : steps) {
        step.change();
        drawQuad(0, 0.75f, 0, 1);
        presentSoftwareFrame();
        ASSERT_TRUE(pendingQuad.pending) << step.what;
        EXPECT_EQ(shot.at(110, 110), step.shown) << step.what;
        EXPECT_EQ(shot.at(160, 110) == step.shown, step.wide) << step.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, PresentWindow, ::testing::Values("opengl", "software"));

}  // namespace

namespace {

// In GPU mode a screenshot reads the frame back from OpenGL, whose rows come bottom first.
TEST(GpuScreenshot, ReadsTheFrameBackTopRowFirst) {
    ASSERT_FALSE(sharedXvfbDisplay().empty());
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gpu shot", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    const s32 savedW = framebufferWidth, savedH = framebufferHeight;
    std::vector<u32> savedPixels = framebuffer;
    framebufferWidth = 64;
    framebufferHeight = 48;
    // OpenGL's lowest 8 rows blue, the rest red.
    glViewport(0, 0, 64, 48);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 8);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    ScratchDir dir;
    gpuActive = true;
    const bool saved = saveScreenshotPng((dir.path() / "gpu.png").string());
    gpuActive = false;
    EXPECT_TRUE(saved);
    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load((dir.path() / "gpu.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    auto rgbAt = [&](int x, int y) { return std::vector<int>(png + 4 * (y * 64 + x), png + 4 * (y * 64 + x) + 3); };
    EXPECT_EQ(rgbAt(10, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgbAt(10, 39), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(rgbAt(10, 40), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgbAt(63, 47), (std::vector<int>{0, 0, 255}));
    stbi_image_free(png);

    framebufferWidth = savedW;
    framebufferHeight = savedH;
    framebuffer = std::move(savedPixels);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
