// Input costs, printed side by side; asserts nothing.
//  1. From SDL_PushEvent to the game's Event: batches of 1, 10 and 100 key events go through the
//     interactive loop's drain (the event handling) and the frame's queue flush into the game's
//     native Event, against a bare loop that only pushes and polls the same events.
//  2. The steering hooks around one game tick (two directions held, so the steering key changes
//     every tick, and the diagonal boost at work on the hero words) against empty hooks, with the
//     allocations they make.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <vector>

#include <SDL.h>

#include "frontend/game_events.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "host/boot.h"
#include "host/config.h"
#include "host/frame_driver.h"
#include "host/frame_loop.h"
#include "host/loader.h"
#include "host/memory.h"

namespace {

std::atomic<u64> allocations{0};

double nanoseconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

void pushKeys(int count, int round) {
    for (int i = 0; i < count; ++i) {
        SDL_Event e{};
        // Return down and up in turn: each is one record for the game.
        e.type = (round * count + i) % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = SDL_SCANCODE_RETURN;
        SDL_PushEvent(&e);
    }
}

struct BatchTimes {
    double bare, host;
    bool delivered;
};

BatchTimes measureBatch(int batch, int rounds) {
    // Bare: push and poll only.
    SDL_Event e;
    auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        pushKeys(batch, r);
        while (SDL_PollEvent(&e)) {
        }
    }
    const double bare = nanoseconds(std::chrono::steady_clock::now() - t0) / rounds;

    // Host: the same through the event handling, then delivered by the frame's flush.
    LoopState loop;
    const u32 counter = *exportedAddress("eventCount");
    bool delivered = true;
    t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        const u32 before = guestRead32(counter);
        pushKeys(batch, r);
        while (SDL_PollEvent(&e)) handleHostEvent(e, loop, 0);
        flushGameEvents();
        delivered = delivered && guestRead32(counter) - before == u32(batch);
    }
    const double host = nanoseconds(std::chrono::steady_clock::now() - t0) / rounds;
    return {bare, host, delivered};
}

double measureTicks(int ticks, const std::function<void()>& pre, const std::function<void()>& post, u64& allocs) {
    const u32 hero = kLibBase + kHeroPositionOffset;
    const u64 before = allocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) {
        pre();
        // The game's tick: two units along the steering key, as Render would move the hero.
        const u32 word = steerKey == kKeyRightDir ? hero : hero + 4;
        guestWrite32(word, guestRead32(word) + (steerKey == kKeyRightDir ? 2u : u32(-2)));
        post();
        gameEvents.clear();  // stands in for the flush that delivers the tick's records
    }
    const double ns = nanoseconds(std::chrono::steady_clock::now() - t0) / ticks;
    allocs = allocations.load() - before;
    return ns;
}

}  // namespace

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    std::ifstream in(std::string(VQ_GUEST_DIR) + "/bench_input_guest.so", std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "bench_input_guest.so not found in %s\n", VQ_GUEST_DIR);
        return 1;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    onlineMode = true;
    bootHost(bytes);
    callNativeInit();
    guestWrite32(*exportedAddress("nState"), 5);  // a menu: no steering hold-offs in the way

    std::printf("push to Event, per batch (time per batch, next frame's delivery checked):\n");
    for (int batch : {1, 10, 100}) {
        measureBatch(batch, 200);  // warm up: translations and queue storage
        const BatchTimes t = measureBatch(batch, 20000 / batch);
        std::printf("  %3d events: bare push+poll %8.0f ns, host %8.0f ns (%.3f ms, target < 1 ms), ratio %.2fx, %s\n",
                    batch, t.bare, t.host, t.host / 1e6, t.host / t.bare,
                    t.delivered ? "all delivered in the frame" : "NOT ALL DELIVERED");
    }

    guestWrite32(*exportedAddress("nState"), 12);
    pressGameKey(kKeyUpDir, true);
    pressGameKey(kKeyRightDir, true);
    horizontalHoldUntil = 0;  // the action key's last release above must not hold the diagonal
    gameEvents.clear();
    const std::function<void()> emptyHook = [] {};
    const std::function<void()> pre = diagonalPreRender;
    const std::function<void()> post = diagonalPostRender;
    u64 allocs = 0, emptyAllocs = 0;
    measureTicks(10000, pre, post, allocs);
    const double empty = measureTicks(1000000, emptyHook, emptyHook, emptyAllocs);
    const u32 hero = kLibBase + kHeroPositionOffset;
    guestWrite64(hero, 0);
    const int ticks = 1000000;
    const double steering = measureTicks(ticks, pre, post, allocs);
    // Each axis gets every other tick's 2 units, grown by the boost: about 1.414 per tick.
    std::printf("steering per game tick (two directions held, boost on): %.1f ns, %llu allocations; empty hooks "
                "%.1f ns, %llu allocations; ratio %.2fx; hero moved %.3f, %.3f per tick\n",
                steering, static_cast<unsigned long long>(allocs), empty,
                static_cast<unsigned long long>(emptyAllocs), steering / empty,
                double(s32(guestRead32(hero))) / ticks, double(s32(guestRead32(hero + 4))) / ticks);
    return 0;
}
