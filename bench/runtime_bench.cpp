// Guest execution speed: one compute kernel run natively, under qemu-arm, and as a guest
// library under the host; then the cost of one import round trip. Prints, asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

extern "C" unsigned bench_kernel(unsigned* a, unsigned n, unsigned seed);

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double qemuSeconds(unsigned n, unsigned& result) {
    std::string cmd = std::string("qemu-arm ") + VQ_QEMU_KERNEL + " " + std::to_string(n);
    FILE* p = popen(cmd.c_str(), "r");
    double t = -1;
    if (p) {
        if (std::fscanf(p, "%u %lf", &result, &t) != 2) t = -1;
        pclose(p);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const unsigned n = argc > 1 ? unsigned(std::atoi(argv[1])) : (1u << 20);  // 4 MiB of words
    auto fx = placeFixtureImage("bench_kernel_guest.so");
    const u32 kernel = fx.at("bench_kernel"), loop = fx.at("bench_import_loop");
    const u32 buffer = kHeapBase + 0x08000000;

    std::vector<unsigned> native(n);
    auto t0 = std::chrono::steady_clock::now();
    unsigned nativeResult = bench_kernel(native.data(), n, 12345);
    double nativeTime = seconds(std::chrono::steady_clock::now() - t0);

    callGuest(kernel, {buffer, 1024, 1});  // translate once before timing
    t0 = std::chrono::steady_clock::now();
    unsigned hostResult = callGuest(kernel, {buffer, n, 12345});
    double hostTime = seconds(std::chrono::steady_clock::now() - t0);

    unsigned qemuResult = 0;
    double qemuTime = qemuSeconds(n, qemuResult);

    std::printf("kernel (%u words): native %.3f s, host %.3f s, qemu-arm %.3f s\n", n, nativeTime, hostTime,
                qemuTime);
    std::printf("host/native %.2fx (target <= 3x), qemu/host %.2fx (target > 1x)\n", hostTime / nativeTime,
                qemuTime > 0 ? qemuTime / hostTime : 0.0);
    if (hostResult != nativeResult || (qemuTime > 0 && qemuResult != nativeResult))
        std::printf("WARNING: results differ: native %u host %u qemu %u\n", nativeResult, hostResult, qemuResult);

    // The import round trip: strlen of a short string, the game's most frequent kind of call.
    registerStringHandlers();
    const u32 stub = importStub("strlen");
    const u32 text = buffer;
    guestWrite(text, "round trip", 11);
    const u32 calls = 5'000'000;
    callGuest(loop, {stub, 1000, text});
    t0 = std::chrono::steady_clock::now();
    callGuest(loop, {stub, calls, text});
    double loopTime = seconds(std::chrono::steady_clock::now() - t0);
    std::printf("import round trip (strlen of 10 characters): %.1f ns per call (target < 100 ns)\n",
                loopTime * 1e9 / calls);
    return 0;
}
