#pragma once
// The benchmark scenes drawn by desktop OpenGL 1.x in an SDL window (Mesa's llvmpipe when run
// with LIBGL_ALWAYS_SOFTWARE=1 under Xvfb).
#include <string>

#include "gl_bench_scenes.h"

// Opens the window and context with LP_NUM_THREADS = threads; false when there is no display
// or no OpenGL.
bool initDesktopGl(int threads);
std::string desktopRendererName();
// Uploads the scene's textures; drawing it once then waits for the GPU with glFinish.
void prepareDesktopScene(const glbench::Scene& scene);
void drawDesktopScene(const glbench::Scene& scene);
void shutdownDesktopGl();
