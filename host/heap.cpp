// Placeholder bump allocator; the real heap replaces this file.
#include "host/heap.h"

#include "host/memory.h"
#include "host/process.h"

static u32 heapTop = kHeapBase;

u32 guestMalloc(u32 size) {
    u32 block = (heapTop + 16 + 15) & ~15u;
    if (u64(block) + size > kHeapLimit) fatal("guest heap exhausted");
    heapTop = block + size;
    return block;
}

void guestFree(u32) {}

void registerHeapHandlers() {}
