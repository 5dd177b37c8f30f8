#pragma once
// The guest heap over 0x40000000-0x50000000: a bump pointer with exact-size free lists. Every
// block has a 16-byte header whose word at +8 is the block size; user pointers are 16-aligned.
// The guest's allocation imports and every host handler that hands memory to the guest share it.
#include <map>
#include <vector>

#include "host/types.h"

// Where the next new block begins; only grows.
extern u32 heapTop;
// Freed user pointers by block size, reused last in, first out.
extern std::map<u32, std::vector<u32>> heapFreeLists;

// A 16-byte-aligned block of at least size bytes; never returns 0 (exhaustion is fatal).
u32 guestMalloc(u32 size);
// Returns a block to the heap; 0 is ignored, and so is a block that is already free.
void guestFree(u32 address);

// The allocation imports: malloc, free, realloc and the operators new and delete.
void registerHeapHandlers();
