// The command line: every option's rule, the layout words' interplay, and the usage exits.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "host/config.h"
#include "support/guest_env.h"

namespace {

// Builds an argv with a program name first and parses it from a reset configuration, so each call
// sees the defaults rather than what earlier calls left. The pointers point into this function's
// own copies of the strings, which outlive the parse call.
void parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    std::string program = "vqhost";
    argv.push_back(program.data());
    for (auto& w : words) argv.push_back(w.data());
    resetConfiguration();
    parseCommandLine(int(argv.size()), argv.data());
}

// One command line plus a predicate over the configuration globals that must hold after parsing
// it.
struct OptionCase {
    const char* label;
    std::vector<std::string> words;
    std::function<bool()> holds;
};

class CommandLine : public ::testing::Test {
protected:
    // Resets after every test, so the globals set by the last parse do not carry into other tests
    // in the process.
    void TearDown() override { resetConfiguration(); }
};

TEST_F(CommandLine, DefaultsBeforeAnyOption) {
    parse({});
    EXPECT_EQ(dataDir, ".");
    EXPECT_EQ(saveDir, "save");
    // The default of 2 fits the default render resolution in the usage text: 1600x960 is twice
    // 800x480.
    EXPECT_EQ(renderScale, 2.0f);
    EXPECT_TRUE(nearestOnly);
    EXPECT_EQ(worldScaleY, 1.875f);
    // -1 stands for auto in both hintDevice and frameRateOption, as the option cases below show.
    EXPECT_EQ(hintDevice, -1);
    EXPECT_EQ(windowScale, 1);
    EXPECT_EQ(frameRateOption, -1);
    // -1 means no --headless was given; --headless with no count gives 0.
    EXPECT_EQ(headlessFrames, -1);
    EXPECT_EQ(dumpEvery, 0);
    EXPECT_EQ(dumpDir, "frames");
    EXPECT_EQ(runSeconds, 0.0);
    EXPECT_TRUE(apkPath.empty());
    EXPECT_FALSE(trace || traceFiles || hotbarHud || hotbarHidden || softRequested || gpuRequested);
}

TEST_F(CommandLine, OptionRules) {
    // Each case goes through parse on its own, so it shows only the effect of its own words. The
    // --res expectations are the smaller of width/800 and height/480: 1920x1080 gives min(2.4,
    // 2.25) = 2.25, 2400x1200 gives min(3, 2.5) = 2.5, and 1000x500 gives 500/480. 640x480 and a
    // missing height leave the default 2. When an option repeats, the last one decides: an unknown
    // --hints value after kb falls back to auto (-1), and --fps auto after 30 returns to -1.
    const OptionCase cases[] = {
        {"paths taken as is", {"--apk", "a b.apk", "--data", "d", "--save", "s"},
         [] { return apkPath == "a b.apk" && dataDir == "d" && saveDir == "s"; }},
        {"res 1920x1080 in single precision", {"--res", "1920x1080"}, [] { return renderScale == 2.25f; }},
        {"res takes the smaller ratio", {"--res", "2400x1200"}, [] { return renderScale == 2.5f; }},
        {"res below 800 ignored", {"--res", "640x480"}, [] { return renderScale == 2.0f; }},
        {"res without height ignored", {"--res", "1920"}, [] { return renderScale == 2.0f; }},
        {"res 1000x500 is not a whole ratio",
         {"--res", "1000x500"},
         [] { return renderScale == 500.0f / 480.0f; }},
        {"scale 0 gives 1", {"--scale", "0"}, [] { return windowScale == 1; }},
        {"scale -3 gives 1", {"--scale", "-3"}, [] { return windowScale == 1; }},
        {"scale 3", {"--scale", " +3x"}, [] { return windowScale == 3; }},
        {"filter smooth", {"--filter", "smooth"}, [] { return !nearestOnly; }},
        {"filter anything else", {"--filter", "Smooth"}, [] { return nearestOnly; }},
        {"fps auto after 30", {"--fps", "30", "--fps", "auto"}, [] { return frameRateOption == -1; }},
        {"fps 0", {"--fps", "0"}, [] { return frameRateOption == 0; }},
        {"fps abc", {"--fps", "abc"}, [] { return frameRateOption == 0; }},
        {"fps -5", {"--fps", "-5"}, [] { return frameRateOption == 0; }},
        {"fps 72", {"--fps", "72"}, [] { return frameRateOption == 72; }},
        {"hints off", {"--hints", "off"}, [] { return hintDevice == -2; }},
        {"hints kb", {"--hints", "kb"}, [] { return hintDevice == 0; }},
        {"hints pad", {"--hints", "pad"}, [] { return hintDevice == 1; }},
        {"hints mouse", {"--hints", "mouse"}, [] { return hintDevice == 2; }},
        {"hints xyz", {"--hints", "kb", "--hints", "xyz"}, [] { return hintDevice == -1; }},
        {"hints without a value", {"--hints"}, [] { return hintDevice == -1; }},
        {"hotbar", {"--hotbar"}, [] { return hotbarHud && !hotbarHidden; }},
        {"hotbar then classic", {"--hotbar", "--classic-hud"}, [] { return !hotbarHud && !hotbarHidden; }},
        {"no-hotbar then classic", {"--no-hotbar", "--classic-hud"}, [] { return !hotbarHud && hotbarHidden; }},
        {"no-hotbar then hotbar", {"--no-hotbar", "--hotbar"}, [] { return hotbarHud && !hotbarHidden; }},
        {"square pixels", {"--square-pixels"}, [] { return std::bit_cast<u32>(worldScaleY) == 0x40055555u; }},
        {"headless last gives 0 frames", {"--headless"}, [] { return headlessFrames == 0; }},
        {"headless 300", {"--headless", "300"}, [] { return headlessFrames == 300; }},
        {"data last is empty", {"--data"}, [] { return dataDir.empty(); }},
        {"script, dumps, inject",
         {"--script", "400:tap:400:240", "--dump-every", "10", "--dump-dir", "out", "--inject", "1.5:key:73"},
         [] {
             // The script and inject texts are kept exactly as given, colons included.
             return scriptText == "400:tap:400:240" && dumpEvery == 10 && dumpDir == "out" && injectText == "1.5:key:73";
         }},
        {"run seconds", {"--run-seconds", "2.5"}, [] { return runSeconds == 2.5; }},
        {"switches",
         {"--fullscreen", "--soft", "--gpu", "--fast-present", "--touch-ui", "--online", "--more-games", "--aim-follow",
          "--no-aim-steer", "--double-tap-dash", "--four-way", "--no-diag-boost", "--no-strip-fix", "--trace",
          "--trace-files"},
         [] {
             // Every switch appears in one command line, so each must end up set and none may
             // clear another.
             return fullscreen && softRequested && gpuRequested && fastPresent && touchUi && onlineMode && moreGames &&
                    aimFollow && noAimSteer && doubleTapDash && fourWay && noDiagBoost && noStripFix && trace &&
                    traceFiles;
         }},
    };
    // SCOPED_TRACE attaches the case's label to any failure, since all cases share one EXPECT.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        parse(c.words);
        EXPECT_TRUE(c.holds());
    }
}

// The usage text, byte for byte, written out independently of the program's own copy.
const char* const kExpectedUsage =
    "Velkin Quarrow QZ host\n"
    "  --apk <file>     original VelkinQuarrow APK (default: first *.apk in the current folder)\n"
    "  --data <dir>     folder that contains Tarnix/com.tarnix.velkin/ (default: current folder)\n"
    "  --save <dir>     where settings/saves are written (default: ./save)\n"
    "  --scale <n>      initial window scale (default 1)\n"
    "  --aim-follow     (experimental) restart an attack when you change direction while holding the action button\n"
    "  --touch-ui       keep the on-screen d-pad and action buttons (hidden by default)\n"
    "  --filter nearest|smooth   texture filtering (default nearest = crisp pixels, best at --res 1600x960 / 2400x1440; smooth = bilinear)\n"
    "  --res WxH        render resolution, e.g. 1920x1080 (default 1600x960; use 800x480 for the original size on slower PCs; layout is kept, picture is rendered larger)\n"
    "  --four-way       original 4-way movement (diagonals are on by default: two held directions alternate frame by frame)\n"
    "  --no-diag-boost  diagonals at about 0.7 of the straight-line speed instead of full speed\n"
    "  --hints <auto|off|kb|pad|mouse>   button hints at the bottom of menus (default auto: shows the input method you used last)\n"
    "  --classic-hud    (default) the original gameplay layout with the tan bar along the bottom\n"
    "  --hotbar         the compact centred hotbar instead (experimental, desktop only)\n"
    "  --no-hotbar      like --hotbar, but with the hotbar and EXP bar hidden completely (the hotkeys and clicks still work)\n"
    "  --square-pixels  gameplay world with square pixels (a little taller than the game's original proportions)\n"
    "  --soft           use the software renderer instead of the GPU (OpenGL) renderer\n"
    "  --no-strip-fix   turn off the repair of stray effect pixels left above the hotbar\n"
    "  --fps <n|auto>   frame rate limit: exact n without vsync, 0 = unlimited (default auto: about 60, vsync-aligned, e.g. 72 on a 144 Hz display)\n"
    "  --fullscreen     start fullscreen (F11 toggles, F12 saves a screenshot)\n"
    "Testing: --headless <frames> [--script \"400:tap:400:240;...\"] [--dump-every N --dump-dir D] [--trace]\n";

// Usage exits go through the real program: the text on standard error, 0 only for --help.
TEST_F(CommandLine, UsageExits) {
    // Copied before the loop, so every case compares against the program's own text, and the final
    // check ties that text to the independent copy above.
    const std::string usage = usageText;
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"--help", 0}, {"--Help", 1}, {"-h", 1}, {"game.apk", 1}, {"--res=1920x1080", 1}, {"--trace --help", 0},
    };
    // Every case, whether it succeeds or fails, must print exactly the usage text on standard
    // error and nothing on standard output. Only --help exits with 0, even after another option. A
    // differently cased --help, -h, a bare file name and the --res=value form all exit with 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // VQ_HOST_BINARY names the built program, which runs as a separate process so that its
        // exit code and both output streams can be checked.
        auto r = runCommand(std::string(VQ_HOST_BINARY) + " " + c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, usage);
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(usage, kExpectedUsage);
}

}  // namespace
