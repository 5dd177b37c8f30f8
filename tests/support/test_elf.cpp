/*
 * Builds a minimal ARM ELF shared object as a byte vector from a TestElf's symbols, relocation
 * tables, init array and loose words, placing each at the fixed offsets the headers declare. It
 * can also find an entry of the built dynamic table again, so tests can overwrite its value
 * afterwards. Every name a Rel refers to must go through symbol() first, because Rel::symbol holds
 * the index that symbol() returns.
 */
#include "support/test_elf.h"

#include <cstring>
#include <stdexcept>

// Both store the value in host byte order at a byte offset and check no bounds, so the caller must
// keep the write inside the vector.
void patch16(std::vector<u8>& bytes, size_t at, u16 value) { std::memcpy(bytes.data() + at, &value, 2); }
void patch32(std::vector<u8>& bytes, size_t at, u32 value) { std::memcpy(bytes.data() + at, &value, 4); }

u32 TestElf::symbol(const std::string& name, u32 value, bool defined) {
    // The lookup is linear and the returned index is one-based, which keeps symbol-table entry 0
    // as the null symbol. A repeated name returns its existing index and keeps its first value and
    // defined flag.
    for (size_t i = 0; i < symbols.size(); ++i)
        if (symbols[i].name == name) return u32(i + 1);
    symbols.push_back({name, value, defined});
    return u32(symbols.size());
}

std::vector<u8> TestElf::build() const {
    // The buffer starts zero-filled, so anything not written below reads as zero: the null symbol,
    // unused table space and the hash chains.
    std::vector<u8> b(kFileSize, 0);
    // ELF header: 32-bit, little-endian, shared object, ARM.
    const u8 ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1, 0};
    std::memcpy(b.data(), ident, sizeof ident);
    patch16(b, 16, 3);
    patch16(b, 18, 40);
    patch32(b, 20, 1);
    patch32(b, 28, kPhOff);
    patch32(b, 36, 0x05000000);
    patch16(b, 40, 52);
    patch16(b, 42, 32);
    patch16(b, 44, 2);
    patch16(b, 46, 40);
    // PT_LOAD: the whole file at image offset 0; PT_DYNAMIC.
    const u32 load[] = {1, 0, 0, 0, kFileSize, kFileSize + extraMemory, 7, 0x1000};
    const u32 dyn[] = {2, kDynOff, kDynOff, kDynOff, 0x100, 0x100, 6, 4};
    std::memcpy(b.data() + kPhOff, load, sizeof load);
    std::memcpy(b.data() + kPhOff + 32, dyn, sizeof dyn);

    // Hash table: one bucket, nchain = symbol count including the null symbol.
    const u32 count = u32(symbols.size() + 1);
    patch32(b, kHashOff, 1);
    patch32(b, kHashOff + 4, count);
    u32 str = 1;  // string 0 is the empty name
    for (size_t i = 0; i < symbols.size(); ++i) {
        const auto& s = symbols[i];
        // Names are packed after the empty string at offset 0, each with its terminator. The check
        // stops the string table before it runs into the relocation table.
        if (kStrOff + str + s.name.size() + 1 > kRelOff) throw std::length_error("TestElf strings");
        std::memcpy(b.data() + kStrOff + str, s.name.c_str(), s.name.size() + 1);
        const size_t at = kSymOff + 16 * (i + 1);
        if (at + 16 > kStrOff) throw std::length_error("TestElf symbols");
        patch32(b, at, str);
        patch32(b, at + 4, s.value);
        patch16(b, at + 14, s.defined ? 1 : 0);
        str += u32(s.name.size() + 1);
    }
    auto writeRel = [&](u32 base, const std::vector<Rel>& table) {
        for (size_t i = 0; i < table.size(); ++i) {
            patch32(b, base + 8 * i, table[i].offset);
            patch32(b, base + 8 * i + 4, (table[i].symbol << 8) | table[i].type);
        }
    };
    writeRel(kRelOff, rel);
    writeRel(kJmpRelOff, jmpRel);
    for (size_t i = 0; i < initArray.size(); ++i) patch32(b, kInitOff + 4 * i, initArray[i]);
    // Loose words go in after the tables, so they can overwrite them. They go in before the
    // dynamic table, which is written last and wins over them.
    for (const auto& [at, value] : words) patch32(b, at, value);

    const u32 tags[][2] = {
        {4, kHashOff},
        {5, kStrOff},
        {6, kSymOff},
        {17, kRelOff},
        {18, u32(8 * rel.size())},
        {23, kJmpRelOff},
        {2, u32(8 * jmpRel.size())},
        {25, kInitOff},
        {27, u32(4 * initArray.size())},
        {0, 0},
    };
    for (size_t i = 0; i < std::size(tags); ++i) {
        patch32(b, kDynOff + 8 * i, tags[i][0]);
        patch32(b, kDynOff + 8 * i + 4, tags[i][1]);
    }
    return b;
}

size_t dynamicEntryOffset(const std::vector<u8>& bytes, u32 tag) {
    // Walks 8-byte entries from the start of the dynamic table. A zero tag ends the walk, but
    // asking for tag 0 itself returns the terminator's offset.
    for (size_t at = TestElf::kDynOff; at + 8 <= bytes.size(); at += 8) {
        u32 t;
        std::memcpy(&t, bytes.data() + at, 4);
        if (t == tag) return at;
        if (t == 0) break;
    }
    throw std::out_of_range("no such dynamic tag");
}
