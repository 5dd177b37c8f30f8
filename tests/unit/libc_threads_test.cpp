// The single-threaded stand-ins: locks that succeed at once, the condition wait's warning, the
// thread-specific key table, and sleeps that return without delay.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "libc/threads.h"
#include "unit/libc_direct.h"

namespace {

using namespace libc_direct;

constexpr u32 kVars = kScratch + 0x20000;

class LibcThreads : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        // The key table as the run starts with it.
        pthreadKeys.clear();
        nextPthreadKey = 1;
    }
};

TEST_F(LibcThreads, LocksAndSignalsSucceedAtOnceAndTouchNothing) {
    const char* names[] = {"pthread_mutex_init",     "pthread_mutex_destroy",     "pthread_mutex_lock",
                           "pthread_mutex_unlock",   "pthread_mutex_trylock",     "pthread_mutexattr_init",
                           "pthread_mutexattr_destroy", "pthread_mutexattr_settype", "pthread_cond_signal"};
    const std::string pattern(32, '\x5A');
    guestWrite(kVars, pattern.data(), pattern.size());
    for (const char* name : names) {
        // Twice: a second lock or trylock of a locked mutex succeeds as well.
        for (int round = 0; round < 2; ++round) EXPECT_EQ(call32(name, {kVars, kVars + 8, 1}), 0u) << name;
    }
    std::string after(pattern.size(), '\0');
    guestRead(kVars, after.data(), after.size());
    EXPECT_EQ(after, pattern);
    EXPECT_EQ(call32("pthread_self", {0}), 1u);
}

TEST_F(LibcThreads, EveryConditionWaitWarnsAndReturns) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call32("pthread_cond_wait", {kVars, kVars + 8}), 0u);
    EXPECT_EQ(call32("pthread_cond_wait", {kVars, kVars + 8}), 0u);
    const std::string line = "WARNING: pthread_cond_wait would block forever (single-threaded host)\n";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + line);
}

TEST_F(LibcThreads, KeysAreNumberedFromOneAndHoldOneValueEach) {
    EXPECT_EQ(call32("pthread_key_create", {kVars, 0x10001234}), 0u);
    EXPECT_EQ(call32("pthread_key_create", {kVars + 4, 0}), 0u);
    EXPECT_EQ(guestRead32(kVars), 1u);
    EXPECT_EQ(guestRead32(kVars + 4), 2u);
    EXPECT_EQ(call32("pthread_getspecific", {1}), 0u) << "a new key holds 0";
    EXPECT_EQ(call32("pthread_setspecific", {1, 0x40001000}), 0u);
    EXPECT_EQ(call32("pthread_setspecific", {2, 0x40002000}), 0u);
    EXPECT_EQ(call32("pthread_getspecific", {1}), 0x40001000u);
    EXPECT_EQ(call32("pthread_getspecific", {2}), 0x40002000u);
    EXPECT_EQ(call32("pthread_getspecific", {99}), 0u) << "a key never set";
    EXPECT_EQ(pthreadKeys.count(99), 1u) << "looking a key up enters it";
}

// Keys are not validated: a value stored under a number not yet handed out is kept until
// pthread_key_create hands that number out as a fresh key.
TEST_F(LibcThreads, ValueStoredBeforeItsKeyExistsIsResetWhenTheKeyIsMade) {
    EXPECT_EQ(call32("pthread_setspecific", {3, 0x4000ABC0}), 0u);
    EXPECT_EQ(call32("pthread_getspecific", {3}), 0x4000ABC0u);
    for (u32 k = 1; k <= 3; ++k) EXPECT_EQ(call32("pthread_key_create", {kVars + 4 * k, 0}), 0u);
    EXPECT_EQ(guestRead32(kVars + 12), 3u);
    EXPECT_EQ(call32("pthread_getspecific", {3}), 0u);
}

// No guest sleep delays the host; nanosleep does not write its remaining-time argument.
TEST_F(LibcThreads, SleepsReturnAtOnce) {
    const u32 request = kVars + 0x40, remaining = kVars + 0x48;
    guestWrite32(request, 1);  // 1 s
    guestWrite32(request + 4, 0);
    guestWrite32(remaining, 0x77777777);
    guestWrite32(remaining + 4, 0x77777777);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call32("sleep", {1}), 0u);
    EXPECT_EQ(call32("usleep", {200000}), 0u);
    EXPECT_EQ(call32("nanosleep", {request, remaining}), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(guestRead32(remaining), 0x77777777u);
    EXPECT_EQ(guestRead32(remaining + 4), 0x77777777u);
}

}  // namespace
