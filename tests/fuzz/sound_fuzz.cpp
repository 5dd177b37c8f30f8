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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const u8> bytes(data, size);
    if (const auto pcm = parseWav(bytes)) {
        check(pcm->channels == 1 || pcm->channels == 2);
        check(pcm->sampleRate > 0);
        check(pcm->samples.size() <= size);
    }
    if (const auto pcm = decodeOgg(bytes)) {
        check(pcm->channels > 0);
        check(pcm->sampleRate > 0);
        check(!pcm->samples.empty() && pcm->samples.size() % size_t(pcm->channels) == 0);
    }
    return 0;
}
