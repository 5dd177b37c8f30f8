// The frame-row filter inside memcpy/memmove: which copies it looks at, how it holds changed
// pixels of rows 220/221 during field play, and when it lets everything through. The tests
// drive the frame driver's inputs (active, now, acceptUntil) themselves.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "host/config.h"
#include "libc/strip_filter.h"
#include "unit/libc_calls.h"

namespace {

using namespace libc_test;

constexpr u32 kFrame = kScratch + 0x300000;  // the game's 512x256 RGB565 picture
constexpr u32 kSource = kScratch + 0x380000;
constexpr u32 kRow220 = kFrame + 0x37000, kRow221 = kFrame + 0x37400;

using Row = std::array<u16, 384>;

Row plainRow(u16 base) {
    Row r;
    for (u32 i = 0; i < 384; ++i) r[i] = u16(base + i);
    return r;
}

// The row with pixels [first, first + count) set to value.
Row changed(Row r, u32 first, u32 count, u16 value) {
    for (u32 i = first; i < first + count; ++i) r[i] = value;
    return r;
}

class StripFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepare();
        noStripFix = false;
        stripFilter = StripFilter{};
        stripFilter.frameBase = kFrame;
    }
    void TearDown() override { noStripFix = false; }

    // Field play that began at game time 0 (so the first 1500 ms pass everything), now at ms.
    static void fieldPlayAt(s64 ms) {
        stripFilter.active = true;
        stripFilter.acceptUntil = 1500;
        stripFilter.now = ms;
    }

    // Copies pixels with the guest's memcpy (or memmove) to dst; returns what dst then shows.
    static Row copy(u32 dst, const Row& pixels, u32 n = 768, const char* name = "memcpy") {
        guestWrite(kSource, pixels.data(), 768);
        guestWrite(kSource + 768, "\x11\x22", 2);
        EXPECT_EQ(call32(name, {dst, kSource, n}), dst);
        Row source;
        guestRead(kSource, source.data(), 768);
        EXPECT_EQ(source, pixels) << "the guest's source bytes never change";
        Row shown;
        guestRead(dst, shown.data(), 768);
        return shown;
    }
};

// Only a 768-byte copy to the very start of row 220 or 221 of a known picture is looked at;
// every other copy passes as it is and leaves the filter's state alone.
TEST_F(StripFilterTest, OtherCopiesPassUntouched) {
    const Row base = plainRow(0x100), dirty = changed(base, 10, 10, 0xFFFF);
    struct Case {
        const char* label;
        u32 dst, n;
        u32 frameBase;
        bool noFix;
    } cases[] = {
        {"no picture uploaded yet", kRow220, 768, 0, false},
        {"767 bytes", kRow220, 767, kFrame, false},
        {"769 bytes", kRow220, 769, kFrame, false},
        {"two bytes into the row", kRow220 + 2, 768, kFrame, false},
        {"row 219", kRow220 - 1024, 768, kFrame, false},
        {"row 222", kRow221 + 1024, 768, kFrame, false},
        {"below the picture", kFrame - 0x400, 768, kFrame + 0x37400, false},
        {"--no-strip-fix", kRow220, 768, kFrame, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A state in which a filtered copy of dirty would show base.
        stripFilter = StripFilter{};
        stripFilter.frameBase = kFrame;
        fieldPlayAt(5000);
        copy(kRow220, base);
        stripFilter.frameBase = c.frameBase;
        noStripFix = c.noFix;
        std::vector<u8> before(sizeof stripFilter);
        std::memcpy(before.data(), &stripFilter, sizeof stripFilter);

        Row shown = copy(c.dst, dirty, c.n);
        if (c.n < 768) shown[383] = dirty[383];  // the last pixel was only half copied
        EXPECT_EQ(shown, dirty);
        EXPECT_EQ(std::memcmp(before.data(), &stripFilter, sizeof stripFilter), 0) << "state changed";
        noStripFix = false;
    }
}

TEST_F(StripFilterTest, FirstCopyIntoARowBecomesItsSnapshot) {
    fieldPlayAt(5000);
    const Row a = plainRow(0x200), b = plainRow(0x900);
    EXPECT_EQ(copy(kRow221, a), a);
    EXPECT_TRUE(stripFilter.haveSnapshot[1]);
    EXPECT_FALSE(stripFilter.haveSnapshot[0]);
    EXPECT_EQ(std::memcmp(stripFilter.snapshot[1], a.data(), 768), 0);
    EXPECT_EQ(copy(kRow220, b), b) << "each row has its own first copy";
}

// In field play a changed pixel keeps its previous value until the game's value returns to it.
TEST_F(StripFilterTest, ChangedPixelsAreHeldUntilTheirValueReturns) {
    fieldPlayAt(2000);
    const Row a = plainRow(0x100);
    const Row b = changed(a, 40, 10, 0xF800);
    const Row c = changed(a, 40, 10, 0x07E0);
    struct Step {
        const char* label;
        Row raw;
        Row shown;
    } steps[] = {
        {"first copy", a, a},
        {"ten pixels change: the old values show", b, a},
        {"the same raw pixels again", b, a},
        {"the raw values return: shown and released", a, a},
        {"a new change is held anew", b, a},
        {"a third value keeps the first held value", c, a},
        {"back to the second value: still held", b, a},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        EXPECT_EQ(copy(kRow220, s.raw), s.shown);
        EXPECT_EQ(std::memcmp(stripFilter.snapshot[0], s.raw.data(), 768), 0) << "the snapshot follows the raw pixels";
    }
    EXPECT_EQ(stripFilter.held[0][40], 1);
    EXPECT_EQ(stripFilter.heldValue[0][40], a[40]);
}

// A copy that differs from the row's previous one in 101 pixels or more is a redraw: it passes
// whole and opens 1500 ms of pass-through for both rows; exactly 100 is still filtered.
TEST_F(StripFilterTest, LargeChangesOpenAPassThroughWindow) {
    fieldPlayAt(3000);
    const Row a = plainRow(0x100), a1 = plainRow(0x3000);
    copy(kRow220, a);
    copy(kRow221, a1);

    EXPECT_EQ(copy(kRow220, changed(a, 0, 100, 0x1234)), a) << "100 pixels: filtered";
    EXPECT_EQ(stripFilter.acceptUntil, 1500);
    copy(kRow220, a);  // release

    const Row redraw = changed(a, 0, 101, 0x4321);
    EXPECT_EQ(copy(kRow220, redraw), redraw) << "101 pixels: passes whole";
    EXPECT_EQ(stripFilter.acceptUntil, 3000 + 1500);

    stripFilter.now = 4499;
    const Row small = changed(a1, 5, 3, 0x5555);
    EXPECT_EQ(copy(kRow221, small), small) << "the window covers the other row too";
    stripFilter.now = 4500;
    EXPECT_EQ(copy(kRow221, changed(a1, 5, 3, 0x6666)), small) << "window over: held again";
}

// While the window is open (right after field play begins, or after a redraw) and outside
// field play, every copy passes and releases held pixels as they are copied.
TEST_F(StripFilterTest, PassThroughReleasesHeldPixels) {
    const Row a = plainRow(0x100);
    const Row b = changed(changed(a, 7, 4, 0xAAAA), 20, 4, 0xBBBB);
    const Row c = changed(b, 20, 4, 0xCCCC);  // pixels 7-10 as in b, 20-23 changed again
    struct Case {
        const char* label;
        bool active;
        s64 now, acceptUntil;
    } cases[] = {
        {"within the first 1500 ms of field play", true, 1499, 1500},
        {"outside field play", false, 9000, 0},
    };
    for (const auto& c0 : cases) {
        SCOPED_TRACE(c0.label);
        stripFilter = StripFilter{};
        stripFilter.frameBase = kFrame;
        fieldPlayAt(5000);
        copy(kRow220, a);
        EXPECT_EQ(copy(kRow220, b), a);  // both groups held
        stripFilter.active = c0.active;
        stripFilter.now = c0.now;
        stripFilter.acceptUntil = c0.acceptUntil;
        EXPECT_EQ(copy(kRow220, c), c);
        for (u32 i : {7u, 20u}) EXPECT_EQ(stripFilter.held[0][i], 0) << i;
        fieldPlayAt(5000);
        EXPECT_EQ(copy(kRow220, c), c) << "released pixels stay released";
    }
}

TEST_F(StripFilterTest, MemmoveIsFilteredTheSameWay) {
    fieldPlayAt(2000);
    const Row a = plainRow(0x100), b = changed(a, 0, 5, 0);
    copy(kRow221, a, 768, "memmove");
    EXPECT_EQ(copy(kRow221, b, 768, "memmove"), a);
}

TEST_F(StripFilterTest, SnapshotsBelongToTheRowNotToTheBuffer) {
    fieldPlayAt(2000);
    const Row a = plainRow(0x100), b = changed(a, 0, 5, 0);
    copy(kRow220, a);
    stripFilter.frameBase = kFrame + 0x40000;  // the game uploads another buffer
    EXPECT_EQ(copy(kRow220 + 0x40000, b), a);
}

}  // namespace
