// The guest's stdio streams: fopen, fclose, fread, fwrite, fseek and fflush over host C streams.
// The guest holds the address of an 84-byte record standing for its FILE; guestFiles leads from
// that address to the host stream. The host never reads or writes the record's bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/adapter.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "libc/file_transfer.h"
#include "libc/files.h"
#include "libc/paths.h"
#include "platform/files.h"

std::map<u32, FILE*> guestFiles;
u32 stdStreamsBase = 0;

namespace {

constexpr u32 kEof = u32(-1);

bool isHostStandardStream(FILE* f) { return f == stdin || f == stdout || f == stderr; }

// fflush of one stream; the guest's stdin has nothing to flush.
u32 flushStream(FILE* f) { return f == stdin || std::fflush(f) == 0 ? 0 : kEof; }

// The host mode for a guest mode: r, w or a, then at most one '+' and one 'b' in either order.
// Every stream is opened untranslated, so a missing 'b' is added (before the '+', as in "rb+").
// Anything else ("", "rt", "wx", "r+b+") is refused: it never reaches the host.
bool hostModeFor(const std::string& guest, std::string& host) {
    if (guest.empty() || guest.size() > 3 || !std::strchr("rwa", guest[0])) return false;
    bool plus = false, binary = false;
    for (size_t i = 1; i < guest.size(); ++i) {
        bool& seen = guest[i] == '+' ? plus : binary;
        if ((guest[i] != '+' && guest[i] != 'b') || seen) return false;
        seen = true;
    }
    host = guest;
    if (!binary) host.insert(plus ? host.find('+') : host.size(), 1, 'b');
    return true;
}

u32 fopenHandler(u32 pathAddr, u32 modeAddr) {
    auto path = mapGuestPathAt(pathAddr);
    if (!path) return 0;
    std::string guestMode = readGuestString(modeAddr, 4096), mode;
    bool validMode = hostModeFor(guestMode, mode);
    FILE* f = validMode ? openHostFile(*path, mode.c_str()) : nullptr;
    if (fileTracing())
        std::fprintf(stderr, "[file] fopen(%s,%s) -> %s\n", path->c_str(), (validMode ? mode : guestMode).c_str(), f ? "ok" : "FAIL");
    if (!f) return 0;
    u32 record = guestMalloc(kGuestFileRecordSize);
    guestFiles[record] = f;
    return record;
}

// A failed close or flush is the failure of a save: it returns EOF, never success.
u32 fcloseHandler(u32 stream) {
    auto it = guestFiles.find(stream);
    if (it == guestFiles.end()) return kEof;
    FILE* f = it->second;
    // The host keeps its own standard streams for its diagnostics, and the standard records do
    // not lie on the guest heap: closing one only flushes it.
    if (isHostStandardStream(f)) return flushStream(f);
    int result = std::fclose(f);  // the stream is gone even when the close fails
    guestFiles.erase(it);
    guestFree(stream);
    return result == 0 ? 0 : kEof;
}

// Whole items only reach the guest: a partial item at the end of the file stays out of the
// destination. Items are staged in bounded chunks, never in one buffer of size x count bytes.
u32 freadHandler(u32 dst, u32 size, u32 count, u32 stream) {
    FILE* f = hostStreamOf(stream);
    if (!f || size == 0 || count == 0) return 0;
    if (size <= kTransferChunk) {
        u32 perChunk = u32(kTransferChunk / size);
        std::vector<u8> chunk(size_t(std::min(perChunk, count)) * size);
        u32 done = 0;
        while (done < count) {
            u32 want = std::min(perChunk, count - done);
            size_t got = std::fread(chunk.data(), size, want, f);
            guestWrite(dst + u32(u64(done) * size), chunk.data(), got * size);
            done += u32(got);
            if (got < want) break;
        }
        return done;
    }
    // Items larger than a chunk are staged one at a time, only where guest memory can receive a
    // whole item, which bounds the staging buffer by the mapped destination.
    std::vector<u8> item;
    for (u32 i = 0; i < count; ++i) {
        u32 itemDst = dst + u32(u64(i) * size);
        if (!guestRangeMapped(itemDst, size)) {
            std::vector<u8> scratch(kTransferChunk);
            u64 got = 0;
            while (got < size) {
                size_t part = size_t(std::min<u64>(size - got, scratch.size()));
                size_t n = std::fread(scratch.data(), 1, part, f);
                got += n;
                if (n < part) break;
            }
            if (got == size) requireGuestRange("write", itemDst, size);
            return i;
        }
        item.resize(size);
        if (std::fread(item.data(), 1, size, f) < size) return i;
        guestWrite(itemDst, item.data(), size);
    }
    return count;
}

u32 fwriteHandler(u32 src, u32 size, u32 count, u32 stream) {
    FILE* f = hostStreamOf(stream);
    if (!f) return 0;
    u64 total = u64(size) * count;
    requireGuestRange("read", src, total);
    // The guest's console output goes to the host's standard error, byte for byte.
    if (f == stdout || f == stderr) {
        writeGuestBytes(stderr, src, total);
        return count;
    }
    if (total == 0) return 0;
    return u32(writeGuestBytes(f, src, total) / size);
}

u32 fseekHandler(u32 stream, s32 offset, u32 whence) {
    FILE* f = hostStreamOf(stream);
    return f && seekGuestWhence(f, offset, whence) ? 0 : u32(-1);
}

u32 fflushHandler(u32 stream) {
    if (stream == 0) return std::fflush(nullptr) == 0 ? 0 : kEof;
    FILE* f = hostStreamOf(stream);
    return f ? flushStream(f) : kEof;
}

}  // namespace

void registerStandardStreams(u32 sfBase) {
    stdStreamsBase = sfBase;
    guestFiles[sfBase] = stdin;
    guestFiles[sfBase + kGuestFileRecordSize] = stdout;
    guestFiles[sfBase + 2 * kGuestFileRecordSize] = stderr;
}

FILE* hostStreamOf(u32 guestFile) {
    auto it = guestFiles.find(guestFile);
    return it == guestFiles.end() ? nullptr : it->second;
}

bool isGuestConsoleStream(u32 guestFile) {
    FILE* f = hostStreamOf(guestFile);
    return f && (f == stdout || f == stderr);
}

bool seekGuestWhence(FILE* f, s64 offset, u32 whence) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return whence <= 2 && hostSeek(f, offset, kWhence[whence]);
}

long writeGuestStream(u32 guestFile, const void* data, size_t n) {
    FILE* f = hostStreamOf(guestFile);
    if (!f) return -1;
    if (f == stdout) f = stderr;
    return std::fwrite(data, 1, n, f) == n ? long(n) : -1;
}

void registerStdioHandlers() {
    registerHandlers({
        {"fopen", adapt<fopenHandler>()},
        {"fclose", adapt<fcloseHandler>()},
        {"fread", adapt<freadHandler>()},
        {"fwrite", adapt<fwriteHandler>()},
        {"fseek", adapt<fseekHandler>()},
        {"fflush", adapt<fflushHandler>()},
    });
}
