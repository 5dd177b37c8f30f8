#pragma once
// Large blocks straight from the operating system's page allocator. A fresh block reads as
// zeros without anything having written it: the system hands out a physical page only when a
// page is first written, so the guest's 256 MiB heap or the 8 MiB page table cost nothing
// until they are used.
#include <cstddef>

// A block of size bytes (a multiple of the page size), readable and writable, every byte 0;
// null when the system refuses.
void* allocateZeroPages(size_t size);
// Gives a whole block from allocateZeroPages back to the system.
void releaseZeroPages(void* block, size_t size);

// Turns every byte of a block from allocateZeroPages back to 0, giving its pages back to the
// system rather than writing them.
void rezeroPages(void* block, size_t size);
