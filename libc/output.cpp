// The guest's console, log and string formatting calls. Everything the guest prints goes to the
// host's standard error under a bracketed tag, where all host diagnostics go; the sprintf family
// stores the text in guest memory. Each handler reads its format, formats it with formatGuest
// over a cursor at its first variadic argument (or its va_list), then prints or stores.
#include <algorithm>
#include <cstdio>
#include <string>

#include "host/adapter.h"
#include "host/memory.h"
#include "host/registration.h"
#include "libc/files.h"
#include "libc/printf_format.h"

namespace {

std::string formatAt(u32 formatAddress, GuestVarArgs args) {
    return formatGuest(readGuestString(formatAddress), args);
}

// Stores text and its NUL at dst, cut to fit size bytes (size 0 stores nothing), and answers
// the full length as C99 does, so that a guest can size its buffer with a first call.
void storeBounded(u32 dst, u32 size, const std::string& text) {
    if (size == 0) return;
    const size_t n = std::min<size_t>(text.size(), size - 1);
    const char nul = 0;
    guestWrite(dst, text.data(), n);
    guestWrite(dst + u32(n), &nul, 1);
}

void androidLogPrint() {
    const std::string text = formatAt(guestArg(2), GuestVarArgs::fromArgs(3));
    const std::string tag = readGuestString(guestArg(1));
    std::fprintf(stderr, "[log:%s] %s\n", tag.c_str(), text.c_str());
    setGuestResult(0);
}

void guestPrintf() {
    const std::string text = formatAt(guestArg(0), GuestVarArgs::fromArgs(1));
    std::fprintf(stderr, "[stdout] %s", text.c_str());
    setGuestResult(u32(text.size()));
}

void guestPuts() {
    std::fprintf(stderr, "[stdout] %s\n", readGuestString(guestArg(0)).c_str());
    setGuestResult(1);
}

void guestSprintf() {
    const std::string text = formatAt(guestArg(1), GuestVarArgs::fromArgs(2));
    guestWrite(guestArg(0), text.c_str(), text.size() + 1);
    setGuestResult(u32(text.size()));
}

void guestSnprintf() {
    const std::string text = formatAt(guestArg(2), GuestVarArgs::fromArgs(3));
    storeBounded(guestArg(0), guestArg(1), text);
    setGuestResult(u32(text.size()));
}

void guestVsprintf() {
    const std::string text = formatAt(guestArg(1), GuestVarArgs::fromVaList(guestArg(2)));
    guestWrite(guestArg(0), text.c_str(), text.size() + 1);
    setGuestResult(u32(text.size()));
}

void guestVsnprintf() {
    const std::string text = formatAt(guestArg(2), GuestVarArgs::fromVaList(guestArg(3)));
    storeBounded(guestArg(0), guestArg(1), text);
    setGuestResult(u32(text.size()));
}

// The guest's stdout and stderr both print as "[stderr]"; a file gets the bare bytes. A stream
// the FILE table does not know, or a short write, answers -1 as C's fprintf does on failure.
void guestFprintf() {
    const std::string text = formatAt(guestArg(1), GuestVarArgs::fromArgs(2));
    const u32 file = guestArg(0);
    if (isGuestConsoleStream(file)) {
        std::fprintf(stderr, "[stderr] %s", text.c_str());
        setGuestResult(u32(text.size()));
        return;
    }
    setGuestResult(u32(writeGuestStream(file, text.data(), text.size())));
}

}  // namespace

void registerOutputHandlers() {
    // Variadic: each takes its arguments through a cursor, not the typed adapter.
    registerHandlers({
        {"__android_log_print", androidLogPrint},
        {"printf", guestPrintf},
        {"puts", guestPuts},
        {"sprintf", guestSprintf},
        {"snprintf", guestSnprintf},
        {"vsprintf", guestVsprintf},
        {"vsnprintf", guestVsnprintf},
        {"fprintf", guestFprintf},
    });
}
