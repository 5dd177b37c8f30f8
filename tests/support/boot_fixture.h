#pragma once
// Booting real fixture libraries in tests. The guest address space, the stubs, the heap and the
// library are per process and boot runs once per process, while the test binary runs many
// tests in one process (ctest runs each alone; a plain `vqhost_tests` run does not). Two tools
// keep tests independent of order:
//
//   VQ_RUN_IN_FRESH_PROCESS();
//       The rest of the test runs in a process where no other test ran before it. When the
//       current process has already run another test, the test is run again on its own in a
//       child process (this binary with --gtest_filter), its output is shown on failure, and
//       the macro returns from the test body. Death tests (EXPECT_EXIT) forked after it start
//       from that fresh state.
//
//   VQ_BOOT_FIXTURE("name.so");
//       Boots the fixture library exactly as the program does (bootHost over the file's bytes)
//       and leaves its symbols in guestSymbols. Once per process: a later test asking for the
//       same library shares the boot (and whatever earlier tests did to its state); a test
//       asking for another library, or running after other tests changed the guest state, is
//       re-run in a fresh process as above.
//
// A stub copies its handler when boot makes it: register test handlers for the library's
// imports before VQ_BOOT_FIXTURE. Tests that need exact addresses (heap blocks, stub numbers,
// data slots) should start with VQ_RUN_IN_FRESH_PROCESS(); tests that only call into a booted
// library can share it.
#include <functional>
#include <string>
#include <vector>

#include "host/types.h"

// True when the caller must return because the test ran (or failed to run) in a child.
bool rerunInFreshProcess();
bool bootFixtureOrRerun(const std::string& fileName);

#define VQ_RUN_IN_FRESH_PROCESS()                  \
    do {                                           \
        if (::rerunInFreshProcess()) return;       \
    } while (0)

#define VQ_BOOT_FIXTURE(fileName)                        \
    do {                                                 \
        if (::bootFixtureOrRerun(fileName)) return;      \
    } while (0)

// The bytes of a built fixture file; fails the test (and returns empty) when it cannot be read.
std::vector<u8> readFixtureFile(const std::string& fileName);
// The exported guest address of name after a boot; fails the test when it is not exported.
u32 guestExport(const std::string& name);
// Standard error written while fn runs.
std::string captureStderr(const std::function<void()>& fn);
