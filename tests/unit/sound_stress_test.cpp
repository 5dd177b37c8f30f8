// The audio thread and the main thread together: a second thread runs the mixer without pause
// while the main thread calls every sound method and focus operation at random. Built a second
// time with ThreadSanitizer, which reports any access to shared state outside the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "host/startup.h"
#include "sound_test_support.h"

namespace {

TEST(SoundStress, MixerRunsBesideEveryMethod) {
    resetSoundModel();
    audioOutputRate = 44100;
    cacheSound("song.ogg", makePcm(std::vector<s16>(4000, 1200), 2, 44100));
    cacheSound("short.ogg", makePcm({100, -100, 200}, 1, 22050));
    cacheSound("hit.wav", makePcm(std::vector<s16>(300, -900), 1, 11025));
    cacheSound("tick.wav", makePcm({5000, 5000}, 2, 96000));
    cacheSound("broken.wav", nullptr);
    const char* const names[] = {"song.ogg", "short.ogg", "hit.wav", "tick.wav", "broken.wav"};

    std::atomic<bool> done{false};
    std::atomic<long> callbacks{0};
    std::thread mixer([&] {
        std::vector<u8> buffer(4096);
        while (!done.load()) {
            audioCallback(nullptr, buffer.data(), int(buffer.size()));
            ++callbacks;
        }
    });

    std::mt19937 rng(20261214);
    auto pick = [&](u32 n) { return u32(rng() % n); };
    // Handles near the ones in use, and a few that never are.
    auto handle = [&]() -> s32 {
        if (sounds.empty() || pick(8) == 0) return s32(pick(2000)) - 1;
        auto it = sounds.begin();
        std::advance(it, pick(u32(sounds.size())));
        return it->first;
    };
    s32 focusHandle = -1;
    for (int i = 0; i < 20000; ++i) {
        const bool stream = pick(2) == 0;
        switch (pick(18)) {
        case 0: soundCreate(names[pick(5)], stream); break;
        case 1: soundDestroy(handle()); break;
        case 2:
        case 3: soundPlay(handle(), pick(2) == 0); break;
        case 4: soundPause(handle()); break;
        case 5: soundResume(handle()); break;
        case 6: soundStop(handle()); break;
        case 7: soundPrepare(handle()); break;
        case 8: getCurrentPlaying(stream); break;
        case 9: stopCurrent(stream); break;
        case 10: stopAll(stream); break;
        case 11: getVolume(stream); break;
        case 12: setVolume(s32(pick(400)) - 100, stream); break;
        case 13: soundGetVolume(handle()); break;
        case 14: soundSetVolume(handle(), s32(pick(400)) - 100); break;
        case 15: focusHandle = pauseMusicForFocus(); break;
        case 16: stopCurrentSound(stream); break;
        case 17: resumeSound(pick(2) ? focusHandle : handle()); break;
        }
        if (sounds.size() > 40) soundDestroy(sounds.begin()->first);
    }
    // Let the mixer see the final state at least once.
    const long seen = callbacks.load();
    while (callbacks.load() < seen + 2) std::this_thread::yield();
    done = true;
    mixer.join();

    // Effects never exceed six voices; each stream with data owns exactly one voice.
    size_t streamVoices = 0;
    for (const auto& [h, s] : sounds) streamVoices += s.kind == audio::kStream && s.pcm;
    {
        std::lock_guard lock(audioMutex);
        size_t effects = 0;
        for (const auto& v : voices) effects += v.isEffect;
        EXPECT_LE(effects, 6u);
        EXPECT_EQ(voices.size() - effects, streamVoices);
    }
    resetSoundModel();
}

}  // namespace
