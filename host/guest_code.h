#pragma once
// Where guest code may run: the import stubs and the return trap that the host writes, and the
// executable segments of the loaded library (the hooks live inside those). The recompiler
// translates nothing else, so a jump into heap, stack or data ends the run with the fault line
// instead of sliding through zero-filled memory.
#include "host/types.h"

// Forgets the library's code (a new library is being loaded).
void clearLibraryCode();
// Marks [address, address + size) as the library's code.
void addLibraryCode(u32 address, u32 size);
// True when any byte of [address, address + size) is code.
bool isGuestCode(u32 address, u32 size);
