#include "support/host_run.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

bool HostRun::hasLine(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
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

bool addressSpaceLimited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

long peakAllowanceKb(long kb) { return addressSpaceLimited() ? kb : 2 * kb + 256 * 1024; }

BoundedRun runVqhostBounded(const fs::path& cwd, const std::vector<std::string>& args, const RunLimits& limits,
                            const std::vector<std::string>& env) {
    BoundedRun run{{-1, {}}};
    char errName[] = "/tmp/vqbounded-errXXXXXX";
    const int errFd = mkstemp(errName);
    if (errFd < 0) return run;
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<std::string> words{VQ_HOST_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> envWords;
    for (char** e = environ; *e; ++e) envWords.emplace_back(*e);
    envWords.insert(envWords.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& w : envWords) envp.push_back(w.data());
    envp.push_back(nullptr);
    const std::string dir = cwd.string();
    const rlimit as{limits.addressSpace, limits.addressSpace};
    const bool limitAs = addressSpaceLimited();

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(errFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0 ||
            (limitAs && setrlimit(RLIMIT_AS, &as) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(errFd);
    auto elapsed = [](std::chrono::steady_clock::time_point since) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    };
    bool signalled = limits.signal == 0;
    auto signalTime = start;
    int status = 0;
    rusage usage{};
    while (pid > 0) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (!signalled && (limits.signalAfter.empty() ||
                           readFileOrEmpty(errName).find(limits.signalAfter) != std::string::npos)) {
            kill(pid, limits.signal);
            signalled = true;
            signalTime = std::chrono::steady_clock::now();
        }
        if (elapsed(start) > limits.seconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.secondsToExit = elapsed(signalTime);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
    run.peakKb = usage.ru_maxrss;
    run.err = readFileOrEmpty(errName);
    std::remove(errName);
    return run;
}

std::map<std::string, std::string> folderContents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        out[name] = it->is_directory() ? "<dir>" : readFileOrEmpty(it->path());
    }
    return out;
}
