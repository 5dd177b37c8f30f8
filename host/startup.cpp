#include "host/startup.h"

#include <zip.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frontend/frontend_calls.h"
#include "frontend/fullscreen.h"
#include "frontend/soft_presenter.h"
#include "gl/gl.h"
#include "host/boot.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/game_clock.h"
#include "host/headless.h"
#include "host/process.h"
#include "host/stop_request.h"
#include "host/memory.h"
#include "libc/paths.h"
#include "platform/files.h"

std::vector<u8> apkBytes;
zip* apkZip = nullptr;
bool apkOpen = false;
std::vector<u8> libraryBytes;
bool timedRun = false;
s32 targetFps = 60;
SDL_Window* mainWindow = nullptr;
SDL_Renderer* softRenderer = nullptr;
SDL_Texture* frameTexture = nullptr;
SDL_Texture* fastFrameTexture = nullptr;
SDL_AudioDeviceID audioDevice = 0;
std::atomic<s32> audioOutputRate = 44100;

namespace {
constexpr const char* kWindowTitle = "Velkin Quarrow QZ";
constexpr Uint32 kSdlSubsystems = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
}  // namespace

RunKind currentRunKind() {
    if (headlessFrames >= 0) return RunKind::Headless;
    if (runSeconds > 0) return RunKind::Timed;
    return RunKind::Interactive;
}

bool isBoundedRun(RunKind kind) { return kind != RunKind::Interactive; }

bool wantsGpu(RunKind kind) { return !softRequested && (kind == RunKind::Interactive || gpuRequested); }

std::string findApk(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const auto& path : entries) {
        if (path.extension() == ".apk") return path.string();
    }
    return {};
}

std::optional<u64> findApkEntry(const std::string& name) {
    if (!apkOpen) return std::nullopt;
    // libzip compares names without case by walking the entries in the archive's order and
    // taking the first that matches.
    const zip_int64_t index = zip_name_locate(apkZip, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) return std::nullopt;
    return u64(index);
}

std::string apkEntryName(u64 index) {
    const char* name = apkOpen ? zip_get_name(apkZip, index, ZIP_FL_ENC_RAW) : nullptr;
    return name ? name : "";
}

std::optional<std::vector<u8>> readApkEntry(u64 index, size_t maxBytes) {
    if (!apkOpen) return std::nullopt;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(apkZip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes) {
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(apkZip, index, 0);
    if (!file) return std::nullopt;
    // Read to the end rather than trusting the size the archive claims: the APK is outside
    // input, and a forged size must not decide how much host memory is reserved.
    std::vector<u8> bytes;
    u8 chunk[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, chunk, sizeof chunk)) > 0) {
        if (static_cast<u64>(n) > maxBytes - bytes.size()) {
            n = -1;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    zip_fclose(file);
    if (n < 0) return std::nullopt;
    return bytes;
}

std::optional<std::vector<u8>> readApkEntry(const std::string& name, size_t maxBytes) {
    const auto index = findApkEntry(name);
    if (!index) return std::nullopt;
    return readApkEntry(*index, maxBytes);
}

int loadGameFiles() {
    if (apkPath.empty()) {
        apkPath = findApk(".");
        if (apkPath.empty()) {
            std::fprintf(stderr, "No APK found. Pass --apk <VelkinQuarrow.apk> or put it next to this program.\n%s",
                         usageText);
            return 1;
        }
    }
    // Only a regular file is an APK: a folder, a FIFO or a device (/dev/zero) would fail to
    // read, wait for a writer, or never end.
    auto apk = readRegularFile(apkPath);
    if (!apk) {
        std::fprintf(stderr, "cannot open APK: %s\n", apkPath.c_str());
        return 1;
    }
    apkBytes = std::move(*apk);

    // An empty file is no archive, whatever the zip library would make of it.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        apkBytes.empty() ? nullptr : zip_source_buffer_create(apkBytes.data(), apkBytes.size(), 0, &error);
    if (source) {
        apkZip = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!apkZip) zip_source_free(source);
    }
    zip_error_fini(&error);
    if (!apkZip) {
        std::fprintf(stderr, "not a valid APK/zip: %s\n", apkPath.c_str());
        return 1;
    }
    apkOpen = true;

    if (!findApkEntry(kLibraryEntry)) {
        std::fprintf(stderr, "%s not found inside the APK\n", kLibraryEntry);
        return 1;
    }
    // The library's loaded image is a few MiB at most; an entry that inflates far beyond that
    // is stopped at the cap instead of being held whole.
    auto library = readApkEntry(kLibraryEntry, kLibraryEntryCap);
    if (!library) {
        // The entry exists but does not decompress (damaged, unsupported compression or too big).
        std::fprintf(stderr, "cannot read %s from the APK (damaged, or larger than %zu MiB): %s\n", kLibraryEntry,
                     kLibraryEntryCap >> 20, apkPath.c_str());
        return 1;
    }
    libraryBytes = std::move(*library);

    std::error_code ec;
    if (!std::filesystem::exists(dataDir + kDataMarker, ec)) {
        std::fprintf(stderr,
                     "Game data not found: expected %s%s\n"
                     "Pass --data <folder containing Tarnix/>.\n",
                     dataDir.c_str(), kDataMarker);
        return 1;
    }
    return 0;
}

s32 chooseGpuFrameRate(s32 refreshHz, s32 option, s32& swapInterval, std::string& message) {
    message.clear();
    if (option >= 0) {
        // 0 is no limiter at all, so no vsync either; n is paced by the limiter alone.
        swapInterval = 0;
        return option;
    }
    if (refreshHz > 0) {
        for (s32 d = 1; d <= 8; ++d) {
            if (d > 1 && refreshHz % d != 0) continue;
            const s32 rate = refreshHz / d;
            if (rate < 60 || rate > 80) continue;
            swapInterval = d;
            const std::string every = d == 1 ? std::string() : std::to_string(d) + "th";
            char line[160];
            std::snprintf(line, sizeof line, "[gpu] %d Hz display: pacing at %d fps (every %s vblank)\n", refreshHz,
                          rate, every.c_str());
            message = line;
            return rate;
        }
    }
    swapInterval = 0;
    char line[160];
    std::snprintf(line, sizeof line, "[gpu] %d Hz display: 60 fps limiter, vsync off for even pacing\n", refreshHz);
    message = line;
    return 60;
}

namespace {

Uint32 windowFlags() {
    return fullscreen ? (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_RESIZABLE) : SDL_WINDOW_RESIZABLE;
}

SDL_Window* createWindow(Uint32 extraFlags) {
    // --scale takes any number: the product is formed in 64 bits and kept within SDL's int.
    auto scaled = [](s32 side) { return static_cast<int>(std::min<s64>(s64(side) * windowScale, INT_MAX)); };
    return SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, scaled(framebufferWidth),
                            scaled(framebufferHeight), windowFlags() | extraFlags);
}

// The OpenGL window and presenter; on failure the run goes on with the software renderer.
void startGpuPresenter(RunKind kind, s32& frameRate) {
    SDL_Window* window = createWindow(SDL_WINDOW_OPENGL | (kind == RunKind::Headless ? SDL_WINDOW_HIDDEN : 0));
    bool ready = false;
    if (window) {
        ready = frontendCalls.initGpuPresenter && frontendCalls.initGpuPresenter(window);
        if (!ready) SDL_DestroyWindow(window);
    }
    if (!ready) {
        std::fprintf(stderr, "GPU renderer unavailable, using the software renderer\n");
        return;
    }
    mainWindow = window;
    s32 refresh = 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) refresh = mode.refresh_rate;
    s32 interval = 0;
    std::string message;
    frameRate = chooseGpuFrameRate(refresh, frameRateOption, interval, message);
    SDL_GL_SetSwapInterval(interval);
    if (!message.empty()) std::fputs(message.c_str(), stderr);
}

// The software presenter's window, renderer and textures. Returns 0 or the exit code.
int startSoftwarePresenter() {
    mainWindow = createWindow(0);
    if (!mainWindow) {
        std::fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    softRenderer = SDL_CreateRenderer(mainWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!softRenderer) softRenderer = SDL_CreateRenderer(mainWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!softRenderer) {
        // Not even SDL's own software renderer: there is nothing to present with.
        std::fprintf(stderr, "window: no renderer: %s\n", SDL_GetError());
        return 1;
    }
    // The presenter letterboxes the frame itself (the same fit as the OpenGL presenter's), so
    // the renderer keeps its output coordinates.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, nearestOnly ? "nearest" : "linear");
    if (!makePresenterTextures(softRenderer)) {
        std::fprintf(stderr, "window: no frame texture: %s\n", SDL_GetError());
        return 1;
    }
    return 0;
}

void openAudio() {
    // The mixer comes with the sound module; until it is connected there is nothing to play.
    if (!frontendCalls.audioCallback || !SDL_WasInit(SDL_INIT_AUDIO)) return;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = frontendCalls.audioCallback;
    SDL_AudioSpec have{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice == 0) {
        std::fprintf(stderr, "audio unavailable: %s\n", SDL_GetError());
        return;
    }
    audioOutputRate = have.freq;
    SDL_PauseAudioDevice(audioDevice, 0);
}

// With no display SDL falls back to a video driver that shows nothing: an interactive run would
// then play on with no window and no way to stop it but a signal. A driver the user chose
// (SDL_VIDEODRIVER) is taken as wanted; bounded runs end by themselves and need no window.
int checkDisplay(RunKind kind) {
    if (kind != RunKind::Interactive || std::getenv("SDL_VIDEODRIVER")) return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return 0;
    std::fprintf(stderr,
                 "no display: SDL's video driver is \"%s\", which shows no window (set DISPLAY or WAYLAND_DISPLAY, "
                 "or SDL_VIDEODRIVER=%s to run without one)\n",
                 driver, driver);
    return 1;
}

}  // namespace

RenderSize renderSizeFor(float scale) { return {std::llroundf(800.0f * scale), std::llroundf(480.0f * scale)}; }

int runHost(int argc, char** argv) {
    installOutOfMemoryHandler();
    parseCommandLine(argc, argv);
    watchStopSignals();
    // The framebuffer, its copies and the screenshots are sized by the render size: one that
    // could not be represented or allocated is refused before anything is loaded.
    const RenderSize renderSize = renderSizeFor(renderScale);
    if (!renderSize.fits()) {
        std::fprintf(stderr, "render size %lldx%lld is too large: at most %d pixels on each side\n", renderSize.width,
                     renderSize.height, kMaxRenderSide);
        return 1;
    }
    const RunKind kind = currentRunKind();
    timedRun = kind == RunKind::Timed;
    const bool useGpu = wantsGpu(kind);

    if (int code = loadGameFiles()) return code;
    // The first CPU is built while SDL starts and the library loads. It is bound to the page
    // table, so guest memory comes first; both wait until the game's files have been read, so
    // that a bad APK's inflated entry never has to share the address space with them.
    initGuestAddressSpace();
    prepareFirstCpu();
    if (!saveFolderWritable())
        std::fprintf(stderr, "[save] cannot write to the save folder %s: saves will be lost\n", saveDir.c_str());

    SDL_SetMainReady();
    debugInput = debugState = std::getenv("VQ_DEBUG_STATE") != nullptr;
    if (isBoundedRun(kind)) {
        if (!useGpu) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // SIGINT and SIGTERM are the host's own (they end any run, windowed or not); SDL's handlers
    // would turn them into a quit event that only the windowed loop reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(kSdlSubsystems) != 0) {
        // A machine without a usable sound output still runs the game, silent.
        const std::string audioError = SDL_GetError();
        if (SDL_Init(kSdlSubsystems & ~SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
            return 1;
        }
        std::fprintf(stderr, "audio unavailable: %s\n", audioError.c_str());
    }
    if (int code = checkDisplay(kind)) return code;

    framebufferWidth = static_cast<s32>(renderSize.width);
    framebufferHeight = static_cast<s32>(renderSize.height);
    // The framebuffer's fresh pages are written now, while the first CPU is still being built
    // on its helper thread, rather than by the first frame's clear on every band thread at
    // once. A run that draws no frame keeps no framebuffer.
    if (kind != RunKind::Headless || headlessFrames > 0) ensureFramebufferSize();
    bootHost(libraryBytes);
    connectFrontend();

    glState.viewport.width = glState.scissorBox.width = framebufferWidth;
    glState.viewport.height = glState.scissorBox.height = framebufferHeight;

    // The software path uses --fps as given: auto is the 60 fps limiter (with vsync asked of
    // the renderer), 0 no limiter, n a limiter at n.
    s32 frameRate = frameRateOption;
    if (useGpu) startGpuPresenter(kind, frameRate);
    if (kind != RunKind::Headless) {
        if (!mainWindow) {
            if (int code = startSoftwarePresenter()) return code;
        }
        settleFullscreenWindow(mainWindow);
        if (frontendCalls.setWindowIcon) frontendCalls.setWindowIcon(mainWindow);
        openAudio();
    }
    targetFps = frameRate >= 0 ? frameRate : 60;

    startGameClock();
    if (kind != RunKind::Headless) installGameClock();
    preRenderHook = frontendCalls.diagonalPreRender;
    postRenderHook = frontendCalls.diagonalPostRender;
    callNativeInit();

    if (kind == RunKind::Headless) {
        const int code = runHeadless();
        // The end of the run is a frame boundary too: a request during the last frame is answered.
        return stopAtFrameBoundary() ? stoppedRunExitCode() : code;
    }
    runFrameLoop();
    if (audioDevice != 0) SDL_CloseAudioDevice(audioDevice);
    SDL_Quit();
    return stopAtFrameBoundary() ? stoppedRunExitCode() : 0;
}
