/*
 * Test helpers that set up the guest address space and CPU 0, place a fixture library from its ELF
 * file, reach import handlers and run shell commands. placeFixtureImage maps the library region
 * when it is absent and copies each PT_LOAD segment, registering executable ones as library code.
 * It then collects defined function symbols from the dynamic symbol tables and clears the CPU
 * caches. stubFor and callHandler both look up importHandlers: the first copies the current
 * handler into the import's stub, the second calls a handler directly with registers set as a
 * guest call would.
 */
#include "support/guest_env.h"

#include <elf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/guest_code.h"
#include "host/memory.h"

void ensureGuestRuntime() {
    initGuestAddressSpace();
    cpuAt(0);
}

std::string guestFixturePath(const std::string& name) { return std::string(VQ_GUEST_DIR) + "/" + name; }

std::map<std::string, u32> placeFixtureImage(const std::string& fileName) {
    ensureGuestRuntime();
    std::ifstream in(guestFixturePath(fileName), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open fixture " + fileName);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every read of the file goes through at, which throws instead of reading past the end.
    // Writing the test as n > size - off keeps off + n from overflowing.
    auto at = [&](size_t off, size_t n) {
        if (off > file.size() || n > file.size() - off) throw std::runtime_error("bad fixture " + fileName);
        return file.data() + off;
    };
    Elf32_Ehdr eh;
    std::memcpy(&eh, at(0, sizeof eh), sizeof eh);
    if (!guestPointer(kLibBase)) mapGuestRegion(kLibBase, kLibSize);
    clearLibraryCode();
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf32_Phdr ph;
        std::memcpy(&ph, at(eh.e_phoff + size_t(i) * eh.e_phentsize, sizeof ph), sizeof ph);
        if (ph.p_type != PT_LOAD) continue;
        // Zeroing p_memsz bytes before copying p_filesz leaves the part of the segment beyond the
        // file data zeroed.
        std::vector<char> zero(ph.p_memsz, 0);
        guestWrite(kLibBase + ph.p_vaddr, zero.data(), zero.size());
        guestWrite(kLibBase + ph.p_vaddr, at(ph.p_offset, ph.p_filesz), ph.p_filesz);
        if (ph.p_flags & PF_X) addLibraryCode(kLibBase + ph.p_vaddr, ph.p_filesz);
    }
    std::map<std::string, u32> symbols;
    for (int i = 0; i < eh.e_shnum; ++i) {
        Elf32_Shdr sh;
        std::memcpy(&sh, at(eh.e_shoff + size_t(i) * eh.e_shentsize, sizeof sh), sizeof sh);
        if (sh.sh_type != SHT_DYNSYM) continue;
        Elf32_Shdr strtab;
        std::memcpy(&strtab, at(eh.e_shoff + size_t(sh.sh_link) * eh.e_shentsize, sizeof strtab), sizeof strtab);
        for (u32 k = 0; k < sh.sh_size / sizeof(Elf32_Sym); ++k) {
            Elf32_Sym sym;
            std::memcpy(&sym, at(sh.sh_offset + k * sizeof sym, sizeof sym), sizeof sym);
            if (sym.st_shndx == SHN_UNDEF || ELF32_ST_TYPE(sym.st_info) != STT_FUNC) continue;
            // The name is read as a C string starting inside the string table. Symbol values are
            // relative to the image, so kLibBase is added.
            symbols[at(strtab.sh_offset + sym.st_name, 1)] = kLibBase + sym.st_value;
        }
    }
    clearAllCpuCaches();
    return symbols;
}

u32 stubFor(const std::string& name) {
    const u32 address = importStub(name);
    // Stubs lie 8 bytes apart from kStubBase, so this is the stub's index in importStubs. at
    // throws when no handler is registered under name.
    importStubs[(address - kStubBase) / 8].handler = importHandlers.at(name);
    return address;
}

u64 callHandler(const std::string& name, const std::vector<u32>& args) {
    for (int i = 0; i < 4; ++i) setCpuReg(i, i < int(args.size()) ? args[size_t(i)] : 0);
    setCpuReg(13, kDirectCallStack);
    // Arguments from the fifth on go to consecutive words from kDirectCallStack, where sp points.
    // With six arguments, args[4] lands at +0 and args[5] at +4.
    for (size_t i = 4; i < args.size(); ++i) guestWrite32(kDirectCallStack + 4 * u32(i - 4), args[i]);
    importHandlers.at(name)();
    return u64(cpuReg(0)) | (u64(cpuReg(1)) << 32);
}

CommandResult runCommand(const std::string& cmd) {
    char errName[] = "/tmp/vqtest-errXXXXXX";
    // mkstemp only reserves a unique name. The shell reopens that file for standard error, and it
    // is removed after reading.
    int fd = mkstemp(errName);
    if (fd >= 0) close(fd);
    std::string full = "(" + cmd + ") 2>" + errName;
    CommandResult r{-1, {}, {}};
    FILE* p = popen(full.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    // A command that ended by a signal reports -1.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errName, std::ios::binary);
    r.err.assign((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    std::remove(errName);
    return r;
}
