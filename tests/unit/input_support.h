#pragma once
// Input tests on the input fixture game (tests/guest/input): boot and Init once per process,
// every test starting from a clean input state, and the queued game events written compactly:
// "d61" key 61 down, "u61" key 61 up, "r" dash reset, "D400,240" / "M..." / "U..." touch down,
// move and up.
#include <gtest/gtest.h>

#include <string>

#include "frontend/game_events.h"
#include "host/types.h"

class InputGame : public ::testing::Test {
public:
    // Boots the library (the plain fixture game by default) and runs its Init once; false when
    // the test ran in a child process instead and the caller must return.
    bool boot(const char* library = "input_game.so");
    void TearDown() override;

    // The game state globals: field play is 12/0/0.
    static void setState(s32 state, s32 gameState = 0, s32 mode = 0);
    static void setTitleFrames(s32 frames);
    // Takes the queued records off the queue, written as above and separated by blanks.
    static std::string takeRecords();
    static std::string formatRecord(const GameEvent& event);
    // The hero words.
    static void setHero(s32 x, s32 y);
    static std::pair<s32, s32> hero();

    // The hold-off's clock, driven by the test.
    static u64 fakeTicks;
    static u64 readFakeTicks() { return fakeTicks; }
};

#define BOOT_INPUT_OR_RETURN(...)       \
    do {                                \
        if (!boot(__VA_ARGS__)) return; \
    } while (0)
