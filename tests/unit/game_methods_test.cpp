// The game class's Java methods: the answers the game gets through its static calls, the timer
// table, the game clock with and without a clock source, text widths, and quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/game_clock.h"
#include "host/registration.h"
#include "java/java_methods.h"
#include "java/jni_objects.h"
#include "java/timers.h"
#include "jni_guest.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Guest code looks each method up with GetStaticMethodID and calls it with up to three words.
class GameMethods : public JniGuestTest {
protected:
    void SetUp() override {
        JniGuestTest::SetUp();
        registerGameMethods();
        savedClock_ = gameClock;
        savedTime_ = gameTimeMs;
        savedCell_ = clockCell;
        savedQuit_ = quitRequested;
        cls_ = newJniObject("class", "com/tarnix/velkin/WrapperManager");
    }
    void TearDown() override {
        gameClock = savedClock_;
        gameTimeMs = savedTime_;
        clockCell = savedCell_;
        quitRequested = savedQuit_;
    }

    u64 callStatic(const char* name, const char* signature, u32 slot, std::vector<u32> words = {}) {
        const u32 id = slot32(113, {cls_, guestText(name), guestText(signature)});
        words.resize(3, 0);
        return call("static_words", {kJniEnvRecord, slot, id, words[0], words[1], words[2]});
    }

    u32 cls_ = 0;
    std::function<s64()> savedClock_;
    s64 savedTime_ = 0;
    u32 savedCell_ = 0;
    bool savedQuit_ = false;
};

TEST_P(GameMethods, FixedAnswers) {
    struct Case {
        const char* name;
        const char* signature;
        u32 slot;
        u64 answer;
    } cases[] = {
        {"GetFreeMemory", "()I", 129, 0x4000000},
        {"GetScreenWidth", "()I", 129, 800},
        {"GetScreenHeight", "()I", 129, 480},
        {"GetActiveWifi", "()Z", 117, 0},
        {"FlurryEvent", "(Ljava/lang/String;)V", 141, 0},
        {"SetTexStoreEnable", "(Z)V", 141, 0},
        {"vibrate", "(I)V", 141, 0},
        {"StopVibrate", "()V", 141, 0},
        {"GetPixelData", "(I)[I", 114, 0},
        {"ShowDownloadError", "()V", 141, 0},
        {"InitializeDownloadView", "()V", 141, 0},
        {"DownloadViewStatus", "(I)V", 141, 0},
        {"UninitializeDownloadView", "()V", 141, 0},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        EXPECT_EQ(callStatic(c.name, c.signature, c.slot, {7, 8, 9}), c.answer) << c.name;
        EXPECT_EQ(GetCapturedStderr(), "") << c.name << " must be registered";
    }
}

// Every call makes a new string object.
TEST_P(GameMethods, DeviceFactsAreNewStrings) {
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"GetPhoneNumber", "000000000000000"}, {"GetMIN", "0000000000"},
        {"GetModel", "PC"},                    {"GetSystemversion", "Android 2.2"},
        {"GetLocale", "US"},                   {"GetLanguageName", "English"},
        {"GetCountryName", "United States"},
    };
    for (const auto& c : cases) {
        const u64 first = callStatic(c.name, "()Ljava/lang/String;", 114);
        const u64 second = callStatic(c.name, "()Ljava/lang/String;", 114);
        EXPECT_NE(first, second) << c.name;
        for (u64 h : {first, second}) {
            ASSERT_EQ(h >> 32, 0u) << c.name;
            EXPECT_EQ(jniObjectAt(u32(h)).kind, "string") << c.name;
            EXPECT_EQ(jniObjectAt(u32(h)).value, c.text) << c.name;
        }
    }
}

// Width = floor(bytes x size x 6 / 10) in unsigned 64-bit arithmetic.
TEST_P(GameMethods, TextWidthIsSixTenthsOfTheSizePerByte) {
    struct Case {
        u32 handle;
        u32 size;
        u64 width;
    } cases[] = {
        {newJniObject("string", "hello"), 20, 60},
        {newJniObject("string", "abc"), 7, 12},  // 12.6
        {newJniObject("string", ""), 30, 0},
        {0, 10, 6},  // names nothing: reads as "?"
        {newJniObject("string", "hello"), 0xFFFFFFFF, 5ull * 0xFFFFFFFF * 6 / 10},
    };
    for (const auto& c : cases) {
        for (const char* name : {"GetStringWidth", "DrawText"}) {
            EXPECT_EQ(callStatic(name, "(Ljava/lang/String;I)I", 129, {c.handle, c.size, 0x1234}), c.width)
                << name << " " << jniObjectAt(c.handle).value << " at " << c.size;
        }
    }
}

TEST_P(GameMethods, CurrentTimeWithAndWithoutAGameClock) {
    const u32 cell = jniObjectAt(newJniArray(8, 1)).data;
    clockCell = cell;
    guestWrite64(cell, 0x5555);

    // Without a clock (headless): the frame driver's time, and the cell is left alone.
    gameClock = nullptr;
    gameTimeMs = 0x123456789;
    EXPECT_EQ(callStatic("GetCurTime", "()J", 132), 0x123456789u);
    EXPECT_EQ(guestRead64(cell), 0x5555u);

    // With a clock: each reading advances it and is published to gameTimeMs and the cell.
    s64 now = 0x200000000;
    gameClock = [&now] { return now += 16; };
    EXPECT_EQ(callStatic("GetCurTime", "()J", 132), 0x200000010u);
    EXPECT_EQ(callStatic("GetCurTime", "()J", 132), 0x200000020u);
    EXPECT_EQ(gameTimeMs, 0x200000020);
    EXPECT_EQ(guestRead64(cell), 0x200000020u);
}

TEST_P(GameMethods, MoreGamesPrintsItsLineAndFinishAsksToQuit) {
    CaptureStderr();
    EXPECT_EQ(callStatic("GotoMoreGames", "()V", 141), 0u);
    EXPECT_EQ(callStatic("GotoMoreGames", "()V", 141), 0u);
    EXPECT_EQ(GetCapturedStderr(), "[game] 'More Games' pressed (would open Tarnix store page)\n"
                                   "[game] 'More Games' pressed (would open Tarnix store page)\n");
    quitRequested = false;
    EXPECT_EQ(callStatic("Finish", "()V", 141), 0u);
    EXPECT_TRUE(quitRequested);
}

// The timers through the guest: Add(id, long time) arrives as three words.
TEST_P(GameMethods, AddAndUnsetTimerThroughStaticCalls) {
    const TimerTable saved = timerTable;
    timerTable = TimerTable{};
    const u32 add = slot32(113, {cls_, guestText("Add"), guestText("(IJ)V")});
    const u32 unset = slot32(113, {cls_, guestText("UnsetTimer"), guestText("(I)V")});
    call("static_int_long", {kJniEnvRecord, 141, add, 5, 0x89ABCDEF, 0x12});
    EXPECT_EQ(timerTable.highest, 0);
    EXPECT_EQ(timerTable.ids[0], 5);
    EXPECT_EQ(timerTable.dueMs[0], s64(0x1289ABCDEF));
    call("static_int_long", {kJniEnvRecord, 141, add, 6, 100, 0});
    EXPECT_EQ(timerTable.highest, 1);
    call("static_words", {kJniEnvRecord, 141, unset, 5, 0, 0});
    EXPECT_EQ(timerTable.ids[0], 0);
    EXPECT_EQ(timerTable.ids[1], 6);
    EXPECT_EQ(timerTable.highest, 1);
    timerTable = saved;
}

INSTANTIATE_TEST_SUITE_P(Fixture, GameMethods, ::testing::ValuesIn(kJniFixtures), fixtureName);

// The timer table as Add and UnsetTimer leave it.
class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = timerTable;
        timerTable = TimerTable{};
        registerGameMethods();
    }
    void TearDown() override { timerTable = saved_; }

    static void add(s32 id, s64 due) { javaMethods.at("Add")({u32(id), u32(u64(due)), u32(u64(due) >> 32)}); }
    static void unset(s32 id) { javaMethods.at("UnsetTimer")({u32(id)}); }

    TimerTable saved_;
};

TEST_F(Timers, AddFillsTheLowestFreeSlotOrRearmsItsId) {
    EXPECT_EQ(timerTable.highest, -1);
    add(5, 1000);
    EXPECT_EQ(timerTable.highest, 0);
    EXPECT_EQ(timerTable.ids[0], 5);
    EXPECT_EQ(timerTable.dueMs[0], 1000);
    add(5, 2000);  // the same id: re-armed in place
    EXPECT_EQ(timerTable.highest, 0);
    EXPECT_EQ(timerTable.dueMs[0], 2000);
    EXPECT_EQ(timerTable.ids[1], 0);
    add(6, -5);
    add(7, 0x123456789AB);  // a due time beyond 32 bits
    EXPECT_EQ(timerTable.highest, 2);
    EXPECT_EQ(timerTable.dueMs[1], -5);
    EXPECT_EQ(timerTable.dueMs[2], 0x123456789AB);
}

TEST_F(Timers, UnsetFreesEverySlotOfTheIdAndKeepsHighest) {
    add(5, 10);
    add(6, 20);
    add(7, 30);
    timerTable.ids[3] = 7;  // the same id twice (as the frame driver's re-arming can leave it)
    timerTable.highest = 3;
    unset(7);
    EXPECT_EQ(timerTable.ids[2], 0);
    EXPECT_EQ(timerTable.dueMs[2], 0);
    EXPECT_EQ(timerTable.ids[3], 0);
    EXPECT_EQ(timerTable.highest, 3);
    unset(5);
    add(8, 40);  // reuses the lowest free slot
    EXPECT_EQ(timerTable.ids[0], 8);
    EXPECT_EQ(timerTable.highest, 3);
    unset(99);  // an id nobody holds changes nothing
    EXPECT_EQ(timerTable.ids[1], 6);
}

TEST_F(Timers, AFullTableDropsNewIdsButStillRearms) {
    for (s32 id = 1; id <= kTimerSlots; ++id) add(id, id);
    EXPECT_EQ(timerTable.highest, kTimerSlots - 1);
    const TimerTable full = timerTable;
    add(1000, 1);
    EXPECT_EQ(timerTable.ids, full.ids);
    EXPECT_EQ(timerTable.dueMs, full.dueMs);
    add(64, 5000);
    EXPECT_EQ(timerTable.dueMs[63], 5000);
}

// Calls that bring fewer words than a method reads get 0 for the missing ones.
TEST_F(Timers, MissingArgumentWordsReadAsZero) {
    javaMethods.at("Add")({9});
    EXPECT_EQ(timerTable.ids[0], 9);
    EXPECT_EQ(timerTable.dueMs[0], 0);
    javaMethods.at("Add")({9, 0x10});
    EXPECT_EQ(timerTable.dueMs[0], 0x10);
    javaMethods.at("UnsetTimer")({});  // id 0: nothing holds it
    EXPECT_EQ(timerTable.ids[0], 9);
    EXPECT_EQ(javaMethods.at("GetStringWidth")({}), 0u);  // the null handle reads as "?", size 0
}

}  // namespace
