// The fourteen sound methods as the game reaches them: guest code looks each up with
// GetStaticMethodID and calls it through CallStaticIntMethod, with the fixture game's APK and
// data folder open, so names load from real files.
#include <gtest/gtest.h>

#include "java/java_methods.h"
#include "java/jni_objects.h"
#include "jni_guest.h"
#include "sound_fixture.h"
#include "sound_test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr u64 kNone = 0xFFFFFFFF;  // -1 as the guest reads an int result: r0 only

class SoundMethods : public JniGuestTest {
protected:
    void SetUp() override {
        JniGuestTest::SetUp();
        ASSERT_EQ(openSoundFixture(), 0);
        registerSoundMethods();
        resetSoundModel();
        cls_ = slot32(6, {guestText("com/tarnix/velkin/WrapperManager")});
    }
    void TearDown() override { resetSoundModel(); }

    // A Java string made by the guest.
    u32 text(const char* value) { return slot32(167, {guestText(value)}); }

    u64 call(const char* name, const char* signature, std::vector<u32> words = {}) {
        const u32 id = slot32(113, {cls_, guestText(name), guestText(signature)});
        words.resize(3, 0);
        return JniGuestTest::call("static_words", {kJniEnvRecord, 129, id, words[0], words[1], words[2]});
    }

    u32 cls_ = 0;
};

TEST_P(SoundMethods, AnswersThroughTheStaticCalls) {
    struct Step {
        const char* name;
        const char* signature;
        std::vector<u32> words;
        u64 answer;
    };
    const u32 melody = text("melody.ogg");
    const u32 missingStream = text("missing.ogg");
    const u32 tone = text("tone.wav");
    const u32 missingEffect = text("missing.wav");
    const Step steps[] = {
        {"SoundCreate", "(Ljava/lang/String;I)I", {melody, 1}, 1000},
        {"SoundCreate", "(Ljava/lang/String;I)I", {missingStream, 3}, 1001},  // bit 0: a stream
        {"SoundCreate", "(Ljava/lang/String;I)I", {tone, 2}, 1},              // bit 0 clear: an effect
        {"SoundCreate", "(Ljava/lang/String;I)I", {missingEffect, 0}, 0},
        {"SoundCreate", "(Ljava/lang/String;I)I", {tone, 0}, 2},
        {"SoundPrepare", "(I)I", {1000}, 0},
        {"SoundPrepare", "(I)I", {3}, kNone},
        {"GetCurrentPlaying", "(I)I", {1}, kNone},
        {"SoundPlay", "(II)I", {1000, 1}, 0},
        {"SoundPlay", "(II)I", {1001, 0}, 0},  // no data: answers, plays nothing
        {"GetCurrentPlaying", "(I)I", {1}, 1001},
        {"SoundPlay", "(II)I", {1, 0}, 0},
        {"GetCurrentPlaying", "(I)I", {0}, 1},
        {"SoundStop", "(I)I", {2}, kNone},  // never played
        {"SetVolume", "(II)I", {40, 1}, 0},
        {"GetVolume", "(I)I", {1}, 40},
        {"GetVolume", "(I)I", {0}, 100},
        {"SoundGetVolume", "(I)I", {1000}, 40},
        {"SoundSetVolume", "(II)I", {2, 250}, 0},
        {"SoundGetVolume", "(I)I", {2}, 250},
        {"SoundPause", "(I)I", {1000}, 0},
        {"SoundResume", "(I)I", {1000}, 0},
        {"SoundStop", "(I)I", {1}, 0},
        {"StopCurrent", "(I)I", {1}, 0},  // stops 1001; 1000 is active: it becomes current
        {"GetCurrentPlaying", "(I)I", {1}, 1000},
        {"StopAll", "(I)I", {1}, 0},
        {"GetCurrentPlaying", "(I)I", {1}, kNone},
        {"SoundDestroy", "(I)I", {1000}, 0},
        {"SoundDestroy", "(I)I", {1000}, kNone},
    };
    CaptureStderr();
    for (const auto& s : steps) {
        EXPECT_EQ(call(s.name, s.signature, s.words), s.answer) << s.name << " " << ::testing::PrintToString(s.words);
    }
    EXPECT_EQ(GetCapturedStderr(),
              "[audio] could not load 'missing.ogg' (stream)\n"
              "[audio] could not load 'missing.wav' (effect)\n");
    EXPECT_EQ(sounds.at(1).pcm->samples.size(), 10u);
    std::lock_guard lock(audioMutex);
    ASSERT_EQ(voices.size(), 1u);  // the effect's stopped one-shot, until the mixer removes it
    EXPECT_TRUE(voices[0].isEffect);
    EXPECT_FALSE(voices[0].playing);
}

TEST_P(SoundMethods, UnknownHandlesAnswerMinusOne) {
    const struct {
        const char* name;
        const char* signature;
    } methods[] = {
        {"SoundDestroy", "(I)I"}, {"SoundPlay", "(II)I"},      {"SoundPause", "(I)I"},
        {"SoundResume", "(I)I"},  {"SoundStop", "(I)I"},       {"SoundPrepare", "(I)I"},
        {"SoundGetVolume", "(I)I"}, {"SoundSetVolume", "(II)I"},
    };
    const u32 tone = text("tone.wav");
    ASSERT_EQ(call("SoundCreate", "(Ljava/lang/String;I)I", {tone, 0}), 1u);
    for (const auto& m : methods) {
        for (u32 handle : {0u, 2u, 999u, 1000u, 0xFFFFFFFFu}) {
            EXPECT_EQ(call(m.name, m.signature, {handle, 1}), kNone) << m.name << " " << handle;
        }
    }
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(getCurrentPlaying(false), -1);
}

// A call that passes fewer words than a method reads gets 0 for the missing ones.
TEST_P(SoundMethods, MissingWordsReadZero) {
    const u32 melody = text("melody.ogg");
    const u32 tone = text("tone.wav");
    EXPECT_EQ(call("SoundCreate", "(Ljava/lang/String;)I", {tone, 1}), 1u);  // kind 0: effect
    EXPECT_EQ(call("SoundCreate", "()I"), 0u);  // no name: nothing loads
    ASSERT_EQ(call("SoundCreate", "(Ljava/lang/String;I)I", {melody, 1}), 1000u);
    EXPECT_EQ(call("SoundPlay", "(I)I", {1000, 1}), 0u);  // loop 0
    EXPECT_FALSE(voiceOfHandle(1000).loop);
    EXPECT_EQ(call("SoundSetVolume", "(I)I", {1000, 55}), 0u);
    EXPECT_EQ(soundGetVolume(1000), 0);
    EXPECT_EQ(call("SetVolume", "()I", {33, 1}), 0u);  // volume 0 for effects
    EXPECT_EQ(getVolume(false), 0);
    EXPECT_EQ(getVolume(true), 100);
    EXPECT_EQ(call("SoundGetVolume", "()I", {1000}), kNone);  // handle 0
}

INSTANTIATE_TEST_SUITE_P(Fixture, SoundMethods, ::testing::ValuesIn(kJniFixtures), fixtureName);

}  // namespace
