// The boot sequence on a library shaped like the game: the order of its steps, the initialiser
// listing before the first initialiser runs, JNI_OnLoad's arguments, the JNIEnv and JavaVM
// tables, which game hooks each switch leaves in place, and libraries with nothing to run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/config.h"
#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/hooks.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/boot_fixture.h"
#include "support/test_elf.h"

namespace {

void bootProbe() { std::fprintf(stderr, "[probe] %d\n", int(cpuReg(0))); }

// The lines of text that begin with one of the prefixes, in order.
std::vector<std::string> linesStartingWith(const std::string& text, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        for (const char* p : prefixes)
            if (line.rfind(p, 0) == 0) out.push_back(line);
    return out;
}

std::string hex(u32 v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
}

TEST(BootSequence, StepsRunInOrder) {
    VQ_RUN_IN_FRESH_PROCESS();
    registerHandler("boot_probe", bootProbe);
    const std::vector<u8> bytes = readFixtureFile("boot_game.so");
    const std::string err = captureStderr([&] { bootHost(bytes); });

    // Every initialiser is listed before the first one runs; JNI_OnLoad comes last.
    const auto lines = linesStartingWith(err, {"init_array[", "[probe]", "JNI_OnLoad"});
    ASSERT_EQ(lines.size(), 7u) << err;
    for (u32 j = 0; j < 3; ++j) {
        const u32 init = guestSymbols.at("__init_" + std::to_string(j));
        EXPECT_EQ(lines[j], "init_array[" + std::to_string(j) + "] = " + hex(init));
        EXPECT_GE(init, kLibBase);
        EXPECT_LT(init, kLibBase + kLibSize);
    }
    EXPECT_EQ(lines[3], "[probe] 1");
    EXPECT_EQ(lines[4], "[probe] 2");
    EXPECT_EQ(lines[5], "[probe] 3");
    EXPECT_EQ(lines[6], "[probe] 100");  // no "JNI_OnLoad ->" line without --trace
    EXPECT_EQ(readGuestGlobal("onload_vm"), 0x21002000u);
    EXPECT_EQ(readGuestGlobal("onload_reserved"), 0u);

    // Handlers were registered before the slot stubs, which come before the library's imports.
    ASSERT_GE(importStubs.size(), 249u);
    EXPECT_EQ(importStubs[0].name, "JNI:0");
    EXPECT_EQ(importStubs[239].name, "JNI:239");
    EXPECT_EQ(importStubs[240].name, "JVM:0");
    EXPECT_EQ(importStubs[248].name, "boot_probe");
    EXPECT_TRUE(importStubs[248].handler);
    struct Word {
        u32 addr, value;
    } words[] = {
        {0x21001000, 0x21001100},
        {0x21001100 + 4 * 4, 0x20000020},  // JNIEnv slot 4: stub 4
        {0x21002000, 0x21002100},
        {0x21002100 + 4 * 6, 0x200007B0},  // JavaVM slot 6: stub 246
    };
    for (const auto& w : words) EXPECT_EQ(guestRead32(w.addr), w.value) << hex(w.addr);
    // Every table entry is its own slot's stub; of the slots only JVM:4-6 have handlers.
    for (u32 i = 0; i < 240; ++i) {
        EXPECT_EQ(guestRead32(0x21001100 + 4 * i), kStubBase + 8 * i) << i;
        EXPECT_FALSE(importStubs[i].handler) << importStubs[i].name;
    }
    for (u32 j = 0; j < 8; ++j) {
        EXPECT_EQ(guestRead32(0x21002100 + 4 * j), 0x20000780 + 8 * j) << j;
        EXPECT_EQ(importStubs[240 + j].name, "JVM:" + std::to_string(j));
        EXPECT_EQ(bool(importStubs[240 + j].handler), j >= 4 && j <= 6) << j;
    }

    // All three game functions hooked, in order, after the initialisers and before JNI_OnLoad:
    // both call SetCurrentState(8), and only the initialiser's call ran.
    EXPECT_EQ(readGuestGlobal("calls_SetCurrentState"), 1u);
    ASSERT_EQ(thumbHooks.size(), 3u);
    EXPECT_EQ(thumbHooks[0].address, guestSymbols.at("DrawViewGameVirtualKey"));
    EXPECT_EQ(thumbHooks[1].address, guestSymbols.at("DrawManagerImage"));
    EXPECT_EQ(thumbHooks[2].address, guestSymbols.at("SetCurrentState"));
}

// The boots below run in forked children of a fresh process: each boots with its own switches.
TEST(BootSequence, SwitchesChooseTheGameHooks) {
    VQ_RUN_IN_FRESH_PROCESS();
    const std::vector<u8> bytes = readFixtureFile("boot_game.so");
    struct Case {
        bool moreGames, online;
        const char* patched;  // first halfwords of DrawViewGameVirtualKey, DrawManagerImage, SetCurrentState
    } cases[] = {
        {false, false, "df00 df01 df02"},
        {true, false, "df00 b5f0 df01"},
        {false, true, "df00 df01 b5f0"},
        {true, true, "df00 b5f0 b5f0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patched);
        EXPECT_EXIT(
            {
                moreGames = c.moreGames;
                onlineMode = c.online;
                bootHost(bytes);
                std::fprintf(stderr, "patched %x %x %x\n", guestRead16(guestSymbols.at("DrawViewGameVirtualKey") - 1),
                             guestRead16(guestSymbols.at("DrawManagerImage") - 1),
                             guestRead16(guestSymbols.at("SetCurrentState") - 1));
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), std::string("patched ") + c.patched + "\n$");
    }
}

TEST(BootSequence, TracePrintsJniOnLoadsResult) {
    VQ_RUN_IN_FRESH_PROCESS();
    const std::vector<u8> bytes = readFixtureFile("boot_game.so");
    EXPECT_EXIT(
        {
            trace = true;
            bootHost(bytes);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "\\[call\\] boot_probe\\(0x64, .*\nJNI_OnLoad -> 0x10004\n$");
}

// No initialisers, no JNI_OnLoad and none of the game functions: nothing is listed, called or
// hooked, and nothing is said about it.
TEST(BootSequence, LibraryWithNothingToRun) {
    VQ_RUN_IN_FRESH_PROCESS();
    const std::vector<u8> bytes = readFixtureFile("hook_targets.so");
    trace = true;
    const std::string err = captureStderr([&] { bootHost(bytes); });
    trace = false;
    EXPECT_EQ(err.find("init_array"), std::string::npos) << err;
    EXPECT_EQ(err.find("JNI_OnLoad"), std::string::npos) << err;
    EXPECT_TRUE(thumbHooks.empty());
    EXPECT_EQ(guestSymbols.count("__init_0"), 0u);
}

// Init arrays from hand-built tables: the return trap serves as an initialiser that returns.
TEST(BootSequence, InitArraySizeAndPlace) {
    VQ_RUN_IN_FRESH_PROCESS();
    TestElf elf;
    elf.initArray = {kReturnTrap, kReturnTrap};
    struct Case {
        const char* name;
        u32 initArray, size;
        int code;
        const char* out;
    } cases[] = {
        {"a partial entry is dropped", TestElf::kInitOff, 6, 0, "^init_array\\[0\\] = 0x22000000\nbooted\n$"},
        {"both entries", TestElf::kInitOff, 8, 0,
         "^init_array\\[0\\] = 0x22000000\ninit_array\\[1\\] = 0x22000000\nbooted\n$"},
        // Listed up to the end of the library region, then the next entry faults before any runs.
        {"running off the region", 0x4FFFFC, 8, 2,
         "^init_array\\[0\\] = 0x0\ninvalid memory read addr=0x10500000 size=4 "},
        // An array placed in another region through wrap-around is never read.
        {"outside the region", 0x30000000, 4, 2, "^invalid memory read addr=0x40000000 size=4 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = elf.build();
        patch32(bytes, dynamicEntryOffset(bytes, 25) + 4, c.initArray);
        patch32(bytes, dynamicEntryOffset(bytes, 27) + 4, c.size);
        EXPECT_EXIT(
            {
                bootHost(bytes);
                std::fprintf(stderr, "booted\n");
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.code), c.out);
    }
}

}  // namespace
