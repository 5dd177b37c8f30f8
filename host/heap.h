#pragma once
// The guest heap over 0x40000000-0x50000000.
#include "host/types.h"

// A 16-byte-aligned block of at least size bytes; never returns 0 (exhaustion is fatal).
u32 guestMalloc(u32 size);
// Returns a block to the heap; 0 is ignored.
void guestFree(u32 address);

void registerHeapHandlers();
