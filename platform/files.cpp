#include "platform/files.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// Open flags for a newly created file, from the stdio mode it will be used with.
struct CreateMode {
    bool append;
    bool readable;
};

CreateMode createModeOf(const char* mode) {
    return {std::strchr(mode, 'a') != nullptr, std::strchr(mode, '+') != nullptr};
}

#ifdef _WIN32
int readSome(int fd, u8* into, u64 n) { return _read(fd, into, unsigned(std::min<u64>(n, 1u << 30))); }
#else
ssize_t readSome(int fd, u8* into, u64 n) { return ::read(fd, into, size_t(std::min<u64>(n, 1u << 30))); }
#endif

// Up to size bytes from fd: a file that grows while it is read is taken as it was.
std::optional<std::vector<u8>> readUpTo(int fd, u64 size) {
    std::vector<u8> bytes(static_cast<size_t>(size));
    u64 got = 0;
    while (got < size) {
        const auto n = readSome(fd, bytes.data() + got, size - got);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += u64(n);
    }
    bytes.resize(size_t(got));
    return bytes;
}

#ifdef _WIN32
long processId() { return long(GetCurrentProcessId()); }
#else
long processId() { return long(::getpid()); }
#endif

// Whether this process may write to the existing file at path, as opening it for writing asks.
#ifdef _WIN32
bool mayWrite(const std::filesystem::path& path) { return _waccess(path.c_str(), 2) == 0; }
#else
bool mayWrite(const std::filesystem::path& path) { return ::access(path.c_str(), W_OK) == 0; }
#endif

}  // namespace

namespace {

FileWrite writeWholeFile(const std::string& path, const void* data, size_t size, bool replace) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path host = hostPath(path);
    if (!replace && fs::exists(fs::symlink_status(host, ec))) return FileWrite::Exists;
    const fs::file_status target = fs::status(host, ec);
    if (fs::exists(target) && !fs::is_regular_file(target)) return FileWrite::NotCreated;
    // A file the user made read-only is kept, as opening it for writing would fail: the rename
    // below could replace it, since that is the folder's to allow.
    if (fs::exists(target) && !mayWrite(host)) return FileWrite::NotCreated;

    // One name per write of this process: the exclusive creation below never opens a file that
    // something else made, such as a temporary left by an earlier, killed run.
    static std::atomic<unsigned> writes{0};
    const std::string temporary = path + "." + std::to_string(processId()) + "-" + std::to_string(writes++) + ".tmp";
    FILE* file = createHostFile(temporary, "wb");
    if (!file) return FileWrite::NotCreated;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    ok = std::fclose(file) == 0 && ok;
    bool taken = false;
    if (ok && replace) ok = replaceHostFile(temporary, path);
    if (ok && !replace) {
        ok = nameHostFileIfFree(temporary, path);
        taken = !ok && fs::exists(fs::symlink_status(host, ec));
    }
    if (ok) return FileWrite::Written;
    fs::remove(hostPath(temporary), ec);
    return taken ? FileWrite::Exists : FileWrite::Failed;
}

}  // namespace

FileWrite writeFileReplacing(const std::string& path, const void* data, size_t size) {
    return writeWholeFile(path, data, size, true);
}

FileWrite writeNewFile(const std::string& path, const void* data, size_t size) {
    return writeWholeFile(path, data, size, false);
}

#ifdef _WIN32

namespace {

// UTF-8 to UTF-16; false for bytes that are not UTF-8, which no Windows path can hold.
bool widen(const std::string& s, std::wstring& out) {
    out.clear();
    if (s.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(size_t(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), int(s.size()), out.data(), n) == n;
}

}  // namespace

std::filesystem::path hostPath(const std::string& path) {
    // The guest's bytes need not be UTF-8, and a path made from bytes that are not throws while
    // it converts them; such a path is the empty path instead, on which every operation fails.
    std::wstring wide;
    if (!widen(path, wide)) return {};
    return std::filesystem::path(std::move(wide));
}

FILE* openHostFile(const std::string& path, const char* mode) {
    std::wstring wpath, wmode;
    if (!widen(path, wpath) || !widen(mode, wmode)) return nullptr;
    return _wfopen(wpath.c_str(), wmode.c_str());
}

FILE* createHostFile(const std::string& path, const char* mode) {
    std::wstring wpath;
    if (!widen(path, wpath)) return nullptr;
    CreateMode m = createModeOf(mode);
    int flags = _O_CREAT | _O_EXCL | _O_BINARY | (m.readable ? _O_RDWR : _O_WRONLY) | (m.append ? _O_APPEND : 0);
    int fd = -1;
    if (_wsopen_s(&fd, wpath.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) return nullptr;
    FILE* stream = _fdopen(fd, mode);
    if (!stream) _close(fd);
    return stream;
}

bool replaceHostFile(const std::string& from, const std::string& to) {
    std::wstring wfrom, wto;
    if (!widen(from, wfrom) || !widen(to, wto)) return false;
    return MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool nameHostFileIfFree(const std::string& from, const std::string& to) {
    std::wstring wfrom, wto;
    if (!widen(from, wfrom) || !widen(to, wto)) return false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is at to.
    return MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::optional<std::vector<u8>> readRegularFile(const std::string& path, u64 maxBytes) {
    std::wstring wpath;
    if (!widen(path, wpath)) return std::nullopt;
    int fd = -1;
    if (_wsopen_s(&fd, wpath.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0) return std::nullopt;
    struct _stat64 st;
    std::optional<std::vector<u8>> bytes;
    if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG && u64(st.st_size) <= maxBytes) {
        bytes = readUpTo(fd, u64(st.st_size));
    }
    _close(fd);
    return bytes;
}

s64 hostTell(FILE* stream) { return _ftelli64(stream); }

bool hostSeek(FILE* stream, s64 offset, int whence) { return _fseeki64(stream, offset, whence) == 0; }

#else

std::filesystem::path hostPath(const std::string& path) { return std::filesystem::path(path); }

FILE* openHostFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

FILE* createHostFile(const std::string& path, const char* mode) {
    CreateMode m = createModeOf(mode);
    int flags = O_CREAT | O_EXCL | O_CLOEXEC | (m.readable ? O_RDWR : O_WRONLY) | (m.append ? O_APPEND : 0);
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    FILE* stream = ::fdopen(fd, mode);
    if (!stream) ::close(fd);
    return stream;
}

// rename(2) replaces an existing target atomically.
bool replaceHostFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool nameHostFileIfFree(const std::string& from, const std::string& to) {
    // link(2) fails with EEXIST when anything is at to; the temporary name is dropped after.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    // A file system without hard links: the check and the rename are two steps there.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::vector<u8>> readRegularFile(const std::string& path, u64 maxBytes) {
    // Non-blocking, so that a FIFO is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::optional<std::vector<u8>> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && u64(st.st_size) <= maxBytes) {
        bytes = readUpTo(fd, u64(st.st_size));
    }
    ::close(fd);
    return bytes;
}

s64 hostTell(FILE* stream) { return ::ftello(stream); }

bool hostSeek(FILE* stream, s64 offset, int whence) { return ::fseeko(stream, off_t(offset), whence) == 0; }

#endif
