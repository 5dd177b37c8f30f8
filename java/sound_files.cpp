// Where sound data comes from: a stream is the APK entry "res/raw/" + name, an effect the file
// of that name in the game's SE folder, reached through the guest path mapping so that a name
// cannot lead outside the data folder.
#include <memory>

#include "host/startup.h"
#include "java/sound.h"
#include "libc/paths.h"
#include "platform/files.h"

namespace {

constexpr const char* kEffectFolder = "/sdcard/Tarnix/com.tarnix.velkin/SE/";

}  // namespace

std::shared_ptr<const audio::Pcm> loadSoundData(const std::string& name, bool stream) {
    try {
        std::optional<audio::Pcm> pcm;
        if (stream) {
            if (auto bytes = readApkEntry("res/raw/" + name, kMaxOggBytes)) pcm = decodeOgg(*bytes);
        } else if (auto path = mapGuestPath(kEffectFolder + name)) {
            if (auto bytes = readRegularFile(*path)) pcm = parseWav(*bytes);
        }
        if (!pcm) return nullptr;
        return std::make_shared<const audio::Pcm>(std::move(*pcm));
    } catch (const std::exception&) {  // a file too large to hold
        return nullptr;
    }
}
