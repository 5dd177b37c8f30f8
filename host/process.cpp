/*
 * Ends the run on fatal conditions by printing a FATAL line and exiting through terminateProcess.
 * It also installs a new-handler that throws std::bad_alloc on a thread inside a
 * ThrowOnAllocationFailure scope, and ends the run otherwise.
 */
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

namespace {

// A per-thread count of open scopes, so one thread's scope never makes another thread's failed
// allocation throw.
thread_local int throwingScopes = 0;

void onAllocationFailure() {
    if (throwingScopes > 0) throw std::bad_alloc();
    outOfHostMemory();
}

}  // namespace

ThrowOnAllocationFailure::ThrowOnAllocationFailure() { ++throwingScopes; }
ThrowOnAllocationFailure::~ThrowOnAllocationFailure() { --throwingScopes; }

void installOutOfMemoryHandler() { std::set_new_handler(onAllocationFailure); }

void terminateProcess(int code) {
    // std::_Exit neither flushes C streams nor runs atexit handlers, so buffered output such as
    // the FATAL line is flushed here first.
    std::fflush(nullptr);
    std::_Exit(code);
}
