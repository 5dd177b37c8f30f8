#pragma once
// Shared by the GPU tests: the real OpenGL presenter on a hidden window of the shared Xvfb with
// Mesa's llvmpipe, frames read back from the FBO and from the window's back buffer just before
// the swap, and a per-channel comparison of two frames.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/gpu_presenter.h"
#include "gl/gl.h"
#include "gl/gpu_backend.h"
#include "support/xvfb.h"

// SDL's video on the shared Xvfb with Mesa's software renderer; false without a display.
inline bool openGpuTestDisplay() {
    if (sharedXvfbDisplay().empty()) return false;
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // The tests run side by side: one rasteriser thread each keeps them from starving each other.
    setenv("LP_NUM_THREADS", "1", 0);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The presenter of one test: started on a window of the given size over the current
// framebufferWidth x framebufferHeight, stopped (with the GL error state checked) at the end.
class GpuSession {
public:
    // False when there is no display or no OpenGL presenter (the reason is in the test log).
    bool start(int windowW, int windowH) {
        // A hung driver or server ends the test process instead of the whole run.
        alarm(60);
        if (!openGpuTestDisplay()) return false;
        window = SDL_CreateWindow("gpu test", 0, 0, windowW, windowH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) return false;
        if (!initGpuPresenter(window)) return false;
        SDL_GL_SetSwapInterval(0);
        return true;
    }
    // Ends the presenter; the test's host calls must have left no GL error behind.
    void stop() {
        if (gpuContext) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        shutdownGpuPresenter();
        gpuPresenterSeams = GpuPresenterSeams{};
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        alarm(0);
    }
    SDL_Window* window = nullptr;
};

// The FBO's picture as framebuffer pixels, row 0 at the top.
inline std::vector<u32> readFbo() {
    readGpuFrameIntoFramebuffer();
    return framebuffer;
}

// The current read buffer's w x h pixels, row 0 at the top (OpenGL reads bottom row first).
inline std::vector<u32> readGlPixelsTopDown(int w, int h) {
    std::vector<u32> bottomUp(size_t(w) * size_t(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<u32> out(bottomUp.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(bottomUp.begin() + size_t(h - 1 - y) * size_t(w), w, out.begin() + size_t(y) * size_t(w));
    return out;
}

// One present whose window picture is read from the back buffer just before the swap.
struct PresentedFrame {
    int width = 0, height = 0;
    std::vector<u32> pixels;  // row 0 at the top
    bool swapped = false;
    u32 at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline PresentedFrame presentAndRead(s32 menuIndex = -1, const OverlayImage* overlay = nullptr) {
    PresentedFrame frame;
    gpuPresenterSeams.beforeSwap = [&frame](int w, int h) {
        frame.swapped = true;
        frame.width = w;
        frame.height = h;
        glReadBuffer(GL_BACK);
        frame.pixels = readGlPixelsTopDown(w, h);
    };
    presentGpu(menuIndex, overlay);
    gpuPresenterSeams.beforeSwap = nullptr;
    return frame;
}

// The framebuffer object bound for drawing now.
inline GLuint boundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(0x8CA6, &name);  // GL_FRAMEBUFFER_BINDING
    return GLuint(name);
}

inline int channel(u32 pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); }

// Pixels of two frames that differ by more than tolerance in a channel, outside the mask.
struct FrameDifference {
    int count = 0;
    int worst = 0;
    int firstX = -1, firstY = -1;
    u32 firstA = 0, firstB = 0;
};

inline int channelDifference(u32 a, u32 b) {
    int diff = 0;
    for (int c = 0; c < 4; ++c) diff = std::max(diff, std::abs(channel(a, c) - channel(b, c)));
    return diff;
}

// How the comparison of two frames is loosened where the back ends may rightly differ.
struct CompareSlack {
    // Pixels left out (GPU lines are wider).
    std::function<bool(int, int)> ignore;
    // A pixel also matches when a pixel next to it in b does: where a texel edge runs through
    // pixel centres (perspective), either back end may pick either texel.
    bool neighbour = false;
    // Blends that reached each pixel: the host rounds each blend's source to bytes first, so
    // the tolerance holds per blend.
    const std::vector<int>* blendLayers = nullptr;
};

inline FrameDifference compareFrames(const std::vector<u32>& a, const std::vector<u32>& b, int w, int h, int tolerance,
                                     const CompareSlack& slack = {}) {
    FrameDifference d;
    auto at = [w](const std::vector<u32>& f, int x, int y) { return f[size_t(y) * size_t(w) + size_t(x)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (slack.ignore && slack.ignore(x, y)) continue;
            const u32 pa = at(a, x, y), pb = at(b, x, y);
            int diff = channelDifference(pa, pb);
            if (slack.neighbour)
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny)
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                        diff = std::min(diff, channelDifference(pa, at(b, nx, ny)));
            d.worst = std::max(d.worst, diff);
            const int layers = slack.blendLayers ? std::max(1, (*slack.blendLayers)[size_t(y) * size_t(w) + size_t(x)]) : 1;
            if (diff <= tolerance * layers) continue;
            if (d.count++ == 0) {
                d.firstX = x;
                d.firstY = y;
                d.firstA = pa;
                d.firstB = pb;
            }
        }
    return d;
}

inline std::ostream& operator<<(std::ostream& out, const FrameDifference& d) {
    return out << d.count << " pixels differ (worst channel " << d.worst << "), first at " << d.firstX << ","
               << d.firstY << ": " << std::hex << d.firstA << " vs " << d.firstB << std::dec;
}
