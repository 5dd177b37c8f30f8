// Where sound data comes from: a stream is the APK entry "res/raw/" + name, an effect the file
// of that name in the game's SE folder, reached through the guest path mapping so that a name
// cannot lead outside the data folder.
#include <filesystem>
#include <memory>

#include "host/process.h"
#include "host/startup.h"
#include "java/sound.h"
#include "libc/paths.h"
#include "platform/files.h"

namespace {

constexpr const char* kEffectFolder = "/sdcard/Tarnix/com.tarnix.velkin/SE/";
constexpr const char* kStreamFolder = "res/raw/";
constexpr const char* kRefusedPrefix = "?";

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// The effect's file with dots and links resolved, so that every spelling of one file gives one
// path; nothing when the guest path is refused.
std::optional<std::string> effectFile(const std::string& name) {
    const auto mapped = mapGuestPath(kEffectFolder + name);
    if (!mapped) return std::nullopt;
    std::error_code ec;
    const std::u8string resolved = std::filesystem::weakly_canonical(hostPath(*mapped), ec).u8string();
    if (ec || resolved.empty()) return *mapped;
    return std::string(resolved.begin(), resolved.end());
}

std::optional<audio::Pcm> loadStream(const std::string& entry, u64 maxSamples) {
    const auto index = findApkEntry(entry);
    if (!index) return std::nullopt;
    const auto bytes = readApkEntry(*index, kMaxStreamEntryBytes);
    if (!bytes) return std::nullopt;
    return decodeOgg(*bytes, maxSamples);
}

std::optional<audio::Pcm> loadEffect(const std::string& file, u64 maxSamples) {
    const auto bytes = readRegularFile(file, kMaxEffectFileBytes);
    if (!bytes) return std::nullopt;
    return parseWav(*bytes, maxSamples);
}

}  // namespace

SoundKey soundKeyFor(const std::string& name, bool stream) {
    if (stream) {
        const std::string entry = kStreamFolder + name;
        const auto index = findApkEntry(entry);
        return {audio::kStream, index ? apkEntryName(*index) : lowerAscii(entry)};
    }
    const auto file = effectFile(name);
    // A refused path opens nothing; its key keeps it apart from every real file, whose path is
    // absolute.
    return {audio::kEffect, file ? *file : kRefusedPrefix + name};
}

std::shared_ptr<const audio::Pcm> loadSoundData(const SoundKey& key, u64 maxSamples) {
    // A file within the bounds may still be more than this machine can hold: that fails the
    // one sound, not the run.
    ThrowOnAllocationFailure throwing;
    try {
        const bool refused = key.kind == audio::kEffect && key.file.starts_with(kRefusedPrefix);
        std::optional<audio::Pcm> pcm;
        if (key.kind == audio::kStream) {
            pcm = loadStream(key.file, maxSamples);
        } else if (!refused) {
            pcm = loadEffect(key.file, maxSamples);
        }
        if (!pcm) return nullptr;
        return std::make_shared<const audio::Pcm>(std::move(*pcm));
    } catch (const std::exception&) {  // a file too large to hold
        return nullptr;
    }
}
