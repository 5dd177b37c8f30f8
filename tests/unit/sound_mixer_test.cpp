// The mixer, sample by sample: each case sets up voices, runs one callback, and compares the
// output and the voices afterwards with values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "host/startup.h"
#include "sound_test_support.h"

namespace {

struct VoiceSpec {
    std::vector<s16> samples;
    s32 channels = 1;
    s32 rate = 44100;
    double position = 0;
    bool loop = false;
    float gain = 1.0f;
    bool playing = true;
    bool isEffect = false;
    bool removeWhenStopped = false;
};

// The voice after the callback.
struct VoiceAfter {
    double position;
    bool playing;
};

struct MixCase {
    const char* name;
    std::vector<VoiceSpec> voices;
    s32 outputRate;
    std::vector<s16> left;
    std::vector<s16> right;  // empty: same as left
    std::vector<VoiceAfter> after;  // the voices that remain, in order
};

std::vector<s16> ramp(int n, int stepValue) {
    std::vector<s16> out;
    for (int i = 0; i < n; ++i) out.push_back(s16(i * stepValue));
    return out;
}

// A voice of 2^22 + 4 frames, silent but for the last four: 0, 1000, 2000, 3000. Its frame
// numbers are too large for single precision to hold a quarter frame.
std::vector<s16> farRamp() {
    std::vector<s16> out(size_t(1) << 22, 0);
    for (s16 v : {0, 1000, 2000, 3000}) out.push_back(v);
    return out;
}

// Runs one callback of left.size() frames; answers the interleaved output.
std::vector<s16> mixOnce(size_t frames) {
    std::vector<u8> buffer(frames * 4, 0xAA);
    audioCallback(nullptr, buffer.data(), int(buffer.size()));
    std::vector<s16> out(frames * 2);
    for (size_t k = 0; k < out.size(); ++k) out[k] = s16(buffer[2 * k] | buffer[2 * k + 1] << 8);
    return out;
}

void addVoice(const VoiceSpec& spec) {
    audio::Voice v;
    v.id = nextVoiceId++;
    v.pcm = makePcm(spec.samples, spec.channels, spec.rate);
    v.position = spec.position;
    v.loop = spec.loop;
    v.gain = spec.gain;
    v.playing = spec.playing;
    v.isEffect = spec.isEffect;
    v.removeWhenStopped = spec.removeWhenStopped;
    std::lock_guard lock(audioMutex);
    voices.push_back(v);
}

class SoundMixer : public ::testing::Test {
protected:
    void SetUp() override { resetSoundModel(); }
    void TearDown() override {
        resetSoundModel();
        audioOutputRate = 44100;
    }
};

TEST_F(SoundMixer, MixesVoicesSampleExactly) {
    const MixCase cases[] = {
        // 22050 Hz on 44100: every other frame lies halfway; the last frame's partner is itself.
        {"half-rate interpolation", {{{1, 2, -1, -2}, 1, 22050}}, 44100,
         {1, 1, 2, 0, -1, -2, -2, -2, 0, 0}, {}, {{0, false}}},
        {"output rate from the device", {{{1, 2, -1, -2}, 1, 11025}}, 22050,
         {1, 1, 2, 0}, {}, {{2, true}}},
        {"gain 0.5: floor division", {{{-1, 3, 255, -255}, 1, 44100, 0, false, 0.5f}}, 44100,
         {-1, 1, 127, -128}, {}, {{0, false}}},
        {"gain below 1/256 is silent", {{{1000, -1000}, 1, 44100, 0, true, 1.0f / 512}}, 44100,
         {0, 0}, {}, {{0, true}}},
        {"gain in 1/256 steps", {{{256, -256}, 1, 44100, 0, true, 0.999f}}, 44100,
         {255, -255}, {}, {{0, true}}},
        {"gain 1.5", {{{100, -101}, 1, 44100, 0, true, 1.5f}}, 44100, {150, -152}, {}, {{0, true}}},
        {"negative gain", {{{5, -7}, 1, 44100, 0, true, -1.0f}}, 44100, {-5, 7}, {}, {{0, true}}},
        {"sum saturates",
         {{{30000, -30000}, 1, 44100, 0, true}, {{30000, -30000}, 1, 44100, 0, true}}, 44100,
         {32767, -32768}, {}, {{0, true}, {0, true}}},
        {"loop wraps with fmod", {{ramp(100, 10), 1, 66150, 99, true}}, 44100, {990, 5}, {}, {{2, true}}},
        // A step of two frames on a one-frame loop passes the end by a whole loop: the position
        // wraps back into the frame, not merely one loop length back.
        {"one-frame loop wraps into its frame", {{{1234}, 1, 88200, 0, true}}, 44100, {1234, 1234, 1234, 1234}, {},
         {{0, true}}},
        {"fractional start beyond single precision", {{farRamp(), 1, 44100, 4194304.25}}, 44100, {250, 1250, 2250},
         {}, {{4194307.25, true}}},
        {"looping partner of the last frame is frame 0", {{ramp(100, 10), 1, 44100, 99.5, true}}, 44100,
         {495}, {}, {{0.5, true}}},
        {"non-looping partner is the last frame", {{ramp(100, 10), 1, 44100, 99.5}}, 44100,
         {990, 0}, {}, {{0, false}}},
        {"one-shot effect ends mid-buffer and goes",
         {{{100, 200, 300}, 1, 44100, 0, false, 1, true, true, true}}, 44100,
         {100, 200, 300, 0, 0}, {}, {}},
        {"stream ends mid-buffer and stays", {{{100, 200, 300}, 1, 44100}}, 44100,
         {100, 200, 300, 0, 0}, {}, {{0, false}}},
        {"stereo sides", {{{10, -20, 30, -40}, 2, 44100, 0, true}}, 44100, {10, 30}, {-20, -40}, {{0, true}}},
        {"more channels: first and last", {{{1, 2, 3, 4, 5, 6}, 3, 44100, 0, true}}, 44100, {1, 4}, {3, 6},
         {{0, true}}},
        {"skipped voices keep their position",
         {{{500, 500}, 0, 44100, 0.5, true},                          // no channels
          {{500}, 2, 44100, 0.25, true},                              // less than one frame
          {{500, 500}, 1, 44100, 1, true, 1, false},                  // paused stream
          {{500, 500}, 1, 44100, 1, true, 1, false, true, false},    // paused looping effect
          {{500, 500}, 1, 44100, 1, false, 1, false, true, true}},   // paused one-shot: removed
         44100, {0, 0}, {}, {{0.5, true}, {0.25, true}, {1, false}, {1, false}}},
    };
    for (const auto& c : cases) {
        resetSoundModel();
        audioOutputRate = c.outputRate;
        for (const auto& v : c.voices) addVoice(v);
        const std::vector<s16> out = mixOnce(c.left.size());
        const std::vector<s16>& right = c.right.empty() ? c.left : c.right;
        for (size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(out[2 * i], c.left[i]) << c.name << ", frame " << i << " left";
            EXPECT_EQ(out[2 * i + 1], right[i]) << c.name << ", frame " << i << " right";
        }
        std::lock_guard lock(audioMutex);
        ASSERT_EQ(voices.size(), c.after.size()) << c.name;
        for (size_t k = 0; k < voices.size(); ++k) {
            EXPECT_EQ(voices[k].position, c.after[k].position) << c.name << ", voice " << k;
            EXPECT_EQ(voices[k].playing, c.after[k].playing) << c.name << ", voice " << k;
        }
    }
}

// Volumes have no limit: the largest ones saturate at every stage instead of wrapping, however
// many voices add up.
TEST_F(SoundMixer, HugeVolumesGiveFullScaleOfTheirSign) {
    const struct {
        s32 volume;
        s16 expected;
    } cases[] = {
        {std::numeric_limits<s32>::max(), 32767},
        {std::numeric_limits<s32>::min(), -32768},
    };
    for (const auto& c : cases) {
        resetSoundModel();
        for (int i = 0; i < 300; ++i) addVoice({{32767, 1, -1, -32768}, 1, 44100, 0, true, float(c.volume) / 100.0f});
        const std::vector<s16> out = mixOnce(4);
        const s16 flipped = c.expected == 32767 ? -32768 : 32767;
        const std::vector<s16> expected = {c.expected, c.expected, c.expected, c.expected,
                                           flipped,    flipped,    flipped,    flipped};
        EXPECT_EQ(out, expected) << c.volume;
    }
}

// The step is the ratio of the rates in double precision, added once per frame: after a
// buffer the position is where the exact ratio puts it. These ratios are not exact in single
// precision, which would be 1e-5 frames or more off by the end of the buffer.
TEST_F(SoundMixer, PositionFollowsTheExactRateRatio) {
    const struct {
        s32 rate, outputRate;
        size_t frames;
        double position;
    } cases[] = {
        {22050, 48000, 4800, 2205},
        {44100, 48000, 4800, 4410},
        {11025, 48000, 4800, 1102.5},
        {32000, 44100, 4410, 3200},
    };
    for (const auto& c : cases) {
        resetSoundModel();
        audioOutputRate = c.outputRate;
        addVoice({std::vector<s16>(8000, 100), 1, c.rate, 0, true});
        EXPECT_EQ(mixOnce(c.frames), std::vector<s16>(2 * c.frames, 100)) << c.rate << " on " << c.outputRate;
        EXPECT_NEAR(voiceCopy(1).position, c.position, 1e-7) << c.rate << " on " << c.outputRate;
    }
}

TEST_F(SoundMixer, FillsWholeFramesOnlyAndSilenceWithoutVoices) {
    addVoice({{1000, 2000}, 1, 44100, 0, true});
    std::vector<u8> buffer(7, 0xAA);
    audioCallback(nullptr, buffer.data(), 7);
    const std::vector<u8> oneFrame = {0xE8, 0x03, 0xE8, 0x03, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(buffer, oneFrame);
    audioCallback(nullptr, buffer.data(), 3);  // no whole frame: nothing written, nothing moves
    EXPECT_EQ(buffer, oneFrame);
    EXPECT_EQ(voiceCopy(1).position, 1.0);

    resetSoundModel();
    EXPECT_EQ(mixOnce(3), std::vector<s16>(6, 0));
}

}  // namespace
