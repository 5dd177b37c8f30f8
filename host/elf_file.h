#pragma once
// The guest library's ELF structures, read from untrusted bytes. Nothing here touches guest
// memory: every read is checked against the buffer it comes from, and a structure that lies
// outside it raises LibraryError, which the loader reports as a fatal line. Kept apart from the
// loader so that the parsing can be exercised on arbitrary inputs without a guest.
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/types.h"

struct LibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr u32 kPtLoad = 1, kPtDynamic = 2;
constexpr u32 kRelArmAbs32 = 2, kRelArmGlobDat = 21, kRelArmJumpSlot = 22, kRelArmRelative = 23;
// The loader reads its tables from a copy of the image's first bytes; they must lie there.
constexpr u32 kImageCopySize = 0x120000;

constexpr u32 kPfExecute = 1;

struct ProgramHeader {
    u32 type, offset, vaddr, fileSize, memSize, flags;
};

// The dynamic tags the loader uses; a missing tag reads as 0, the last occurrence wins.
struct DynamicTags {
    u32 pltRelSize = 0;     // DT_PLTRELSZ
    u32 hash = 0;           // DT_HASH
    u32 stringTable = 0;    // DT_STRTAB
    u32 symbolTable = 0;    // DT_SYMTAB
    u32 rel = 0;            // DT_REL
    u32 relSize = 0;        // DT_RELSZ
    u32 jmpRel = 0;         // DT_JMPREL
    u32 initArray = 0;      // DT_INIT_ARRAY
    u32 initArraySize = 0;  // DT_INIT_ARRAYSZ
};

struct ElfSymbol {
    std::string_view name;
    u32 value;
    bool defined;  // st_shndx != 0
};

struct ElfRelocation {
    u32 offset, type, symbol;
};

// The library file: header, program headers and dynamic table, by file offset.
class ElfFile {
public:
    explicit ElfFile(std::span<const u8> bytes) : bytes_(bytes) {}
    // The magic word and e_machine (ARM) of a complete ELF header. The other members read the
    // header too: call them only when this holds.
    bool isArm() const;
    u32 programHeaderCount() const;
    // Program header index; throws when it lies outside the file.
    ProgramHeader programHeader(u32 index) const;
    // The bytes a segment copies; throws when they lie outside the file.
    std::span<const u8> segmentBytes(const ProgramHeader& ph) const;
    // The tags of the dynamic table at file offset; throws when it runs past the file.
    DynamicTags dynamicTags(u32 offset) const;

private:
    std::span<const u8> bytes_;
};

// The hash, symbol, string and relocation tables, read from the image copy.
class ImageTables {
public:
    ImageTables(std::span<const u8> image, const DynamicTags& tags) : image_(image), tags_(tags) {}
    // The symbol count, the hash table's second word; throws when the symbols it counts do not fit.
    u32 symbolCount() const;
    ElfSymbol symbol(u32 index) const;
    // Number of entries of a REL table of size bytes (a partial last entry counts); throws when
    // the entries lie outside the image copy.
    u32 relocationCount(u32 offset, u32 size) const;
    ElfRelocation relocation(u32 offset, u32 index) const;

private:
    u32 word(u64 offset, const char* what) const;
    std::span<const u8> image_;
    DynamicTags tags_;
};
