#pragma once
// Shared by the JNI tests: the JNIEnv and JavaVM tables in guest memory, the JNI fixture
// library (ARM or Thumb build) placed at the library base, and small helpers to call it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/cpu.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "java/jni.h"
#include "support/guest_env.h"

// The tables are built once per process, after the JavaVM handlers exist (a stub copies its
// handler when it is made).
inline void ensureJniTables() {
    static const bool done = [] {
        ensureGuestRuntime();
        registerJavaVmHandlers();
        writeJniTables();
        return true;
    }();
    (void)done;
}

// The fixture built as ARM and as Thumb code; tests run against both.
inline const char* const kJniFixtures[] = {"guest_jni_arm.so", "guest_jni_thumb.so"};

class JniGuestTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ensureJniTables();
        // Other tests place their own fixtures at the library base; place ours every time.
        functions_ = placeFixtureImage(GetParam());
    }

    // Calls a fixture function and answers its r0:r1.
    u64 call(const std::string& function, const std::vector<u32>& args) {
        const u32 r0 = callGuest(functions_.at(function), args);
        return u64(r0) | u64(cpuReg(1)) << 32;
    }
    // Calls JNIEnv slot `slot` from guest code with up to four argument words after the env.
    u64 slot(u32 slot, std::vector<u32> args = {}) {
        std::vector<u32> words = {kJniEnvRecord, slot};
        words.insert(words.end(), args.begin(), args.end());
        return call("jni_call" + std::to_string(args.size()), words);
    }
    u32 slot32(u32 n, std::vector<u32> args = {}) { return u32(slot(n, std::move(args))); }
    // A JavaVM slot through the JavaVM table.
    u32 vmSlot(u32 slot, std::vector<u32> args = {}) {
        std::vector<u32> words = {kJavaVmRecord, slot};
        words.insert(words.end(), args.begin(), args.end());
        return u32(call("jni_call" + std::to_string(args.size()), words));
    }
    // A guest copy of text on the heap.
    static u32 guestText(const std::string& text) {
        const u32 at = guestMalloc(u32(text.size() + 1));
        guestWrite(at, text.c_str(), text.size() + 1);
        return at;
    }

    std::map<std::string, u32> functions_;
};

inline std::string fixtureName(const ::testing::TestParamInfo<const char*>& info) {
    return std::string(info.param).find("thumb") != std::string::npos ? "Thumb" : "Arm";
}
