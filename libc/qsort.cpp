// qsort over guest memory with a guest comparator: a stable insertion sort on the host that
// calls the comparator one call depth deeper for every comparison. The comparator is never
// handed the array itself, only two guest heap blocks holding copies of the two elements, so
// a comparator that scribbles on its arguments cannot damage the array.
#include <array>
#include <vector>

#include "host/adapter.h"
#include "host/cpu.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"

namespace {

// The element buffers on the host are sized by the guest's element size, so the whole array
// must be guest memory before they are made. If it is not, the run ends with the fault the sort
// itself would meet first: element 1 is read before element 0, every other element before any
// higher one.
void requireElementsMapped(u32 base, u32 count, u32 size) {
    const u64 total = u64(count) * size;
    const u64 firstBad = guestMappedPrefix(base, total);
    if (firstBad == total) return;
    u64 k = firstBad / size;
    if (k == 0 && !guestRangeMapped(base + size, size)) k = 1;
    requireGuestRange("read", base + u32(k * size), size);
}

// The comparator runs on the next CPU, whose stack callGuest starts 256 bytes below this CPU's
// SP; lowering this SP by another 256 first keeps 512 bytes between the two. Everything the
// handler changes here is put back, so the guest sees qsort return with r0-r14 as it called it.
s32 compare(u32 comparator, u32 a, u32 b) {
    std::array<u32, 15> saved;
    for (int i = 0; i < 15; ++i) saved[size_t(i)] = cpuReg(i);
    const u32 savedCpsr = cpuReg(16);
    setCpuReg(13, (saved[13] & ~7u) - 256);
    const u32 r = callGuest(comparator, {a, b});
    for (int i = 0; i < 15; ++i) setCpuReg(i, saved[size_t(i)]);
    setCpuReg(16, savedCpsr);
    return s32(r);
}

void qsortHandler(u32 base, u32 count, u32 size, u32 comparator) {
    // Nothing to sort: the temporaries are not made either, so an element size that no heap
    // could hold does not end a call that compares nothing.
    if (count < 2) return;
    requireElementsMapped(base, count, size);
    const u32 a = guestMalloc(size);
    const u32 b = guestMalloc(size);
    std::vector<u8> key(size), previous(size);
    auto element = [&](u32 k) { return base + size * k; };
    for (u32 i = 1; i < count; ++i) {
        guestRead(element(i), key.data(), size);
        u32 j = i;
        for (;;) {
            guestWrite(a, key.data(), size);
            guestRead(element(j - 1), previous.data(), size);
            guestWrite(b, previous.data(), size);
            // Equal elements stop the insertion: the sort is stable.
            if (compare(comparator, a, b) >= 0) break;
            guestWrite(element(j), previous.data(), size);
            if (--j == 0) break;
        }
        guestWrite(element(j), key.data(), size);
    }
    guestFree(a);
    guestFree(b);
}

}  // namespace

void registerQsortHandler() {
    registerHandlers({
        {"qsort", adapt<qsortHandler>()},
    });
}
