// The C library's hot imports called from guest code against the same operation done natively:
// memcpy of 4 KiB and 1 MiB (the game copies its frame picture row by row every frame) and
// sprintf of a typical log line. Prints time per call and the ratio; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Keeps the compiler from dropping native work whose result is unused.
void escape(void* p) { asm volatile("" : : "g"(p) : "memory"); }

template <typename F>
double nsPerCall(u32 count, F&& run) {
    run(count / 10 + 1);  // warm caches (and translate guest code) first
    const auto t0 = std::chrono::steady_clock::now();
    run(count);
    return seconds(std::chrono::steady_clock::now() - t0) * 1e9 / count;
}

void report(const char* what, double host, double native, const char* target) {
    std::printf("%-22s host %10.1f ns  native %10.1f ns  host/native %5.2fx%s\n", what, host, native, host / native,
                target);
}

}  // namespace

int main() {
    auto fx = placeFixtureImage("bench_libc_guest.so");
    registerStringHandlers();
    registerOutputHandlers();
    const u32 memcpyStub = importStub("memcpy"), sprintfStub = importStub("sprintf");
    const u32 copyLoop = fx.at("bench_memcpy_loop"), formatLoop = fx.at("bench_sprintf_loop");
    const u32 src = kHeapBase + 0x08000000, dst = src + 0x200000, buf = src + 0x400000;

    struct Size {
        const char* label;
        u32 bytes, count;
        const char* target;
    } sizes[] = {
        {"memcpy 4 KiB", 4096, 200000, ""},
        {"memcpy 1 MiB", 1u << 20, 2000, "  (target <= 2x)"},
    };
    std::vector<char> a(1u << 20, 'a'), b(1u << 20);
    for (const auto& s : sizes) {
        const double host = nsPerCall(s.count, [&](u32 n) { callGuest(copyLoop, {memcpyStub, dst, src, s.bytes, n}); });
        const double native = nsPerCall(s.count, [&](u32 n) {
            for (u32 i = 0; i < n; ++i) {
                std::memcpy(b.data(), a.data(), s.bytes);
                escape(b.data());
            }
        });
        report(s.label, host, native, s.target);
    }

    char line[256];
    const u32 lines = 200000;
    const double host = nsPerCall(lines, [&](u32 n) { callGuest(formatLoop, {sprintfStub, buf, n}); });
    const double native = nsPerCall(lines, [&](u32 n) {
        for (u32 i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "[%s] frame %d: pos=(%d,%d) hp=%d/%d t=%.2f ms", "Render", int(i), 120,
                          -45, 87, 100, 16.67);
            escape(line);
        }
    });
    report("sprintf log line", host, native, "");
    std::printf("sample: %s\n", readGuestString(buf).c_str());
    return 0;
}
