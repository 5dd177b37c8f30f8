// The ThreadSanitizer build holds the sound model and the mixer and nothing else of the host.
// Its tests put their sound data into the cache first; a name they leave out fails to load, as
// a missing file would.
#include "java/sound.h"

#include <atomic>

std::atomic<s32> audioOutputRate = 44100;

SoundKey soundKeyFor(const std::string& name, bool stream) { return {stream ? audio::kStream : audio::kEffect, name}; }
std::shared_ptr<const audio::Pcm> loadSoundData(const SoundKey&, u64) { return nullptr; }
