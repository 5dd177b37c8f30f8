// The sound model without files: handles, voices, the six-voice limit, the current sound of
// each kind, volumes, and the focus pause and resume. Sound data is put into the cache first,
// so creation finds it there; names that are not cached fail to load.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "sound_test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class SoundModel : public ::testing::Test {
protected:
    void SetUp() override {
        resetSoundModel();
        cacheSound("music.ogg", makePcm(std::vector<s16>(1000, 100), 2, 44100));
        cacheSound("hit.wav", makePcm(std::vector<s16>(500, 200)));
    }
    void TearDown() override { resetSoundModel(); }

    // Effects with handles 1..count, all from hit.wav.
    static std::vector<s32> effects(int count) {
        std::vector<s32> out;
        for (int i = 0; i < count; ++i) out.push_back(soundCreate("hit.wav", false));
        return out;
    }
    static void setPosition(u64 id, double position) {
        std::lock_guard lock(audioMutex);
        for (auto& v : voices) {
            if (v.id == id) v.position = position;
        }
    }
};

TEST_F(SoundModel, HandlesAreNumberedPerKindAndFailuresAreReportedOnce) {
    CaptureStderr();
    EXPECT_EQ(soundCreate("missing.ogg", true), 1000);  // a stream handle even without data
    EXPECT_EQ(soundCreate("music.ogg", true), 1001);
    EXPECT_EQ(soundCreate("missing.wav", false), 0);  // no handle used
    EXPECT_EQ(soundCreate("hit.wav", false), 1);
    EXPECT_EQ(soundCreate("missing.wav", false), 0);
    EXPECT_EQ(soundCreate("missing.ogg", true), 1002);
    EXPECT_EQ(soundCreate("hit.wav", false), 2);
    EXPECT_EQ(GetCapturedStderr(),
              "[audio] could not load 'missing.ogg' (stream)\n"
              "[audio] could not load 'missing.wav' (effect)\n");

    // A stream with data gets its own voice, paused at the start; one without gets none and
    // still answers normally.
    EXPECT_EQ(sounds.at(1000).streamVoice, 0u);
    EXPECT_EQ(soundPlay(1000, true), 0);
    const audio::Voice voice = voiceOfHandle(1001);
    ASSERT_NE(voice.id, 0u);
    EXPECT_FALSE(voice.playing);
    EXPECT_FALSE(voice.isEffect);
    EXPECT_EQ(voice.position, 0.0);
    EXPECT_EQ(voice.gain, 1.0f);
    EXPECT_EQ(voice.pcm, pcmCache.at(soundKeyFor("music.ogg", true)));
    // Effects make no voice until they play.
    EXPECT_EQ(sounds.at(1).lastVoice, 0u);
    std::lock_guard lock(audioMutex);
    EXPECT_EQ(voices.size(), 1u);
}

TEST_F(SoundModel, NewHandlesNeverReplaceALiveSound) {
    // After 999 effects the effect handles reach the stream range.
    ASSERT_EQ(soundCreate("music.ogg", true), 1000);
    nextEffectHandle = 1000;
    EXPECT_EQ(soundCreate("hit.wav", false), 1001);
    EXPECT_EQ(sounds.at(1000).kind, audio::kStream);
    EXPECT_EQ(soundCreate("music.ogg", true), 1002);

    // At the end of the handle range the counters are exhausted.
    struct Case {
        bool stream;
        s64* counter;
    } cases[] = {{false, &nextEffectHandle}, {true, &nextStreamHandle}};
    for (const auto& c : cases) {
        const s32 last = std::numeric_limits<s32>::max();
        *c.counter = last - 1;
        sounds[last - 1] = audio::Sound{};  // a live sound in the way
        const char* name = c.stream ? "music.ogg" : "hit.wav";
        EXPECT_EQ(soundCreate(name, c.stream), last) << c.stream;
        const size_t count = sounds.size();
        EXPECT_EQ(soundCreate(name, c.stream), 0) << c.stream;
        EXPECT_EQ(sounds.size(), count) << c.stream;
        sounds.erase(last - 1);
        sounds.erase(last);
    }
}

TEST_F(SoundModel, SixEffectVoicesAtMostOldestStartedGoFirst) {
    const s32 music = soundCreate("music.ogg", true);
    ASSERT_EQ(soundPlay(music, true), 0);
    const std::vector<s32> fx = effects(7);

    // Seven one-shots in a row: the first is gone.
    for (s32 h : fx) ASSERT_EQ(soundPlay(h, false), 0);
    EXPECT_EQ(effectVoiceCount(), 6u);
    EXPECT_EQ(voiceOfHandle(fx[0]).id, 0u);
    for (size_t i = 1; i < fx.size(); ++i) EXPECT_EQ(voiceOfHandle(fx[i]).startSeq, i + 1) << i;

    // A looping voice is evicted like any other, and a stopped voice the mixer has not removed
    // yet still counts; the stream's voice is never touched.
    resetSoundModel();
    SetUp();
    const s32 stream = soundCreate("music.ogg", true);
    ASSERT_EQ(soundPlay(stream, false), 0);
    const std::vector<s32> more = effects(7);
    ASSERT_EQ(soundPlay(more[0], true), 0);  // looping, oldest
    for (int i = 1; i < 6; ++i) ASSERT_EQ(soundPlay(more[i], false), 0);
    ASSERT_EQ(soundStop(more[3]), 0);
    ASSERT_EQ(effectVoiceCount(), 6u);
    ASSERT_EQ(soundPlay(more[6], false), 0);
    EXPECT_EQ(effectVoiceCount(), 6u);
    EXPECT_EQ(voiceOfHandle(more[0]).id, 0u);
    EXPECT_NE(voiceOfHandle(more[3]).id, 0u);
    EXPECT_TRUE(voiceOfHandle(stream).playing);
}

TEST_F(SoundModel, StopCurrentHandsOnToTheNextActiveSoundInHandleOrder) {
    const std::vector<s32> fx = effects(8);
    for (s32 h : {3, 5, 8}) ASSERT_EQ(soundPlay(h, h == 5), 0);
    ASSERT_EQ(getCurrentPlaying(false), 8);

    for (s32 next : {3, 5, -1}) {
        EXPECT_EQ(stopCurrent(false), 0);
        EXPECT_EQ(getCurrentPlaying(false), next);
    }
    for (s32 h : {3, 5, 8}) {
        EXPECT_FALSE(sounds.at(h).active) << h;
        const audio::Voice v = voiceOfHandle(h);
        EXPECT_FALSE(v.playing) << h;
        EXPECT_FALSE(v.loop) << h;
        EXPECT_TRUE(v.removeWhenStopped) << h;
    }

    // StopAll stops them all; with no current sound it leaves the active ones alone.
    for (s32 h : {3, 5, 8}) ASSERT_EQ(soundPlay(h, false), 0);
    EXPECT_EQ(stopAll(false), 0);
    EXPECT_EQ(getCurrentPlaying(false), -1);
    for (s32 h : {3, 5, 8}) EXPECT_FALSE(sounds.at(h).active) << h;
    ASSERT_EQ(soundPlay(3, false), 0);
    currentSound[1] = -1;
    EXPECT_EQ(stopAll(false), 0);
    EXPECT_TRUE(sounds.at(3).active);

    // Streams: the stopped stream keeps its voice and position, another active one takes over.
    const s32 a = soundCreate("music.ogg", true);
    const s32 b = soundCreate("music.ogg", true);
    ASSERT_EQ(soundPlay(a, true), 0);
    ASSERT_EQ(soundPlay(b, true), 0);
    setPosition(sounds.at(b).streamVoice, 42);
    stopCurrentSound(true);
    EXPECT_EQ(getCurrentPlaying(true), a);
    const audio::Voice stopped = voiceOfHandle(b);
    EXPECT_FALSE(stopped.playing);
    EXPECT_FALSE(stopped.loop);
    EXPECT_FALSE(stopped.removeWhenStopped);
    EXPECT_EQ(stopped.position, 42.0);
    EXPECT_TRUE(voiceOfHandle(a).playing);
}

TEST_F(SoundModel, StreamPlayRestartsOnlyAPlayingVoiceWithoutLoop) {
    struct Case {
        const char* name;
        bool playingBefore;
        bool loop;
        double position;
    } cases[] = {
        {"playing, loop", true, true, 50},
        {"playing, once", true, false, 0},
        {"paused, once", false, false, 50},
        {"paused, loop", false, true, 50},
    };
    for (const auto& c : cases) {
        resetSoundModel();
        SetUp();
        const s32 h = soundCreate("music.ogg", true);
        ASSERT_EQ(soundPlay(h, true), 0);
        setPosition(sounds.at(h).streamVoice, 50);
        if (!c.playingBefore) {
            ASSERT_EQ(soundPause(h), 0);
        }
        ASSERT_EQ(soundSetVolume(h, 30), 0);
        EXPECT_EQ(soundPlay(h, c.loop), 0) << c.name;
        const audio::Voice v = voiceOfHandle(h);
        EXPECT_EQ(v.position, c.position) << c.name;
        EXPECT_EQ(v.loop, c.loop) << c.name;
        EXPECT_TRUE(v.playing) << c.name;
        EXPECT_EQ(v.gain, 0.3f) << c.name;
        EXPECT_EQ(getCurrentPlaying(true), h) << c.name;
    }
}

TEST_F(SoundModel, PauseResumeAndStop) {
    const s32 music = soundCreate("music.ogg", true);
    const s32 fx = soundCreate("hit.wav", false);

    // Stopping a sound that is not active answers -1 and changes nothing.
    EXPECT_EQ(soundStop(music), -1);
    ASSERT_EQ(soundPlay(music, true), 0);
    ASSERT_EQ(soundStop(music), 0);
    ASSERT_EQ(soundResume(music), 0);  // the voice plays again; the sound stays inactive
    EXPECT_EQ(soundStop(music), -1);
    audio::Voice v = voiceOfHandle(music);
    EXPECT_TRUE(v.playing);
    EXPECT_FALSE(v.loop);

    EXPECT_EQ(soundPause(music), 0);
    EXPECT_FALSE(voiceOfHandle(music).playing);
    EXPECT_EQ(soundResume(music), 0);
    EXPECT_TRUE(voiceOfHandle(music).playing);

    // An effect's stop marks its voice for removal; pausing or resuming an effect never
    // played answers 0 and touches nothing.
    EXPECT_EQ(soundPause(fx), 0);
    EXPECT_EQ(soundResume(fx), 0);
    ASSERT_EQ(soundPlay(fx, true), 0);
    ASSERT_EQ(soundStop(fx), 0);
    v = voiceOfHandle(fx);
    EXPECT_FALSE(v.playing);
    EXPECT_FALSE(v.loop);
    EXPECT_TRUE(v.removeWhenStopped);
    EXPECT_FALSE(sounds.at(fx).active);
    EXPECT_EQ(soundPrepare(fx), 0);
    EXPECT_EQ(soundPrepare(77), -1);
}

TEST_F(SoundModel, DestroyRemovesOnlyAStreamsVoice) {
    const s32 music = soundCreate("music.ogg", true);
    const s32 fx = soundCreate("hit.wav", false);
    ASSERT_EQ(soundPlay(music, true), 0);
    ASSERT_EQ(soundPlay(fx, true), 0);
    const u64 musicVoice = sounds.at(music).streamVoice;
    const u64 fxVoice = sounds.at(fx).lastVoice;
    EXPECT_EQ(soundDestroy(music), 0);
    EXPECT_EQ(soundDestroy(fx), 0);
    EXPECT_EQ(voiceCopy(musicVoice).id, 0u);
    EXPECT_TRUE(voiceCopy(fxVoice).playing);  // plays on, unowned
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(getCurrentPlaying(true), music);
    EXPECT_EQ(getCurrentPlaying(false), fx);
    EXPECT_EQ(soundDestroy(music), -1);
    // Voice ids are never given again.
    const s32 again = soundCreate("music.ogg", true);
    EXPECT_GT(sounds.at(again).streamVoice, fxVoice);
}

TEST_F(SoundModel, VolumesReachActiveVoicesOnly) {
    const s32 idle = soundCreate("music.ogg", true);
    const s32 music = soundCreate("music.ogg", true);
    const s32 fx = soundCreate("hit.wav", false);
    ASSERT_EQ(soundPlay(music, true), 0);
    ASSERT_EQ(soundPlay(fx, true), 0);

    EXPECT_EQ(setVolume(150, true), 0);
    EXPECT_EQ(getVolume(true), 150);
    EXPECT_EQ(getVolume(false), 100);
    EXPECT_EQ(soundGetVolume(idle), 150);
    EXPECT_EQ(voiceOfHandle(idle).gain, 1.0f);  // not active: its voice keeps its gain
    EXPECT_EQ(voiceOfHandle(music).gain, 1.5f);
    EXPECT_EQ(voiceOfHandle(fx).gain, 1.0f);
    EXPECT_EQ(soundGetVolume(soundCreate("music.ogg", true)), 150);  // the new default

    EXPECT_EQ(soundSetVolume(fx, -40), 0);
    EXPECT_EQ(soundGetVolume(fx), -40);
    EXPECT_EQ(voiceOfHandle(fx).gain, -0.4f);
    ASSERT_EQ(soundStop(fx), 0);
    EXPECT_EQ(soundSetVolume(fx, 70), 0);
    EXPECT_EQ(voiceOfHandle(fx).gain, -0.4f);
    EXPECT_EQ(soundSetVolume(4242, 70), -1);
    EXPECT_EQ(soundGetVolume(4242), -1);
}

TEST_F(SoundModel, FocusResumeRestartsOnlyWhatTheFocusPauseStopped) {
    struct Case {
        const char* name;
        bool playAtLoss;     // the music plays when focus goes
        bool gameStopsAfter;  // the game stops it while focus is away
        bool playingAfter;
    } cases[] = {
        {"playing music resumes", true, false, true},
        {"paused music stays silent", false, false, false},
        {"music the game stopped stays silent", true, true, false},
    };
    for (const auto& c : cases) {
        resetSoundModel();
        SetUp();
        const s32 music = soundCreate("music.ogg", true);
        ASSERT_EQ(soundPlay(music, true), 0);
        setPosition(sounds.at(music).streamVoice, 64);
        if (!c.playAtLoss) {
            ASSERT_EQ(soundPause(music), 0);
        }
        EXPECT_EQ(pauseMusicForFocus(), music) << c.name;
        audio::Voice v = voiceOfHandle(music);
        EXPECT_FALSE(v.playing) << c.name;
        EXPECT_EQ(v.position, 64.0) << c.name;
        EXPECT_TRUE(v.loop) << c.name;
        if (c.gameStopsAfter) {
            ASSERT_EQ(soundStop(music), 0);
        }
        resumeSound(music);
        v = voiceOfHandle(music);
        EXPECT_EQ(v.playing, c.playingAfter) << c.name;
        EXPECT_EQ(v.position, 64.0) << c.name;
    }
    // No current stream: nothing to pause; unknown handles are ignored.
    resetSoundModel();
    EXPECT_EQ(pauseMusicForFocus(), -1);
    resumeSound(-1);
    resumeSound(1234);
}

}  // namespace
