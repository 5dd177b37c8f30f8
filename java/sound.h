#pragma once
// Sound: decoded sample data shared through a cache, the game's sound handles, and the voices
// that the mixer plays on SDL's audio thread.
//
// Threads: the main thread runs every sound method and focus operation; SDL's audio thread
// runs audioCallback. audioMutex guards `voices` and every field of every voice: the mixer holds
// it for a whole callback, the main thread for each read or write of a voice. A Pcm never
// changes once loaded, so the audio thread reads samples through its voice's own reference
// while the main thread may drop the sound. Everything else here is main-thread only. Nothing
// is loaded and no SDL audio call is made while the lock is held.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/types.h"

namespace audio {

// Decoded sound data: interleaved signed 16-bit samples, frame by frame.
struct Pcm {
    std::vector<s16> samples;
    s32 channels = 1;
    s32 sampleRate = 22050;
};

constexpr s32 kStream = 1;
constexpr s32 kEffect = 2;

// One sound handle the game holds.
struct Sound {
    s32 kind = kEffect;
    // Null only for a stream whose file failed to load.
    std::shared_ptr<const Pcm> pcm;
    // Streams: the id of the sound's own voice, made at creation (0: none). Effects: 0.
    u64 streamVoice = 0;
    // Percent, copied from the kind's default at creation; no range limit.
    s32 volume = 100;
    // Effects: the voice started by the latest SoundPlay (0 before the first).
    u64 lastVoice = 0;
    // Set by SoundPlay, cleared by SoundStop and stopCurrentSound, kept when a voice ends.
    bool active = false;
};

// One playing or paused instance of a Pcm.
struct Voice {
    u64 id = 0;  // never reused in a run
    std::shared_ptr<const Pcm> pcm;
    double position = 0;  // in source frames
    bool loop = false;
    bool playing = false;  // the mixer advances and sounds the voice only when set
    bool isEffect = false;
    // The mixer removes an effect voice with this flag once it is not playing.
    bool removeWhenStopped = false;
    // Set only by the focus pause; any other change of `playing` clears it, so the focus
    // resume never restarts a voice that the game itself stopped or that was silent.
    bool pausedByFocus = false;
    float gain = 1.0f;
    u64 startSeq = 0;  // start order of effect voices (1 for the first); 0 for streams
};

}  // namespace audio

// Main-thread state.
// Sound handles in ascending order; both kinds share the map.
extern std::map<s32, audio::Sound> sounds;
// Which file a sound name stands for. A stream is the APK entry found for "res/raw/" + name
// (looked up without regard to case, so "THEME.OGG" and "theme.ogg" are one entry); an effect is
// the file its path leads to in the SE folder (so "./big.wav" and "big.wav" are one file). A
// stream and an effect are never the same file, whatever their names.
struct SoundKey {
    s32 kind = audio::kEffect;
    // Streams: the entry's name as stored in the APK, or the name looked up in lower case when
    // there is no such entry. Effects: the file's absolute path with dots and links resolved,
    // or the name itself when the path is refused.
    std::string file;
    auto operator<=>(const SoundKey&) const = default;
};
SoundKey soundKeyFor(const std::string& name, bool stream);
// A file's decoded data, or null after a failed load: each file is loaded once a run, under
// whichever name comes first.
extern std::map<SoundKey, std::shared_ptr<const audio::Pcm>> pcmCache;
// Samples held by every Pcm in pcmCache together.
extern u64 cachedSamples;
// Next handles; a counter past the largest s32 is exhausted.
extern s64 nextStreamHandle;  // from 1000, taken by every stream SoundCreate
extern s64 nextEffectHandle;  // from 1, taken only by an effect whose data loaded
extern u64 nextVoiceId;
extern u64 voiceSeq;  // last startSeq handed out
// Per kind, index 0 streams and 1 effects.
extern std::array<s32, 2> defaultVolume;
extern std::array<s32, 2> currentSound;  // -1: none

// Shared with the audio thread, under audioMutex.
extern std::vector<audio::Voice> voices;
extern std::mutex audioMutex;

// Bounds on the sound files, which are the user's files and so outside input: a file past one
// fails to load (with its "could not load" line) and the game goes on. Each is checked before
// anything of that size is allocated.
//
// An effect is a short WAV clip read whole: the game's own are a few hundred KiB. 32 MiB holds
// over three minutes of 44.1 kHz 16-bit stereo, far beyond any effect.
constexpr u64 kMaxEffectFileBytes = u64(32) << 20;
// A stream is an Ogg Vorbis entry of the APK, held whole while it is decoded. Music compresses
// about tenfold, so 32 MiB is well over half an hour of stereo at the usual bit rates.
constexpr u64 kMaxStreamEntryBytes = u64(32) << 20;
// Decoded samples of one sound: 128 Mi 16-bit samples are 256 MiB of PCM, about 25 minutes of
// 44.1 kHz stereo, longer than any piece of game music, and small enough that a decompression
// bomb (a few KiB of silent packets that decode to gigabytes) stops well inside the memory of
// a modest machine.
constexpr u64 kMaxDecodedSamples = u64(128) << 20;
// Decoded samples of every sound in the cache together, which holds them for the whole run:
// 512 Mi samples, 1 GiB. A game's sounds take a few tens of MiB; this lets a handful of the
// longest possible sounds in, and no more.
constexpr u64 kMaxCachedSamples = u64(512) << 20;
// The decoder takes a file's length as an int.
constexpr u64 kMaxOggBytes = 0x7FFFFFFF;

// Loading (no lock taken). A WAV file held whole in memory: 8- or 16-bit integer PCM, mono or
// stereo. An Ogg Vorbis file: any channel count the decoder gives. Nothing when the data does
// not parse or would decode to more than maxSamples samples; decoding stops as soon as its
// output would pass that. Neither throws.
std::optional<audio::Pcm> parseWav(std::span<const u8> file, u64 maxSamples = kMaxDecodedSamples);
std::optional<audio::Pcm> decodeOgg(std::span<const u8> file, u64 maxSamples = kMaxDecodedSamples);
// Reads and decodes the file of a key (a stream from the APK, an effect from the game's SE
// folder), to at most maxSamples samples. Null on any failure, a failed allocation included
// (the caller prints the line).
std::shared_ptr<const audio::Pcm> loadSoundData(const SoundKey& key, u64 maxSamples);

// The game's sound methods; each answers what the Java method returns (-1: no such handle).
s32 soundCreate(const std::string& name, bool stream);
s32 soundDestroy(s32 handle);
s32 soundPlay(s32 handle, bool loop);
s32 soundPause(s32 handle);
s32 soundResume(s32 handle);
s32 soundStop(s32 handle);
s32 soundPrepare(s32 handle);
s32 getCurrentPlaying(bool stream);
s32 stopCurrent(bool stream);
s32 stopAll(bool stream);
s32 getVolume(bool stream);
s32 setVolume(s32 volume, bool stream);
s32 soundGetVolume(s32 handle);
s32 soundSetVolume(s32 handle, s32 volume);

// Focus handling. Stops the kind's current sound and makes the next active one of the kind
// current.
void stopCurrentSound(bool stream);
// Pauses the current stream's voice in place; answers that stream's handle (-1: none).
s32 pauseMusicForFocus();
// Sets playing again on the handle's voice, but only when the focus pause stopped it.
void resumeSound(s32 handle);
// Silences every effect still sounding when the focus goes, so that nothing plays while the game
// is paused: a looping one waits in place for resumeEffectsAfterFocus, a one-shot one ends.
void pauseEffectsForFocus();
void resumeEffectsAfterFocus();

// The SDL audio callback: mixes every playing voice into signed 16-bit stereo at
// audioOutputRate and removes finished one-shot effect voices.
// The signature is SDL's SDL_AudioCallback.
void audioCallback(void* userData, u8* stream, int length);
