// qsort with guest comparators: the stable insertion order and its comparison count, the copies
// the comparator is handed, sorts nested one call depth down, the caller's registers, and the
// faults of arrays on unmapped pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/heap.h"
#include "unit/libc_direct.h"

namespace {

using namespace libc_direct;

struct Record {
    s32 key;
    s32 tag;
};

constexpr u32 kArray = kScratch + 0x1000;

void putRecords(const std::vector<Record>& records) {
    guestWrite(kArray, records.data(), records.size() * sizeof(Record));
}

std::vector<Record> getRecords(size_t n) {
    std::vector<Record> out(n);
    guestRead(kArray, out.data(), n * sizeof(Record));
    return out;
}

// Records with the given keys, tagged with their input position.
std::vector<Record> tagged(const std::vector<s32>& keys) {
    std::vector<Record> out;
    for (size_t i = 0; i < keys.size(); ++i) out.push_back({keys[i], s32(i)});
    return out;
}

class LibcQsort : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        symbols = placeFixtureImage("libc_qsort.so");
        qsortStub = stubFor("qsort");
    }
    u32 fn(const std::string& prefix, const std::string& name) { return symbols.at(prefix + name); }
    u32 get(const std::string& prefix, const std::string& name) { return callGuest(fn(prefix, name), {}); }

    std::map<std::string, u32> symbols;
    u32 qsortStub = 0;
};

TEST_F(LibcQsort, SortsStablyWithArmAndThumbComparators) {
    struct Case {
        const char* label;
        std::vector<s32> keys;
        std::vector<s32> expectedTags;  // input positions in sorted order
        u32 comparisons;
    } cases[] = {
        {"empty", {}, {}, 0},
        {"one element", {42}, {0}, 0},
        {"already sorted", {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}, 5},
        {"reversed", {6, 5, 4, 3, 2, 1}, {5, 4, 3, 2, 1, 0}, 15},
        {"all equal", {7, 7, 7, 7, 7}, {0, 1, 2, 3, 4}, 4},
        {"duplicates keep input order", {3, 1, 2, 3, 1}, {1, 4, 2, 0, 3}, 8},
        {"negative keys", {0, -5, 2147483647, -2147483647 - 1}, {3, 1, 0, 2}, 5},
    };
    for (const char* prefix : {"", "thumb_"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(prefix) + c.label);
            const u32 n = u32(c.keys.size());
            // A record past the end that the sort must never touch.
            std::vector<Record> input = tagged(c.keys);
            input.push_back({-99, -99});
            putRecords(input);
            callGuest(fn(prefix, "sort_records"), {qsortStub, kArray, n});
            std::vector<Record> out = getRecords(n + 1);
            for (u32 i = 0; i < n; ++i) {
                EXPECT_EQ(out[i].tag, c.expectedTags[i]) << "position " << i;
                EXPECT_EQ(out[i].key, c.keys[size_t(c.expectedTags[i])]) << "position " << i;
            }
            EXPECT_EQ(out[n].key, -99);
            EXPECT_EQ(get(prefix, "sort_calls"), c.comparisons);
            if (c.comparisons > 0) {
                // One pair of heap copies for the whole sort, the key's copy first, never the array.
                const u32 a = get(prefix, "sort_first_a"), b = get(prefix, "sort_first_b");
                EXPECT_EQ(get(prefix, "sort_addresses_moved"), 0u);
                EXPECT_NE(a, b);
                for (u32 p : {a, b}) {
                    EXPECT_TRUE(p >= kHeapBase && p < kHeapLimit) << std::hex << p;
                    EXPECT_TRUE(p + sizeof(Record) <= kArray || p >= kArray + n * sizeof(Record)) << std::hex << p;
                }
            }
        }
    }
    EXPECT_EQ(callDepth, 0);
}

TEST_F(LibcQsort, ComparatorCanSortOneDepthFurtherDown) {
    for (const char* prefix : {"", "thumb_"}) {
        SCOPED_TRACE(prefix);
        putRecords(tagged({4, 3, 2, 1}));
        callGuest(fn(prefix, "sort_records_nested"), {qsortStub, kArray, 4});
        std::vector<Record> out = getRecords(4);
        for (s32 i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i)].key, i + 1);
        EXPECT_EQ(get(prefix, "sort_calls"), 6u);
        // Each of the 6 outer comparisons sorted a reversed 3-element array: 3 comparisons each.
        EXPECT_EQ(get(prefix, "sort_inner_calls"), 18u);
        EXPECT_EQ(get(prefix, "sort_inner_unsorted"), 0u);
    }
    EXPECT_EQ(callDepth, 0);
}

// Whatever the comparator does to its own CPU (here: every register, SP and the flags), the
// guest sees qsort return with r0-r14 as it called it.
TEST_F(LibcQsort, CallerRegistersAreUnchangedAfterTheSort) {
    struct Case {
        const char* label;
        u32 comparator;
    } cases[] = {
        {"ARM comparator that trashes its registers", symbols.at("compare_ints_trashing")},
        {"Thumb comparator", callGuest(symbols.at("thumb_sort_comparator"), {})},
    };
    constexpr u32 kOut = kScratch + 0x3000, kArgs = kScratch + 0x3100;
    const u32 patterns[] = {0x44444444, 0x55555555, 0x66666666, 0x77777777, 0x88888888,
                            0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        putRecords(tagged({9, 2, 7, 2}));
        const u32 args[] = {kArray, 4, sizeof(Record), c.comparator};
        guestWrite(kArgs, args, sizeof args);
        callGuest(symbols.at("qsort_regs_probe"), {kOut, qsortStub, kArgs});
        u32 out[17];
        guestRead(kOut, out, sizeof out);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], args[i]) << "r" << i;
        for (int i = 4; i <= 12; ++i) EXPECT_EQ(out[i], patterns[i - 4]) << "r" << i;
        EXPECT_EQ(out[13], out[16]) << "sp";
        EXPECT_EQ(out[14], symbols.at("qsort_regs_probe_return")) << "lr";
        std::vector<Record> sorted = getRecords(4);
        const s32 keys[] = {2, 2, 7, 9}, tags[] = {1, 3, 2, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(sorted[size_t(i)].key, keys[i]);
            EXPECT_EQ(sorted[size_t(i)].tag, tags[i]);
        }
    }
}

// The comparator's two heap copies are made when there is something to compare and given back
// at the end: a second sort of the same element size takes no new heap. A sort of fewer than
// two elements makes none, so an element size no heap could hold does not end the run.
TEST_F(LibcQsort, TemporariesAreMadeOnlyForSortsThatCompare) {
    constexpr u32 kElements = kScratch + 0x40000;
    struct Case {
        const char* label;
        std::vector<s32> keys;
        u32 newBlocks;
        u32 size = 0;  // 0: an element size no block of the heap has been freed with yet
    } cases[] = {
        {"no elements", {}, 0},
        {"one element", {5}, 0},
        {"three elements", {3, 1, 2}, 2},
        {"no elements of a size beyond the heap", {}, 0, 0xFFFFFFF0u},
        {"one element of a size beyond the heap", {5}, 0, 0xFFFFFFF0u},
    };
    u32 size = 0x1F00;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        while (!heapFreeLists[size].empty()) size += 16;
        const u32 elementSize = c.size ? c.size : size;
        for (size_t i = 0; i < c.keys.size(); ++i) guestWrite32(kElements + size * u32(i), u32(c.keys[i]));
        const u32 top = heapTop;
        const u32 n = u32(c.keys.size());
        for (int round = 0; round < 2; ++round) {
            runHandler("qsort", {kElements, n, elementSize, symbols.at("compare_ints_trashing")});
            EXPECT_EQ(heapTop - top, c.newBlocks * (size + 16)) << "round " << round;
            if (c.size == 0) {
                EXPECT_EQ(heapFreeLists[size].size(), c.newBlocks) << "all given back";
            }
        }
        for (u32 i = 1; i < n; ++i)
            EXPECT_LE(s32(guestRead32(kElements + size * (i - 1))), s32(guestRead32(kElements + size * i)));
        size += 16;
    }
}

// An array that reaches an unmapped page ends the run with the fault the sort meets first:
// element 1 is read before element 0, each later element before anything above it.
TEST_F(LibcQsort, ElementsOnUnmappedPagesEndTheRun) {
    struct Case {
        const char* label;
        u32 base, count, size;
        const char* line;
    } cases[] = {
        {"third element past the heap", 0x4FFFFFF8, 4, 4, "invalid memory read addr=0x50000000 size=4 "},
        {"first element straddles, second unmapped", 0x4FFFFFFC, 2, 8, "invalid memory read addr=0x50000004 size=8 "},
        {"first element starts on an unmapped page", 0x2FFFFFFC, 2, 8, "invalid memory read addr=0x2ffffffc size=8 "},
        {"array larger than the address space", kScratch, 0x40000000, 8, "invalid memory read addr=0x50000000 size=8 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EXIT(runHandler("qsort", {c.base, c.count, c.size, 0}), ::testing::ExitedWithCode(2), c.line);
    }
}

}  // namespace
