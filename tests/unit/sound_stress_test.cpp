// The audio thread and the main thread together: a second thread runs the mixer without pause
// while the main thread calls every sound method and focus operation at random, and then each
// operation that reaches the mixer's voices alone, over and over. Built a second time with
// ThreadSanitizer, which reports any access to shared state outside the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "host/startup.h"
#include "sound_test_support.h"

namespace {

// SDL's audio thread as the tests run it: callbacks of the given size one after another until
// the object goes. The count is kept relaxed, so reading it orders nothing between the threads.
class MixerThread {
public:
    explicit MixerThread(size_t bytes)
        : thread_([this, bytes] {
              std::vector<u8> buffer(bytes);
              while (!done_.load()) {
                  audioCallback(nullptr, buffer.data(), int(buffer.size()));
                  callbacks_.fetch_add(1, std::memory_order_relaxed);
              }
          }) {}
    ~MixerThread() { stop(); }
    MixerThread(const MixerThread&) = delete;
    MixerThread& operator=(const MixerThread&) = delete;
    long callbacks() const { return callbacks_.load(std::memory_order_relaxed); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> callbacks_{0};
    std::thread thread_;
};

TEST(SoundStress, MixerRunsBesideEveryMethod) {
    resetSoundModel();
    audioOutputRate = 44100;
    cacheSound("song.ogg", makePcm(std::vector<s16>(4000, 1200), 2, 44100));
    cacheSound("short.ogg", makePcm({100, -100, 200}, 1, 22050));
    cacheSound("hit.wav", makePcm(std::vector<s16>(300, -900), 1, 11025));
    cacheSound("tick.wav", makePcm({5000, 5000}, 2, 96000));
    cacheSound("broken.wav", nullptr);
    const char* const names[] = {"song.ogg", "short.ogg", "hit.wav", "tick.wav", "broken.wav"};

    MixerThread mixer(4096);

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
    const long seen = mixer.callbacks();
    while (mixer.callbacks() < seen + 2) std::this_thread::yield();
    mixer.stop();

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

// Each operation that changes a voice the mixer is mixing, repeated on its own while the mixer
// runs callbacks beside it. The mixer's count orders nothing between the threads, so nothing but
// audioMutex orders the two threads: an operation that changes a voice without the lock then
// races with a callback of its phase, and ThreadSanitizer reports it in every run, not only
// when a random mix of operations happens to leave a gap between two locked ones.
TEST(SoundStress, EachVoiceOperationAloneBesideTheMixer) {
    resetSoundModel();
    audioOutputRate = 44100;
    cacheSound("song.ogg", makePcm(std::vector<s16>(4000, 1200), 2, 44100));
    cacheSound("hit.wav", makePcm(std::vector<s16>(3000, -900), 1, 11025));
    const s32 song = soundCreate("song.ogg", true);
    const s32 hit = soundCreate("hit.wav", false);
    ASSERT_GT(song, 0);
    ASSERT_GT(hit, 0);
    soundPlay(song, true);
    soundPlay(hit, true);

    MixerThread mixer(1024);

    int turn = 0;
    const struct {
        const char* name;
        std::function<void()> operation;
    } phases[] = {
        {"soundSetVolume of a stream", [&] { soundSetVolume(song, 40 + turn % 50); }},
        {"soundSetVolume of an effect", [&] { soundSetVolume(hit, 40 + turn % 50); }},
        {"setVolume of the streams", [&] { setVolume(40 + turn % 50, true); }},
        {"setVolume of the effects", [&] { setVolume(40 + turn % 50, false); }},
        {"soundPlay of a stream", [&] { soundPlay(song, true); }},
        {"soundPlay of an effect", [&] { soundPlay(hit, true); }},
        {"pauseEffectsForFocus and resumeEffectsAfterFocus",
         [&] { turn % 2 ? resumeEffectsAfterFocus() : pauseEffectsForFocus(); }},
        {"pauseMusicForFocus and resumeSound", [&] { turn % 2 ? resumeSound(song) : (void)pauseMusicForFocus(); }},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.name);
        const long start = mixer.callbacks();
        for (turn = 0; turn < 64 || mixer.callbacks() < start + 4; ++turn) phase.operation();
        resumeEffectsAfterFocus();
        resumeSound(song);
    }
    mixer.stop();
    {
        std::lock_guard lock(audioMutex);
        size_t effects = 0;
        for (const auto& v : voices) effects += v.isEffect;
        EXPECT_LE(effects, 6u);
    }
    resetSoundModel();
}

}  // namespace
