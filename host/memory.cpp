#include "host/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/cpu.h"
#include "host/process.h"
#include "platform/pages.h"

PageTable* pageTable = nullptr;

void mapGuestRegion(u32 base, u32 size) {
    // The table and the regions come from fresh zero pages: a page costs memory only once the
    // guest or the loader writes it, so start-up touches none of the 256 MiB heap or the table.
    if (!pageTable) {
        pageTable = static_cast<PageTable*>(allocateZeroPages(sizeof(PageTable)));
        if (!pageTable) fatal("out of memory mapping guest memory");
    }
    // Mapping a region again (a second load in one process) reuses its block, zero-filled,
    // rather than dropping the first one.
    u8* existing = (*pageTable)[base >> 12];
    bool whole = existing != nullptr;
    for (u32 k = 1; whole && k < size / kPageSize; ++k)
        whole = (*pageTable)[(base >> 12) + k] == existing + size_t(k) * kPageSize;
    if (whole) {
        rezeroPages(existing, size);
        return;
    }
    u8* block = static_cast<u8*>(allocateZeroPages(size));
    if (!block) fatal("out of memory mapping guest memory");
    for (u32 k = 0; k < size / kPageSize; ++k) (*pageTable)[(base >> 12) + k] = block + size_t(k) * kPageSize;
}

bool guestRangeMapped(u32 addr, u64 n) {
    if (n == 0) return true;
    if (n > (u64(1) << 32)) return false;
    u64 first = addr >> 12, last = (u64(addr) + n - 1) >> 12;
    for (u64 p = first; p <= last; ++p)
        if (!pageTable || !(*pageTable)[p & (kPageCount - 1)]) return false;
    return true;
}

u64 guestMappedPrefix(u32 addr, u64 n) {
    // Every range longer than the mapped regions meets an unmapped page within the address space.
    u64 done = 0;
    u32 at = addr;
    while (done < n && guestPointer(at)) {
        const u64 step = std::min<u64>(n - done, kPageSize - (at & 0xFFF));
        done += step;
        at += u32(step);
    }
    return done;
}

void requireGuestRange(const char* what, u32 addr, u64 n) {
    const u64 ok = guestMappedPrefix(addr, n);
    if (ok < n) guestFault(what, addr + u32(ok), u32(std::min<u64>(n - ok, 0xFFFFFFFFu)));
}

// The page-wise transfer: bytes before an unmapped page are moved, then the run ends.
template <bool Write>
static void transfer(u32 addr, u8* host, size_t n) {
    while (n > 0) {
        u8* page = pageTable ? (*pageTable)[addr >> 12] : nullptr;
        if (!page) guestFault(Write ? "write" : "read", addr, u32(n));
        size_t chunk = kPageSize - (addr & 0xFFF);
        if (chunk > n) chunk = n;
        if (Write)
            std::memcpy(page + (addr & 0xFFF), host, chunk);
        else
            std::memcpy(host, page + (addr & 0xFFF), chunk);
        addr += u32(chunk);
        host += chunk;
        n -= chunk;
    }
}

void guestRead(u32 addr, void* dst, size_t n) { transfer<false>(addr, static_cast<u8*>(dst), n); }
void guestWrite(u32 addr, const void* src, size_t n) {
    transfer<true>(addr, const_cast<u8*>(static_cast<const u8*>(src)), n);
}

// Values are assembled little-endian; the host is little-endian x86-64, so an in-page access
// is one memcpy and a straddling one goes byte-wise through the transfer above.
template <typename T>
static T readValue(u32 addr) {
    T v;
    u8* p = ((addr & 0xFFF) <= kPageSize - sizeof(T)) ? guestPointer(addr) : nullptr;
    if (p)
        std::memcpy(&v, p, sizeof(T));
    else
        guestRead(addr, &v, sizeof(T));
    return v;
}

template <typename T>
static void writeValue(u32 addr, T v) {
    u8* p = ((addr & 0xFFF) <= kPageSize - sizeof(T)) ? guestPointer(addr) : nullptr;
    if (p)
        std::memcpy(p, &v, sizeof(T));
    else
        guestWrite(addr, &v, sizeof(T));
}

u8 guestRead8(u32 addr) { return readValue<u8>(addr); }
u16 guestRead16(u32 addr) { return readValue<u16>(addr); }
u32 guestRead32(u32 addr) { return readValue<u32>(addr); }
u64 guestRead64(u32 addr) { return readValue<u64>(addr); }
void guestWrite8(u32 addr, u8 value) { writeValue(addr, value); }
void guestWrite16(u32 addr, u16 value) { writeValue(addr, value); }
void guestWrite32(u32 addr, u32 value) { writeValue(addr, value); }
void guestWrite64(u32 addr, u64 value) { writeValue(addr, value); }

std::string readGuestString(u32 addr, size_t cap) {
    std::string out;
    while (out.size() < cap) {
        const u8* p = guestPointer(addr);
        if (!p) break;
        // Scan the rest of this page at once.
        size_t room = kPageSize - (addr & 0xFFF);
        if (room > cap - out.size()) room = cap - out.size();
        const void* nul = std::memchr(p, 0, room);
        size_t len = nul ? size_t(static_cast<const u8*>(nul) - p) : room;
        out.append(reinterpret_cast<const char*>(p), len);
        if (nul) break;
        addr += u32(room);
    }
    return out;
}

void guestFault(const char* what, u32 addr, u32 size) {
    // A fault before any CPU exists (while loading) has no registers to report.
    u32 pc = cpus.empty() ? 0 : cpuReg(15), lr = cpus.empty() ? 0 : cpuReg(14);
    std::fprintf(stderr, "invalid memory %s addr=0x%x size=%u pc=0x%x (lib+0x%x) lr=0x%x\n", what, addr, size, pc,
                 pc - kLibBase, lr);
    terminateProcess(2);
}

void initGuestAddressSpace() {
    struct Region {
        u32 base, size;
    };
    static constexpr Region regions[] = {{kStubBase, kStubSize},
                                         {kHostDataBase, kHostDataSize},
                                         {kReturnTrap, kReturnTrapSize},
                                         {kStackBase, kStackSize},
                                         {kHeapBase, kHeapLimit - kHeapBase}};
    for (const auto& r : regions)
        if (!guestPointer(r.base)) mapGuestRegion(r.base, r.size);
    guestWrite32(kReturnTrap, 0xEFFFFFFFu);  // svc #0xFFFFFF
}
