// The mixer: SDL's audio thread calls audioCallback for each buffer of signed 16-bit stereo at
// audioOutputRate. Every playing voice is resampled by linear interpolation, scaled by its gain
// in steps of 1/256 and summed; the sum saturates to 16 bits.
//
// Volumes have no range limit, so the gain and each product saturate to 32 bits, and voices are
// summed in 64 bits (up to 256 voices at once): enormous volumes give full scale of the
// right sign instead of wrapping around.
#include <algorithm>
#include <cmath>
#include <limits>

#include "host/startup.h"
#include "java/sound.h"

namespace {

// Truncation toward zero that saturates where a plain conversion would be undefined.
s32 truncateSaturated(float x) {
    if (x >= 2147483648.0f) return std::numeric_limits<s32>::max();
    if (x < -2147483648.0f) return std::numeric_limits<s32>::min();
    return s32(x);
}

// One side's contribution from frames i0 and i1 of the given channel: interpolated, scaled, and
// floor-divided by 256. Below a vol of 65536 the product always fits 32 bits.
template <bool Saturate>
s32 contribution(const s16* samples, u64 a, u64 b, float frac, float vol) {
    const s32 s0 = samples[a];
    const float v = float(s0) + frac * float(samples[b] - s0);
    const s32 scaled = Saturate ? truncateSaturated(v * vol) : s32(v * vol);
    return scaled >> 8;
}

// Channels: 1 (both sides from the one channel), 2, or 0 for any other count (first and last).
template <int Channels, bool Saturate>
void mixVoice(audio::Voice& voice, s64* acc, size_t frames, double step, float vol) {
    const audio::Pcm& pcm = *voice.pcm;
    const u64 ch = Channels ? u64(Channels) : u64(pcm.channels);
    const u64 n = pcm.samples.size() / ch;
    const s16* s = pcm.samples.data();
    const double end = double(n);
    double position = voice.position;
    for (size_t i = 0; i < frames; ++i) {
        const u64 i0 = u64(position);
        const float frac = float(position - double(i0));
        const u64 i1 = i0 + 1 < n ? i0 + 1 : (voice.loop ? 0 : i0);
        const s32 left = contribution<Saturate>(s, i0 * ch, i1 * ch, frac, vol);
        const s32 right = Channels == 1 ? left : contribution<Saturate>(s, i0 * ch + ch - 1, i1 * ch + ch - 1, frac, vol);
        acc[2 * i] += left;
        acc[2 * i + 1] += right;
        position += step;
        if (position >= end) {
            if (voice.loop) {
                position = std::fmod(position, end);
            } else {
                voice.playing = false;
                position = 0;
                break;
            }
        }
    }
    voice.position = position;
}

template <int Channels>
void mixVoiceAtVolume(audio::Voice& voice, s64* acc, size_t frames, double step, float vol) {
    if (std::fabs(vol) <= 65536.0f) {
        mixVoice<Channels, false>(voice, acc, frames, step, vol);
    } else {
        mixVoice<Channels, true>(voice, acc, frames, step, vol);
    }
}

bool audible(const audio::Voice& voice) {
    return voice.playing && voice.pcm && voice.pcm->channels > 0 &&
           voice.pcm->samples.size() >= size_t(voice.pcm->channels);
}

}  // namespace

void audioCallback(void*, u8* stream, int length) {
    const size_t frames = length > 0 ? size_t(length) / 4 : 0;
    // SDL calls this on its one audio thread; the sum buffer is kept there so that no callback
    // waits on the allocator.
    thread_local std::vector<s64> acc;
    acc.assign(2 * frames, 0);
    const s32 outputRate = audioOutputRate.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(audioMutex);
        for (audio::Voice& voice : voices) {
            if (!audible(voice) || frames == 0 || outputRate <= 0) continue;
            const double step = double(voice.pcm->sampleRate) / double(outputRate);
            // Gains move in steps of 1/256; below 1/256 a voice is silent.
            const float vol = float(truncateSaturated(voice.gain * 256.0f));
            switch (voice.pcm->channels) {
            case 1: mixVoiceAtVolume<1>(voice, acc.data(), frames, step, vol); break;
            case 2: mixVoiceAtVolume<2>(voice, acc.data(), frames, step, vol); break;
            default: mixVoiceAtVolume<0>(voice, acc.data(), frames, step, vol); break;
            }
        }
        std::erase_if(voices, [](const audio::Voice& v) { return v.isEffect && v.removeWhenStopped && !v.playing; });
    }
    for (size_t k = 0; k < 2 * frames; ++k) {
        const u16 v = u16(s16(std::clamp<s64>(acc[k], -32768, 32767)));
        stream[2 * k] = u8(v);
        stream[2 * k + 1] = u8(v >> 8);
    }
}
