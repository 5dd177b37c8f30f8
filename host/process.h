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
// Makes outOfHostMemory the handler of every failed operator new.
void installOutOfMemoryHandler();
// Flushes every C stream and ends the process with code.
[[noreturn]] void terminateProcess(int code);
