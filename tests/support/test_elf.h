#pragma once
// A minimal ARM ELF shared object built in memory, for loader tests that need exact table
// contents or broken files. One PT_LOAD segment maps the whole file at image offset 0, so file
// offsets and image offsets coincide; a PT_DYNAMIC header points at the dynamic table.
#include <string>
#include <vector>

#include "host/types.h"

struct TestElf {
    // Fixed layout of the built file.
    static constexpr u32 kPhOff = 52;
    static constexpr u32 kHashOff = 0x100, kSymOff = 0x200, kStrOff = 0x600, kRelOff = 0x800;
    static constexpr u32 kJmpRelOff = 0x900, kDynOff = 0xA00, kInitOff = 0xB00, kDataOff = 0x1000;
    static constexpr u32 kFileSize = 0x1400;

    struct Symbol {
        std::string name;
        u32 value;
        bool defined;
    };
    struct Rel {
        u32 offset, type, symbol;  // symbol: index into symbols + 1 (0 is the null symbol)
    };

    std::vector<Symbol> symbols;
    std::vector<Rel> rel, jmpRel;
    std::vector<u32> initArray;             // absolute values are written as is (no relocation)
    std::vector<std::pair<u32, u32>> words;  // image offset -> initial word
    u32 extraMemory = 0;                     // p_memsz beyond the file

    // Index of a symbol for Rel::symbol, adding it when new.
    u32 symbol(const std::string& name, u32 value = 0, bool defined = false);
    std::vector<u8> build() const;
};

void patch16(std::vector<u8>& bytes, size_t at, u16 value);
void patch32(std::vector<u8>& bytes, size_t at, u32 value);
// Offset of the first dynamic entry with tag in a built TestElf (its value is at + 4).
size_t dynamicEntryOffset(const std::vector<u8>& bytes, u32 tag);
