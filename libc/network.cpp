// Network stubs. The guest gets no network: every socket call fails, name resolution fails with
// a temporary error, and only the two pure conversions between dotted text and an IPv4 address
// word do real work. Failures are return values; the guest's errno is never written.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/adapter.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"

namespace {

constexpr u32 kEaiAgain = 2;  // the guest C library's EAI_AGAIN

u32 socketFails() { return 0xFFFFFFFFu; }
u32 getaddrinfoFails() { return kEaiAgain; }  // the result pointer is left as it is
u32 freeaddrinfoHandler() { return 0; }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One "%u" conversion as scanf makes it: leading white space, an optional sign (a minus negates
// in unsigned arithmetic), then decimal digits. The value is kept modulo 2^32, so overlong
// numbers lose their high bits instead of hitting the host's undefined overflow.
bool scanUnsigned(const char*& p, u32& out) {
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!isDigit(*p)) return false;
    u32 value = 0;
    while (isDigit(*p)) value = value * 10 + u32(*p++ - '0');
    out = negative ? 0u - value : value;
    return true;
}

// "a.b.c.d" to the address word with a in the lowest byte (network order once stored
// little-endian). Numbers are not limited to 255: they spill into the higher bytes.
u32 inetAddr(u32 textAddress) {
    const std::string text = readGuestString(textAddress);
    const char* p = text.c_str();
    u32 parts[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.') return 0xFFFFFFFFu;
        if (!scanUnsigned(p, parts[i])) return 0xFFFFFFFFu;
    }
    return parts[0] | parts[1] << 8 | parts[2] << 16 | parts[3] << 24;
}

// inet_ntoa's text lives in one guest block that every call overwrites, as the C library's own
// static buffer does; a block per call would leak guest heap on every call.
u32 ntoaBuffer = 0;
constexpr u32 kNtoaBufferSize = 16;  // "255.255.255.255" and its NUL

u32 inetNtoa(u32 address) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  address >> 24);
    if (ntoaBuffer == 0) ntoaBuffer = guestMalloc(kNtoaBufferSize);
    guestWrite(ntoaBuffer, text, std::strlen(text) + 1);
    return ntoaBuffer;
}

}  // namespace

void registerNetworkHandlers() {
    registerHandlers({
        {"socket", adapt<socketFails>()},
        {"connect", adapt<socketFails>()},
        {"send", adapt<socketFails>()},
        {"recvfrom", adapt<socketFails>()},
        {"select", adapt<socketFails>()},
        {"getaddrinfo", adapt<getaddrinfoFails>()},
        {"freeaddrinfo", adapt<freeaddrinfoHandler>()},
        {"inet_addr", adapt<inetAddr>()},
        {"inet_ntoa", adapt<inetNtoa>()},
    });
}
