#include "host/cpu.h"

#include <cstdio>
#include <future>
#include <string>
#include <system_error>

#include "host/coprocessors.h"
#include "host/dispatch.h"
#include "host/guest_code.h"
#include "host/memory.h"
#include "host/process.h"

std::vector<std::unique_ptr<DynCpu>> cpus;
s32 callDepth = 0;

DynCpu::DynCpu() {
    Dynarmic::A32::UserConfig config;
    config.callbacks = this;
    config.processor_id = 0;
    config.global_monitor = nullptr;
    config.arch_version = Dynarmic::A32::ArchVersion::v7;
    config.optimizations = Dynarmic::all_safe_optimizations;
    config.unsafe_optimizations = false;
    config.page_table = pageTable;
    config.absolute_offset_page_table = false;
    config.page_table_pointer_mask_bits = 0;
    config.detect_misaligned_access_via_page_table = 16 | 32 | 64;
    config.only_detect_misalignment_via_page_table_on_page_boundary = true;
    config.fastmem_pointer = nullptr;
    config.hook_isb = false;
    config.hook_hint_instructions = false;
    config.define_unpredictable_behaviour = true;
    config.check_halt_on_memory_access = false;
    config.enable_cycle_counting = false;
    config.code_cache_size = 128 * 1024 * 1024;
    config.coprocessors = absentCoprocessors();
    jit_ = std::make_unique<Dynarmic::A32::Jit>(config);
}

DynCpu::~DynCpu() = default;

// Only code the host placed or loaded as executable is translated: anything else (zero-filled
// heap or data) would run as an endless slide of harmless instructions, each translated anew.
// The recompiler raises NoExecuteFault where the fetch is refused, which ends the run with the
// fault line.
std::optional<u32> DynCpu::MemoryReadCode(u32 vaddr) {
    if (!isGuestCode(vaddr, 4)) return std::nullopt;
    return MemoryRead32(vaddr);
}
void DynCpu::PreCodeTranslationHook(bool isThumb, u32 pc, Dynarmic::A32::IREmitter&) {
    noteTranslatedInstruction(isThumb, pc);
}
u64 DynCpu::GetTicksForCode(bool, u32, u32) { return 1; }
u8 DynCpu::MemoryRead8(u32 vaddr) { return guestRead8(vaddr); }
u16 DynCpu::MemoryRead16(u32 vaddr) { return guestRead16(vaddr); }
u32 DynCpu::MemoryRead32(u32 vaddr) { return guestRead32(vaddr); }
u64 DynCpu::MemoryRead64(u32 vaddr) { return guestRead64(vaddr); }
void DynCpu::MemoryWrite8(u32 vaddr, u8 value) { guestWrite8(vaddr, value); }
void DynCpu::MemoryWrite16(u32 vaddr, u16 value) { guestWrite16(vaddr, value); }
void DynCpu::MemoryWrite32(u32 vaddr, u32 value) { guestWrite32(vaddr, value); }
void DynCpu::MemoryWrite64(u32 vaddr, u64 value) { guestWrite64(vaddr, value); }

void DynCpu::InterpreterFallback(u32 pc, size_t count) {
    std::fprintf(stderr, "dynarmic: interpreter fallback at pc=0x%x (lib+0x%x), %zu instructions\n", pc, pc - kLibBase,
                 count);
    terminateProcess(2);
}

void DynCpu::CallSVC(u32 number) { dispatchSvc(number); }

void DynCpu::ExceptionRaised(u32 pc, Dynarmic::A32::Exception exception) {
    if (exception == Dynarmic::A32::Exception::NoExecuteFault) {
        jit_->Regs()[15] = pc;
        guestFault("execute", pc, (jit_->Cpsr() & 0x20) ? 2 : 4);
    }
    std::fprintf(stderr, "dynarmic: exception %d at pc=0x%x (lib+0x%x)\n", int(exception), pc, pc - kLibBase);
    terminateProcess(2);
}

namespace {
// CPU 0 while it is being built on a helper thread (see prepareFirstCpu). A future from
// std::async waits for its thread when destroyed, so a run that ends early never leaves the
// thread behind.
std::future<std::unique_ptr<DynCpu>> pendingFirstCpu;
}  // namespace

void prepareFirstCpu() {
    if (!cpus.empty() || pendingFirstCpu.valid()) return;
    try {
        pendingFirstCpu = std::async(std::launch::async, [] { return std::make_unique<DynCpu>(); });
    } catch (const std::system_error&) {
        // No thread to spare: cpuAt builds it when first needed.
    }
}

DynCpu& cpuAt(size_t index) {
    // The recompiler reserves its code cache with the system's own calls and reports a failure
    // as an exception of its own, not through operator new.
    try {
        if (cpus.empty() && pendingFirstCpu.valid()) cpus.push_back(pendingFirstCpu.get());
        while (cpus.size() <= index) cpus.push_back(std::make_unique<DynCpu>());
    } catch (const std::exception&) {
        outOfHostMemory();
    }
    return *cpus[index];
}

DynCpu& currentCpu() { return cpuAt(callDepth > 0 ? size_t(callDepth - 1) : 0); }

u32 cpuReg(int i) {
    auto& jit = currentCpu().jit();
    return i == 16 ? jit.Cpsr() : jit.Regs()[i];
}

void setCpuReg(int i, u32 value) {
    auto& jit = currentCpu().jit();
    if (i == 16)
        jit.SetCpsr(value);
    else
        jit.Regs()[i] = value;
}

u32 callGuest(u32 address, const std::vector<u32>& args) {
    // Each depth costs a recompiler instance; a guest that keeps calling back into itself
    // through the host (a qsort comparator that sorts) would otherwise take all memory.
    if (callDepth >= kMaxCallDepth)
        fatal("host-to-guest calls nested more than " + std::to_string(kMaxCallDepth) + " deep", 2);
    const size_t n = args.size();
    u32 sp;
    if (callDepth > 0) {
        sp = cpus[callDepth - 1]->jit().Regs()[13] - 256;
    } else {
        // Each top-level call starts from the top of the stack: the guest returns with the
        // stack pointer it was given, so argument areas would otherwise walk the stack down.
        sp = kStackTop;
    }
    sp &= ~7u;
    if (n > 4) {
        sp = (sp - 4 * u32(n) + 16) & ~7u;
        for (size_t i = 4; i < n; ++i) guestWrite32(sp + 4 * u32(i - 4), args[i]);
    }
    DynCpu& cpu = cpuAt(size_t(callDepth));
    ++callDepth;
    auto& jit = cpu.jit();
    auto& regs = jit.Regs();
    for (size_t i = 0; i < n && i < 4; ++i) regs[i] = args[i];
    regs[13] = sp;
    regs[14] = kReturnTrap;
    regs[15] = address & ~1u;
    jit.SetCpsr((address & 1) ? 0x30 : 0x10);
    jit.ClearHalt(Dynarmic::HaltReason::UserDefined1);
    jit.Run();
    --callDepth;
    return regs[0];
}

void clearAllCpuCaches() {
    for (auto& cpu : cpus) cpu->jit().ClearCache();
}
