// The mixer and the stream decoder, side by side with what SDL and the decoder's own one-call
// API do. Prints its numbers; nothing is asserted.
//
//   mix: one second of 44.1 kHz stereo in 1024-frame callbacks, for 6 effects + 1 stream and
//        for 32 voices (sources at 22050 and 44100 Hz): audioCallback, SDL_MixAudioFormat over
//        the same voices already at 44.1 kHz stereo, and a plain sum-and-clamp loop over those.
//   decode: a 3-minute stereo stream, in seconds of audio decoded per second, by decodeOgg and
//        by stb_vorbis_decode_memory.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "host/startup.h"
#include "java/sound.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 1024;
constexpr int kCallbacks = (kRate + kFrames - 1) / kFrames;  // one second

using Clock = std::chrono::steady_clock;

// Best of several runs, in milliseconds per call of fn.
double bestMs(int runs, const std::function<void()>& fn) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = Clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

// A second of a mono voice's tone at its own rate.
std::shared_ptr<const audio::Pcm> tone(int rate, int channels, double freq) {
    auto pcm = std::make_shared<audio::Pcm>();
    pcm->channels = channels;
    pcm->sampleRate = rate;
    for (int i = 0; i < rate; ++i) {
        for (int c = 0; c < channels; ++c) pcm->samples.push_back(s16(6000 * std::sin(6.2831853 * freq * (i + 7 * c) / rate)));
    }
    return pcm;
}

// The voice as 44.1 kHz stereo, the form SDL_MixAudioFormat and the plain loop take.
std::vector<s16> preConverted(const audio::Pcm& pcm) {
    std::vector<s16> out;
    const size_t n = pcm.samples.size() / size_t(pcm.channels);
    for (int i = 0; i < kRate; ++i) {
        const size_t f = size_t(double(i) * pcm.sampleRate / kRate) % n;
        out.push_back(pcm.samples[f * size_t(pcm.channels)]);
        out.push_back(pcm.samples[f * size_t(pcm.channels) + size_t(pcm.channels) - 1]);
    }
    return out;
}

void mixScenario(const char* name, const std::vector<std::shared_ptr<const audio::Pcm>>& sources) {
    {
        std::lock_guard lock(audioMutex);
        voices.clear();
        for (size_t k = 0; k < sources.size(); ++k) {
            audio::Voice v;
            v.id = k + 1;
            v.pcm = sources[k];
            v.loop = true;  // every voice plays the whole second
            v.playing = true;
            v.isEffect = sources[k]->sampleRate == 22050;
            v.gain = 0.8f;
            voices.push_back(v);
        }
    }
    audioOutputRate = kRate;
    std::vector<u8> out(kFrames * 4);
    const double ours = bestMs(30, [&] {
        for (int c = 0; c < kCallbacks; ++c) audioCallback(nullptr, out.data(), int(out.size()));
    });

    std::vector<std::vector<s16>> converted;
    for (const auto& s : sources) converted.push_back(preConverted(*s));
    const double sdl = bestMs(30, [&] {
        for (int c = 0; c < kCallbacks; ++c) {
            std::fill(out.begin(), out.end(), 0);
            const size_t at = size_t(c) * kFrames % (kRate - kFrames) * 2;
            for (const auto& v : converted) {
                SDL_MixAudioFormat(out.data(), reinterpret_cast<const Uint8*>(v.data() + at), AUDIO_S16LSB,
                                   Uint32(out.size()), SDL_MIX_MAXVOLUME);
            }
        }
    });
    std::vector<s32> acc(kFrames * 2);
    const double plain = bestMs(30, [&] {
        for (int c = 0; c < kCallbacks; ++c) {
            std::fill(acc.begin(), acc.end(), 0);
            const size_t at = size_t(c) * kFrames % (kRate - kFrames) * 2;
            for (const auto& v : converted) {
                for (size_t k = 0; k < acc.size(); ++k) acc[k] += v[at + k];
            }
            s16* dst = reinterpret_cast<s16*>(out.data());
            for (size_t k = 0; k < acc.size(); ++k) dst[k] = s16(std::clamp(acc[k], -32768, 32767));
        }
    });
    std::printf("mix %-22s  ours %7.3f ms  SDL_MixAudioFormat %7.3f ms  plain loop %7.3f ms  per second of audio; "
                "ours/SDL %.2f, ours/plain %.2f\n",
                name, ours, sdl, plain, ours / sdl, ours / plain);
}

void decodeBench(const char* path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<u8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.empty()) {
        std::printf("decode: cannot read %s\n", path);
        return;
    }
    double seconds = 0;
    const double ours = bestMs(3, [&] {
        const auto pcm = decodeOgg(file);
        if (pcm) seconds = double(pcm->samples.size()) / pcm->channels / pcm->sampleRate;
    });
    const double whole = bestMs(3, [&] {
        int channels = 0, rate = 0;
        short* out = nullptr;
        stb_vorbis_decode_memory(file.data(), int(file.size()), &channels, &rate, &out);
        std::free(out);
    });
    std::printf("decode %.0f s stream (%zu bytes)  decodeOgg %.0f s/s  stb_vorbis_decode_memory %.0f s/s\n", seconds,
                file.size(), seconds / (ours / 1000), seconds / (whole / 1000));
}

}  // namespace

int main() {
    std::vector<std::shared_ptr<const audio::Pcm>> small;
    for (int k = 0; k < 6; ++k) small.push_back(tone(22050, 1, 300 + 70 * k));
    small.push_back(tone(44100, 2, 220));
    mixScenario("6 effects + 1 stream", small);
    std::vector<std::shared_ptr<const audio::Pcm>> many;
    for (int k = 0; k < 32; ++k) many.push_back(tone(k % 2 ? 44100 : 22050, k % 3 ? 1 : 2, 200 + 23 * k));
    mixScenario("32 voices", many);
    decodeBench(VQ_BENCH_STREAM);
    return 0;
}
