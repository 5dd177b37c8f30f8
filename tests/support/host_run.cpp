#include "support/host_run.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "support/guest_env.h"

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    char name[] = "/tmp/vqrun-XXXXXX";
    if (mkdtemp(name)) path_ = fs::canonical(name);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path ScratchDir::write(const std::string& relative, const std::string& content) const {
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string readFileOrEmpty(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> HostRun::lines() const {
    std::vector<std::string> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::vector<std::string> HostRun::linesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

HostRun runVqhost(const fs::path& cwd, const std::string& args, const std::string& env) {
    const std::string cmd = "cd '" + cwd.string() + "' && " + env + " '" + VQ_HOST_BINARY + "' " + args;
    const CommandResult r = runCommand(cmd);
    return {r.exitCode, r.err};
}

std::string fixtureGameArgs(const std::string& name) {
    // The fixture games export a plain SetCurrentState for the VQ_FORCESTATE probe; --online
    // keeps the boot from hooking it.
    return "--online --apk '" + guestFixturePath(name + ".apk") + "' --data '" + guestFixturePath(name + ".data") + "'";
}
