// The sound model: sound handles, their voices, the six-voice limit on effects, the current
// sound of each kind, and the focus pause and resume. Main thread only; every touch of a voice
// holds audioMutex.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "java/sound.h"

std::map<s32, audio::Sound> sounds;
std::map<SoundKey, std::shared_ptr<const audio::Pcm>> pcmCache;
u64 cachedSamples = 0;
s64 nextStreamHandle = 1000;
s64 nextEffectHandle = 1;
u64 nextVoiceId = 1;
u64 voiceSeq = 0;
std::array<s32, 2> defaultVolume = {100, 100};
std::array<s32, 2> currentSound = {-1, -1};
std::vector<audio::Voice> voices;
std::mutex audioMutex;

namespace {

constexpr size_t kEffectVoiceLimit = 6;
// Voices at once, of both kinds. The mixer walks every voice in each callback while the main
// thread waits for the lock, and every sound call looks its voice up among them, so their number
// sets what a callback or a call can cost: 256 voices take about a millisecond of mixing per
// 23 ms buffer, and are far more than a game sounds at once. Streams, whose voice
// is made at creation, may hold all but the effects' own six, so effects always play.
constexpr size_t kVoiceLimit = 256;
constexpr size_t kStreamVoiceLimit = kVoiceLimit - kEffectVoiceLimit;
constexpr int kStopAllLimit = 4096;

size_t kindIndex(bool stream) { return stream ? 0 : 1; }
size_t kindIndexOf(const audio::Sound& sound) { return kindIndex(sound.kind == audio::kStream); }

float gainFor(s32 volume) { return float(volume) / 100.0f; }

audio::Sound* findSound(s32 handle) {
    const auto it = sounds.find(handle);
    return it == sounds.end() ? nullptr : &it->second;
}

u64 voiceIdOf(const audio::Sound& sound) { return sound.kind == audio::kStream ? sound.streamVoice : sound.lastVoice; }

// The sound's voice; call with audioMutex held. Null when it has none (never made, removed by
// the mixer, evicted or destroyed).
audio::Voice* voiceOf(const audio::Sound& sound) {
    const u64 id = voiceIdOf(sound);
    if (id == 0) return nullptr;
    const auto it = std::find_if(voices.begin(), voices.end(), [id](const audio::Voice& v) { return v.id == id; });
    return it == voices.end() ? nullptr : &*it;
}

void setPlaying(audio::Voice& voice, bool playing) {
    voice.playing = playing;
    voice.pausedByFocus = false;
}

// Stops the sound's voice for good: a one-shot or looping effect voice is then removed by the
// mixer, a stream's voice stays paused where it is.
void stopVoiceOf(const audio::Sound& sound) {
    std::lock_guard lock(audioMutex);
    if (audio::Voice* voice = voiceOf(sound)) {
        voice->loop = false;
        setPlaying(*voice, false);
        if (voice->isEffect) voice->removeWhenStopped = true;
    }
}

// A handle that no live sound holds, from counter on; 0 once the counter has passed the
// largest s32. Skipping live handles keeps a new sound from replacing another's record (effect
// handles reach the stream range after 999 effects).
s32 takeHandle(s64& counter) {
    while (counter <= std::numeric_limits<s32>::max() && sounds.count(s32(counter))) ++counter;
    if (counter > std::numeric_limits<s32>::max()) return 0;
    return s32(counter++);
}

// The data of name's file, loaded on its first use under any name; a failure is remembered too.
std::shared_ptr<const audio::Pcm> cachedSoundData(const std::string& name, bool stream) {
    SoundKey key = soundKeyFor(name, stream);
    auto it = pcmCache.find(key);
    if (it != pcmCache.end()) return it->second;
    const u64 room = kMaxCachedSamples - std::min(cachedSamples, kMaxCachedSamples);
    std::shared_ptr<const audio::Pcm> pcm = loadSoundData(key, std::min(kMaxDecodedSamples, room));
    if (!pcm) std::fprintf(stderr, "[audio] could not load '%s' (%s)\n", name.c_str(), stream ? "stream" : "effect");
    if (pcm) cachedSamples += pcm->samples.size();
    pcmCache.emplace(std::move(key), pcm);
    return pcm;
}

// Whether a new stream may have its voice. The count is a walk over at most kVoiceLimit voices.
bool roomForStreamVoice() {
    std::lock_guard lock(audioMutex);
    return size_t(std::count_if(voices.begin(), voices.end(), [](const audio::Voice& v) { return !v.isEffect; })) <
           kStreamVoiceLimit;
}

audio::Voice newVoice(const std::shared_ptr<const audio::Pcm>& pcm) {
    audio::Voice voice;
    voice.id = nextVoiceId++;
    voice.pcm = pcm;
    return voice;
}

// Makes room for one more effect voice: the oldest started go first, stopped ones that the
// mixer has not removed yet and looping ones included. Call with audioMutex held.
void evictEffectVoices() {
    size_t count = std::count_if(voices.begin(), voices.end(), [](const audio::Voice& v) { return v.isEffect; });
    while (count >= kEffectVoiceLimit) {
        auto oldest = voices.end();
        for (auto it = voices.begin(); it != voices.end(); ++it) {
            if (it->isEffect && (oldest == voices.end() || it->startSeq < oldest->startSeq)) oldest = it;
        }
        voices.erase(oldest);
        --count;
    }
}

}  // namespace

s32 soundCreate(const std::string& name, bool stream) {
    audio::Sound sound;
    sound.kind = stream ? audio::kStream : audio::kEffect;
    sound.volume = defaultVolume[kindIndex(stream)];
    sound.pcm = cachedSoundData(name, stream);
    if (!stream && !sound.pcm) return 0;
    const s32 handle = takeHandle(stream ? nextStreamHandle : nextEffectHandle);
    if (handle == 0) return 0;
    if (sound.pcm && stream && !roomForStreamVoice()) {
        // Said once a run: a game that keeps making streams would otherwise repeat it without end.
        static bool told = false;
        if (!told) {
            std::fprintf(stderr, "[audio] %zu voices at once: stream '%s' and later ones past that stay silent\n",
                         kVoiceLimit, name.c_str());
        }
        told = true;
    } else if (sound.pcm && stream) {
        audio::Voice voice = newVoice(sound.pcm);
        sound.streamVoice = voice.id;
        std::lock_guard lock(audioMutex);
        voices.push_back(std::move(voice));
    }
    sounds[handle] = std::move(sound);
    return handle;
}

s32 soundDestroy(s32 handle) {
    const auto it = sounds.find(handle);
    if (it == sounds.end()) return -1;
    // An effect's voices play on: a one-shot ends by itself, a looping one until evicted.
    if (const u64 id = it->second.streamVoice) {
        std::lock_guard lock(audioMutex);
        std::erase_if(voices, [id](const audio::Voice& v) { return v.id == id; });
    }
    sounds.erase(it);
    return 0;
}

s32 soundPlay(s32 handle, bool loop) {
    audio::Sound* sound = findSound(handle);
    if (!sound) return -1;
    const float gain = gainFor(sound->volume);
    if (sound->kind == audio::kStream) {
        {
            std::lock_guard lock(audioMutex);
            if (audio::Voice* voice = voiceOf(*sound)) {
                // Without loop a playing stream starts over; a paused one goes on where it
                // stopped, and one that ran to its end is back at 0 already.
                if (!loop && voice->playing) voice->position = 0;
                voice->loop = loop;
                voice->gain = gain;
                setPlaying(*voice, true);
            }
        }
        currentSound[kindIndex(true)] = handle;
    } else {
        audio::Voice voice = newVoice(sound->pcm);
        voice.loop = loop;
        voice.playing = true;
        voice.isEffect = true;
        voice.removeWhenStopped = !loop;
        voice.gain = gain;
        voice.startSeq = ++voiceSeq;
        sound->lastVoice = voice.id;
        {
            std::lock_guard lock(audioMutex);
            evictEffectVoices();
            voices.push_back(std::move(voice));
        }
        currentSound[kindIndex(false)] = handle;
    }
    sound->active = true;
    return 0;
}

s32 soundPause(s32 handle) {
    const audio::Sound* sound = findSound(handle);
    if (!sound) return -1;
    std::lock_guard lock(audioMutex);
    if (audio::Voice* voice = voiceOf(*sound)) setPlaying(*voice, false);
    return 0;
}

s32 soundResume(s32 handle) {
    const audio::Sound* sound = findSound(handle);
    if (!sound) return -1;
    std::lock_guard lock(audioMutex);
    if (audio::Voice* voice = voiceOf(*sound)) setPlaying(*voice, true);
    return 0;
}

s32 soundStop(s32 handle) {
    audio::Sound* sound = findSound(handle);
    if (!sound || !sound->active) return -1;
    stopVoiceOf(*sound);
    sound->active = false;
    return 0;
}

s32 soundPrepare(s32 handle) { return findSound(handle) ? 0 : -1; }

s32 getCurrentPlaying(bool stream) { return currentSound[kindIndex(stream)]; }

s32 stopCurrent(bool stream) {
    stopCurrentSound(stream);
    return 0;
}

s32 stopAll(bool stream) {
    for (int i = 0; i < kStopAllLimit && currentSound[kindIndex(stream)] != -1; ++i) stopCurrentSound(stream);
    return 0;
}

s32 getVolume(bool stream) { return defaultVolume[kindIndex(stream)]; }

s32 setVolume(s32 volume, bool stream) {
    {
        std::lock_guard lock(audioMutex);
        for (auto& [handle, sound] : sounds) {
            if (kindIndexOf(sound) != kindIndex(stream)) continue;
            sound.volume = volume;
            if (!sound.active) continue;
            if (audio::Voice* voice = voiceOf(sound)) voice->gain = gainFor(volume);
        }
    }
    defaultVolume[kindIndex(stream)] = volume;
    return 0;
}

s32 soundGetVolume(s32 handle) {
    const audio::Sound* sound = findSound(handle);
    return sound ? sound->volume : -1;
}

s32 soundSetVolume(s32 handle, s32 volume) {
    audio::Sound* sound = findSound(handle);
    if (!sound) return -1;
    sound->volume = volume;
    if (sound->active) {
        std::lock_guard lock(audioMutex);
        if (audio::Voice* voice = voiceOf(*sound)) voice->gain = gainFor(volume);
    }
    return 0;
}

void stopCurrentSound(bool stream) {
    s32& current = currentSound[kindIndex(stream)];
    if (current < 0) return;
    if (audio::Sound* sound = findSound(current); sound && sound->active) {
        stopVoiceOf(*sound);
        sound->active = false;
    }
    current = -1;
    for (const auto& [handle, sound] : sounds) {
        if (sound.active && kindIndexOf(sound) == kindIndex(stream)) {
            current = handle;
            break;
        }
    }
}

s32 pauseMusicForFocus() {
    const s32 handle = currentSound[kindIndex(true)];
    if (const audio::Sound* sound = findSound(handle)) {
        std::lock_guard lock(audioMutex);
        audio::Voice* voice = voiceOf(*sound);
        if (voice && voice->playing) {
            voice->playing = false;
            voice->pausedByFocus = true;
        }
    }
    return handle;
}

void resumeSound(s32 handle) {
    const audio::Sound* sound = findSound(handle);
    if (!sound) return;
    std::lock_guard lock(audioMutex);
    audio::Voice* voice = voiceOf(*sound);
    if (voice && voice->pausedByFocus) setPlaying(*voice, true);
}

void pauseEffectsForFocus() {
    std::lock_guard lock(audioMutex);
    for (audio::Voice& voice : voices) {
        if (!voice.isEffect || !voice.playing) continue;
        voice.playing = false;
        // The mixer removes a stopped one-shot voice; only looping ones are kept to resume.
        voice.pausedByFocus = !voice.removeWhenStopped;
    }
}

void resumeEffectsAfterFocus() {
    std::lock_guard lock(audioMutex);
    for (audio::Voice& voice : voices) {
        if (voice.isEffect && voice.pausedByFocus) setPlaying(voice, true);
    }
}
