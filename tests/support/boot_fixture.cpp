/*
 * Decides, per test, whether to boot the guest, reuse an earlier boot, or rerun the test alone in
 * a child process of this same binary. bootFixtureOrRerun boots a fixture once and records its
 * name and header bytes. A later call reuses that boot only for the same library, and only while
 * the bytes at the library base still match. Otherwise, and in rerunInFreshProcess once another
 * test has started, runAlone launches this executable filtered to the current test. reportChild
 * then turns the child's gtest summary into a pass, skip or failure here.
 */
#include "support/boot_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/boot.h"
#include "host/dispatch.h"
#include "host/heap.h"
#include "host/hooks.h"
#include "host/loader.h"
#include "host/memory.h"
#include "support/guest_env.h"

namespace {

// The library booted in this process, and its ELF and program headers as loaded: a test that
// places another image at the library base afterwards changes them.
std::string bootedLibrary;
std::vector<u8> bootedHeaders;

const char* const kFreshTestVariable = "VQ_FRESH_TEST";

std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// A test counts as run once gtest gave it a start timestamp. The current test is skipped, so the
// first test in a process sees false.
bool otherTestRanBefore() {
    auto* unit = ::testing::UnitTest::GetInstance();
    const auto* current = unit->current_test_info();
    for (int i = 0; i < unit->total_test_suite_count(); ++i) {
        const auto* suite = unit->GetTestSuite(i);
        for (int j = 0; j < suite->total_test_count(); ++j) {
            const auto* test = suite->GetTestInfo(j);
            if (test != current && test->result()->start_timestamp() != 0) return true;
        }
    }
    return false;
}

// True inside the child that runAlone started for this very test.
bool isRequestedChild() {
    const char* name = std::getenv(kFreshTestVariable);
    return name && currentTestName() == name;
}

std::string selfPath() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// The child runs a single test, so its summary must say 1 test passed or skipped; a zero exit
// without either line is still a failure. GTEST_SKIP returns from the function it is in, hence the
// lambda, which still marks this test as skipped.
void reportChild(const CommandResult& r) {
    if (r.exitCode == 0 && r.out.find("[  SKIPPED ] 1 test") != std::string::npos) {
        [] { GTEST_SKIP() << "skipped in its own process"; }();
        return;
    }
    if (r.exitCode != 0 || r.out.find("[  PASSED  ] 1 test.") == std::string::npos)
        ADD_FAILURE() << "the test failed in its own process (exit code " << r.exitCode << "):\n" << r.out << r.err;
}

// Runs the current test alone in a child process.
bool runAlone() {
    const std::string name = currentTestName();
    // Getting here in the requested child means its state was not fresh; failing here, instead of
    // rerunning, stops an endless chain of child processes.
    if (isRequestedChild()) {
        ADD_FAILURE() << "the guest state was already in use when " << name << " started in its own process";
        return true;
    }
    // The child must run exactly this test and write no report of its own.
    const std::string cmd = "env -u GTEST_OUTPUT -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " +
                            std::string(kFreshTestVariable) + "='" + name + "' '" + selfPath() +
                            "' --gtest_filter='" + name + "' 2>&1";
    reportChild(runCommand(cmd));
    return true;
}

// Empty stub, symbol and hook tables and a heap top still at kHeapBase mean nothing has booted or
// changed the guest yet.
bool guestStateUntouched() {
    return importStubs.empty() && heapTop == kHeapBase && guestSymbols.empty() && thumbHooks.empty();
}

// Keeps the 52-byte ELF32 file header plus the program header table, from e_phoff (offset 28) with
// e_phnum (offset 44) entries of 32 bytes. For example, phoff 52 and 3 headers keep 52 + 96 = 148
// bytes. The result is capped at the file size.
std::vector<u8> headersOf(const std::vector<u8>& file) {
    size_t n = 52;
    if (file.size() >= 52) {
        u32 phoff;
        u16 phnum;
        std::memcpy(&phoff, file.data() + 28, 4);
        std::memcpy(&phnum, file.data() + 44, 2);
        n = std::max<size_t>(n, size_t(phoff) + 32 * size_t(phnum));
    }
    n = std::min(n, file.size());
    return std::vector<u8>(file.begin(), file.begin() + ptrdiff_t(n));
}

// False when nothing was saved or the range is no longer mapped. An image placed over the library
// therefore changes these bytes and forces a rerun.
bool imageIntact() {
    if (bootedHeaders.empty() || !guestRangeMapped(kLibBase, bootedHeaders.size())) return false;
    std::vector<u8> now(bootedHeaders.size());
    guestRead(kLibBase, now.data(), now.size());
    return now == bootedHeaders;
}

}  // namespace

bool rerunInFreshProcess() {
    if (!otherTestRanBefore()) return false;
    return runAlone();
}

bool bootFixtureOrRerun(const std::string& fileName) {
    // A library is already booted here: it is shared only when it is the same file and its headers
    // are unchanged.
    if (!bootedLibrary.empty()) {
        if (bootedLibrary == fileName && imageIntact()) return false;
        return runAlone();
    }
    // Before any boot, state left by earlier tests would shift stub numbers and heap addresses, so
    // such a test reruns alone.
    if (otherTestRanBefore() && !guestStateUntouched()) return runAlone();
    const std::vector<u8> bytes = readFixtureFile(fileName);
    // readFixtureFile has already failed the test; returning true makes the macro return.
    if (bytes.empty()) return true;
    bootHost(bytes);
    bootedLibrary = fileName;
    bootedHeaders = headersOf(bytes);
    return false;
}

std::vector<u8> readFixtureFile(const std::string& fileName) {
    std::ifstream in(guestFixturePath(fileName), std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) ADD_FAILURE() << "cannot read fixture " << guestFixturePath(fileName);
    return bytes;
}

u32 guestExport(const std::string& name) {
    const auto it = guestSymbols.find(name);
    if (it == guestSymbols.end()) {
        ADD_FAILURE() << "the library does not export " << name;
        return 0;
    }
    return it->second;
}

std::string captureStderr(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    fn();
    // Flushes buffered C output written by fn, so that it reaches the capture before it ends.
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}
