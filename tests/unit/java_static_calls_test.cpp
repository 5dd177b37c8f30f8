// Static Java method calls: the three argument forms collected by signature, the 64-bit result
// in r0:r1 whatever the slot's result type, lookup by bare name, and the "[java]" lines.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "host/config.h"
#include "java/java_methods.h"
#include "java/jni_objects.h"
#include "jni_guest.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

constexpr u64 kEchoResult = 0x0000000100000002ull;

// A Java method that records the words it was called with.
JavaArgs lastArgs;
u64 echo(const JavaArgs& args) {
    lastArgs = args;
    return kEchoResult;
}

u32 lowWord(double d) { return u32(std::bit_cast<u64>(d)); }
u32 highWord(double d) { return u32(std::bit_cast<u64>(d) >> 32); }

class JavaStaticCalls : public JniGuestTest {
protected:
    void SetUp() override {
        JniGuestTest::SetUp();
        registerJavaMethod("vqStaticEcho", echo);
    }
    void TearDown() override { trace = false; }

    static u32 methodId(const char* cls, const char* name, const char* signature) {
        jniMethods.push_back({cls, name, signature, true});
        return u32(jniMethods.size() - 1);
    }
};

TEST_P(JavaStaticCalls, ArgumentsAreCollectedBySignatureInEveryForm) {
    const u32 f15 = std::bit_cast<u32>(1.5f), f3 = std::bit_cast<u32>(3.0f);
    struct Case {
        const char* fixture;
        const char* signature;
        u32 slot;
        std::vector<u32> words;
    } cases[] = {
        {"static_int_long_int", "(IJI)V", 141, {0x11, 0x33333333, 0x22222222, 0x44}},
        {"static_long_int", "(JI)V", 132, {0x66666666, 0x55555555, 0x77}},
        {"static_float_double_float", "(FDF)V", 129, {f15, lowWord(-2.25), highWord(-2.25), f3}},
        {"static_objects", "(Ljava/lang/String;[I[Ljava/lang/String;Z)V", 114, {0x07000010, 0x07000020, 0x07000030, 1}},
        {"static_va_list", "(IJFD)V", 142, {0x11, 0x33333333, 0x22222222, f15, lowWord(-2.25), highWord(-2.25)}},
        {"static_jvalues", "(IJFD)V", 143, {0x11, 0x33333333, 0x22222222, f15, lowWord(-2.25), highWord(-2.25)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        lastArgs.clear();
        const u64 result = call(c.fixture, {kJniEnvRecord, c.slot, methodId("a/B", "vqStaticEcho", c.signature)});
        EXPECT_EQ(lastArgs, c.words);
        EXPECT_EQ(result, kEchoResult);
    }
}

// Ten result types in three forms: the 64-bit result lands in r0:r1 for every one of them.
TEST_P(JavaStaticCalls, EverySlotReturnsTheFull64BitResult) {
    const u32 id = methodId("a/B", "vqStaticEcho", "(IJFD)V");
    const char* byForm[3] = {"static_words", "static_va_list", "static_jvalues"};
    for (u32 slot = 114; slot <= 143; ++slot) {
        std::vector<u32> args = {kJniEnvRecord, slot, id};
        if (slot % 3 == 0) args.insert(args.end(), {0x11, 0, 0});
        EXPECT_EQ(call(byForm[(slot - 114) % 3], args), kEchoResult) << "slot " << slot;
    }
}

TEST_P(JavaStaticCalls, MethodsAreFoundByNameWhateverClassAndSignature) {
    const u32 ids[] = {methodId("a/B", "vqStaticEcho", "(III)I"), methodId("x/Y", "vqStaticEcho", "(III)V"),
                       methodId("", "vqStaticEcho", "(III)J")};
    for (u32 id : ids) {
        lastArgs.clear();
        EXPECT_EQ(call("static_words", {kJniEnvRecord, 129, id, 1, 2, 3}), kEchoResult);
        EXPECT_EQ(lastArgs, (JavaArgs{1, 2, 3}));
    }
}

// A registered method is quiet unless tracing; a missing one prints its line on every call and
// answers 0 in r0 and r1; a method ID that names no entry reads as the reserved, nameless one.
TEST_P(JavaStaticCalls, TraceAndUnimplementedLines) {
    const u32 echoId = methodId("a/B", "vqStaticEcho", "(II)V");
    const u32 missingId = methodId("a/B", "vqNoSuchMethod", "(II)V");
    struct Case {
        const char* label;
        bool traceOn;
        u32 id;
        u64 result;
        std::string line;
    } cases[] = {
        {"registered", false, echoId, kEchoResult, ""},
        {"registered, traced", true, echoId, kEchoResult, "[java] a/B.vqStaticEcho(II)V(0x3e8,0x1)\n"},
        {"missing", false, missingId, 0, "[java] a/B.vqNoSuchMethod(II)V(0x3e8,0x1)  <UNIMPLEMENTED>\n"},
        {"missing, traced", true, missingId, 0, "[java] a/B.vqNoSuchMethod(II)V(0x3e8,0x1)  <UNIMPLEMENTED>\n"},
        {"reserved ID 0", false, 0, 0, "[java] .()  <UNIMPLEMENTED>\n"},
        {"stray ID", false, 0x00ABCDEF, 0, "[java] .()  <UNIMPLEMENTED>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        trace = c.traceOn;
        for (int repeat = 0; repeat < 2; ++repeat) {
            setCpuReg(1, 0xDEAD);
            CaptureStderr();
            const u64 result = call("static_words", {kJniEnvRecord, 141, c.id, 1000, 1, 0});
            EXPECT_EQ(GetCapturedStderr(), c.line);
            EXPECT_EQ(result, c.result);
        }
    }
}

// Signatures walked from a jvalue array: the number of words each yields. A signature that ends
// early stops the walk at its end.
TEST(JavaArgCollection, SignatureWalkCountsWordsAndStopsAtTheEnd) {
    ensureGuestRuntime();
    const u32 values = guestMalloc(8 * 8);
    for (u32 n = 0; n < 8; ++n) guestWrite64(values + 8 * n, 0x100000000ull * (n + 0x10) + n + 1);
    struct Case {
        const char* signature;
        JavaArgs words;
    } cases[] = {
        {"()V", {}},
        {"(Z B C S)", {1, 2, 3, 4, 5, 6, 7}},  // any other letter is one word, even a blank
        {"(JD)V", {1, 0x10, 2, 0x11}},
        {"([J[[D[Lx;I)V", {1, 2, 3, 4}},
        {"I", {1}},  // no parenthesis: the walk starts at the first character
        {"(II", {1, 2}},
        {"(", {}},
        {"(I[", {1, 2}},
        {"(I[)V", {1, 2}},
        {"(Ljava/lang", {1}},
        {"(I[Ljava/lang", {1, 2}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(collectJavaArgs(JavaArgForm::jvalueArray, values, c.signature), c.words) << c.signature;
}

INSTANTIATE_TEST_SUITE_P(Fixture, JavaStaticCalls, ::testing::ValuesIn(kJniFixtures), fixtureName);

}  // namespace
