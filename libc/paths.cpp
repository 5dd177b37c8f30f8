#include "libc/paths.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/config.h"
#include "host/memory.h"
#include "platform/files.h"

namespace {

constexpr std::string_view kAppPrefix = "/data/data/com.tarnix.velkin/";
constexpr std::string_view kPublisherPrefix = "/sdcard/Tarnix/";
constexpr std::string_view kCardPrefix = "/sdcard/";

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A name that Windows does not take as a plain file name: a run of dots and spaces other than
// "." (trimmed there, "..." and ".. " end up as a step up) or a device name such as "NUL" or
// "com1.txt". Refused on every host, so that a save folder works the same everywhere.
bool hostSpecialName(std::string_view name) {
    if (name.find_first_not_of(". ") == std::string_view::npos) return name != ".";
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

// A rest that stays inside its folder: no step up, nothing a host could read as a drive, a
// Windows separator, a stream name or a device, and no control bytes.
bool confinedRest(std::string_view rest) {
    for (unsigned char c : rest) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
    }
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view name = rest.substr(start, end - start);
        if (!name.empty() && hostSpecialName(name)) return false;
        start = end + 1;
    }
    return true;
}

// True for a rest that names its folder itself: nothing but empty and "." components.
bool namesFolderItself(std::string_view rest) {
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view name = rest.substr(start, end - start);
        if (!name.empty() && name != ".") return false;
        start = end + 1;
    }
    return true;
}

// An empty root means the current folder: "" + "/" + rest would be an absolute host path.
std::string rootOf(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

std::string saveRoot() {
    std::string root = rootOf(saveDir);
    std::error_code ec;
    std::filesystem::create_directories(hostPath(root), ec);  // an existing folder is fine
    return root;
}

void traceRefused(const std::string& guestPath) {
    if (!fileTracing()) return;
    std::string shown;
    for (unsigned char c : guestPath) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            shown += esc;
        } else {
            shown += char(c);
        }
    }
    std::fprintf(stderr, "[file] refused path %s\n", shown.c_str());
}

}  // namespace

bool fileTracing() { return trace || traceFiles; }

namespace {

// Makes the folder and its missing parents, as the first save will, to learn whether that can
// be done at all (under a file, on a read-only file system, in a folder without write access);
// then removes again what it made, so a run that never saves leaves nothing behind.
bool saveFolderCanBeMade(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> made;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path()) break;
    }
    const bool ok = fs::create_directories(folder, ec) || fs::is_directory(folder, ec);
    for (const fs::path& p : made) fs::remove(p, ec);  // the deepest first; only empty folders go
    return ok;
}

}  // namespace

bool saveFolderWritable() {
    const std::string root = rootOf(saveDir);
    std::error_code ec;
    const auto status = std::filesystem::status(hostPath(root), ec);
    if (!std::filesystem::exists(status)) return saveFolderCanBeMade(hostPath(root));
    if (!std::filesystem::is_directory(status)) return false;
    // Permission bits do not tell (an administrator writes anywhere, a read-only mount refuses
    // everyone): only a file actually made does. A name that happens to exist is tried again.
    std::random_device random;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string probe = root + "/.vqhost-probe-" + std::to_string(random());
        if (FILE* f = createHostFile(probe, "wb")) {
            std::fclose(f);
            std::filesystem::remove(hostPath(probe), ec);
            return true;
        }
        if (!std::filesystem::exists(hostPath(probe), ec)) return false;
    }
    return false;
}

std::optional<std::string> mapGuestPath(const std::string& guestPath, PathUse use) {
    if (guestPath.empty()) return std::string();
    // The bare folders are their folders. Moving or removing one of them (or a prefix with
    // nothing after it) would take the whole save or data folder with it, and the next start
    // would find no data.
    if (guestPath == "/data/data/com.tarnix.velkin" || guestPath == "/sdcard" || guestPath == "/sdcard/Tarnix") {
        if (use == PathUse::RenameOrRemove) {
            traceRefused(guestPath);
            return std::nullopt;
        }
        return guestPath == "/sdcard/Tarnix" ? rootOf(dataDir) + "/Tarnix" : saveRoot();
    }

    // The publisher prefix is tested before the card prefix it lies under.
    std::string_view path = guestPath;
    size_t prefix = 0;
    bool toSave = true;
    if (startsWith(guestPath, kAppPrefix)) {
        prefix = kAppPrefix.size();
    } else if (startsWith(guestPath, kPublisherPrefix)) {
        prefix = kPublisherPrefix.size();
        toSave = false;
    } else if (startsWith(guestPath, kCardPrefix)) {
        prefix = kCardPrefix.size();
    }
    const std::string_view rest = path.substr(prefix);
    if (prefix == 0 || !confinedRest(rest) || (use == PathUse::RenameOrRemove && namesFolderItself(rest))) {
        traceRefused(guestPath);
        return std::nullopt;
    }
    // The publisher folder keeps its name: /sdcard/Tarnix/x is <data>/Tarnix/x.
    if (!toSave) return rootOf(dataDir) + "/" + std::string(path.substr(kCardPrefix.size()));
    return saveRoot() + "/" + std::string(path.substr(prefix));
}

std::optional<std::string> mapGuestPathAt(u32 addr, PathUse use) {
    // One byte beyond the cap tells a path that ends within it from one that would be cut:
    // a cut path names another file ("victim.dat.tmp" cut to "victim.dat").
    std::string guestPath = readGuestString(addr, kGuestPathCap + 1);
    if (guestPath.size() > kGuestPathCap) {
        traceRefused(guestPath);
        return std::nullopt;
    }
    return mapGuestPath(guestPath, use);
}
