/*
 * Records the library's executable ranges and answers whether a span touches code. The fixed stub
 * and return-trap ranges are checked first, then each library range added since the last clear.
 */
#include "host/guest_code.h"

#include <vector>

#include "host/memory.h"

namespace {

struct CodeRange {
    u64 begin, end;
};

// The library's executable segments: a handful of ranges, searched only when code is translated.
std::vector<CodeRange> libraryCode;

// Half-open test: a span from 8 to 12 against the range [12, 16) gives false, since 12 < 12 fails.
bool overlaps(const CodeRange& r, u64 begin, u64 end) { return begin < r.end && r.begin < end; }

}  // namespace

void clearLibraryCode() { libraryCode.clear(); }

void addLibraryCode(u32 address, u32 size) {
    if (size != 0) libraryCode.push_back({address, u64(address) + size});
}

bool isGuestCode(u32 address, u32 size) {
    // The 64-bit end keeps an address near 4 GiB plus its size from wrapping to a small value.
    const u64 begin = address, end = u64(address) + size;
    static constexpr CodeRange kHostCode[] = {
        {kStubBase, u64(kStubBase) + kStubSize},
        {kReturnTrap, u64(kReturnTrap) + 4},
    };
    for (const auto& r : kHostCode)
        if (overlaps(r, begin, end)) return true;
    for (const auto& r : libraryCode)
        if (overlaps(r, begin, end)) return true;
    return false;
}
