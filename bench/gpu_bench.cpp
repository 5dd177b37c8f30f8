// The GPU back end: a frame of the game's kind replayed through the guest-facing GL calls into the
// presenter's FBO (ending with glFinish) beside the software rasteriser drawing the same scene,
// and the cost per draw of the replay beside a bare desktop-GL loop issuing the same draws with
// its state set once. Under llvmpipe both sides run on the CPU; on hardware the GPU side runs on
// the GPU. Prints the numbers side by side; asserts nothing.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" env LIBGL_ALWAYS_SOFTWARE=1 build/bench/bench_gpu [--iterations N]
#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/gpu_presenter.h"
#include "gl/gl.h"
#include "gl_bench_guest.h"
#include "gl_bench_scenes.h"
#include "gl_bench_timing.h"
#include "host/config.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

using namespace glbench;

namespace {

constexpr int kDraws = 2000;
constexpr u32 kDrawData = 0x46000000;

// kDraws quads of 16 x 16 pixels across the frame, four vertices each (x, y as floats), and
// their texture coordinates.
struct SmallDraws {
    std::vector<float> positions, texCoords;
    std::vector<uint32_t> sprite;
    SmallDraws() {
        for (int i = 0; i < kDraws; ++i) {
            const float x = float((i * 37) % (kWidth - 16)), y = float((i * 53) % (kHeight - 16));
            positions.insert(positions.end(), {x, y, x + 16, y, x, y + 16, x + 16, y + 16});
            texCoords.insert(texCoords.end(), {0, 0, 1, 0, 0, 1, 1, 1});
        }
        for (int p = 0; p < 16 * 16; ++p) sprite.push_back(0x80FFC040u + uint32_t(p));
    }
};

// The draws through the handlers: per draw the guest points its arrays and draws, as the game does.
double guestDrawsMs(const SmallDraws& d, int iterations) {
    glState = GlState{};
    glState.viewport = glState.scissorBox = {0, 0, kWidth, kHeight};
    textures.clear();
    const u32 pos = kDrawData, tex = pos + u32(d.positions.size() * 4), pixels = tex + u32(d.texCoords.size() * 4);
    const u32 matrix = pixels + u32(d.sprite.size() * 4);
    guestWrite(pos, d.positions.data(), d.positions.size() * 4);
    guestWrite(tex, d.texCoords.data(), d.texCoords.size() * 4);
    guestWrite(pixels, d.sprite.data(), d.sprite.size() * 4);
    const float ortho[16] = {2.0f / kWidth, 0, 0, 0, 0, -2.0f / kHeight, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    guestWrite(matrix, ortho, sizeof ortho);
    callGl("glMatrixMode", {glc::kProjection});
    callGl("glLoadMatrixf", {matrix});
    callGl("glMatrixMode", {glc::kModelview});
    callGl("glLoadIdentity", {});
    callGl("glBindTexture", {glc::kTexture2D, 1});
    callGl("glTexImage2D", {glc::kTexture2D, 0, glc::kRgba, 16, 16, 0, glc::kRgba, glc::kUnsignedByte, pixels});
    callGl("glEnable", {glc::kTexture2D});
    callGl("glEnable", {glc::kBlend});
    callGl("glBlendFunc", {glc::kSrcAlpha, glc::kOneMinusSrcAlpha});
    callGl("glEnableClientState", {glc::kVertexArray});
    callGl("glEnableClientState", {glc::kTextureCoordArray});
    return medianMs(iterations, [&] {
        for (u32 i = 0; i < kDraws; ++i) {
            callGl("glVertexPointer", {2, glc::kFloat, 0, pos + 32 * i});
            callGl("glTexCoordPointer", {2, glc::kFloat, 0, tex + 32 * i});
            callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
        }
        glFinish();
    });
}

// The same draws straight to desktop OpenGL, every state set once before the loop.
double bareDrawsMs(const SmallDraws& d, int iterations) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, d.sprite.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, kHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, d.positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, d.texCoords.data());
    const double ms = medianMs(iterations, [] {
        for (int i = 0; i < kDraws; ++i) glDrawArrays(GL_TRIANGLE_STRIP, 4 * i, 4);
        glFinish();
    });
    glDeleteTextures(1, &name);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int iterations = 30;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc) iterations = std::max(1, std::atoi(argv[++i]));

    startGuestGl();

    Scene frame;
    for (const Scene& s : makeScenes())
        if (s.name.rfind("game frame", 0) == 0) frame = s;

    // The software rasteriser first, before any OpenGL thread exists.
    GuestScene guest = prepareOurs(frame);
    const double softwareMs = medianMs(iterations, [&] { drawOurs(frame, guest); });

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_Window* window = nullptr;
    if (SDL_Init(SDL_INIT_VIDEO) == 0)
        window = SDL_CreateWindow("bench_gpu", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !initGpuPresenter(window)) {
        std::printf("GPU back end unavailable (no display or no OpenGL presenter)\n");
        std::printf("  software rasteriser, %s: %.3f ms\n", frame.name.c_str(), softwareMs);
        return 0;
    }
    SDL_GL_SetSwapInterval(0);
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));

    guest = prepareOurs(frame);
    const double gpuMs = medianMs(iterations, [&] {
        drawOurs(frame, guest);
        glFinish();
    });
    const SmallDraws draws;
    const double handlerMs = guestDrawsMs(draws, iterations);
    const double bareMs = bareDrawsMs(draws, iterations);

    std::printf("GPU back end at %dx%d, median of %d runs; renderer: %s\n", kWidth, kHeight, iterations,
                renderer ? renderer : "?");
    std::printf("  %-62s %9s %9s %7s\n", "", "GPU", "software", "ratio");
    std::printf("  %-62s %9.3f %9.3f %7.2f\n", (frame.name + " (ms)").c_str(), gpuMs, softwareMs, gpuMs / softwareMs);
    std::printf("  %-62s %9s %9s %7s\n", "", "handlers", "bare GL", "ratio");
    std::printf("  %-62s %9.0f %9.0f %7.2f\n", "16x16 textured draws per second", kDraws / handlerMs * 1000.0,
                kDraws / bareMs * 1000.0, handlerMs / bareMs);
    std::printf("ratios: below 1 the first column is faster; per-draw target: handlers within 2x of bare GL.\n");
    shutdownGpuPresenter();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
