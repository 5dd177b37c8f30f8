#pragma once
// The guest's flat 32-bit address space: the page table shared with the recompiler, the fixed
// regions, and the accessors every handler uses. Any access that reaches an unmapped page ends
// the run in guestFault.
#include <array>
#include <cstddef>
#include <string>

#include "host/types.h"

constexpr u32 kPageSize = 4096;
constexpr u32 kPageCount = 1u << 20;

// Fixed guest regions.
constexpr u32 kStubBase = 0x20000000, kStubSize = 0x20000;
constexpr u32 kHostDataBase = 0x21000000, kHostDataSize = 0x100000;
constexpr u32 kReturnTrap = 0x22000000, kReturnTrapSize = 0x1000;
constexpr u32 kStackBase = 0x30000000, kStackSize = 0x800000;
constexpr u32 kStackTop = 0x307FFFC0;
constexpr u32 kHeapBase = 0x40000000, kHeapLimit = 0x50000000;
constexpr u32 kLibBase = 0x10000000, kLibSize = 0x500000;

using PageTable = std::array<u8*, kPageCount>;
extern PageTable* pageTable;

// Allocates one zero-filled block for [base, base + size) and enters its pages in the table.
void mapGuestRegion(u32 base, u32 size);
// Host pointer to the byte at addr, or null when its page is unmapped.
inline u8* guestPointer(u32 addr) {
    if (!pageTable) return nullptr;
    u8* page = (*pageTable)[addr >> 12];
    return page ? page + (addr & 0xFFF) : nullptr;
}
// True when every byte of [addr, addr + n) lies on mapped pages (n may exceed 32 bits' worth
// of a range only in the sense that it wraps; a range longer than 4 GiB is never mapped).
bool guestRangeMapped(u32 addr, u64 n);
// The number of leading bytes of [addr, addr + n) that lie on mapped pages: n when all do,
// otherwise the offset of the first unmapped page's first byte.
u64 guestMappedPrefix(u32 addr, u64 n);
// Ends the run through guestFault where a page-wise transfer of [addr, addr + n) would stop,
// before any byte moves, unless the whole range is mapped; what is "read" or "write". For
// handlers that must not size a host buffer by, or half-perform, a guest-chosen range.
void requireGuestRange(const char* what, u32 addr, u64 n);

void guestRead(u32 addr, void* dst, size_t n);
void guestWrite(u32 addr, const void* src, size_t n);

u8 guestRead8(u32 addr);
u16 guestRead16(u32 addr);
u32 guestRead32(u32 addr);
u64 guestRead64(u32 addr);
void guestWrite8(u32 addr, u8 value);
void guestWrite16(u32 addr, u16 value);
void guestWrite32(u32 addr, u32 value);
void guestWrite64(u32 addr, u64 value);

// A guest C string up to its NUL, the first unmapped page or cap bytes; never faults.
std::string readGuestString(u32 addr, size_t cap = 4096);

// Ends the run: prints the fault line with the current CPU's registers, exit code 2.
[[noreturn]] void guestFault(const char* what, u32 addr, u32 size);

// Maps the fixed regions (stubs, host data, return trap, stack, heap) in their order and writes
// the return trap's svc word. Regions already mapped are kept as they are.
void initGuestAddressSpace();
