#pragma once
// Guest CPUs: one recompiler instance per host-to-guest call depth, and callGuest, the one way
// the host runs a guest function.
#include <initializer_list>
#include <memory>
#include <vector>

#include <dynarmic/interface/A32/a32.h>
#include <dynarmic/interface/A32/config.h>

#include "host/types.h"

class DynCpu final : public Dynarmic::A32::UserCallbacks {
public:
    DynCpu();
    ~DynCpu() override;

    Dynarmic::A32::Jit& jit() { return *jit_; }

    std::optional<u32> MemoryReadCode(u32 vaddr) override;
    void PreCodeTranslationHook(bool isThumb, u32 pc, Dynarmic::A32::IREmitter& ir) override;
    u64 GetTicksForCode(bool isThumb, u32 vaddr, u32 instruction) override;
    u8 MemoryRead8(u32 vaddr) override;
    u16 MemoryRead16(u32 vaddr) override;
    u32 MemoryRead32(u32 vaddr) override;
    u64 MemoryRead64(u32 vaddr) override;
    void MemoryWrite8(u32 vaddr, u8 value) override;
    void MemoryWrite16(u32 vaddr, u16 value) override;
    void MemoryWrite32(u32 vaddr, u32 value) override;
    void MemoryWrite64(u32 vaddr, u64 value) override;
    bool MemoryWriteExclusive8(u32, u8, u8) override { return false; }
    bool MemoryWriteExclusive16(u32, u16, u16) override { return false; }
    bool MemoryWriteExclusive32(u32, u32, u32) override { return false; }
    bool MemoryWriteExclusive64(u32, u64, u64) override { return false; }
    bool IsReadOnlyMemory(u32) override { return false; }
    void InterpreterFallback(u32 pc, size_t count) override;
    void CallSVC(u32 number) override;
    void ExceptionRaised(u32 pc, Dynarmic::A32::Exception exception) override;
    void InstructionSynchronizationBarrierRaised() override {}
    void AddTicks(u64) override {}
    u64 GetTicksRemaining() override { return 0x1000000000000000ull; }

private:
    std::unique_ptr<Dynarmic::A32::Jit> jit_;
};

extern std::vector<std::unique_ptr<DynCpu>> cpus;
// The deepest nesting of host-to-guest calls: a call beyond it ends the run ("FATAL: ...", exit
// code 2). Real games nest two or three deep.
constexpr s32 kMaxCallDepth = 64;
extern s32 callDepth;

// The CPU of depth index, creating every missing depth up to it.
DynCpu& cpuAt(size_t index);
// Starts building CPU 0 on a helper thread; cpuAt(0) waits for it. Building a recompiler
// instance takes tens of milliseconds (it generates its fixed code), which start-up spends
// reading the game's files and starting SDL instead. The page table must exist already.
void prepareFirstCpu();
// The CPU of the innermost call in progress; CPU 0 outside any call.
DynCpu& currentCpu();
// Register i of the current CPU; 16 gives the CPSR.
u32 cpuReg(int i);
void setCpuReg(int i, u32 value);

// Runs the guest function at address (bit 0 set: Thumb) with the argument words; returns r0.
u32 callGuest(u32 address, const std::vector<u32>& args);
inline u32 callGuest(u32 address, std::initializer_list<u32> args) { return callGuest(address, std::vector<u32>(args)); }

// Clears every CPU's translated code (after guest code is patched).
void clearAllCpuCaches();
