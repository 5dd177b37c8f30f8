#pragma once
// A throw-away folder tree for the file handlers' tests, and the process's current folder
// moved into it for the test's duration:
//   <root>/outside.txt        a file no guest path may reach
//   <root>/work/              the current folder
//   <root>/work/data/Tarnix/com.tarnix.velkin/resources.mzq   the data folder (dataDir "data")
//   <root>/work/save/         the save folder (saveDir "save"), created by the mapping
// Guest calls go through real import stubs bound to the handlers registered now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/cpu.h"
#include "host/dispatch.h"
#include "host/heap.h"
#include "host/memory.h"
#include "host/registration.h"
#include "support/guest_env.h"

namespace files_test {

namespace fs = std::filesystem;

inline std::string readHostFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeHostFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class FilesSandbox : public ::testing::Test {
protected:
    fs::path root, work, oldCwd;
    std::string oldSave, oldData;
    bool oldTrace = false, oldTraceFiles = false;

    void SetUp() override {
        ensureGuestRuntime();
        registerStdioHandlers();
        registerPosixFileHandlers();
        char name[] = "/tmp/vqfiles-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = fs::canonical(name);
        work = root / "work";
        writeHostFile(root / "outside.txt", "keep me");
        writeHostFile(work / "data/Tarnix/com.tarnix.velkin/resources.mzq", "RESOURCES");
        oldCwd = fs::current_path();
        fs::current_path(work);
        oldSave = saveDir, oldData = dataDir, oldTrace = trace, oldTraceFiles = traceFiles;
        saveDir = "save", dataDir = "data", trace = false, traceFiles = false;
    }
    void TearDown() override {
        fs::current_path(oldCwd);
        saveDir = oldSave, dataDir = oldData, trace = oldTrace, traceFiles = oldTraceFiles;
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Every entry under the sandbox, as paths relative to its root.
    std::set<std::string> tree() const {
        std::set<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(root)) out.insert(fs::relative(e.path(), root).string());
        return out;
    }

    // A NUL-terminated copy of s on the guest heap.
    static u32 guestString(const std::string& s) {
        u32 a = guestMalloc(u32(s.size() + 1));
        guestWrite(a, s.c_str(), s.size() + 1);
        return a;
    }
    static u32 guestBytes(const std::string& s) {
        u32 a = guestMalloc(u32(s.size()));
        guestWrite(a, s.data(), s.size());
        return a;
    }
    static std::string readGuest(u32 addr, size_t n) {
        std::string s(n, '\0');
        guestRead(addr, s.data(), n);
        return s;
    }

    // The stub of name, bound to the handler registered now (a stub made earlier by another
    // test keeps the handler it was made with).
    static u32 stub(const std::string& name) { return stubFor(name); }
    static u32 call(const std::string& name, const std::vector<u32>& args) { return callGuest(stub(name), args); }
    static s32 scall(const std::string& name, const std::vector<u32>& args) { return s32(call(name, args)); }
};

}  // namespace files_test
