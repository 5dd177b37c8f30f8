// The software presenter's cost, printed side by side; asserts nothing.
//  1. One 1600x960 frame through the present step against the bare SDL_UpdateTexture +
//     SDL_RenderCopy + SDL_RenderPresent of the same pixels, on the same renderer without vsync
//     (target: ratio at most 1.2).
//  2. A frame of the game's kind (clear, 512x256 RGB565 upload, the full-screen quad last) drawn
//     and presented with --fast-present against the full path.
//  3. The demo game run by vqhost for a few seconds with and without --fast-present (its sprites
//     follow the quad and flush it, so the saving is small).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_present [--renderer opengl|software]
//       [--frames N] [--seconds S]
#include <SDL.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/soft_presenter.h"
#include "gl/gl.h"
#include "host/config.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "host/startup.h"
#include "support/guest_env.h"

namespace {

constexpr s32 kWidth = 1600, kHeight = 960;
constexpr u32 kGuestData = 0x44000000;

void callGl(const char* name, std::initializer_list<u32> args) { callHandler(name, std::vector<u32>(args)); }

// Milliseconds per frame of frames runs of one frame.
double msPerFrame(int frames, const std::function<void()>& frame) {
    frame();  // warm-up: textures allocated, caches filled
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / frames;
}

// The game's way of drawing a frame: clear, upload the 512x256 RGB565 picture, one full-screen
// strip of it.
struct GameFrame {
    u32 picture = kGuestData;
    u32 positions = kGuestData + 0x40000;
    u32 texCoords = kGuestData + 0x40100;
    u32 names = kGuestData + 0x40200;

    GameFrame() {
        std::vector<u16> pixels(512 * 256);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = u16(i * 2654435761u >> 7);
        guestWrite(picture, pixels.data(), pixels.size() * 2);
        const float xy[] = {-1, 1, 1, 1, -1, -1, 1, -1};
        const float st[] = {0, 0, 0.75f, 0, 0, 1, 0.75f, 1};
        guestWrite(positions, xy, sizeof xy);
        guestWrite(texCoords, st, sizeof st);
        glState = GlState{};
        glState.viewport = {0, 0, kWidth, kHeight};
        glState.scissorBox = {0, 0, kWidth, kHeight};
        callGl("glGenTextures", {1, names});
        const u32 name = guestRead32(names);
        callGl("glBindTexture", {0x0DE1, name});
        callGl("glTexParameteri", {0x0DE1, glc::kTextureMagFilter, glc::kNearest});
        callGl("glTexImage2D", {0x0DE1, 0, glc::kRgb, 512, 256, 0, glc::kRgb, glc::kUnsignedShort565, picture});
        callGl("glEnable", {glc::kTexture2D});
        callGl("glEnableClientState", {glc::kVertexArray});
        callGl("glEnableClientState", {glc::kTextureCoordArray});
        callGl("glVertexPointer", {2, glc::kFloat, 0, positions});
        callGl("glTexCoordPointer", {2, glc::kFloat, 0, texCoords});
        callGl("glTexEnvx", {0x2300, glc::kTextureEnvMode, glc::kReplace});
    }
    void draw() const {
        callGl("glClear", {glc::kColorBufferBit});
        callGl("glTexSubImage2D", {0x0DE1, 0, 0, 0, 512, 256, glc::kRgb, glc::kUnsignedShort565, picture});
        callGl("glDrawArrays", {glc::kTriangleStrip, 0, 4});
    }
};

// Frames per second of a timed vqhost run of the demo, from its "self-test:" line.
double demoFps(const std::string& extra, double seconds) {
    const std::string demo = VQ_DEMO_DIR;
    char command[2048];
    std::snprintf(command, sizeof command,
                  "cd /tmp && '%s' --apk '%s/demo.apk' --data '%s/data' --save /tmp/vq_bench_present_save "
                  "--run-seconds %.1f --fps 0 %s 2>&1",
                  VQ_HOST_BINARY, demo.c_str(), demo.c_str(), seconds, extra.c_str());
    FILE* out = popen(command, "r");
    if (!out) return 0;
    char line[512];
    double fps = 0;
    unsigned long long frames = 0;
    double secs = 0;
    while (std::fgets(line, sizeof line, out)) {
        if (std::sscanf(line, "self-test: %llu frames in %lfs (%lf fps)", &frames, &secs, &fps) == 3) break;
    }
    pclose(out);
    return fps;
}

SDL_Renderer* rendererByName(SDL_Window* window, const std::string& name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && name == info.name) return SDL_CreateRenderer(window, i, 0);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rendererName = "opengl";
    int frames = 300;
    double seconds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--renderer") rendererName = argv[i + 1];
        if (option == "--frames") frames = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--seconds") seconds = std::max(0.5, std::atof(argv[i + 1]));
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bench_present", 0, 0, kWidth, kHeight, 0);
    SDL_Renderer* renderer = window ? rendererByName(window, rendererName) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no %s renderer: %s\n", rendererName.c_str(), SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    framebufferWidth = kWidth;
    framebufferHeight = kHeight;
    renderScale = 2;
    nearestOnly = true;
    fastPresent = true;
    ensureFramebufferSize();
    for (size_t i = 0; i < framebuffer.size(); ++i) framebuffer[i] = u32(i * 2654435761u) | 0xFF000000u;
    softRenderer = renderer;
    if (!makePresenterTextures(renderer)) return 1;

    // 1. The present step against the bare upload and copy.
    SDL_Texture* bare =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    SDL_SetTextureBlendMode(bare, SDL_BLENDMODE_NONE);
    const double ours = msPerFrame(frames, presentSoftwareFrame);
    const double plain = msPerFrame(frames, [&] {
        SDL_UpdateTexture(bare, nullptr, framebuffer.data(), kWidth * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, bare, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    });
    std::printf("renderer %s, %dx%d, %d frames\n", rendererName.c_str(), kWidth, kHeight, frames);
    std::printf("%-44s %8.3f ms\n", "present step", ours);
    std::printf("%-44s %8.3f ms\n", "bare update + copy + present", plain);
    std::printf("%-44s %8.2f   (target <= 1.2)\n", "ratio", ours / plain);

    // 2. A frame of the game's kind, drawn and presented.
    ensureGuestRuntime();
    registerGL();
    const GameFrame game;
    auto gameFrame = [&] {
        game.draw();
        presentSoftwareFrame();
    };
    fastPresent = true;
    const double fast = msPerFrame(frames, gameFrame);
    fastPresent = false;
    const double full = msPerFrame(frames, gameFrame);
    std::printf("%-44s %8.3f ms\n", "game-kind frame, --fast-present", fast);
    std::printf("%-44s %8.3f ms\n", "game-kind frame, full path", full);
    std::printf("%-44s %8.2f\n", "ratio", fast / full);

    // 3. The demo, whole runs (SDL's dummy video driver, as timed runs use).
    const double demoFast = demoFps("--fast-present", seconds);
    const double demoFull = demoFps("", seconds);
    if (demoFast > 0 && demoFull > 0) {
        std::printf("%-44s %8.3f ms\n", "demo frame, --fast-present", 1000.0 / demoFast);
        std::printf("%-44s %8.3f ms\n", "demo frame, full path", 1000.0 / demoFull);
        std::printf("%-44s %8.2f\n", "ratio", demoFull / demoFast);
    } else {
        std::printf("demo runs gave no frame rate\n");
    }

    SDL_DestroyTexture(bare);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
