/*
 * Reads ELF structures out of byte spans with bounds checks. ElfFile walks the file's header,
 * program headers and dynamic table by file offset. ImageTables reads the symbol, string and
 * relocation tables inside the image copy, at the addresses the dynamic tags give. Every failed
 * bound throws LibraryError naming the structure.
 */
#include "host/elf_file.h"

#include <cstring>

namespace {

constexpr u32 kElfHeaderSize = 52, kProgramHeaderSize = 32, kSymbolSize = 16, kRelSize = 8, kDynSize = 8;

// memcpy reads a word at any byte offset without needing an aligned access.
u32 load32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
u16 load16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// Compares against the remaining length instead of adding, so offset plus size cannot wrap: with
// 100 bytes, offset 96 and size 8 fail because 8 > 4.
bool fits(std::span<const u8> in, u64 offset, u64 size) { return offset <= in.size() && size <= in.size() - offset; }

[[noreturn]] void outsideFile(const char* what) {
    throw LibraryError(std::string("bad library: ") + what + " outside the file");
}
[[noreturn]] void outsideImage(const char* what) {
    throw LibraryError(std::string("bad library: ") + what + " outside the first 0x120000 bytes of the image");
}

}  // namespace

bool ElfFile::isArm() const {
    return bytes_.size() >= kElfHeaderSize && load32(bytes_.data()) == 0x464C457F && load16(bytes_.data() + 18) == 40;
}

u32 ElfFile::programHeaderCount() const { return load16(bytes_.data() + 44); }

ProgramHeader ElfFile::programHeader(u32 index) const {
    // The table offset is the header word at 28 and the entry stride is the halfword at 42; 64-bit
    // arithmetic keeps their product from wrapping.
    const u64 at = u64(load32(bytes_.data() + 28)) + u64(index) * load16(bytes_.data() + 42);
    if (!fits(bytes_, at, kProgramHeaderSize)) outsideFile("program header");
    const u8* p = bytes_.data() + at;
    // The header word at offset 12 is not read.
    return {load32(p), load32(p + 4), load32(p + 8), load32(p + 16), load32(p + 20), load32(p + 24)};
}

std::span<const u8> ElfFile::segmentBytes(const ProgramHeader& ph) const {
    if (!fits(bytes_, ph.offset, ph.fileSize)) outsideFile("segment");
    return bytes_.subspan(ph.offset, ph.fileSize);
}

DynamicTags ElfFile::dynamicTags(u32 offset) const {
    DynamicTags tags;
    for (u64 at = offset;; at += kDynSize) {
        if (!fits(bytes_, at, kDynSize)) outsideFile("dynamic table");
        const u32 tag = load32(bytes_.data() + at), value = load32(bytes_.data() + at + 4);
        switch (tag) {
            // A zero tag ends the table; a table without one runs to the end of the file and
            // throws.
            case 0: return tags;
            case 2: tags.pltRelSize = value; break;
            case 4: tags.hash = value; break;
            case 5: tags.stringTable = value; break;
            case 6: tags.symbolTable = value; break;
            case 17: tags.rel = value; break;
            case 18: tags.relSize = value; break;
            case 23: tags.jmpRel = value; break;
            case 25: tags.initArray = value; break;
            case 27: tags.initArraySize = value; break;
            default: break;
        }
    }
}

u32 ImageTables::word(u64 offset, const char* what) const {
    if (!fits(image_, offset, 4)) outsideImage(what);
    return load32(image_.data() + offset);
}

u32 ImageTables::symbolCount() const {
    const u32 n = word(u64(tags_.hash) + 4, "hash table");
    if (!fits(image_, tags_.symbolTable, u64(n) * kSymbolSize)) outsideImage("symbol table");
    return n;
}

ElfSymbol ImageTables::symbol(u32 index) const {
    const u64 at = tags_.symbolTable + u64(index) * kSymbolSize;
    if (!fits(image_, at, kSymbolSize)) outsideImage("symbol");
    const u8* p = image_.data() + at;
    const u64 name = u64(tags_.stringTable) + load32(p);
    // The name must start inside the image and reach a NUL before its end, or the string view
    // would run past it.
    if (name >= image_.size()) outsideImage("symbol name");
    const void* nul = std::memchr(image_.data() + name, 0, image_.size() - name);
    if (!nul) outsideImage("symbol name");
    const char* start = reinterpret_cast<const char*>(image_.data() + name);
    return {std::string_view(start, size_t(static_cast<const char*>(nul) - start)), load32(p + 4),
            load16(p + 14) != 0};
}

u32 ImageTables::relocationCount(u32 offset, u32 size) const {
    // Rounds up: 17 bytes give 3 entries.
    const u64 count = (u64(size) + kRelSize - 1) / kRelSize;
    if (count != 0 && !fits(image_, offset, count * kRelSize)) outsideImage("relocation table");
    return u32(count);
}

ElfRelocation ImageTables::relocation(u32 offset, u32 index) const {
    const u64 at = offset + u64(index) * kRelSize;
    const u32 info = word(at + 4, "relocation table");
    // The info word splits into a type in its low byte and a symbol index above it: 0x516 is type
    // 22 (a jump slot) for symbol 5.
    return {word(at, "relocation table"), info & 0xFF, info >> 8};
}
