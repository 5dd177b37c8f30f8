// The command line: every option's rule, the layout words' interplay, and the usage exits.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "host/config.h"
#include "support/guest_env.h"

namespace {

void parse(std::vector<std::string> words) {
    std::vector<char*> argv;
    std::string program = "vqhost";
    argv.push_back(program.data());
    for (auto& w : words) argv.push_back(w.data());
    resetConfiguration();
    parseCommandLine(int(argv.size()), argv.data());
}

struct OptionCase {
    const char* label;
    std::vector<std::string> words;
    std::function<bool()> holds;
};

class CommandLine : public ::testing::Test {
protected:
    void TearDown() override { resetConfiguration(); }
};

TEST_F(CommandLine, DefaultsBeforeAnyOption) {
    parse({});
    EXPECT_EQ(dataDir, ".");
    EXPECT_EQ(saveDir, "save");
    EXPECT_EQ(renderScale, 2.0f);
    EXPECT_TRUE(nearestOnly);
    EXPECT_EQ(worldScaleY, 1.875f);
    EXPECT_EQ(hintDevice, -1);
    EXPECT_EQ(windowScale, 1);
    EXPECT_EQ(frameRateOption, -1);
    EXPECT_EQ(headlessFrames, -1);
    EXPECT_EQ(dumpEvery, 0);
    EXPECT_EQ(dumpDir, "frames");
    EXPECT_EQ(runSeconds, 0.0);
    EXPECT_TRUE(apkPath.empty());
    EXPECT_FALSE(trace || traceFiles || hotbarHud || hotbarHidden || softRequested || gpuRequested);
}

TEST_F(CommandLine, OptionRules) {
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
             return scriptText == "400:tap:400:240" && dumpEvery == 10 && dumpDir == "out" && injectText == "1.5:key:73";
         }},
        {"run seconds", {"--run-seconds", "2.5"}, [] { return runSeconds == 2.5; }},
        {"switches",
         {"--fullscreen", "--soft", "--gpu", "--fast-present", "--touch-ui", "--online", "--more-games", "--aim-follow",
          "--no-aim-steer", "--double-tap-dash", "--four-way", "--no-diag-boost", "--no-strip-fix", "--trace",
          "--trace-files"},
         [] {
             return fullscreen && softRequested && gpuRequested && fastPresent && touchUi && onlineMode && moreGames &&
                    aimFollow && noAimSteer && doubleTapDash && fourWay && noDiagBoost && noStripFix && trace &&
                    traceFiles;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        parse(c.words);
        EXPECT_TRUE(c.holds());
    }
}

// Usage exits go through the real program: the text on standard error, 0 only for --help.
TEST_F(CommandLine, UsageExits) {
    const std::string usage = usageText;
    struct Case {
        const char* args;
        int code;
    } cases[] = {
        {"--help", 0}, {"--Help", 1}, {"-h", 1}, {"game.apk", 1}, {"--res=1920x1080", 1}, {"--trace --help", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = runCommand(std::string(VQ_HOST_BINARY) + " " + c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_EQ(r.err, usage);
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 21);
    EXPECT_EQ(usage.rfind("Velkin Quarrow QZ host\n", 0), 0u);
}

}  // namespace
