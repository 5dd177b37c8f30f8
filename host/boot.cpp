#include "host/boot.h"

#include <cstdio>
#include <string>

#include "frontend/game_hooks.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/hooks.h"
#include "host/loader.h"
#include "host/memory.h"
#include "host/registration.h"
#include "java/jni.h"

// Lists the initialisers first, so a crash inside one still shows the whole list, then runs them.
static void runInitialisers(const DynamicTags& tags) {
    const u32 n = tags.initArraySize / 4;
    for (u32 j = 0; j < n; ++j) {
        // The array belongs to the library image; an entry beyond it is never read from
        // another region.
        const u64 offset = u64(tags.initArray) + 4 * u64(j);
        if (offset >= kLibSize) guestFault("read", kLibBase + u32(offset), 4);
        const u32 v = guestRead32(kLibBase + u32(offset));
        std::fprintf(stderr, "init_array[%u] = 0x%x\n", j, v);
        guestSymbols["__init_" + std::to_string(j)] = v;
    }
    releaseImageCopy();
    for (u32 j = 0; j < n; ++j) callGuest(guestSymbols["__init_" + std::to_string(j)], {});
}

// Each hook only when the library exports the function; indices follow this order.
static void installGameHooks() {
    struct GameHook {
        const char* function;
        bool (*predicate)();
        bool wanted;
    };
    const GameHook hooks[] = {
        {"DrawViewGameVirtualKey", hideVirtualKeysHook, true},
        {"DrawManagerImage", hideMoreGamesImageHook, !moreGames},
        {"SetCurrentState", blockOnlineStateHook, !onlineMode},
    };
    for (const auto& h : hooks) {
        if (!h.wanted) continue;
        if (const auto address = exportedAddress(h.function)) hookThumbFunction(*address, h.predicate);
    }
}

void bootHost(const std::vector<u8>& libraryBytes) {
    initGuestAddressSpace();
    registerImports();
    registerGL();
    registerJava();
    writeJniTables();
    const DynamicTags& tags = loadLibrary(libraryBytes);
    // CPU 0 may still be under construction (prepareFirstCpu); nothing before this point
    // runs guest code, and a loading fault reports its registers (all 0) either way.
    cpuAt(0);
    runInitialisers(tags);
    installGameHooks();
    if (const auto onLoad = exportedAddress("JNI_OnLoad")) {
        const u32 version = callGuest(*onLoad, {kJavaVmRecord, 0});
        if (trace) std::fprintf(stderr, "JNI_OnLoad -> 0x%x\n", version);
    }
}
