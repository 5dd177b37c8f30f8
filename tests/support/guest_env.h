#pragma once
// Shared test support: guest memory set-up, fixture paths, and a minimal image placer for the
// runtime's own fixture libraries (those are linked -Bsymbolic and need no relocations).
#include <map>
#include <string>
#include <vector>

#include "host/types.h"

// The fixed guest regions and CPU 0, as boot prepares them.
void ensureGuestRuntime();

// Path of a built fixture (library, APK or data folder) by file name.
std::string guestFixturePath(const std::string& name);

// Places the loadable segments of a relocation-free fixture library at the library base and
// returns its exported functions' guest addresses (Thumb functions with bit 0 set).
std::map<std::string, u32> placeFixtureImage(const std::string& fileName);

// The stub of an import, carrying the handler registered now: a stub copies its handler when
// it is made, and another test may have made this one before the handler existed.
u32 stubFor(const std::string& name);

// Runs the handler registered under name as a guest call reaches it: the argument words in
// r0-r3 and, beyond the fourth, on the stack at kDirectCallStack. Returns r1:r0.
constexpr u32 kDirectCallStack = 0x30700000;
u64 callHandler(const std::string& name, const std::vector<u32>& args);

// Runs cmd with sh, returns its exit code, and collects standard error and output.
struct CommandResult {
    int exitCode;
    std::string out;
    std::string err;
};
CommandResult runCommand(const std::string& cmd);
