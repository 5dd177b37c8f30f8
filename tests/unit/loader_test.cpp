// The library loader: relocations and supplied data objects on a compiled fixture and on
// hand-built tables, the symbol table, and bad library files, each ending with its own line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/adapter.h"
#include "host/dispatch.h"
#include "host/loader.h"
#include "host/memory.h"
#include "libc/files.h"
#include "support/boot_fixture.h"
#include "support/guest_env.h"
#include "support/test_elf.h"

namespace {

u32 probeHandler(u32 x) { return x * 3; }

// The compiled fixture links with -z nocombreloc, so its data relocations run in the order
// of data_objects.S: the standard records first, then one slot per other reference.
TEST(LoaderFixture, SuppliedDataObjectsTakeConsecutiveSlots) {
    VQ_RUN_IN_FRESH_PROCESS();
    registerHandler("loader_probe", adapt<probeHandler>());
    VQ_BOOT_FIXTURE("loader_links.so");
    const u32 objects = guestExport("data_objects");
    const u32 base = kDataImportBase;
    struct Case {
        const char* what;
        u32 slot, content;
    } cases[] = {
        {"__sF", base, 0},
        {"__page_size", base + 252, 4096},  // no realignment after the three 84-byte records
        {"__sF + 84", base + 84, 0},
        {"__page_size again", base + 252 + 16, 4096},
        {"__dso_handle", base + 252 + 32, 0},
        {"__stack_chk_guard", base + 252 + 48, kStackGuardValue},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(guestRead32(objects + 4 * u32(i)), cases[i].slot);
        EXPECT_EQ(guestRead32(cases[i].slot), cases[i].content);
    }
    EXPECT_EQ(stdStreamsBase, base);
    EXPECT_EQ(guestFiles[base], stdin);
    EXPECT_EQ(guestFiles[base + 84], stdout);
    EXPECT_EQ(guestFiles[base + 168], stderr);
}

TEST(LoaderFixture, CodeAndDataSeeTheirRelocatedWords) {
    registerHandler("loader_probe", adapt<probeHandler>());
    VQ_BOOT_FIXTURE("loader_links.so");
    const u32 shared = guestExport("shared_value");
    const u32 moved = guestExport("moved_words");
    EXPECT_EQ(guestRead32(moved), shared + 4);      // R_ARM_RELATIVE: local_value
    EXPECT_EQ(guestRead32(moved + 4), shared + 8);  // R_ARM_ABS32 with its addend in place
    EXPECT_EQ(callGuest(guestExport("read_shared"), {}), 7u);  // R_ARM_GLOB_DAT
    // R_ARM_JUMP_SLOT and an R_ARM_ABS32 against the same import share one stub.
    const u32 stub = stubAddresses.at("loader_probe");
    EXPECT_EQ(guestRead32(guestExport("data_objects") + 24), stub);
    EXPECT_EQ(callGuest(guestExport("call_probe"), {5}), 15u + 18u);
    // The library's imports follow the 240 JNIEnv and 8 JavaVM slot stubs.
    EXPECT_EQ(stub, kStubBase + 8 * 248);
    // Both constructors ran in order, after linking.
    EXPECT_EQ(readGuestGlobal("constructed"), 19u);
}

TEST(LoaderFixture, ReadGuestGlobalAnswersZeroForNamesNotExported) {
    VQ_BOOT_FIXTURE("loader_links.so");
    EXPECT_EQ(readGuestGlobal("shared_value"), 7u);
    const size_t count = guestSymbols.size();
    EXPECT_EQ(readGuestGlobal("not_exported_anywhere"), 0u);
    EXPECT_EQ(guestSymbols.size(), count);
    EXPECT_EQ(guestSymbols.count("not_exported_anywhere"), 0u);
    // Undefined symbols are imports, not exports.
    EXPECT_EQ(guestSymbols.count("loader_probe"), 0u);
}

// Hand-built tables for the exact relocation rules.
TEST(LoaderTables, EachRelocationTypeAsTheLinkerMeansIt) {
    VQ_RUN_IN_FRESH_PROCESS();
    ensureGuestRuntime();
    TestElf elf;
    const u32 d = TestElf::kDataOff;
    const u32 defined = elf.symbol("defined_thing", 0x100, true);
    const u32 memcpySym = elf.symbol("memcpy");
    const u32 sf = elf.symbol("__sF");
    const u32 page = elf.symbol("__page_size");
    elf.words = {{d, 0x1234}, {d + 4, 8}, {d + 8, 0xAAAA}, {d + 12, 0xBBBB}, {d + 16, 84}, {d + 24, 0x5555}};
    elf.rel = {
        {d, 23, 0},            // R_ARM_RELATIVE
        {d + 4, 2, defined},   // R_ARM_ABS32 against a defined symbol
        {d + 8, 21, memcpySym},  // R_ARM_GLOB_DAT against an import
        {d + 16, 2, sf},       // R_ARM_ABS32 against "__sF": the stdout record
        {d + 20, 21, page},
        {d + 24, 3, defined},  // R_ARM_REL32 is not applied
    };
    elf.jmpRel = {{d + 12, 22, memcpySym}};  // R_ARM_JUMP_SLOT: the same stub again
    const std::string err = captureStderr([&] { loadLibrary(elf.build()); });
    EXPECT_EQ(err, "unknown reloc type 3\n");
    const u32 lib = kLibBase;
    EXPECT_EQ(guestRead32(lib + d), 0x10001234u);
    EXPECT_EQ(guestRead32(lib + d + 4), 0x10000108u);
    EXPECT_EQ(guestRead32(lib + d + 8), stubAddresses.at("memcpy"));
    EXPECT_EQ(guestRead32(lib + d + 12), stubAddresses.at("memcpy"));
    EXPECT_EQ(guestRead32(lib + d + 16), kDataImportBase + 84);
    EXPECT_EQ(guestRead32(lib + d + 20), kDataImportBase + 252);
    EXPECT_EQ(guestRead32(lib + d + 24), 0x5555u);
    EXPECT_EQ(guestSymbols.at("defined_thing"), 0x10000100u);
    EXPECT_EQ(guestSymbols.count("memcpy"), 0u);
}

// Memory past a segment's file bytes is zero even where an earlier image left bytes behind.
TEST(LoaderTables, BytesPastTheFileSizeAreZero) {
    VQ_RUN_IN_FRESH_PROCESS();
    ensureGuestRuntime();
    mapGuestRegion(kLibBase, kLibSize);
    const std::vector<u8> junk(0x3000, 0xEE);
    guestWrite(kLibBase, junk.data(), junk.size());
    TestElf elf;
    elf.extraMemory = 0x1000;
    loadLibrary(elf.build());
    for (u32 at = TestElf::kFileSize; at < TestElf::kFileSize + 0x1000; at += 4)
        ASSERT_EQ(guestRead32(kLibBase + at), 0u) << std::hex << at;
}

struct BadLibrary {
    const char* name;
    void (*damage)(std::vector<u8>&);
    int code;
    const char* line;
};

// The library is the user's file: every inconsistency ends the run with one clear line. Inputs
// the loader fuzzer (tests/fuzz) turns up belong in this table too.
const BadLibrary kBadLibraries[] = {
    {"empty file", [](std::vector<u8>& b) { b.clear(); }, 1, "^FATAL: not an ARM ELF\n$"},
    {"truncated header", [](std::vector<u8>& b) { b.resize(40); }, 1, "^FATAL: not an ARM ELF\n$"},
    {"wrong magic", [](std::vector<u8>& b) { b[1] = 'X'; }, 1, "^FATAL: not an ARM ELF\n$"},
    {"x86 machine", [](std::vector<u8>& b) { patch16(b, 18, 3); }, 1, "^FATAL: not an ARM ELF\n$"},
    {"truncated after the headers", [](std::vector<u8>& b) { b.resize(0x200); }, 1,
     "^FATAL: bad library: segment outside the file\n$"},
    {"program headers past the end", [](std::vector<u8>& b) { patch32(b, 28, 0xFFFFFFF0); }, 1,
     "^FATAL: bad library: program header outside the file\n$"},
    {"too many program headers", [](std::vector<u8>& b) { patch16(b, 44, 0xFFFF); }, 1,
     "^FATAL: bad library: program header outside the file\n$"},
    {"segment offset past the end", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 4, 0x7FFFFFFF); }, 1,
     "^FATAL: bad library: segment outside the file\n$"},
    {"segment size wrapping", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 16, 0xFFFFFFFF); }, 1,
     "^FATAL: bad library: segment outside the file\n$"},
    {"no dynamic header", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 32, 6); }, 1,
     "^FATAL: bad library: no dynamic table\n$"},
    {"dynamic table past the end", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 36, 0x13FC); }, 1,
     "^FATAL: bad library: dynamic table outside the file\n$"},
    {"dynamic table without its end",
     [](std::vector<u8>& b) {
         for (size_t at = TestElf::kDynOff; at < b.size(); at += 8) patch32(b, at, 0x7000);
     },
     1, "^FATAL: bad library: dynamic table outside the file\n$"},
    {"hash table beyond the image copy", [](std::vector<u8>& b) { patch32(b, dynamicEntryOffset(b, 4) + 4, 0x120000); },
     1, "^FATAL: bad library: hash table outside the first 0x120000 bytes of the image\n$"},
    {"symbol count larger than the table", [](std::vector<u8>& b) { patch32(b, TestElf::kHashOff + 4, 0x10000000); }, 1,
     "^FATAL: bad library: symbol table outside the first 0x120000 bytes of the image\n$"},
    {"symbol name offset wild", [](std::vector<u8>& b) { patch32(b, TestElf::kSymOff + 16, 0xFFFFFF00); }, 1,
     "^FATAL: bad library: symbol name outside the first 0x120000 bytes of the image\n$"},
    {"string table at the edge of the copy",
     [](std::vector<u8>& b) { patch32(b, dynamicEntryOffset(b, 5) + 4, 0x120000 - 1); }, 1,
     "^FATAL: bad library: symbol name outside the first 0x120000 bytes of the image\n$"},
    {"relocation table size huge", [](std::vector<u8>& b) { patch32(b, dynamicEntryOffset(b, 18) + 4, 0xFFFFFFF8); }, 1,
     "^FATAL: bad library: relocation table outside the first 0x120000 bytes of the image\n$"},
    {"relocation naming a symbol past the table",
     [](std::vector<u8>& b) { patch32(b, TestElf::kRelOff + 4, (0xFFFFFFu << 8) | 2); }, 1,
     "^FATAL: bad library: symbol outside the first 0x120000 bytes of the image\n$"},
    // Segments and relocated words outside the library region fault like guest accesses.
    {"segment beyond the library region", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 8, 0x600000); }, 2,
     "^invalid memory write addr=0x10600000 size=5120 pc="},
    {"segment wrapping into the stub region", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 8, 0x10000000); },
     2, "^invalid memory write addr=0x20000000 size=5120 pc="},
    {"segment running off the region's end", [](std::vector<u8>& b) { patch32(b, TestElf::kPhOff + 8, 0x4FF000); }, 2,
     "^invalid memory write addr=0x10500000 size=1024 pc="},
    {"relocated word in another region", [](std::vector<u8>& b) { patch32(b, TestElf::kRelOff, 0x30000000); }, 2,
     "^invalid memory read addr=0x40000000 size=4 pc="},
    {"relocated word straddling the region's end", [](std::vector<u8>& b) { patch32(b, TestElf::kRelOff, 0x4FFFFE); },
     2, "^invalid memory read addr=0x10500000 size=2 pc="},
};

TEST(LoaderBadLibraries, EndWithAClearLine) {
    ensureGuestRuntime();
    TestElf elf;
    elf.rel = {{TestElf::kDataOff, kRelArmAbs32, elf.symbol("some_import")}};
    for (const auto& c : kBadLibraries) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = elf.build();
        c.damage(bytes);
        EXPECT_EXIT(loadLibrary(bytes), ::testing::ExitedWithCode(c.code), c.line);
    }
}

// A whole file larger than the library region: the segment faults where the region ends.
TEST(LoaderBadLibraries, SegmentLargerThanTheRegionFaultsAtItsEnd) {
    ensureGuestRuntime();
    TestElf elf;
    std::vector<u8> bytes = elf.build();
    bytes.resize(kLibSize + 0x2000);
    patch32(bytes, TestElf::kPhOff + 16, u32(bytes.size()));
    EXPECT_EXIT(loadLibrary(bytes), ::testing::ExitedWithCode(2), "^invalid memory write addr=0x10500000 size=8192 pc=");
}

}  // namespace
