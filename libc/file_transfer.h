#pragma once
// Moving file bytes between guest memory and host streams. Sizes come from the guest, so no
// host buffer is ever sized by them: bytes move in bounded chunks, and a guest range is checked
// before the first byte reaches a host file, so a bad source never leaves half a write behind.
#include <cstddef>
#include <cstdio>

#include "host/types.h"

constexpr size_t kTransferChunk = 64 * 1024;

// Writes n bytes of guest memory from src to out; stops at the first short host write.
// Returns the number of bytes written. The range must be mapped (requireGuestRange in
// host/memory.h).
u64 writeGuestBytes(FILE* out, u32 src, u64 n);

// Reads up to n bytes from in into guest memory at dst; stops at the end of the file or at a
// host error. Returns the number of bytes read; an unmapped destination faults with "write".
u64 readIntoGuest(FILE* in, u32 dst, u64 n);
