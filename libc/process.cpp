// Runtime support the guest library imports besides the C library proper: static destructor
// registration, the stack-protector failure, abort, exit, the errno cell and the exception-index
// lookup. Destructors are never recorded and no exception table exists.
#include <cstdio>

#include "host/adapter.h"
#include "host/cpu.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/process.h"
#include "host/registration.h"

// The guest's errno integer, allocated on the first __errno call and never written by the host.
static u32 errnoCell = 0;

static u32 aeabiAtexit(u32, u32, u32) { return 0; }

static void stackChkFail() { fatal("stack smashing detected in guest"); }

// These run inside a recompiler callback with the Jit executing, so the process ends through
// terminateProcess (streams flushed, no destructors) rather than the C library's exit.
static void abortHandler() {
    const u32 lr = cpuReg(14);
    std::fprintf(stderr, "guest abort() lr=0x%x (lib+0x%x)\n", lr, lr - kLibBase);
    terminateProcess(3);
}

static void exitHandler(u32 status) {
    std::fprintf(stderr, "guest exit(%d)\n", s32(status));
    terminateProcess(s32(status));
}

static u32 errnoHandler() {
    if (errnoCell == 0) errnoCell = guestMalloc(4);
    return errnoCell;
}

static u32 unwindFindExidx(u32, u32) { return 0; }

void registerProcessHandlers() {
    registerHandlers({
        {"__aeabi_atexit", adapt<aeabiAtexit>()},
        {"__stack_chk_fail", adapt<stackChkFail>()},
        {"abort", adapt<abortHandler>()},
        {"exit", adapt<exitHandler>()},
        {"__errno", adapt<errnoHandler>()},
        {"__gnu_Unwind_Find_exidx", adapt<unwindFindExidx>()},
    });
}
