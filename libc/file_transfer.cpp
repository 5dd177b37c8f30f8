/*
 * Copies bytes between guest memory and host C streams through one host buffer of at most
 * kTransferChunk bytes, reused for each chunk, so a guest-supplied size never sizes a host
 * allocation.
 */
#include "libc/file_transfer.h"

#include <algorithm>
#include <vector>

#include "host/memory.h"

u64 writeGuestBytes(FILE* out, u32 src, u64 n) {
    // With n = 200000 the loop moves three 65536-byte chunks, then a 3392-byte tail.
    std::vector<u8> chunk(size_t(std::min<u64>(n, kTransferChunk)));
    u64 done = 0;
    while (done < n) {
        size_t part = size_t(std::min<u64>(n - done, chunk.size()));
        guestRead(src + u32(done), chunk.data(), part);
        size_t wrote = std::fwrite(chunk.data(), 1, part, out);
        done += wrote;
        if (wrote < part) break;
    }
    return done;
}

u64 readIntoGuest(FILE* in, u32 dst, u64 n) {
    std::vector<u8> chunk(size_t(std::min<u64>(n, kTransferChunk)));
    u64 done = 0;
    while (done < n) {
        size_t part = size_t(std::min<u64>(n - done, chunk.size()));
        size_t got = std::fread(chunk.data(), 1, part, in);
        // Only bytes actually read reach the guest; after a short read the rest of the destination
        // stays untouched.
        guestWrite(dst + u32(done), chunk.data(), got);
        done += got;
        if (got < part) break;
    }
    return done;
}
