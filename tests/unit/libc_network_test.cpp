// The network stubs: failing socket calls and resolver, and the two address conversions.
#include <gtest/gtest.h>

#include <string>

#include "unit/libc_direct.h"

namespace {

using namespace libc_direct;

constexpr u32 kText = kScratch + 0x30000;

class LibcNetwork : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }
};

TEST_F(LibcNetwork, SocketCallsAndTheResolverFail) {
    for (const char* name : {"socket", "connect", "send", "recvfrom", "select"})
        EXPECT_EQ(call32(name, {2, 1, 0, kText}), 0xFFFFFFFFu) << name;
    guestWrite32(kText, 0x12345678);
    EXPECT_EQ(call32("getaddrinfo", {kText + 8, kText + 16, 0, kText}), 2u);
    EXPECT_EQ(guestRead32(kText), 0x12345678u) << "the result pointer is left alone";
    EXPECT_EQ(call32("freeaddrinfo", {kText}), 0u);
}

// Converted as sscanf("%u.%u.%u.%u") converts: first number in the lowest byte, numbers above
// 255 spill into the next byte, anything after the fourth number is ignored.
TEST_F(LibcNetwork, InetAddrConvertsDottedText) {
    struct Case {
        const char* text;
        u32 expected;
    } cases[] = {
        {"1.2.3.4", 0x04030201},
        {"10.0.0.1", 0x0100000A},
        {"1.2.3", 0xFFFFFFFF},
        {"255.255.255.255", 0xFFFFFFFF},
        {"1.2.3.256", 0x00030201},
        {"1.2.300.4", 0x052C0201},
        {" 1. 2.3.4:80", 0x04030201},    // white space before a number, a trailing port
        {"+1.-1.0.0", 0xFFFFFF01},       // a minus negates in unsigned arithmetic
        {"99999999999.0.0.0", 0x4876E7FF},  // kept modulo 2^32
        {"1..2.3", 0xFFFFFFFF},
        {"1 .2.3.4", 0xFFFFFFFF},        // no white space before a dot
        {"a.b.c.d", 0xFFFFFFFF},
        {"", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        guestWrite(kText, c.text, std::string(c.text).size() + 1);
        EXPECT_EQ(call32("inet_addr", {kText}), c.expected) << '"' << c.text << '"';
    }
    // Text without a NUL that runs into the end of the heap stops there, without a fault.
    guestWrite(0x4FFFFFF9, "1.2.3.4", 7);
    EXPECT_EQ(call32("inet_addr", {0x4FFFFFF9}), 0x04030201u);
}

// One guest buffer serves every call (a block per call would leak guest heap on every call):
// each call rewrites it with its own text and NUL.
TEST_F(LibcNetwork, InetNtoaRewritesOneGuestBuffer) {
    struct Case {
        u32 address;
        std::string text;
    } cases[] = {{0x0100000A, "10.0.0.1"}, {0xFFFFFFFF, "255.255.255.255"}, {0x04030201, "1.2.3.4"}, {0, "0.0.0.0"}};
    const u32 buffer = call32("inet_ntoa", {0});
    EXPECT_TRUE(buffer >= kHeapBase && buffer < kHeapLimit);
    for (const auto& c : cases) {
        EXPECT_EQ(call32("inet_ntoa", {c.address}), buffer);
        EXPECT_EQ(readGuestString(buffer), c.text);
        EXPECT_EQ(guestRead8(buffer + u32(c.text.size())), 0);
    }
}

}  // namespace
