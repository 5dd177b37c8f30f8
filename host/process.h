#pragma once
// Ending the process. Fatal conditions are met deep inside recompiler callbacks, with the Jit
// still executing and (later in a run) SDL's audio thread live, so the process ends without
// running destructors: the C streams are flushed and the process exits at once.
#include <string>

// Prints "FATAL: <message>" and ends the run with exit code 1.
[[noreturn]] void fatal(const std::string& message);
// Flushes every C stream and ends the process with code.
[[noreturn]] void terminateProcess(int code);
