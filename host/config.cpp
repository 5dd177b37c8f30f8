/*
 * Defines every configuration global with its default, a reset that puts the same defaults back,
 * and the command-line parser that fills them. The parser walks the words after the program name
 * and looks each one up in two tables. Valued options take the following word as their argument
 * and hand it to a small converter. Switches just set a flag. Any other word prints the usage text
 * and ends the process. Defaults appear twice, here and in resetConfiguration, so a change to one
 * must be made to the other too.
 */
#include "host/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "host/process.h"

std::string dataDir = ".";
std::string saveDir = "save";
// 2.0 is the scale of the default 1600x960 picture over the 800x480 layout that applyRes divides
// by.
float renderScale = 2.0f;
bool nearestOnly = true;
float worldScaleY = 1.875f;
// Values come from hintWord: -2 off, -1 automatic, 0 keyboard, 1 pad, 2 mouse.
s32 hintDevice = -1;
bool touchUi = false;
bool onlineMode = false;
bool moreGames = false;
bool aimFollow = false;
bool noAimSteer = false;
bool doubleTapDash = false;
bool hotbarHud = false;
bool hotbarHidden = false;
bool fourWay = false;
bool noDiagBoost = false;
bool noStripFix = false;
bool fastPresent = false;
bool traceFiles = false;
bool trace = false;

std::string apkPath;
s32 windowScale = 1;
bool fullscreen = false;
// -1 means automatic; otherwise --fps stores 0 for unlimited or the exact rate.
s32 frameRateOption = -1;
bool softRequested = false;
bool gpuRequested = false;
s32 headlessFrames = -1;
std::string scriptText;
s32 dumpEvery = 0;
std::string dumpDir = "frames";
double runSeconds = 0.0;
std::string injectText;

bool debugInput = false;
bool debugState = false;

const char* const usageText =
    "Velkin Quarrow QZ host\n"
    "  --apk <file>     original VelkinQuarrow APK (default: first *.apk in the current folder)\n"
    "  --data <dir>     folder that contains Tarnix/com.tarnix.velkin/ (default: current folder)\n"
    "  --save <dir>     where settings/saves are written (default: ./save)\n"
    "  --scale <n>      initial window scale (default 1)\n"
    "  --aim-follow     (experimental) restart an attack when you change direction while holding the action button\n"
    "  --touch-ui       keep the on-screen d-pad and action buttons (hidden by default)\n"
    "  --filter nearest|smooth   texture filtering (default nearest = crisp pixels, best at --res 1600x960 / "
    "2400x1440; smooth = bilinear)\n"
    "  --res WxH        render resolution, e.g. 1920x1080 (default 1600x960; use 800x480 for the original size on "
    "slower PCs; layout is kept, picture is rendered larger)\n"
    "  --four-way       original 4-way movement (diagonals are on by default: two held directions alternate frame "
    "by frame)\n"
    "  --no-diag-boost  diagonals at about 0.7 of the straight-line speed instead of full speed\n"
    "  --hints <auto|off|kb|pad|mouse>   button hints at the bottom of menus (default auto: shows the input method "
    "you used last)\n"
    "  --classic-hud    (default) the original gameplay layout with the tan bar along the bottom\n"
    "  --hotbar         the compact centred hotbar instead (experimental, desktop only)\n"
    "  --no-hotbar      like --hotbar, but with the hotbar and EXP bar hidden completely (the hotkeys and clicks "
    "still work)\n"
    "  --square-pixels  gameplay world with square pixels (a little taller than the game's original proportions)\n"
    "  --soft           use the software renderer instead of the GPU (OpenGL) renderer\n"
    "  --no-strip-fix   turn off the repair of stray effect pixels left above the hotbar\n"
    "  --fps <n|auto>   frame rate limit: exact n without vsync, 0 = unlimited (default auto: about 60, "
    "vsync-aligned, e.g. 72 on a 144 Hz display)\n"
    "  --fullscreen     start fullscreen (F11 toggles, F12 saves a screenshot)\n"
    "Testing: --headless <frames> [--script \"400:tap:400:240;...\"] [--dump-every N --dump-dir D] [--trace]\n";

void resetConfiguration() {
    dataDir = ".";
    saveDir = "save";
    renderScale = 2.0f;
    nearestOnly = true;
    worldScaleY = 1.875f;
    hintDevice = -1;
    // Chained assignment sets every flag on the line to false.
    touchUi = onlineMode = moreGames = aimFollow = noAimSteer = doubleTapDash = false;
    hotbarHud = hotbarHidden = fourWay = noDiagBoost = noStripFix = fastPresent = false;
    traceFiles = trace = false;
    apkPath.clear();
    windowScale = 1;
    fullscreen = false;
    frameRateOption = -1;
    softRequested = gpuRequested = false;
    headlessFrames = -1;
    scriptText.clear();
    dumpEvery = 0;
    dumpDir = "frames";
    runSeconds = 0.0;
    injectText.clear();
    debugInput = debugState = false;
}

static void applyRes(const std::string& v) {
    int w = 0, h = 0;
    if (std::sscanf(v.c_str(), "%dx%d", &w, &h) != 2 || w < 800 || h < 480) return;
    float sx = float(w) / 800.0f, sy = float(h) / 480.0f;
    renderScale = sx < sy ? sx : sy;
}

// Any other word, "auto" and the empty string included, gives -1.
static s32 hintWord(const std::string& v) {
    if (v == "off") return -2;
    if (v == "kb") return 0;
    if (v == "pad") return 1;
    if (v == "mouse") return 2;
    return -1;
}

void parseCommandLine(int argc, char** argv) {
    using Valued = std::function<void(const std::string&)>;
    using Switch = std::function<void()>;
    // Both tables are built once, on the first call, and later calls reuse them.
    static const std::unordered_map<std::string, Valued> valued = {
        {"--apk", [](const std::string& v) { apkPath = v; }},
        {"--data", [](const std::string& v) { dataDir = v; }},
        {"--save", [](const std::string& v) { saveDir = v; }},
        {"--scale",
         [](const std::string& v) {
             int n = std::atoi(v.c_str());
             // A non-numeric value reads as 0 from atoi, so it and any value below 2 give scale 1.
             windowScale = n < 2 ? 1 : n;
         }},
        {"--res", applyRes},
        {"--filter", [](const std::string& v) { nearestOnly = v != "smooth"; }},
        {"--fps",
         [](const std::string& v) {
             if (v == "auto") {
                 frameRateOption = -1;
             } else {
                 int n = std::atoi(v.c_str());
                 // Negative and non-numeric values both become 0, the unlimited setting.
                 frameRateOption = n <= 0 ? 0 : n;
             }
         }},
        {"--hints", [](const std::string& v) { hintDevice = hintWord(v); }},
        {"--headless", [](const std::string& v) { headlessFrames = std::atoi(v.c_str()); }},
        {"--script", [](const std::string& v) { scriptText = v; }},
        {"--dump-every", [](const std::string& v) { dumpEvery = std::atoi(v.c_str()); }},
        {"--dump-dir", [](const std::string& v) { dumpDir = v; }},
        {"--run-seconds", [](const std::string& v) { runSeconds = std::atof(v.c_str()); }},
        {"--inject", [](const std::string& v) { injectText = v; }},
    };
    // Words are applied in order, so a later switch overrides an earlier one. --classic-hud clears
    // only hotbarHud, so after --no-hotbar --classic-hud, hotbarHidden is still true.
    static const std::unordered_map<std::string, Switch> switches = {
        {"--fullscreen", [] { fullscreen = true; }},
        {"--soft", [] { softRequested = true; }},
        {"--gpu", [] { gpuRequested = true; }},
        {"--fast-present", [] { fastPresent = true; }},
        {"--touch-ui", [] { touchUi = true; }},
        {"--online", [] { onlineMode = true; }},
        {"--more-games", [] { moreGames = true; }},
        {"--aim-follow", [] { aimFollow = true; }},
        {"--no-aim-steer", [] { noAimSteer = true; }},
        {"--double-tap-dash", [] { doubleTapDash = true; }},
        {"--four-way", [] { fourWay = true; }},
        {"--no-diag-boost", [] { noDiagBoost = true; }},
        {"--classic-hud", [] { hotbarHud = false; }},
        {"--hotbar",
         [] {
             hotbarHud = true;
             hotbarHidden = false;
         }},
        {"--no-hotbar",
         [] {
             hotbarHud = true;
             hotbarHidden = true;
         }},
        // 800 / 384 in single precision (bits 0x40055555).
        {"--square-pixels", [] { worldScaleY = 2.0833333f; }},
        {"--no-strip-fix", [] { noStripFix = true; }},
        {"--trace", [] { trace = true; }},
        {"--trace-files", [] { traceFiles = true; }},
    };

    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Valued options are looked up first; no word appears in both tables.
        if (auto it = valued.find(word); it != valued.end()) {
            std::string value;
            // Advancing i here keeps the value from being read as an option, even when it begins
            // with "--". A valued option that is the last word gets an empty string, so a trailing
            // --scale sets windowScale to 1.
            if (i + 1 < argc) value = argv[++i];
            it->second(value);
        } else if (auto sw = switches.find(word); sw != switches.end()) {
            sw->second();
        } else {
            std::fputs(usageText, stderr);
            // --help is in neither table, so it lands here like any unknown word and only changes
            // the exit code.
            terminateProcess(word == "--help" ? 0 : 1);
        }
    }
}
