#pragma once
// Ending the process. Fatal conditions are met deep inside recompiler callbacks, with the Jit
// still executing and (later in a run) SDL's audio thread live, so the process ends without
// running destructors: the C streams are flushed and the process exits at once.
#include <string>

// Prints "FATAL: <message>" and ends the run with exit code 1.
[[noreturn]] void fatal(const std::string& message);
// Prints "FATAL: <message>" and ends the run with exitCode.
[[noreturn]] void fatal(const std::string& message, int exitCode);
// Prints "FATAL: out of host memory" and ends the run with exit code 1. Allocates nothing, so it
// serves as the new-handler: every failed allocation of the host ends here instead of throwing
// through the recompiler's frames into std::terminate.
[[noreturn]] void outOfHostMemory();
// Makes outOfHostMemory the handler of every failed operator new, except on a thread inside a
// ThrowOnAllocationFailure scope.
void installOutOfMemoryHandler();
// While one of these lives on a thread, a failed operator new on that thread throws
// std::bad_alloc instead of ending the run. Work whose size comes from a user's file (one sound
// being loaded) opens one, so that a file too large for this machine fails alone and is reported
// by name, while every other allocation of the run stays fatal. Scopes nest.
class ThrowOnAllocationFailure {
public:
    ThrowOnAllocationFailure();
    ~ThrowOnAllocationFailure();
    ThrowOnAllocationFailure(const ThrowOnAllocationFailure&) = delete;
    ThrowOnAllocationFailure& operator=(const ThrowOnAllocationFailure&) = delete;
};
// Flushes every C stream and ends the process with code.
[[noreturn]] void terminateProcess(int code);
