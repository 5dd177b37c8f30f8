// libFuzzer target for the two sound decoders. Every input goes through both the WAV chunk walk
// and the Ogg Vorbis decoder (built into this target with the same instrumentation, so the
// fuzzer steers into it and AddressSanitizer watches its reads); a bad file must come back as
// "no data", and data that comes back must be something the mixer can play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "java/sound.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// What an input may decode to here: far below the host's own bound, so that the fuzzer spends
// its time on many inputs rather than on a few that decode for long. A decoder that went on past
// it would grow its buffer past the run's -malloc_limit_mb (sound_fuzz.cmake) on the seeds'
// decompression bomb, and the fuzzer would report that input.
constexpr u64 kFuzzSampleBound = u64(8) << 20;  // 16 MiB of samples

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const u8> bytes(data, size);
    if (const auto pcm = parseWav(bytes, kFuzzSampleBound)) {
        check(pcm->channels == 1 || pcm->channels == 2);
        check(pcm->sampleRate > 0);
        check(pcm->samples.size() <= size);
    }
    if (const auto pcm = decodeOgg(bytes, kFuzzSampleBound)) {
        check(pcm->channels > 0);
        check(pcm->samples.size() <= kFuzzSampleBound);
        check(pcm->sampleRate > 0);
        check(!pcm->samples.empty() && pcm->samples.size() % size_t(pcm->channels) == 0);
    }
    return 0;
}
