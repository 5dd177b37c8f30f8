// Where sound data comes from: a stream is the APK entry "res/raw/" + name, an effect the file
// of that name in the game's SE folder, reached through the guest path mapping so that a name
// cannot lead outside the data folder.
#include <cstdio>
#include <memory>

#include "host/startup.h"
#include "java/sound.h"
#include "libc/paths.h"
#include "platform/files.h"

namespace {

constexpr const char* kEffectFolder = "/sdcard/Tarnix/com.tarnix.velkin/SE/";

// The whole file, or nothing when it cannot be opened or read (a folder included).
std::optional<std::vector<u8>> readWholeFile(const std::string& path) {
    FILE* file = openHostFile(path, "rb");
    if (!file) return std::nullopt;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    std::vector<u8> bytes;
    u8 chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(file)) return std::nullopt;
    return bytes;
}

}  // namespace

std::shared_ptr<const audio::Pcm> loadSoundData(const std::string& name, bool stream) {
    try {
        std::optional<audio::Pcm> pcm;
        if (stream) {
            if (auto bytes = readApkEntry("res/raw/" + name, kMaxOggBytes)) pcm = decodeOgg(*bytes);
        } else if (auto path = mapGuestPath(kEffectFolder + name)) {
            if (auto bytes = readWholeFile(*path)) pcm = parseWav(*bytes);
        }
        if (!pcm) return nullptr;
        return std::make_shared<const audio::Pcm>(std::move(*pcm));
    } catch (const std::exception&) {  // a file too large to hold
        return nullptr;
    }
}
