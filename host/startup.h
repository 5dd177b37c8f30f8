#pragma once
// Start-up and shut-down: the APK and its library, the data check, SDL in the mode the run asks
// for, the window and presenter, the frame rate, the audio device, and the hand-over to the
// interactive loop or the headless harness.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "host/types.h"

struct zip;

enum class RunKind { Interactive, Timed, Headless };

// What the options make of this run.
RunKind currentRunKind();
// Bounded runs (timed and headless) use SDL's dummy drivers unless OpenGL is wanted.
bool isBoundedRun(RunKind kind);
// The OpenGL presenter: never with --soft; otherwise in interactive runs, and with --gpu.
bool wantsGpu(RunKind kind);

// Kept from start-up until the process ends.
extern std::vector<u8> apkBytes;
extern zip* apkZip;
extern bool apkOpen;
extern std::vector<u8> libraryBytes;
extern bool timedRun;
// The limiter's frame rate; 0 or less: no limiter.
extern s32 targetFps;
extern SDL_Window* mainWindow;
// The software presenter's renderer and streaming textures (null on the OpenGL path).
extern SDL_Renderer* softRenderer;
extern SDL_Texture* frameTexture;
extern SDL_Texture* fastFrameTexture;
extern SDL_AudioDeviceID audioDevice;
// The device's rate, written before playback starts and read by the mixer on SDL's audio thread.
extern std::atomic<s32> audioOutputRate;

constexpr const char* kLibraryEntry = "lib/armeabi/libgame.so";
constexpr const char* kDataMarker = "/Tarnix/com.tarnix.velkin/resources.mzq";

// The first entry of folder, in name order, whose extension is exactly ".apk"; empty when
// there is none or the folder cannot be listed. Sorting makes the choice independent of the
// order in which the file system happens to list entries.
std::string findApk(const std::string& folder);
// The index of the APK entry called name, with names compared without regard to ASCII case,
// as the game's own zip reader compares them ("THEME.OGG" finds res/raw/theme.ogg); of several
// such entries the first in the archive's order. Nothing when the APK is not open or has none.
std::optional<u64> findApkEntry(const std::string& name);
// The entry's name as the archive stores it.
std::string apkEntryName(u64 index);
// The bytes of an APK entry, or nothing when the APK has no such entry (found as findApkEntry
// finds it), it cannot be read or it holds more than maxBytes. An entry that says it holds more
// is refused before anything is read; one that says less is read no further than maxBytes.
std::optional<std::vector<u8>> readApkEntry(u64 index, size_t maxBytes);
std::optional<std::vector<u8>> readApkEntry(const std::string& name, size_t maxBytes = SIZE_MAX);

// The library entry is read up to this many bytes; a bigger one is refused.
constexpr size_t kLibraryEntryCap = size_t(256) << 20;

// The framebuffer's size for a render scale: 800 x 480 game units, each scale pixels wide. It
// fits when neither side exceeds kMaxRenderSide; a bigger framebuffer could not be allocated,
// or its byte count not represented.
constexpr s32 kMaxRenderSide = 16384;
struct RenderSize {
    long long width, height;
    bool fits() const { return width <= kMaxRenderSide && height <= kMaxRenderSide; }
};
RenderSize renderSizeFor(float scale);

// The start-up steps before SDL: APK, library and data check. Returns 0, or the exit code
// after printing the failure.
int loadGameFiles();

// The frame rate for the OpenGL presenter at refresh Hz for --fps value option; sets the swap
// interval it asks for in swapInterval (-1: leave it) and the "[gpu]" line in message.
s32 chooseGpuFrameRate(s32 refreshHz, s32 option, s32& swapInterval, std::string& message);

// The whole program: command line, start-up, the loop and shut-down. Returns the exit code.
int runHost(int argc, char** argv);
