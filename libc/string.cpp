// The guest's memory and string functions, answered on guest memory through the page table.
//
// Block operations (memcpy, memmove, memset, memcmp, strncpy) take a count straight from the
// guest, so they never size a host buffer by it: the guest ranges are checked page by page
// first, a source on an unmapped page faults before anything is written, and the bytes then
// move directly between guest pages in bounded chunks, in the direction that keeps overlapping
// ranges correct. A destination that runs into an unmapped page gets the bytes before that
// page and then faults, as a page-wise write does.
//
// Strings are read up to their NUL, a cap or the first unmapped page, and never fault.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/adapter.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "libc/strip_filter.h"

namespace {

// Caps of a string read: the string functions read up to 16 MiB, numbers and delimiter sets
// are short texts.
constexpr size_t kLongCap = 0x1000000;
constexpr size_t kShortCap = 4096;

u32 strtokSave = 0;

u32 pageRoom(u32 addr) { return kPageSize - (addr & 0xFFF); }

// Host bytes contiguous with addr's, up to limit: within a region the host block is one piece,
// so a long copy becomes a few large moves instead of one per page.
u32 contiguousRun(u32 addr, u32 limit) {
    u8* start = guestPointer(addr);
    u32 run = std::min(pageRoom(addr), limit);
    while (run < limit) {
        u8* next = guestPointer(addr + run);
        if (next != start + run) break;
        run += std::min(kPageSize, limit - run);
    }
    return run;
}

// Moves n bytes from src to dst, both already known to be mapped, as memmove does.
void guestMove(u32 dst, u32 src, u32 n) {
    if (n == 0 || dst == src) return;
    const bool backward = dst - src < n;  // dst lies inside the source: copy from the end
    if (!backward) {
        while (n > 0) {
            const u32 chunk = std::min(contiguousRun(src, n), contiguousRun(dst, n));
            std::memmove(guestPointer(dst), guestPointer(src), chunk);
            dst += chunk;
            src += chunk;
            n -= chunk;
        }
        return;
    }
    while (n > 0) {
        const u32 srcEnd = src + n, dstEnd = dst + n;
        const u32 chunk = std::min({n, ((srcEnd - 1) & 0xFFF) + 1, ((dstEnd - 1) & 0xFFF) + 1});
        std::memmove(guestPointer(dstEnd - chunk), guestPointer(srcEnd - chunk), chunk);
        n -= chunk;
    }
}

// Writes n copies of value at dst; bytes before an unmapped page are written, then it faults.
void guestFill(u32 dst, u8 value, u32 n) {
    const u32 ok = u32(guestMappedPrefix(dst, n));
    for (u32 done = 0; done < ok;) {
        const u32 chunk = contiguousRun(dst + done, ok - done);
        std::memset(guestPointer(dst + done), value, chunk);
        done += chunk;
    }
    if (ok < n) guestFault("write", dst + ok, n - ok);
}

// Length of the string at addr, scanned in place (no copy).
u32 guestStringLength(u32 addr, size_t cap) {
    size_t len = 0;
    while (len < cap) {
        const u8* p = guestPointer(addr + u32(len));
        if (!p) break;
        const size_t room = std::min<size_t>(pageRoom(addr + u32(len)), cap - len);
        if (const void* nul = std::memchr(p, 0, room)) return u32(len + size_t(static_cast<const u8*>(nul) - p));
        len += room;
    }
    return u32(len);
}

// C's comparison of two texts that end at their size (the terminator compares as 0), over at
// most limit characters.
int compareTexts(const std::string& a, const std::string& b, size_t limit) {
    for (size_t i = 0; i < limit; ++i) {
        const u8 ca = i < a.size() ? u8(a[i]) : 0, cb = i < b.size() ? u8(b[i]) : 0;
        if (ca != cb) return int(ca) - int(cb);
        if (ca == 0) return 0;
    }
    return 0;
}

u32 guestMemcpy(u32 dst, u32 src, u32 n) {
    if (n == 0) return dst;
    requireGuestRange("read", src, n);
    if (stripFilterWants(dst, n)) {
        u8 bytes[kStripCopyBytes];
        guestRead(src, bytes, n);
        applyStripFilter(dst, n, bytes);
        guestWrite(dst, bytes, n);
        return dst;
    }
    const u32 ok = u32(guestMappedPrefix(dst, n));
    guestMove(dst, src, ok);
    if (ok < n) guestFault("write", dst + ok, n - ok);
    return dst;
}

u32 guestMemset(u32 dst, u32 c, u32 n) {
    guestFill(dst, u8(c), n);
    return dst;
}

u32 guestMemcmp(u32 a, u32 b, u32 n) {
    requireGuestRange("read", a, n);
    requireGuestRange("read", b, n);
    for (u32 done = 0; done < n;) {
        const u32 chunk = std::min({n - done, pageRoom(a + done), pageRoom(b + done)});
        const u8* pa = guestPointer(a + done);
        const u8* pb = guestPointer(b + done);
        if (std::memcmp(pa, pb, chunk) != 0) {
            u32 i = 0;
            while (pa[i] == pb[i]) ++i;
            return u32(int(pa[i]) - int(pb[i]));
        }
        done += chunk;
    }
    return 0;
}

u32 guestStrlen(u32 s) { return guestStringLength(s, kLongCap); }

u32 guestStrcpy(u32 dst, u32 src) {
    const std::string text = readGuestString(src, kLongCap);
    guestWrite(dst, text.c_str(), text.size() + 1);
    return dst;
}

u32 guestStrncpy(u32 dst, u32 src, u32 n) {
    if (n == 0) return dst;
    const std::string text = readGuestString(src, std::min<size_t>(n, kLongCap));
    const u32 ok = u32(guestMappedPrefix(dst, n));
    const u32 copied = std::min(u32(text.size()), ok);
    guestWrite(dst, text.data(), copied);
    guestFill(dst + copied, 0, ok - copied);
    if (ok < n) guestFault("write", dst + ok, n - ok);
    return dst;
}

u32 guestStrcat(u32 dst, u32 src) {
    const u32 start = guestStringLength(dst, kLongCap);
    const std::string text = readGuestString(src, kLongCap);
    guestWrite(dst + start, text.c_str(), text.size() + 1);
    return dst;
}

u32 guestStrcmp(u32 a, u32 b) {
    const std::string ta = readGuestString(a, kLongCap), tb = readGuestString(b, kLongCap);
    return u32(compareTexts(ta, tb, std::max(ta.size(), tb.size()) + 1));
}

u32 guestStrncmp(u32 a, u32 b, u32 n) {
    const size_t cap = std::min<size_t>(n, kLongCap);
    return u32(compareTexts(readGuestString(a, cap), readGuestString(b, cap), cap));
}

u32 guestStrdup(u32 s) {
    const std::string text = readGuestString(s, kLongCap);
    const u32 p = guestMalloc(u32(text.size() + 1));
    guestWrite(p, text.c_str(), text.size() + 1);
    return p;
}

u32 guestStrrchr(u32 s, u32 c) {
    const std::string text = readGuestString(s, kLongCap);
    if (c == 0) return s + u32(text.size());
    const size_t at = text.rfind(char(c & 0xFF));  // a low byte of 0 is never found
    return at == std::string::npos ? 0 : s + u32(at);
}

u32 guestAtoi(u32 s) {
    // The guest's long is 32 bits, so its atoi saturates where a 32-bit strtol does.
    const long long v = std::strtoll(readGuestString(s, kShortCap).c_str(), nullptr, 10);
    return u32(s32(std::clamp<long long>(v, INT32_MIN, INT32_MAX)));
}

double guestStrtod(u32 s, u32 endptr) {
    const std::string text = readGuestString(s, kShortCap);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (endptr != 0) guestWrite32(endptr, s + u32(end - text.c_str()));
    return v;
}

u32 guestStrtok(u32 s, u32 delimiters) {
    const u32 start = s != 0 ? s : strtokSave;
    if (start == 0) return 0;
    const std::string text = readGuestString(start, kLongCap);
    const std::string delims = readGuestString(delimiters, kShortCap);
    size_t first = 0;
    if (!delims.empty()) first = text.find_first_not_of(delims);
    if (text.empty() || first == std::string::npos) {
        strtokSave = 0;
        return 0;
    }
    const size_t end = delims.empty() ? std::string::npos : text.find_first_of(delims, first);
    if (end == std::string::npos) {
        strtokSave = 0;
    } else {
        guestWrite8(start + u32(end), 0);
        strtokSave = start + u32(end) + 1;
    }
    return start + u32(first);
}

}  // namespace

void registerStringHandlers() {
    registerHandlers({
        {"memcpy", adapt<guestMemcpy>()},
        {"memmove", adapt<guestMemcpy>()},
        {"memset", adapt<guestMemset>()},
        {"memcmp", adapt<guestMemcmp>()},
        {"strlen", adapt<guestStrlen>()},
        {"strcpy", adapt<guestStrcpy>()},
        {"strncpy", adapt<guestStrncpy>()},
        {"strcat", adapt<guestStrcat>()},
        {"strcmp", adapt<guestStrcmp>()},
        {"strncmp", adapt<guestStrncmp>()},
        {"strdup", adapt<guestStrdup>()},
        {"strrchr", adapt<guestStrrchr>()},
        {"atoi", adapt<guestAtoi>()},
        {"strtod", adapt<guestStrtod>()},
        {"strtok", adapt<guestStrtok>()},
    });
}
