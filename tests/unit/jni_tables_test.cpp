// The JNI object and method tables: handle numbering around the reserved entry, the fallback
// object for handles that name nothing, zero-filled array storage, and guest-chosen array sizes
// that could never be stored.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "host/heap.h"
#include "host/memory.h"
#include "java/jni_objects.h"
#include "support/guest_env.h"

namespace {

class JniTables : public ::testing::Test {
protected:
    void SetUp() override { ensureGuestRuntime(); }
};

TEST_F(JniTables, HandlesNumberEntriesFromTheReservedOne) {
    ASSERT_FALSE(jniObjects.empty());
    const JniObject& reserved = jniObjects[0];
    EXPECT_EQ(reserved.kind, "");
    EXPECT_EQ(reserved.value, "");
    EXPECT_EQ(reserved.data, 0u);
    EXPECT_EQ(reserved.length, 0u);

    const u32 next = kJniHandleBase + u32(jniObjects.size());
    const u32 a = newJniObject("class", "a/B");
    const u32 b = newJniObject("string", "text");
    EXPECT_EQ(a, next);
    EXPECT_EQ(b, next + 1);
    EXPECT_EQ(jniObjectAt(a).kind, "class");
    EXPECT_EQ(jniObjectAt(a).value, "a/B");
    EXPECT_EQ(jniObjectAt(b).value, "text");
    // The value may come from an entry of the table itself, which moves as it grows.
    for (int i = 0; i < 64; ++i) newJniObject("object", jniObjectAt(a).value);
    EXPECT_EQ(jniObjects.back().value, "a/B");
}

TEST_F(JniTables, HandlesThatNameNothingReadAsTheMissingObject) {
    const u32 last = newJniObject("class", "last");
    struct Case {
        const char* label;
        u32 handle;
        const JniObject* expected;
    } cases[] = {
        {"null handle", 0, &missingJniObject},
        {"just below the base", 0x06FFFFFF, &missingJniObject},
        {"one past the last entry", last + 1, &missingJniObject},
        {"all ones", 0xFFFFFFFF, &missingJniObject},
        {"the base names the reserved entry", kJniHandleBase, &jniObjects[0]},
    };
    for (const auto& c : cases) EXPECT_EQ(&jniObjectAt(c.handle), c.expected) << c.label;
    EXPECT_EQ(missingJniObject.kind, "?");
    EXPECT_EQ(missingJniObject.value, "?");
    EXPECT_EQ(missingJniObject.data, 0u);
    EXPECT_EQ(missingJniObject.length, 0u);
}

TEST_F(JniTables, ArraysGetZeroFilledStorageOfTheirByteSize) {
    struct Case {
        u32 elementSize;
        s32 count;
    } cases[] = {{4, 3}, {8, 0}, {1, 5}, {2, 4097}, {8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elementSize << " x " << c.count);
        const u32 bytes = c.elementSize * u32(c.count);
        // Dirty a freed block of the same size first, so a heap that hands it back shows
        // whether the array clears its storage.
        const u32 old = guestMalloc(bytes + 8);
        std::vector<u8> junk(bytes + 8, 0xCD);
        guestWrite(old, junk.data(), junk.size());
        guestFree(old);

        const u32 handle = newJniArray(c.elementSize, c.count);
        const JniObject& array = jniObjectAt(handle);
        EXPECT_EQ(array.kind, "array");
        EXPECT_EQ(array.value, "");
        EXPECT_EQ(array.length, u32(c.count));
        ASSERT_NE(array.data, 0u);
        std::vector<u8> storage(bytes, 0xFF);
        guestRead(array.data, storage.data(), bytes);
        EXPECT_EQ(storage, std::vector<u8>(bytes, 0));
    }
}

// A count chosen by the guest that is negative, or whose storage could never fit the guest
// heap, makes no array at all rather than a short block recorded with a huge length.
TEST_F(JniTables, ArraysThatCannotExistAreRefused) {
    struct Case {
        u32 elementSize;
        s32 count;
    } cases[] = {
        {4, -1},
        {1, INT_MIN},
        {8, INT_MAX},                     // 16 GiB: wraps to a small number in 32 bits
        {4, 0x40000000},                  // exactly 4 GiB: wraps to 0
        {4, (0x10000000 - 8) / 4 + 1},    // one element more than the whole heap holds
    };
    for (const auto& c : cases) {
        const size_t before = jniObjects.size();
        EXPECT_EQ(newJniArray(c.elementSize, c.count), 0u) << c.elementSize << " x " << c.count;
        EXPECT_EQ(jniObjects.size(), before);
    }
}

TEST_F(JniTables, MethodIdsIndexTheTableAndStrayIdsReadAsTheReservedEntry) {
    ASSERT_FALSE(jniMethods.empty());
    EXPECT_EQ(jniMethods[0].name, "");
    EXPECT_FALSE(jniMethods[0].isStatic);
    jniMethods.push_back({"a/B", "f", "(I)V", true});
    const u32 id = u32(jniMethods.size() - 1);
    EXPECT_EQ(jniMethodAt(id).name, "f");
    for (u32 stray : {id + 1, 0x7FFFFFFFu, 0xFFFFFFFFu}) EXPECT_EQ(&jniMethodAt(stray), &jniMethods[0]) << stray;
}

}  // namespace
