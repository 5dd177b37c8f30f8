#include "host/coprocessors.h"

#include <cstdint>
#include <deque>

#include "host/cpu.h"
#include "host/memory.h"

namespace {

using Dynarmic::A32::Coprocessor;
using Dynarmic::A32::CoprocReg;

// The recompiler translates a whole block (noteTranslatedInstruction for each instruction) and
// then compiles it, asking for the coprocessor accesses in instruction order. The addresses
// noted while translating are handed out in that order; a translation that starts after a
// compilation forgets whatever the last block left unused.
std::deque<u32> notedAccesses;
bool compiledSinceNote = false;
// Instruction addresses are even: this one stands for "not known".
constexpr u32 kUnknownPc = 1;

bool isFloatingPoint(u32 coprocessor) { return coprocessor == 10 || coprocessor == 11; }

// CDP, MCR, MRC (xxxx 1110) and LDC, STC, MCRR, MRRC (xxxx 110x), their unconditional forms
// included.
bool isArmCoprocessorInstruction(u32 word) {
    return !isFloatingPoint((word >> 8) & 0xF) && (((word >> 24) & 0xF) == 0xE || ((word >> 25) & 7) == 6);
}

// The 32-bit Thumb forms: 111x 11xx first halfwords, less 111x 1111 (Advanced SIMD).
bool isThumbCoprocessorInstruction(u16 first, u16 second) {
    return !isFloatingPoint((second >> 8) & 0xF) && (first & 0xEC00) == 0xEC00 && (first & 0x0300) != 0x0300;
}

std::uint64_t undefinedAccess(void* userArg, std::uint32_t, std::uint32_t) {
    u32 pc = u32(reinterpret_cast<std::uintptr_t>(userArg));
    if (pc == kUnknownPc) pc = cpuReg(15);
    currentCpu().ExceptionRaised(pc, Dynarmic::A32::Exception::UndefinedInstruction);
    return 0;
}

Coprocessor::Callback undefinedAccessCallback() {
    compiledSinceNote = true;
    u32 pc = kUnknownPc;
    if (!notedAccesses.empty()) {
        pc = notedAccesses.front();
        notedAccesses.pop_front();
    }
    return {undefinedAccess, reinterpret_cast<void*>(std::uintptr_t(pc))};
}

class AbsentCoprocessor final : public Coprocessor {
public:
    std::optional<Callback> CompileInternalOperation(bool, unsigned, CoprocReg, CoprocReg, CoprocReg,
                                                     unsigned) override {
        return undefinedAccessCallback();
    }
    CallbackOrAccessOneWord CompileSendOneWord(bool, unsigned, CoprocReg, CoprocReg, unsigned) override {
        return undefinedAccessCallback();
    }
    CallbackOrAccessTwoWords CompileSendTwoWords(bool, unsigned, CoprocReg) override {
        return undefinedAccessCallback();
    }
    CallbackOrAccessOneWord CompileGetOneWord(bool, unsigned, CoprocReg, CoprocReg, unsigned) override {
        return undefinedAccessCallback();
    }
    CallbackOrAccessTwoWords CompileGetTwoWords(bool, unsigned, CoprocReg) override {
        return undefinedAccessCallback();
    }
    std::optional<Callback> CompileLoadWords(bool, bool, CoprocReg, std::optional<std::uint8_t>) override {
        return undefinedAccessCallback();
    }
    std::optional<Callback> CompileStoreWords(bool, bool, CoprocReg, std::optional<std::uint8_t>) override {
        return undefinedAccessCallback();
    }
};

}  // namespace

const std::array<std::shared_ptr<Coprocessor>, 16>& absentCoprocessors() {
    static const auto slots = [] {
        std::array<std::shared_ptr<Coprocessor>, 16> all;
        const auto absent = std::make_shared<AbsentCoprocessor>();
        all.fill(absent);
        return all;
    }();
    return slots;
}

void noteTranslatedInstruction(bool isThumb, u32 pc) {
    if (compiledSinceNote) {
        notedAccesses.clear();
        compiledSinceNote = false;
    }
    // Only bytes that are there are looked at: the recompiler reports a fetch from anywhere else.
    if (!guestRangeMapped(pc, 4)) return;
    const bool coprocessor = isThumb ? isThumbCoprocessorInstruction(guestRead16(pc), guestRead16(pc + 2))
                                     : isArmCoprocessorInstruction(guestRead32(pc));
    if (coprocessor) notedAccesses.push_back(pc);
}
