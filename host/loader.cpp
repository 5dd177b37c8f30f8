#include "host/loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/guest_code.h"
#include "host/memory.h"
#include "host/process.h"
#include "libc/files.h"
#include "platform/pages.h"

std::vector<u8> libraryFile;
std::unordered_map<std::string, u32> guestSymbols;

static LoaderContext loader;

constexpr u32 kDataSlotSize = 16;

// A segment is copied page by page into the library region; one that reaches past the region
// faults where it leaves it. It is never written into another region, whatever its address.
static void placeSegment(u32 vaddr, std::span<const u8> bytes) {
    const u32 size = u32(bytes.size());
    if (size == 0) return;
    if (vaddr >= kLibSize) guestFault("write", kLibBase + vaddr, size);
    const u32 inside = std::min(size, kLibSize - vaddr);
    guestWrite(kLibBase + vaddr, bytes.data(), inside);
    if (inside < size) guestFault("write", kLibBase + kLibSize, size - inside);
}

// The address a relocation's symbol stands for.
static u32 resolveSymbol(LoaderContext& context, const ElfSymbol& sym) {
    if (sym.defined) return sym.value + kLibBase;
    if (sym.name == "__sF") {
        if (stdStreamsBase == 0) {
            registerStandardStreams(context.dataCursor);
            context.dataCursor += kStdStreamsSize;
        }
        return stdStreamsBase;
    }
    // The other three get a slot per relocation, not per name.
    if (sym.name == "__page_size" || sym.name == "__dso_handle" || sym.name == "__stack_chk_guard") {
        const u32 slot = context.dataCursor;
        context.dataCursor += kDataSlotSize;
        if (sym.name == "__page_size") guestWrite32(slot, 4096);
        if (sym.name == "__stack_chk_guard") guestWrite32(slot, kStackGuardValue);
        return slot;
    }
    return importStub(std::string(sym.name));
}

void applyRelocations(LoaderContext& context, u32 offset, u32 size) {
    const ImageTables tables(context.image, context.tags);
    const u32 count = tables.relocationCount(offset, size);
    for (u32 i = 0; i < count; ++i) {
        const ElfRelocation rel = tables.relocation(offset, i);
        const u32 at = kLibBase + rel.offset;
        const bool reads = rel.type == kRelArmRelative || rel.type == kRelArmAbs32;
        const bool known = reads || rel.type == kRelArmGlobDat || rel.type == kRelArmJumpSlot;
        if (!known) {
            std::fprintf(stderr, "unknown reloc type %u\n", rel.type);
            continue;
        }
        // Relocated words live in the library region; an offset beyond it must not reach
        // another region through the address wrapping around.
        if (rel.offset >= kLibSize) guestFault(reads ? "read" : "write", at, 4);
        if (rel.type == kRelArmRelative) {
            guestWrite32(at, guestRead32(at) + kLibBase);
            continue;
        }
        const u32 s = resolveSymbol(context, tables.symbol(rel.symbol));
        if (rel.type == kRelArmAbs32)
            guestWrite32(at, guestRead32(at) + s);
        else
            guestWrite32(at, s);
    }
}

static void loadChecked(const std::vector<u8>& bytes) {
    libraryFile = bytes;
    const ElfFile file(libraryFile);
    if (!file.isArm()) fatal("not an ARM ELF");
    // A fresh zero-filled region: the bytes between a segment's file and memory sizes are
    // never cleared explicitly.
    mapGuestRegion(kLibBase, kLibSize);
    clearLibraryCode();

    // The copy of the image's first bytes holds what the region holds: zeros with the segments
    // placed in the same order. It is built from the file's bytes on fresh zero pages rather than
    // read back, so the untouched part of the region and of the copy costs no memory and no page
    // faults.
    releaseImageCopy();
    u8* copy = static_cast<u8*>(allocateZeroPages(kImageCopySize));
    if (!copy) outOfHostMemory();
    loader.image = {copy, kImageCopySize};

    bool haveDynamic = false;
    u32 dynamicOffset = 0;
    for (u32 i = 0, n = file.programHeaderCount(); i < n; ++i) {
        const ProgramHeader ph = file.programHeader(i);
        if (ph.type == kPtLoad && ph.fileSize != 0) {
            const std::span<const u8> bytes = file.segmentBytes(ph);
            placeSegment(ph.vaddr, bytes);
            if (ph.vaddr < kImageCopySize)
                std::memcpy(copy + ph.vaddr, bytes.data(), std::min<size_t>(bytes.size(), kImageCopySize - ph.vaddr));
            // The bytes an executable segment brings are the library's code; its zero-filled
            // rest and every other segment are data.
            if (ph.flags & kPfExecute) addLibraryCode(kLibBase + ph.vaddr, ph.fileSize);
        }
        if (ph.type == kPtDynamic) {
            haveDynamic = true;
            dynamicOffset = ph.offset;
        }
    }
    if (!haveDynamic) throw LibraryError("bad library: no dynamic table");
    loader.tags = file.dynamicTags(dynamicOffset);

    const ImageTables tables(loader.image, loader.tags);
    guestSymbols.clear();
    const u32 n = tables.symbolCount();
    for (u32 i = 1; i < n; ++i) {
        const ElfSymbol sym = tables.symbol(i);
        if (sym.defined) guestSymbols[std::string(sym.name)] = sym.value + kLibBase;
    }

    loader.dataCursor = kDataImportBase;
    applyRelocations(loader, loader.tags.rel, loader.tags.relSize);
    applyRelocations(loader, loader.tags.jmpRel, loader.tags.pltRelSize);
    // No CPU may keep translations of whatever the region held before.
    clearAllCpuCaches();
}

const DynamicTags& loadLibrary(const std::vector<u8>& bytes) {
    try {
        loadChecked(bytes);
    } catch (const LibraryError& e) {
        fatal(e.what());
    }
    return loader.tags;
}

void releaseImageCopy() {
    if (loader.image.empty()) return;
    releaseZeroPages(const_cast<u8*>(loader.image.data()), loader.image.size());
    loader.image = {};
}

std::optional<u32> exportedAddress(const std::string& name) {
    const auto it = guestSymbols.find(name);
    if (it == guestSymbols.end()) return std::nullopt;
    return it->second;
}

u32 readGuestGlobal(const std::string& name) {
    const auto address = exportedAddress(name);
    return address ? guestRead32(*address) : 0;
}
