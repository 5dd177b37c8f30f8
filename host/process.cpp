#include "host/process.h"

#include <cstdio>
#include <cstdlib>

void fatal(const std::string& message) {
    std::fprintf(stderr, "FATAL: %s\n", message.c_str());
    terminateProcess(1);
}

void terminateProcess(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}
