#pragma once
// The guest CPU has no coprocessors (its floating point is not one here: the recompiler handles
// those instructions itself), so a coprocessor instruction is an undefined instruction and
// executing one ends the run with the recompiler's exception line, exit code 2. The recompiler
// cannot compile such an instruction without an object behind its coprocessor number (it stops
// the whole process on an assertion), so every number gets one whose accesses compile to that
// end; an instruction whose condition fails still does nothing.
#include <array>
#include <memory>

#include <dynarmic/interface/A32/coprocessor.h>

#include "host/types.h"

// The sixteen coprocessor slots every CPU is configured with.
const std::array<std::shared_ptr<Dynarmic::A32::Coprocessor>, 16>& absentCoprocessors();
// Called for each instruction as the recompiler translates it: notes the addresses of
// coprocessor instructions, which the compiled accesses report.
void noteTranslatedInstruction(bool isThumb, u32 pc);
