#pragma once
// Shared by the sound tests: the model back at its start-of-run state, small Pcms, and voice
// look-ups. The model is process-wide state; every test starts from resetSoundModel().
#include <memory>
#include <string>
#include <vector>

#include "java/sound.h"

inline void resetSoundModel() {
    {
        std::lock_guard lock(audioMutex);
        voices.clear();
    }
    sounds.clear();
    pcmCache.clear();
    cachedSamples = 0;
    nextStreamHandle = 1000;
    nextEffectHandle = 1;
    nextVoiceId = 1;
    voiceSeq = 0;
    defaultVolume = {100, 100};
    currentSound = {-1, -1};
}

inline std::shared_ptr<const audio::Pcm> makePcm(std::vector<s16> samples, s32 channels = 1, s32 rate = 22050) {
    auto pcm = std::make_shared<audio::Pcm>();
    pcm->samples = std::move(samples);
    pcm->channels = channels;
    pcm->sampleRate = rate;
    return pcm;
}

// Puts data into the cache under name, as a stream and as an effect, so that creating either
// kind by that name finds it (null: the name fails to load).
inline void cacheSound(const std::string& name, std::shared_ptr<const audio::Pcm> pcm) {
    pcmCache[soundKeyFor(name, true)] = pcm;
    pcmCache[soundKeyFor(name, false)] = pcm;
}

// A copy of the voice with that id; id 0 when there is none.
inline audio::Voice voiceCopy(u64 id) {
    std::lock_guard lock(audioMutex);
    for (const auto& v : voices) {
        if (v.id == id) return v;
    }
    return {};
}

// The voice of a sound handle (its stream voice or latest effect voice); id 0 when none.
inline audio::Voice voiceOfHandle(s32 handle) {
    const auto it = sounds.find(handle);
    if (it == sounds.end()) return {};
    return voiceCopy(it->second.kind == audio::kStream ? it->second.streamVoice : it->second.lastVoice);
}

inline size_t effectVoiceCount() {
    std::lock_guard lock(audioMutex);
    size_t n = 0;
    for (const auto& v : voices) n += v.isEffect;
    return n;
}
