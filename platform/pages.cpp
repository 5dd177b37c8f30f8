#include "platform/pages.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

void* allocateZeroPages(size_t size) {
    // Committed pages of a fresh allocation are zero and backed only once touched.
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void releaseZeroPages(void* block, size_t) { VirtualFree(block, 0, MEM_RELEASE); }

void rezeroPages(void* block, size_t size) {
    // Decommitting drops the pages; committing them again gives fresh zero pages.
    if (VirtualFree(block, size, MEM_DECOMMIT) && VirtualAlloc(block, size, MEM_COMMIT, PAGE_READWRITE)) return;
    std::memset(block, 0, size);
}

#else
#include <sys/mman.h>

#include <cstring>

void* allocateZeroPages(size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void releaseZeroPages(void* block, size_t size) { munmap(block, size); }

void rezeroPages(void* block, size_t size) {
    // A private anonymous mapping reads as zeros again after its pages are dropped.
    if (madvise(block, size, MADV_DONTNEED) == 0) return;
    std::memset(block, 0, size);
}

#endif
