// The guest's POSIX file calls over host C streams: descriptors (open, close, read, write, lseek,
// fcntl), the folder and name operations (mkdir, rename, unlink), stat and fstat, and mmap as a
// private copy on the guest heap. Every stream is opened untranslated ("b").
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "host/adapter.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "libc/file_transfer.h"
#include "libc/files.h"
#include "libc/paths.h"
#include "platform/files.h"

namespace fs = std::filesystem;

std::map<s32, FILE*> guestFds;
s32 nextGuestFd = 10;

namespace {

constexpr u32 kFail = u32(-1);

// The guest C library's open flags.
constexpr u32 kAccessMask = 3, kReadOnly = 0, kWriteOnly = 1;
constexpr u32 kCreate = 0x40, kExclusive = 0x80, kTruncate = 0x200, kAppend = 0x400;
constexpr u32 kMapAnonymous = 0x20;

// The guest's struct stat: 104 bytes; only the type, the link count and the size are filled.
constexpr u32 kStatSize = 104;
constexpr u32 kModeFolder = 0x41ED;   // folder, rwxr-xr-x
constexpr u32 kModeFile = 0x81A4;     // regular file, rw-r--r--

// Blocks handed out by mmap: munmap gives back these and nothing else, since the heap trusts
// the header in front of every block it frees.
std::set<u32> mappedBlocks;

FILE* fdStream(s32 fd) {
    auto it = guestFds.find(fd);
    return it == guestFds.end() ? nullptr : it->second;
}

void writeGuestStat(u32 addr, bool isFolder, s64 size) {
    u8 record[kStatSize] = {};
    auto put32 = [&](u32 offset, u32 v) {
        for (int i = 0; i < 4; ++i) record[offset + i] = u8(v >> (8 * i));
    };
    put32(16, isFolder ? kModeFolder : kModeFile);
    put32(20, 1);
    put32(48, u32(u64(size)));
    put32(52, u32(u64(size) >> 32));
    guestWrite(addr, record, sizeof record);
}

// The host mode for the guest's access mode and flags. O_APPEND always gives an appending
// stream and O_TRUNC always empties an existing file (the caller truncates before an appending
// open); a read-only open never creates or truncates anything.
const char* hostOpenMode(u32 flags, bool exists) {
    u32 access = flags & kAccessMask;
    if (access == kReadOnly) return "rb";
    bool append = flags & kAppend, truncate = flags & kTruncate;
    if (access == kWriteOnly) {
        if (append) return "ab";
        if (truncate || !exists) return "wb";
        return "r+b";
    }
    if (append) return "a+b";
    if (truncate || !exists) return "w+b";
    return "r+b";
}

s32 openFile(const std::string& path, u32 flags) {
    fs::path host = hostPath(path);
    std::error_code ec;
    fs::file_type type = fs::status(host, ec).type();
    // A status that cannot be read is neither "missing" (a create could then truncate a file
    // that is there) nor usable: the open fails.
    if (type == fs::file_type::none) return -1;
    bool exists = type != fs::file_type::not_found;
    if (!exists && !(flags & kCreate)) return -1;
    if (exists && (flags & kCreate) && (flags & kExclusive)) return -1;

    const char* mode = hostOpenMode(flags, exists);
    bool writes = (flags & kAccessMask) != kReadOnly;
    FILE* f = nullptr;
    if (writes && !exists) {
        fs::create_directories(host.parent_path(), ec);  // a failure shows up in the open
        // O_EXCL: the existence test above and this creation must be one step.
        f = (flags & kExclusive) ? createHostFile(path, mode) : openHostFile(path, mode);
    } else {
        if (writes && exists && (flags & kTruncate) && (flags & kAppend)) {
            fs::resize_file(host, 0, ec);
            if (ec) return -1;
        }
        f = openHostFile(path, mode);
    }
    if (!f) return -1;
    s32 fd = nextGuestFd++;
    guestFds[fd] = f;
    return fd;
}

s32 openHandler(u32 pathAddr, u32 flags) {
    auto path = mapGuestPathAt(pathAddr);
    if (!path) return -1;  // the refusal has printed its own line
    s32 fd = openFile(*path, flags);
    if (fileTracing()) std::fprintf(stderr, "[file] open(%s,0x%x) -> %d\n", path->c_str(), flags, fd);
    return fd;
}

// A close that fails to write buffered bytes is a lost save, never a success.
s32 closeHandler(s32 fd) {
    auto it = guestFds.find(fd);
    if (it == guestFds.end()) return -1;
    int result = std::fclose(it->second);
    guestFds.erase(it);
    return result == 0 ? 0 : -1;
}

s32 readHandler(s32 fd, u32 dst, u32 count) {
    FILE* f = fdStream(fd);
    if (!f) return -1;
    return s32(readIntoGuest(f, dst, count));
}

s32 writeHandler(s32 fd, u32 src, u32 count) {
    // The source is checked before the descriptor: a bad source ends the run either way.
    requireGuestRange("read", src, count);
    if (fd == 1 || fd == 2) {
        writeGuestBytes(stderr, src, count);
        return s32(count);
    }
    FILE* f = fdStream(fd);
    if (!f) return -1;
    // A C stream needs a positioning call between a read and a write; to the guest a
    // descriptor has no such rule. Seeking by 0 from here keeps the position.
    if (!hostSeek(f, 0, SEEK_CUR)) return -1;
    u64 wrote = writeGuestBytes(f, src, count);
    // Bytes still buffered after a failed flush never reached the file.
    if (std::fflush(f) != 0 || (wrote == 0 && count > 0)) return -1;
    return s32(wrote);
}

s32 lseekHandler(s32 fd, s32 offset, u32 whence) {
    FILE* f = fdStream(fd);
    if (!f || !seekGuestWhence(f, offset, whence)) return -1;
    s64 position = hostTell(f);
    // The guest's offsets are 32-bit: a position beyond them is reported as a failure.
    return position < 0 || position > 0x7FFFFFFF ? -1 : s32(position);
}

u32 fcntlHandler() { return 0; }

s32 mkdirHandler(u32 pathAddr) {
    auto path = mapGuestPathAt(pathAddr);
    if (!path) return -1;
    std::error_code ec;
    return fs::create_directory(hostPath(*path), ec) ? 0 : -1;
}

s32 renameHandler(u32 fromAddr, u32 toAddr) {
    auto from = mapGuestPathAt(fromAddr, PathUse::RenameOrRemove);
    if (!from) return -1;
    auto to = mapGuestPathAt(toAddr, PathUse::RenameOrRemove);
    if (!to) return -1;
    return replaceHostFile(*from, *to) ? 0 : -1;
}

s32 unlinkHandler(u32 pathAddr) {
    auto path = mapGuestPathAt(pathAddr, PathUse::RenameOrRemove);
    if (!path) return -1;
    std::error_code ec;
    return fs::remove(hostPath(*path), ec) ? 0 : -1;
}

s32 statPath(const std::string& path, u32 statAddr) {
    std::error_code ec;
    fs::path host = hostPath(path);
    fs::file_status status = fs::status(host, ec);
    if (ec) return -1;
    if (status.type() == fs::file_type::directory) {
        writeGuestStat(statAddr, true, 0);
        return 0;
    }
    if (status.type() != fs::file_type::regular) return -1;
    std::uintmax_t size = fs::file_size(host, ec);
    if (ec) return -1;
    writeGuestStat(statAddr, false, s64(size));
    return 0;
}

s32 statHandler(u32 pathAddr, u32 statAddr) {
    auto path = mapGuestPathAt(pathAddr);
    if (!path) return -1;
    s32 result = statPath(*path, statAddr);
    if (fileTracing()) std::fprintf(stderr, "[file] stat(%s) -> %d\n", path->c_str(), result);
    return result;
}

s32 fstatHandler(s32 fd, u32 statAddr) {
    FILE* f = fdStream(fd);
    if (!f) return -1;
    s64 here = hostTell(f);
    if (here < 0 || !hostSeek(f, 0, SEEK_END)) return -1;
    s64 size = hostTell(f);
    bool back = hostSeek(f, here, SEEK_SET);
    if (size < 0 || !back) return -1;
    writeGuestStat(statAddr, false, size);
    return 0;
}

// A private copy of the file's bytes on the guest heap; guest writes never reach the file.
u32 mmapHandler(u32 /*hint*/, u32 length, u32 /*protection*/, u32 flags, s32 fd, s32 offset) {
    FILE* f = nullptr;
    bool anonymous = fd == -1 || (flags & kMapAnonymous);
    if (!anonymous) {
        f = fdStream(fd);
        if (!f) return kFail;  // MAP_FAILED
    }
    u32 block = guestMalloc(length);
    std::vector<u8> zeros(std::min<size_t>(length, kTransferChunk), 0);
    for (u64 done = 0; done < length; done += zeros.size())
        guestWrite(block + u32(done), zeros.data(), size_t(std::min<u64>(length - done, zeros.size())));
    if (f) {
        // Bytes come only from the requested offset: a failed seek leaves the block zero.
        s64 here = hostTell(f);
        if (here >= 0 && hostSeek(f, offset, SEEK_SET)) readIntoGuest(f, block, length);
        if (here >= 0) hostSeek(f, here, SEEK_SET);
    }
    mappedBlocks.insert(block);
    if (fileTracing()) std::fprintf(stderr, "[file] mmap(len=%u fd=%d off=%u) -> 0x%x\n", length, fd, u32(offset), block);
    return block;
}

u32 munmapHandler(u32 addr) {
    if (mappedBlocks.erase(addr)) guestFree(addr);
    return 0;
}

}  // namespace

void registerPosixFileHandlers() {
    registerHandlers({
        {"open", adapt<openHandler>()},
        {"close", adapt<closeHandler>()},
        {"read", adapt<readHandler>()},
        {"write", adapt<writeHandler>()},
        {"lseek", adapt<lseekHandler>()},
        {"fcntl", adapt<fcntlHandler>()},
        {"mkdir", adapt<mkdirHandler>()},
        {"rename", adapt<renameHandler>()},
        {"unlink", adapt<unlinkHandler>()},
        {"stat", adapt<statHandler>()},
        {"lstat", adapt<statHandler>()},
        {"fstat", adapt<fstatHandler>()},
        {"mmap", adapt<mmapHandler>()},
        {"munmap", adapt<munmapHandler>()},
    });
}
