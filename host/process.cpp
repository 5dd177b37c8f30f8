#include "host/process.h"

#include <cstdio>
#include <cstdlib>
#include <new>

void fatal(const std::string& message) { fatal(message, 1); }

void fatal(const std::string& message, int exitCode) {
    std::fprintf(stderr, "FATAL: %s\n", message.c_str());
    terminateProcess(exitCode);
}

void outOfHostMemory() {
    std::fputs("FATAL: out of host memory\n", stderr);
    terminateProcess(1);
}

void installOutOfMemoryHandler() { std::set_new_handler(outOfHostMemory); }

void terminateProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}
