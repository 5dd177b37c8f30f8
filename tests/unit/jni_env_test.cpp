// The JNIEnv and JavaVM tables as guest code uses them: every implemented slot called through
// the table from ARM and Thumb code, the diagnostic lines, and the slots without behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/dispatch.h"
#include "java/jni_objects.h"
#include "jni_guest.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

class JniEnv : public JniGuestTest {
protected:
    void TearDown() override { trace = false; }
};

// Each record holds its table's address and each entry the stub named after its slot.
TEST_P(JniEnv, TablesPointAtTheStubsNamedAfterTheirSlots) {
    EXPECT_EQ(guestRead32(kJniEnvRecord), kJniEnvTable);
    EXPECT_EQ(guestRead32(kJavaVmRecord), kJavaVmTable);
    struct Table {
        u32 base;
        u32 count;
        const char* prefix;
    } tables[] = {{kJniEnvTable, kJniSlotCount, "JNI:"}, {kJavaVmTable, kJvmSlotCount, "JVM:"}};
    for (const auto& t : tables) {
        for (u32 i = 0; i < t.count; ++i) {
            const std::string name = t.prefix + std::to_string(i);
            const u32 stub = guestRead32(t.base + 4 * i);
            ASSERT_EQ(stub, stubAddresses.at(name)) << name;
            const u32 index = (stub - kStubBase) / 8;
            EXPECT_EQ(importStubs.at(index).name, name);
            EXPECT_EQ(guestRead32(stub), 0xEF000000u | (0x100 + index)) << name;
        }
    }
}

// On a fresh stub table the 248 slot stubs come first: JNIEnv slot i is stub i, JavaVM slot j is
// stub 240 + j. Checked in a child process, where the shared stub table may be emptied.
TEST(JniTablesLayout, SlotStubsComeFirstOnAFreshStubTable) {
    ensureJniTables();
    EXPECT_EXIT(
        {
            importStubs.clear();
            stubAddresses.clear();
            writeJniTables();
            bool ok = importStubs.size() == 248 && guestRead32(kJniEnvTable + 4 * 4) == 0x20000020 &&
                      guestRead32(kJniEnvTable + 4 * 6) == 0x20000030 &&
                      guestRead32(kJavaVmTable + 4 * 6) == 0x200007B0;
            for (u32 k = 0; k < 248; ++k) ok = ok && guestRead32(kStubBase + 8 * k) == (0xEF000000u | (0x100 + k));
            // Writing the tables again changes nothing.
            writeJniTables();
            ok = ok && importStubs.size() == 248;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Slots with a fixed answer; an untouched r0 still holds the env pointer the caller passed.
TEST_P(JniEnv, SlotsWithFixedAnswers) {
    const u32 unchanged = kJniEnvRecord;
    struct Case {
        const char* name;
        u32 slot;
        std::vector<u32> args;
        u32 r0;
    } cases[] = {
        {"GetVersion", 4, {}, 0x00010006},
        {"ExceptionOccurred", 15, {}, 0},
        {"ExceptionClear", 17, {}, unchanged},
        {"NewGlobalRef", 21, {0x07001234}, 0x07001234},
        {"DeleteGlobalRef", 22, {0x07001234}, unchanged},
        {"DeleteLocalRef", 23, {0x07001234}, unchanged},
        {"NewLocalRef", 25, {0x1234}, 0x1234},
        {"GetFieldID", 94, {1, 2, 3}, 1},
        {"GetStaticFieldID", 144, {1, 2, 3}, 1},
        {"ReleaseStringUTFChars of null", 170, {0, 0}, unchanged},
        {"RegisterNatives", 215, {1, 2, 3}, 0},
        {"ExceptionCheck", 228, {}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(slot32(c.slot, c.args), c.r0) << c.name;
    for (u32 release = 191; release <= 198; ++release)
        EXPECT_EQ(slot32(release, {0x07000001, 0x40000000, 0}), unchanged) << "Release slot " << release;
}

TEST_P(JniEnv, FindClassMakesANewClassOnEveryCall) {
    const u32 name = guestText("com/tarnix/velkin/WrapperManager");
    trace = true;
    CaptureStderr();
    const u32 first = slot32(6, {name});
    const u32 second = slot32(6, {name});
    EXPECT_EQ(GetCapturedStderr(), "[jni] FindClass(com/tarnix/velkin/WrapperManager)\n"
                                   "[jni] FindClass(com/tarnix/velkin/WrapperManager)\n");
    EXPECT_NE(first, second);
    for (u32 h : {first, second}) {
        EXPECT_EQ(jniObjectAt(h).kind, "class");
        EXPECT_EQ(jniObjectAt(h).value, "com/tarnix/velkin/WrapperManager");
    }
    trace = false;
    CaptureStderr();
    slot32(6, {name});
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_P(JniEnv, MethodLookupsGetConsecutiveIdsAndTraceLines) {
    const u32 cls = newJniObject("class", "a/B");
    const u32 name = guestText("f"), sig = guestText("(I)V");
    struct Case {
        u32 slot;
        u32 cls;
        const char* className;
        bool isStatic;
        const char* lineStart;
    } cases[] = {
        {113, cls, "a/B", true, "[jni] GetStaticMethodID(a/B.f (I)V) -> "},
        {33, cls, "a/B", false, "[jni] GetMethodID(a/B.f (I)V) -> "},
        {113, 0, "?", true, "[jni] GetStaticMethodID(?.f (I)V) -> "},
        {113, cls, "a/B", true, "[jni] GetStaticMethodID(a/B.f (I)V) -> "},  // again: a new ID
    };
    trace = true;
    for (const auto& c : cases) {
        const u32 expected = u32(jniMethods.size());
        CaptureStderr();
        const u32 id = slot32(c.slot, {c.cls, name, sig});
        EXPECT_EQ(GetCapturedStderr(), c.lineStart + std::to_string(expected) + "\n");
        ASSERT_EQ(id, expected);
        const JniMethod& m = jniMethods[id];
        EXPECT_EQ(m.className, c.className);
        EXPECT_EQ(m.name, "f");
        EXPECT_EQ(m.signature, "(I)V");
        EXPECT_EQ(m.isStatic, c.isStatic);
    }
}

TEST_P(JniEnv, ObjectsTakeTheNameOfTheirClass) {
    const u32 cls = newJniObject("class", "a/Thing");
    struct Case {
        u32 slot;
        u32 cls;
        const char* kind;
        const char* value;
    } cases[] = {
        {28, cls, "object", "a/Thing"}, {29, cls, "object", "a/Thing"}, {30, cls, "object", "a/Thing"},
        {28, 0x42, "object", "?"},      {31, cls, "class", "?obj"},
    };
    for (const auto& c : cases) {
        const u32 handle = slot32(c.slot, {c.cls, 0x1111, 0x2222});
        EXPECT_EQ(jniObjectAt(handle).kind, c.kind) << c.slot;
        EXPECT_EQ(jniObjectAt(handle).value, c.value) << c.slot;
    }
}

TEST_P(JniEnv, StringsRoundTripThroughUtfChars) {
    const u32 out = guestMalloc(64);
    const u32 packed = u32(call("string_round_trip", {kJniEnvRecord, guestText("abc"), out, 64}));
    EXPECT_EQ(packed & 0xFF, 1u) << "isCopy";
    EXPECT_EQ(packed >> 8, 3u) << "length";
    EXPECT_EQ(readGuestString(out), "abc");

    // Each GetStringUTFChars hands out a fresh NUL-terminated heap copy.
    const u32 s = slot32(167, {guestText("xyz")});
    const u32 a = slot32(169, {s, 0}), b = slot32(169, {s, 0});
    EXPECT_NE(a, b);
    EXPECT_EQ(readGuestString(a), "xyz");
    EXPECT_EQ(guestRead8(a + 3), 0);
    EXPECT_EQ(jniObjectAt(s).kind, "string");
    // Releasing hands the copy back to the guest heap.
    slot(170, {s, b});
    const auto& freed = heapFreeLists[16];
    EXPECT_NE(std::find(freed.begin(), freed.end(), b), freed.end());
}

// Guest strings are cut at 4096 bytes or where the next page is unmapped; handles that name
// nothing read as "?".
TEST_P(JniEnv, StringArgumentsStopAtTheCapOrAnUnmappedPage) {
    const u32 longText = guestText(std::string(5000, 'x'));
    const char tail[] = {'e', 'n', 'd'};
    guestWrite(0x307FFFFD, tail, 3);  // the stack's last three bytes, no NUL
    struct Case {
        const char* label;
        u32 handle;
        u32 length;
    } cases[] = {
        {"5000 bytes", slot32(167, {longText}), 4096},
        {"ends at the unmapped page", slot32(167, {0x307FFFFD}), 3},
        {"null pointer", slot32(167, {0}), 0},
        {"no such object", 0x06000000, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(slot32(168, {c.handle}), c.length) << c.label;
    EXPECT_EQ(readGuestString(slot32(169, {0x06000000, 0})), "?");
}

TEST_P(JniEnv, IntArraysAreUsedInPlace) {
    const u32 out = guestMalloc(12);
    EXPECT_EQ(u32(call("int_array_round_trip", {kJniEnvRecord, out})), 3u);
    EXPECT_EQ(s32(guestRead32(out)), 10);
    EXPECT_EQ(s32(guestRead32(out + 4)), -20);
    EXPECT_EQ(s32(guestRead32(out + 8)), 30);
}

// Every primitive array type: New<Type>Array, Get<Type>ArrayElements with its isCopy byte,
// GetArrayLength, and region copies of count x element-size bytes.
TEST_P(JniEnv, ArraysOfEveryTypeUseTheirElementSize) {
    const u32 sizes[8] = {1, 1, 2, 2, 4, 8, 4, 8};  // boolean byte char short int long float double
    for (u32 t = 0; t < 8; ++t) {
        SCOPED_TRACE(testing::Message() << "type " << t);
        const u32 size = sizes[t];
        const u32 array = slot32(175 + t, {5});
        ASSERT_NE(array, 0u);
        EXPECT_EQ(slot32(171, {array}), 5u);
        const u32 isCopy = guestMalloc(1);
        guestWrite8(isCopy, 0);
        const u32 storage = slot32(183 + t, {array, isCopy});
        EXPECT_EQ(storage, jniObjectAt(array).data);
        EXPECT_EQ(guestRead8(isCopy), 1);

        // Set elements 1..3 from a pattern, then read all five back.
        const u32 in = guestMalloc(5 * 8), out = guestMalloc(5 * 8);
        std::vector<u8> pattern(3 * size), back(5 * size, 0xEE);
        for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = u8(0x10 + k);
        guestWrite(in, pattern.data(), pattern.size());
        guestWrite(out, back.data(), back.size());
        slot(207 + t, {array, 1, 3, in});
        slot(199 + t, {array, 0, 5, out});
        guestRead(out, back.data(), back.size());
        std::vector<u8> expected(5 * size, 0);
        std::copy(pattern.begin(), pattern.end(), expected.begin() + size);
        EXPECT_EQ(back, expected);
        // The elements are the storage itself.
        EXPECT_EQ(guestRead8(storage + size), 0x10);
    }
}

// A region outside the array copies nothing in either direction; count 0 copies nothing.
TEST_P(JniEnv, RegionsOutsideTheArrayCopyNothing) {
    const u32 array = slot32(179, {5});  // int[5]
    const u32 storage = jniObjectAt(array).data;
    const u32 buffer = guestMalloc(64);
    struct Case {
        u32 array;
        s32 start;
        s32 count;
    } cases[] = {
        {array, -1, 1}, {array, 0, 6}, {array, 5, 1},       {array, 4, 2},
        {array, 2, -1}, {array, 0x7FFFFFFF, 0x7FFFFFFF},     {array, 1, 0},
        {0, 0, 1},      {newJniObject("string", "abcd"), 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        std::vector<u8> fill(64, 0xAA), inArray(20, 0x55);
        guestWrite(buffer, fill.data(), fill.size());
        guestWrite(storage, inArray.data(), inArray.size());
        slot(203, {c.array, u32(c.start), u32(c.count), buffer});  // GetIntArrayRegion
        slot(211, {c.array, u32(c.start), u32(c.count), buffer});  // SetIntArrayRegion
        std::vector<u8> afterBuffer(64), afterArray(20);
        guestRead(buffer, afterBuffer.data(), 64);
        guestRead(storage, afterArray.data(), 20);
        EXPECT_EQ(afterBuffer, fill);
        EXPECT_EQ(afterArray, inArray);
    }
}

TEST_P(JniEnv, GetJavaVmAndTheJavaVmSlots) {
    const u32 out = guestMalloc(4);
    struct Case {
        const char* name;
        bool jniEnvSlot;
        u32 slot;
        u32 writes;  // the word expected at out, 0 when nothing is written
    } cases[] = {
        {"GetJavaVM", true, 219, kJavaVmRecord},
        {"GetEnv", false, 6, kJniEnvRecord},
        {"AttachCurrentThread", false, 4, kJniEnvRecord},
        {"DetachCurrentThread", false, 5, 0},
    };
    for (const auto& c : cases) {
        guestWrite32(out, 0);
        const u32 r0 = c.jniEnvSlot ? slot32(c.slot, {out}) : vmSlot(c.slot, {out, 0x00010006});
        EXPECT_EQ(r0, 0u) << c.name;
        EXPECT_EQ(guestRead32(out), c.writes) << c.name;
    }
}

// Every slot without behaviour prints its line on every call and answers 0.
TEST_P(JniEnv, SlotsWithoutBehaviourPrintTheirLineEveryTime) {
    struct Case {
        u32 slot;
        const char* line;
    } cases[] = {
        {13, "[jni] UNIMPLEMENTED JNIEnv slot 13 (Throw)\n"},
        {34, "[jni] UNIMPLEMENTED JNIEnv slot 34 (CallObjectMethod)\n"},
        {164, "[jni] UNIMPLEMENTED JNIEnv slot 164 (GetStringLength)\n"},
        {232, "[jni] UNIMPLEMENTED JNIEnv slot 232 (?)\n"},
        {0, "[jni] UNIMPLEMENTED JNIEnv slot 0 (?)\n"},
        {239, "[jni] UNIMPLEMENTED JNIEnv slot 239 (?)\n"},
    };
    for (const auto& c : cases) {
        CaptureStderr();
        const u32 first = slot32(c.slot, {1, 2, 3});
        const u32 second = slot32(c.slot, {1, 2, 3});
        EXPECT_EQ(GetCapturedStderr(), std::string(c.line) + c.line);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, 0u);
    }
}

// Pointers the game hands over are written through the page table: an unmapped one ends the
// run with the fault line.
TEST_P(JniEnv, WritesThroughBadGuestPointersFault) {
    EXPECT_EXIT(slot32(219, {0x8}), ::testing::ExitedWithCode(2), "invalid memory write addr=0x8 size=4 ");
    const u32 s = newJniObject("string", "abc");
    EXPECT_EXIT(slot32(169, {s, 0x50000000}), ::testing::ExitedWithCode(2), "invalid memory write addr=0x50000000 size=1 ");
}

INSTANTIATE_TEST_SUITE_P(Fixture, JniEnv, ::testing::ValuesIn(kJniFixtures), fixtureName);

}  // namespace
