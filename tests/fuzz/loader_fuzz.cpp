// libFuzzer target for the loader's reading of library files. It walks a file the way
// loadLibrary does (header, program headers, segments placed into the library region, dynamic
// table, the image copy, symbols, both relocation tables and the symbols they name) with every
// host-side read going through ElfFile and ImageTables; AddressSanitizer catches any read
// outside their buffers. A bad file must surface only as LibraryError.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/elf_file.h"

namespace {

constexpr u32 kLibSize = 0x500000;

void walk(std::span<const u8> bytes) {
    const ElfFile file(bytes);
    if (!file.isArm()) return;
    // Only the first kImageCopySize bytes of the region feed the tables.
    // It starts zero-filled; only what the previous input wrote is cleared again.
    static std::vector<u8> image(kImageCopySize);
    static size_t dirtyEnd = 0;
    std::fill(image.begin(), image.begin() + ptrdiff_t(dirtyEnd), 0);
    dirtyEnd = 0;
    bool haveDynamic = false;
    u32 dynamicOffset = 0;
    for (u32 i = 0, n = file.programHeaderCount(); i < n; ++i) {
        const ProgramHeader ph = file.programHeader(i);
        if (ph.type == kPtLoad && ph.fileSize != 0) {
            const auto segment = file.segmentBytes(ph);
            // The loader stops (with a guest fault) where a segment leaves the region.
            if (ph.vaddr >= kLibSize) return;
            const size_t inside = std::min<size_t>(segment.size(), kLibSize - ph.vaddr);
            if (ph.vaddr < kImageCopySize) {
                const size_t n = std::min<size_t>(inside, kImageCopySize - ph.vaddr);
                std::memcpy(image.data() + ph.vaddr, segment.data(), n);
                dirtyEnd = std::max<size_t>(dirtyEnd, ph.vaddr + n);
            }
            if (inside < segment.size()) return;
        }
        if (ph.type == kPtDynamic) {
            haveDynamic = true;
            dynamicOffset = ph.offset;
        }
    }
    if (!haveDynamic) return;
    const DynamicTags tags = file.dynamicTags(dynamicOffset);
    const ImageTables tables(image, tags);
    size_t names = 0;
    for (u32 i = 1, n = tables.symbolCount(); i < n; ++i) names += tables.symbol(i).name.size();
    for (auto [offset, size] : {std::pair{tags.rel, tags.relSize}, std::pair{tags.jmpRel, tags.pltRelSize}}) {
        for (u32 i = 0, n = tables.relocationCount(offset, size); i < n; ++i) {
            const ElfRelocation rel = tables.relocation(offset, i);
            if (rel.type == kRelArmAbs32 || rel.type == kRelArmGlobDat || rel.type == kRelArmJumpSlot)
                names += tables.symbol(rel.symbol).name.size();
        }
    }
    // Keep the walk from being optimised away.
    static volatile size_t sink;
    sink = names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        walk(std::span<const u8>(data, size));
    } catch (const LibraryError&) {
    }
    return 0;
}
