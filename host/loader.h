#pragma once
// The guest library loader: places the ARM library's segments at 0x10000000, builds the table
// of its exported symbols and links it. Internal pointers move to the base, four data objects
// the C library would provide come from the host-data region, and every other undefined symbol
// becomes an import stub. It runs once, inside bootHost (host/boot.h).
//
// Stable interface for the rest of the host:
//   guestSymbols          exported name -> guest address (Thumb bit kept), plus "__init_<j>"
//   exportedAddress(name) the guest address of an exported symbol, if there is one
//   readGuestGlobal(name) the 32-bit word at an exported symbol, 0 when not exported
//   libraryFile           the library's bytes, kept for the whole run
// The guest's standard FILE records ("__sF") are entered into the stdio tables through
// registerStandardStreams (libc/files.h), which also owns stdStreamsBase.
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/elf_file.h"
#include "host/types.h"

extern std::vector<u8> libraryFile;
extern std::unordered_map<std::string, u32> guestSymbols;

// What the relocation passes share.
struct LoaderContext {
    std::span<const u8> image;  // copy of the image's first kImageCopySize bytes
    DynamicTags tags;
    u32 dataCursor = 0;     // next free guest address for supplied data objects
};

// The first slot for supplied data objects, and the value behind "__stack_chk_guard".
constexpr u32 kDataImportBase = 0x21010000;
constexpr u32 kStackGuardValue = 0xC0DE7A5Eu;

// Loads and links bytes as the guest library: ELF check, library region, segments, dynamic
// table, symbols and both relocation passes. A bad file ends the run with a "FATAL: ..." line;
// a segment or relocated word outside the library region ends it with the guest fault line.
// Returns the dynamic tags (the boot sequence reads the init array from them).
const DynamicTags& loadLibrary(const std::vector<u8>& bytes);
// One pass over the REL table of size bytes at image offset offset.
void applyRelocations(LoaderContext& context, u32 offset, u32 size);
// Drops the image copy once the boot sequence no longer needs it.
void releaseImageCopy();

// Name's guest address; nothing (and no insertion) when name is not exported.
std::optional<u32> exportedAddress(const std::string& name);
// The word at name's guest address; 0 (and no insertion) when name is not exported.
u32 readGuestGlobal(const std::string& name);
