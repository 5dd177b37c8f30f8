#include "host/heap.h"

#include <algorithm>
#include <unordered_set>

#include "host/adapter.h"
#include "host/memory.h"
#include "host/process.h"

u32 heapTop = kHeapBase;
std::map<u32, std::vector<u32>> heapFreeLists;

// Pointers currently on a free list. A pointer freed twice would otherwise sit on its list
// twice and be handed to two live owners; the set makes the second free a no-op.
static std::unordered_set<u32> freeBlocks;

constexpr u32 kHeaderSize = 16;
constexpr u32 kSizeWordOffset = 8;  // from the block start, i.e. user pointer - 8

static u32 blockSize(u32 user) { return guestRead32(user - (kHeaderSize - kSizeWordOffset)); }

u32 guestMalloc(u32 size) {
    // 64-bit arithmetic: requests near 4 GiB must not wrap into small blocks.
    const u64 s = size == 0 ? kHeaderSize : (u64(size) + 15) & ~u64(15);
    if (auto it = heapFreeLists.find(u32(s)); s == u32(s) && it != heapFreeLists.end() && !it->second.empty()) {
        const u32 user = it->second.back();
        it->second.pop_back();
        freeBlocks.erase(user);
        return user;
    }
    const u32 block = heapTop;
    if (u64(block) + s + kHeaderSize > kHeapLimit) fatal("guest heap exhausted");
    guestWrite32(block + kSizeWordOffset, u32(s));
    heapTop = block + u32(s) + kHeaderSize;
    return block + kHeaderSize;
}

void guestFree(u32 address) {
    if (address == 0) return;
    const u32 s = blockSize(address);
    if (!freeBlocks.insert(address).second) return;
    heapFreeLists[s].push_back(address);
}

// Guest-to-guest copy in bounded chunks: the size comes from a guest header word, so it
// must never size a host buffer. Copies backwards when the target lies above the source,
// which gives the same bytes as reading the whole block first.
static void copyGuestBlock(u32 to, u32 from, u32 n) {
    u8 chunk[16384];
    const bool backwards = to > from;
    u32 done = 0;
    while (done < n) {
        const u32 len = std::min<u32>(sizeof chunk, n - done);
        const u32 at = backwards ? n - done - len : done;
        guestRead(from + at, chunk, len);
        guestWrite(to + at, chunk, len);
        done += len;
    }
}

static u32 mallocHandler(u32 size) { return guestMalloc(size); }
static void freeHandler(u32 p) { guestFree(p); }

static u32 reallocHandler(u32 p, u32 n) {
    if (p == 0) return guestMalloc(n);
    const u32 s = blockSize(p);
    if (s >= n) return p;
    const u32 q = guestMalloc(n);
    copyGuestBlock(q, p, s);
    guestFree(p);
    return q;
}

void registerHeapHandlers() {
    registerHandlers({
        {"malloc", adapt<mallocHandler>()},
        {"free", adapt<freeHandler>()},
        {"realloc", adapt<reallocHandler>()},
        {"_Znwj", adapt<mallocHandler>()},
        {"_Znaj", adapt<mallocHandler>()},
        {"_ZdlPv", adapt<freeHandler>()},
        {"_ZdaPv", adapt<freeHandler>()},
    });
}
