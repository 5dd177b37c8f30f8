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

#include "gl_bench_guest.h"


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

    startGuestGl();

    std::vector<Scene> scenes = makeScenes();
    if (!only.empty())
        std::erase_if(scenes, [&](const Scene& sc) { return sc.name.find(only) == std::string::npos; });
    // All host runs first, then all desktop runs, so neither renderer's threads disturb the other.
    // Each scene is drawn by the host with one band thread and with the chosen count, side by
    // side, so that the scaling shows in one run.
    std::vector<double> ours, oursSingle, theirs(scenes.size(), -1);
    for (const Scene& scene : scenes) {
        const GuestScene g = prepareOurs(scene);
        overrideRasterThreads(1);
        oursSingle.push_back(medianMs(iterations, [&] { drawOurs(scene, g); }));
        overrideRasterThreads(threads);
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
    const std::string nThreads = "host " + std::to_string(threads) + "t";
    std::printf("  %-58s %9s %9s %7s %9s %7s\n", "scene", "host 1t", nThreads.c_str(), "scaling", "desktop", "ratio");
    for (size_t i = 0; i < scenes.size(); ++i) {
        std::printf("  %-58s %9.3f %9.3f %7.2f", scenes[i].name.c_str(), oursSingle[i], ours[i], ours[i] / oursSingle[i]);
        if (theirs[i] > 0)
            std::printf(" %9.3f %7.2f%s\n", theirs[i], ours[i] / theirs[i], scenes[i].twoD ? "" : "  (3-D, no target)");
        else
            std::printf(" %9s\n", "n/a");
    }
    std::printf("scaling = host %d threads / host 1 thread; ratio = host %d threads / desktop %d threads: below 1\n"
                "the host is faster.\n",
                threads, threads, threads);
    double gameFrameMs = 0;
    for (size_t i = 0; i < scenes.size(); ++i)
        if (scenes[i].name.rfind("game frame", 0) == 0) gameFrameMs = ours[i];
    benchOverlays(gameFrameMs, iterations, haveDesktop);
    if (haveDesktop) shutdownDesktopGl();
    return 0;
}
