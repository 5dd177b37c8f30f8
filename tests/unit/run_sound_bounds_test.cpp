// Hostile sound and icon files through the real program. The sound-bounds game
// (tests/guest/sound_bounds) runs a script of sound calls at start-up against an APK of hostile
// entries and a data folder of hostile effects made here: a file past a bound fails alone with
// its "could not load" line, quickly and in bounded memory, and the game runs on to its end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/guest_env.h"
#include "support/host_run.h"

namespace {

namespace fs = std::filesystem;

// A WAV file of silence: a 44-byte header and size - 44 bytes of 16-bit mono data, written
// sparse, so that a file of many MiB takes no room on disk.
void writeSilentWav(const fs::path& file, u32 size) {
    const u32 data = size - 44;
    std::string header = "RIFF....WAVEfmt ....";
    auto put32 = [&](size_t at, u32 v) {
        for (int k = 0; k < 4; ++k) header[at + k] = char(v >> (8 * k));
    };
    put32(4, size - 8);
    put32(16, 16);
    const u8 format[16] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};  // PCM, mono, 22050 Hz
    header.append(reinterpret_cast<const char*>(format), sizeof format);
    header += "data....";
    put32(40, data);
    std::ofstream(file, std::ios::binary).write(header.data(), std::streamsize(header.size()));
    fs::resize_file(file, size);
}

// The game's data folder in a scratch folder: the script, and the effects collect.wav (short),
// mid.wav (20 MiB, within the bound) and big.wav (64 MiB, past it).
struct ScriptRun {
    BoundedRun run;
    std::string recording;  // the disk audio driver's output of a timed run
};

ScriptRun runScript(const std::string& script, bool timed) {
    ScratchDir dir;
    const fs::path game = dir.path() / "data/Tarnix/com.tarnix.velkin";
    dir.write("data/Tarnix/com.tarnix.velkin/resources.mzq", "");
    dir.write("data/Tarnix/com.tarnix.velkin/script.txt", script);
    fs::create_directories(game / "SE");
    writeSilentWav(game / "SE/collect.wav", 44 + 200);
    writeSilentWav(game / "SE/mid.wav", 20u << 20);
    writeSilentWav(game / "SE/big.wav", 64u << 20);
    std::vector<std::string> args = {"--online", "--apk", guestFixturePath("sound_bounds.apk"), "--data", "data"};
    std::vector<std::string> env;
    if (timed) {
        args.insert(args.end(), {"--run-seconds", "0.5"});
        env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir.path() / "out.raw").string()};
    } else {
        args.insert(args.end(), {"--headless", "0"});
    }
    RunLimits limits;
    // Each case ends in well under 10 s here; the limit leaves room for a machine that is four
    // times slower and busy, and for the sanitizers.
    limits.seconds = 90;
    ScriptRun out{runVqhostBounded(dir.path(), args, limits, env), {}};
    out.recording = readFileOrEmpty(dir.path() / "out.raw");
    return out;
}

std::string scriptOf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> forgedStreams() {
    std::vector<std::string> lines;
    for (int n = 0; n < 20; ++n) lines.push_back("create 1 forged" + std::to_string(n) + ".ogg");
    return lines;
}

struct BoundsCase {
    const char* name;  // the test's name
    const char* what;
    std::string script;
    bool timed;                      // a timed run with the mixer on SDL's disk driver
    bool heard;                      // its recording holds sound
    std::vector<std::string> lines;  // each must be one whole line of the output
    size_t audioLines;               // lines the host prints with the "[audio]" tag
};

void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.what; }

// One test each, so that every case has the whole per-test time limit on a slow machine.
const BoundsCase kBoundsCases[] = {
    {"OggBomb", "an Ogg of 18 KB that decodes to 1 GiB",
     "create 1 bomb.ogg\n",
     false,
     false,
     {"[audio] could not load 'bomb.ogg' (stream)", "[log:sb] create bomb.ogg 1 = 1000"},
     1},
    {"ForgedLengths", "twenty streams whose last page claims 2^32 samples",
     scriptOf(forgedStreams()),
     false,
     false,
     {"[log:sb] create forged0.ogg 1 = 1000", "[log:sb] create forged19.ogg 1 = 1019"},
     0},
    {"HugeStreamEntry", "a stream entry of 2.5 GiB",
     "create 1 huge.ogg\n",
     false,
     false,
     {"[audio] could not load 'huge.ogg' (stream)", "[log:sb] create huge.ogg 1 = 1000"},
     1},
    {"EffectSpellings", "effects of 64 MiB and of 20 MiB, each under forty spellings of its name",
     "spellings 40 big.wav\nspellings 40 mid.wav\n",
     false,
     false,
     {"[audio] could not load 'big.wav' (effect)", "[log:sb] spellings 40 loaded 0",
      "[log:sb] spellings 40 loaded 40"},
     1},
    {"MissingEffects", "100,000 names of missing effects", "missing 100000\n", false, false, {"[log:sb] missing 100000 done"}, 100000},
    {"ManyVoices", "100,000 looping streams and 100,000 effect plays while the mixer runs",
     "streams 100000 theme.ogg\ncreate 0 collect.wav\neffects 100000\nstopall\n",
     true,
     false,
     {"[audio] 256 voices at once: stream 'theme.ogg' and later ones past that stay silent",
      "[log:sb] effects 100000 done", "[log:sb] stopall 0 0"},
     1},
    {"StreamAndEffectOfOneName", "a stream and an effect of one name are different files",
     "create 1 collect.wav\ncreate 0 collect.wav\n",
     false,
     false,
     {"[audio] could not load 'collect.wav' (stream)", "[log:sb] create collect.wav 1 = 1000",
      "[log:sb] create collect.wav 0 = 1"},
     1},
    // The library entry is stored as Lib/ArmEabi/libgame.so and the icon inflates to 1 GiB.
    {"LetterCasesAndIconBomb", "names in other letter cases, and an icon bomb",
     "create 1 THEME.OGG\nplay 1\n",
     true,
     true,
     {"[log:sb] create THEME.OGG 1 = 1000", "[log:sb] play 1000 = 0"},
     0},
};

class RunSoundBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(RunSoundBounds, HostileFileFailsAloneAndTheGameRunsOn) {
    const BoundsCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const ScriptRun s = runScript(c.script, c.timed);
    const BoundedRun& run = s.run;
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err.substr(0, 4000);
    EXPECT_TRUE(run.hasLine("[log:sb] script done")) << run.err.substr(0, 4000);
    for (const auto& line : c.lines) EXPECT_TRUE(run.hasLine(line)) << line << "\n" << run.err.substr(0, 4000);
    EXPECT_EQ(run.linesStartingWith("[audio]").size(), c.audioLines);
    EXPECT_LT(run.peakKb, peakAllowanceKb(400 * 1024));
    if (c.timed) {
        EXPECT_EQ(run.linesStartingWith("self-test: ").size(), 1u) << run.err.substr(0, 4000);
        EXPECT_FALSE(s.recording.empty());
    }
    if (c.heard) {
        EXPECT_NE(s.recording.find_first_not_of('\0'), std::string::npos) << "silence only";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RunSoundBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

}  // namespace
