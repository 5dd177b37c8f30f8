// The ThreadSanitizer build holds the sound model and the mixer and nothing else of the host.
// Its tests put their sound data into the cache first; a name they leave out fails to load, as
// a missing file would.
#include "java/sound.h"

#include <atomic>

std::atomic<s32> audioOutputRate = 44100;

std::shared_ptr<const audio::Pcm> loadSoundData(const std::string&, bool) { return nullptr; }
