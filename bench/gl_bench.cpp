// The software rasteriser against Mesa's llvmpipe: each scene is drawn by the host through the
// guest-facing GL calls (vertex arrays and pictures in guest memory, as the game keeps them)
// and by desktop OpenGL 1.x in an SDL window, with the same number of threads. Prints the
// median time per scene of each and their ratio; asserts nothing.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 build/bench/bench_gl
//       [--threads N] [--iterations N] [--only <part of a scene name>] [--host-only]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/gl.h"
#include "gl/raster.h"
#include "gl_bench_desktop.h"
#include "gl_bench_overlays.h"
#include "gl_bench_scenes.h"
#include "gl_bench_timing.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

using namespace glbench;

namespace {

// Guest memory for the scenes' arrays and pictures.
constexpr u32 kGuestData = 0x44000000;

void callGl(const char* name, std::initializer_list<u32> args) { callHandler(name, std::vector<u32>(args)); }

u32 bits(float f) { return std::bit_cast<u32>(f); }
u32 fixed(float f) { return u32(s32(f * 65536.0f)); }

// A scene laid out in guest memory, ready to be drawn again and again.
struct GuestScene {
    struct Arrays {
        u32 positions = 0, texCoords = 0, colors = 0;
    };
    std::vector<Arrays> arrays;
    u32 picture565 = 0;
};

GuestScene prepareOurs(const Scene& scene) {
    glState = GlState{};
    glState.viewport = {0, 0, kWidth, kHeight};
    glState.scissorBox = {0, 0, kWidth, kHeight};
    textures.clear();
    u32 next = kGuestData;
    auto place = [&next](const void* data, size_t n) {
        const u32 at = next;
        guestWrite(at, data, n);
        next += u32((n + 15) & ~size_t(15));
        return at;
    };
    for (size_t i = 0; i < scene.textures.size(); ++i) {
        const Texture& t = scene.textures[i];
        const u32 pixels = place(t.rgba.data(), t.rgba.size() * 4);
        callGl("glBindTexture", {glc::kTexture2D, u32(i + 1)});
        callGl("glTexImage2D", {glc::kTexture2D, 0, glc::kRgba, u32(t.width), u32(t.height), 0, glc::kRgba,
                                glc::kUnsignedByte, pixels});
    }
    GuestScene g;
    g.picture565 = place(framePicture565().data(), framePicture565().size());
    for (const Draw& d : scene.draws) {
        GuestScene::Arrays a;
        a.positions = place(d.positions.data(), d.positions.size() * 4);
        if (!d.texCoords.empty()) a.texCoords = place(d.texCoords.data(), d.texCoords.size() * 4);
        if (!d.colors.empty()) a.colors = place(d.colors.data(), d.colors.size());
        g.arrays.push_back(a);
    }
    // Pixels to clip space, y down.
    const float ortho[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    const u32 matrix = place(ortho, sizeof ortho);
    callGl("glMatrixMode", {glc::kProjection});
    callGl("glLoadMatrixf", {matrix});
    callGl("glMatrixMode", {glc::kModelview});
    callGl("glLoadIdentity", {});
    callGl("glClearColor", {bits(0.1f), bits(0.2f), bits(0.3f), bits(1)});
    return g;
}

void drawOurs(const Scene& scene, const GuestScene& g) {
    if (scene.clear) callGl("glClear", {glc::kColorBufferBit});
    if (scene.upload565) {
        callGl("glBindTexture", {glc::kTexture2D, 1});
        callGl("glTexSubImage2D",
               {glc::kTexture2D, 0, 0, 0, 512, 256, glc::kRgb, glc::kUnsignedShort565, g.picture565});
    }
    for (size_t i = 0; i < scene.draws.size(); ++i) {
        const Draw& d = scene.draws[i];
        const GuestScene::Arrays& a = g.arrays[i];
        callGl("glEnableClientState", {glc::kVertexArray});
        callGl("glVertexPointer", {4, glc::kFloat, 0, a.positions});
        if (d.texture >= 0) {
            callGl("glEnable", {glc::kTexture2D});
            callGl("glBindTexture", {glc::kTexture2D, u32(d.texture + 1)});
            callGl("glTexParameteri",
                   {glc::kTexture2D, glc::kTextureMagFilter, d.bilinear ? glc::kLinear : glc::kNearest});
            callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, d.envMode});  // GL_TEXTURE_ENV
            callGl("glEnableClientState", {glc::kTextureCoordArray});
            callGl("glTexCoordPointer", {2, glc::kFloat, 0, a.texCoords});
        } else {
            callGl("glDisable", {glc::kTexture2D});
            callGl("glDisableClientState", {glc::kTextureCoordArray});
        }
        if (a.colors) {
            callGl("glEnableClientState", {glc::kColorArray});
            callGl("glColorPointer", {4, glc::kUnsignedByte, 0, a.colors});
        } else {
            callGl("glDisableClientState", {glc::kColorArray});
        }
        callGl(d.blend ? "glEnable" : "glDisable", {glc::kBlend});
        callGl("glBlendFunc", {d.blendSrc, d.blendDst});
        callGl("glColor4x", {fixed(d.color[0]), fixed(d.color[1]), fixed(d.color[2]), fixed(d.color[3])});
        callGl("glDrawArrays", {d.mode, 0, u32(d.positions.size() / 4)});
    }
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 0, iterations = 30;
    std::string only;
    bool desktop = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc)
            iterations = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--host-only"))
            desktop = false;
    }
    if (threads > 0) overrideRasterThreads(std::min(threads, 8));
    threads = rasterThreads();

    ensureGuestRuntime();
    registerGL();
    renderScale = 2.0f;
    nearestOnly = false;
    framebufferWidth = kWidth;
    framebufferHeight = kHeight;
    ensureFramebufferSize();

    std::vector<Scene> scenes = makeScenes();
    if (!only.empty())
        std::erase_if(scenes, [&](const Scene& sc) { return sc.name.find(only) == std::string::npos; });
    // All host runs first, then all desktop runs, so neither renderer's threads disturb the other.
    std::vector<double> ours, theirs(scenes.size(), -1);
    for (const Scene& scene : scenes) {
        const GuestScene g = prepareOurs(scene);
        ours.push_back(medianMs(iterations, [&] { drawOurs(scene, g); }));
    }
    const bool haveDesktop = desktop && initDesktopGl(threads);
    if (haveDesktop)
        for (size_t i = 0; i < scenes.size(); ++i) {
            prepareDesktopScene(scenes[i]);
            theirs[i] = medianMs(iterations, [&] { drawDesktopScene(scenes[i]); });
        }
    std::printf("GL scenes at %dx%d, %d thread%s, median of %d runs (ms)\n", kWidth, kHeight, threads,
                threads == 1 ? "" : "s", iterations);
    std::printf("  desktop renderer: %s\n", haveDesktop ? desktopRendererName().c_str() : "unavailable");
    std::printf("  %-58s %9s %9s %7s\n", "scene", "host", "desktop", "ratio");
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (theirs[i] > 0)
            std::printf("  %-58s %9.3f %9.3f %7.2f%s\n", scenes[i].name.c_str(), ours[i], theirs[i], ours[i] / theirs[i],
                        scenes[i].twoD ? "" : "  (3-D, no target)");
        else
            std::printf("  %-58s %9.3f %9s %7s\n", scenes[i].name.c_str(), ours[i], "n/a", "");
    }
    std::printf("ratio = host / desktop: below 1 the host is faster.\n");
    double gameFrameMs = 0;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name.rfind("game frame", 0) == 0) gameFrameMs = ours[i];
    benchOverlays(gameFrameMs, iterations, haveDesktop);
    if (haveDesktop) shutdownDesktopGl();
    return 0;
}
