// Sound in the real program: the audio device at start-up and shut-down, and the demo's music
// and effects as SDL's disk audio driver records them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "java/sound.h"
#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(VQ_HOST_BINARY).parent_path() / "demo";

std::string demoArgs() {
    return "--apk '" + (kDemo / "demo.apk").string() + "' --data '" + (kDemo / "data").string() + "'";
}

std::string diskAudio(const fs::path& file) {
    return "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + file.string() + "'";
}

std::vector<u8> fileBytes(const fs::path& file) {
    const std::string text = readFileOrEmpty(file);
    return std::vector<u8>(text.begin(), text.end());
}

TEST(RunSound, DeviceOpensUnlessHeadlessAndFailuresRunSilent) {
    const struct {
        const char* name;
        std::string args;
        std::string env;  // %s: the recording's path
        bool records;
        const char* failure;  // the start of the "audio unavailable" line, or nothing
    } cases[] = {
        {"timed run", "--run-seconds 0.4", "disk", true, nullptr},
        {"headless run", "--headless 5", "disk", false, nullptr},
        {"device cannot open", "--run-seconds 0.4", "disk-unwritable", false, "audio unavailable: Couldn't open "},
        {"no audio driver", "--run-seconds 0.4", "no-driver", false, "audio unavailable: Audio target 'nosuch'"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const fs::path recording = dir.path() / "out.raw";
        const std::string env = c.env == "disk"              ? diskAudio(recording)
                                : c.env == "disk-unwritable" ? diskAudio(dir.path() / "missing" / "out.raw")
                                                             : "SDL_AUDIODRIVER=nosuch";
        const HostRun run = runVqhost(dir.path(), demoArgs() + " " + c.args, env);
        ASSERT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
        const auto failures = run.linesStartingWith("audio unavailable: ");
        if (c.failure) {
            ASSERT_EQ(failures.size(), 1u) << c.name << "\n" << run.err;
            EXPECT_EQ(failures[0].rfind(c.failure, 0), 0u) << failures[0];
        } else {
            EXPECT_TRUE(failures.empty()) << c.name << "\n" << run.err;
        }
        // The run goes on to its end either way.
        if (c.args.find("--run-seconds") != std::string::npos) {
            EXPECT_EQ(run.linesStartingWith("self-test: ").size(), 1u) << c.name << "\n" << run.err;
        }
        // Whole buffers of 1024 stereo frames were written, and the device was closed (flushed)
        // before the program ended.
        const std::vector<u8> bytes = fileBytes(recording);
        EXPECT_EQ(!bytes.empty(), c.records) << c.name;
        EXPECT_EQ(bytes.size() % 4096, 0u) << c.name;
    }
}

// A mono 22050 Hz sound as the mixer renders it alone at gain 1 on a 44100 Hz device from
// position 0: frame i is at source position i / 2. A looping sound fills frames; a one-shot
// ends after its last source frame.
std::vector<s16> rendered(const audio::Pcm& pcm, bool loop, size_t frames) {
    const u64 n = pcm.samples.size();
    if (!loop) frames = size_t(2 * n);
    std::vector<s16> out(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double position = std::fmod(double(i) * 0.5, double(n));
        const u64 i0 = u64(position);
        const u64 i1 = i0 + 1 < n ? i0 + 1 : (loop ? 0 : i0);
        const float frac = float(position - double(i0));
        const s32 s0 = pcm.samples[i0];
        const float v = float(s0) + frac * float(pcm.samples[i1] - s0);
        out[i] = s16(s32(v * 256.0f) >> 8);
    }
    return out;
}

double rms(const std::vector<s16>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

std::optional<audio::Pcm> demoEffect(const std::string& file) {
    return parseWav(fileBytes(kDemo / "data/Tarnix/com.tarnix.velkin/SE" / file));
}

// The demo starts its looping theme, rings a chime at a fixed game time in the theme's first
// rest, and plays an effect for every gem it collects. The recording must be exactly the theme
// plus the effects the demo logged, in the logged order, each starting at a buffer boundary;
// the theme's notes sound, its rests are silent but for effects, and the chime is heard in the
// first rest. Effects are found by their samples, not by their game time: the disk driver's
// pacing and the game clock drift apart by several per cent, more in slow builds.
TEST(RunSound, DemoMusicAndEffectsReachTheDevice) {
    ScratchDir dir;
    const fs::path recording = dir.path() / "out.raw";
    // Return (scancode 40) on the title menu starts field play, where the gems are collected.
    // The menu takes keys only after its first ten frames, which a slow, busy machine may not
    // have drawn by 500 ms of game time, so Return comes again later. Once in field play it
    // plays the action effect instead, short enough to end before the chime.
    const HostRun run = runVqhost(dir.path(), demoArgs() + " --run-seconds 4.5 --inject '500:key:40:0;1100:key:40:0'",
                                  diskAudio(recording));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const auto& line : run.lines()) EXPECT_EQ(line.find("UNIMPLEMENTED"), std::string::npos) << line;
    std::vector<std::string> logged;  // effect names in the order the demo played them
    for (const auto& line : run.lines()) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(\[log:vqdemo\] effect (\w+) at \d+ ms)"))) logged.push_back(m[1]);
    }
    ASSERT_EQ(std::count(logged.begin(), logged.end(), "chime"), 1) << run.err;
    EXPECT_GE(std::count(logged.begin(), logged.end(), "collect"), 1) << run.err;

    const auto theme = decodeOgg(fileBytes(kDemo / "raw/theme.ogg"));
    ASSERT_TRUE(theme && theme->channels == 1 && theme->sampleRate == 22050);
    const auto collectPcm = demoEffect("collect.wav");
    const auto actionPcm = demoEffect("action.wav");
    ASSERT_TRUE(collectPcm && actionPcm);
    const std::vector<s16> collect = rendered(*collectPcm, false, 0);
    const std::vector<s16> action = rendered(*actionPcm, false, 0);

    const std::vector<u8> bytes = fileBytes(recording);
    std::vector<s16> left, right;
    for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
        left.push_back(s16(bytes[k] | bytes[k + 1] << 8));
        right.push_back(s16(bytes[k + 2] | bytes[k + 3] << 8));
    }
    const std::vector<s16> music = rendered(*theme, true, left.size());

    // The theme: two phrases of four notes of 10240 frames, each phrase followed by a rest of
    // six notes.
    constexpr size_t kNote = 10240;
    constexpr size_t kMargin = 4410;  // the decoder's blocks overlap the edges of a note
    const std::vector<s16> loop = rendered(*theme, true, 20 * kNote);
    for (size_t note = 0; note < 20; ++note) {
        const bool rest = note % 10 >= 4;
        const size_t from = note * kNote + (rest ? kMargin : kMargin / 4);
        const size_t to = (note + 1) * kNote - (rest ? kMargin : kMargin / 4);
        const double level = rms(loop, from, to);
        if (rest) {
            EXPECT_EQ(level, 0.0) << "rest at " << note;
        } else {
            EXPECT_GT(level, 1000.0) << "note " << note;
        }
    }

    // Where the music starts: a buffer boundary, the first from which the recording is the
    // theme across a change of note (within a note the theme repeats every 256 frames, so a
    // change is needed to tell the right boundary). Each of these changes happens once in the
    // theme; an effect may cover one, any clear of effects will do.
    constexpr size_t kBuffer = 1024;
    size_t start = left.size();
    for (size_t o = 0; start == left.size() && o < left.size(); o += kBuffer) {
        for (size_t change : {2, 3, 11, 13}) {
            const size_t from = change * kNote - 2000, to = change * kNote + 2000;
            if (o + to > left.size()) break;
            bool same = true;
            for (size_t i = from; same && i < to; ++i) same = left[o + i] == music[i];
            if (same) {
                start = o;
                break;
            }
        }
    }
    ASSERT_LT(start, left.size()) << "the theme is not in the recording";

    // Walk the recording; wherever it leaves theme plus the effects found so far, an effect
    // (or two at once) must start at the buffer boundary there or one before, and account for
    // the rest of that buffer (the next effect can start with the next buffer).
    struct Placement {
        const std::vector<s16>* sound;
        const char* kind;
        size_t at;
    };
    std::vector<Placement> heard;
    auto expected = [&](size_t i, const std::vector<Placement>& effects) {
        s64 sum = i >= start ? music[i - start] : 0;
        for (const auto& p : effects) {
            if (i >= p.at && i - p.at < p.sound->size()) sum += (*p.sound)[i - p.at];
        }
        return s16(std::clamp<s64>(sum, -32768, 32767));
    };
    auto matches = [&](size_t from, size_t to, const std::vector<Placement>& effects) {
        for (size_t i = from; i < std::min(to, left.size()); ++i) {
            const s16 e = expected(i, effects);
            if (left[i] != e || right[i] != e) return false;
        }
        return true;
    };
    for (size_t i = 0; i < left.size(); ++i) {
        const s16 e = expected(i, heard);
        if (left[i] == e && right[i] == e) continue;
        bool found = false;
        for (size_t back = 0; !found && back <= 1; ++back) {
            const size_t boundary = i / kBuffer * kBuffer;
            if (boundary < back * kBuffer) break;
            const size_t at = boundary - back * kBuffer;
            const std::vector<std::vector<Placement>> candidates = {
                {{&collect, "collect", at}}, {{&action, "action", at}},
                {{&collect, "collect", at}, {&collect, "collect", at}},
            };
            for (const auto& extra : candidates) {
                std::vector<Placement> trial = heard;
                trial.insert(trial.end(), extra.begin(), extra.end());
                if (matches(at, boundary + kBuffer, trial)) {
                    heard = trial;
                    found = true;
                    break;
                }
            }
        }
        ASSERT_TRUE(found) << "the recording is neither theme nor effect at " << (double(i) - double(start)) / 44100
                           << " s after the music's start\n" << run.err;
    }

    // The effects heard are the ones logged, in order (the last may fall after the recording).
    ASSERT_LE(heard.size(), logged.size()) << run.err;
    ASSERT_GE(heard.size() + 1, logged.size()) << run.err;
    for (size_t k = 0; k < heard.size(); ++k) {
        const std::string kind = logged[k] == "collect" ? "collect" : "action";
        EXPECT_EQ(heard[k].kind, kind) << "effect " << k << "\n" << run.err;
        if (logged[k] != "chime") continue;
        // The chime lies in the first rest, where nothing else of the theme sounds.
        EXPECT_GE(heard[k].at, start + 4 * kNote) << run.err;
        EXPECT_LE(heard[k].at + action.size(), start + 10 * kNote) << run.err;
    }
    EXPECT_GE(heard.size(), size_t(std::find(logged.begin(), logged.end(), "chime") - logged.begin() + 1))
        << "the chime was not heard\n" << run.err;
}

}  // namespace
