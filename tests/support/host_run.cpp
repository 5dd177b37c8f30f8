/*
 * Helpers that run the vqhost binary as a child process and inspect what it leaves behind.
 * runVqhost goes through the shell and waits for the end. runVqhostBounded and RunningHost both
 * start the host through spawnVqhost, which sends standard output and error to one temporary file
 * that can be read during and after the run. runVqhostBounded polls the child every 5 ms, sends an
 * optional signal once a marker appears in that file, and kills the child at the time limit.
 * RunningHost keeps the child running for the test and kills it on stop or destruction.
 */
#include "support/host_run.h"

#include <stb_image.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fstream>
#include <sstream>

#include "support/guest_env.h"

namespace fs = std::filesystem;

// When mkdtemp fails, path_ stays empty and the destructor removes nothing.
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

std::pair<u32, u32> pngSize(const fs::path& file) {
    // Decoded whole, so that a picture cut short or damaged after its header counts as none.
    const std::string bytes = readFileOrEmpty(file);
    // A file that does not start with the PNG signature is rejected without being decoded.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels only fixes the layout of the decoded pixels; w and h are still the
    // image's own size.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()), &w, &h, &n, 4);
    if (!pixels) return {0, 0};
    stbi_image_free(pixels);
    return {u32(w), u32(h)};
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
        // rfind from position 0 only tests whether line begins with prefix.
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    }
    return out;
}

bool HostRun::hasLine(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

HostRun runVqhost(const fs::path& cwd, const std::string& args, const std::string& env) {
    // env and args go into the shell command unquoted, so they may hold several assignments and
    // words. cwd and the binary path are single-quoted.
    const std::string cmd = "cd '" + cwd.string() + "' && " + env + " '" + VQ_HOST_BINARY + "' " + args;
    const CommandResult r = runCommand(cmd);
    return {r.exitCode, r.err};
}

const char* stopName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

std::string fixtureGameArgs(const std::string& name) {
    // The fixture games export a plain SetCurrentState for the VQ_FORCESTATE probe; --online
    // keeps the boot from hooking it.
    return "--online --apk '" + guestFixturePath(name + ".apk") + "' --data '" + guestFixturePath(name + ".data") + "'";
}

std::vector<std::string> fixtureGameWords(const std::string& name, const std::vector<std::string>& more) {
    std::vector<std::string> words{"--online", "--apk", guestFixturePath(name + ".apk"), "--data",
                                   guestFixturePath(name + ".data")};
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

RunLimits signalOnce(int signal, const std::string& marker) {
    RunLimits limits;
    limits.seconds = 120;
    limits.signal = signal;
    limits.signalAfter = marker;
    return limits;
}

bool addressSpaceLimited() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

// For example, 100000 kB becomes 2 * 100000 + 262144 = 462144 kB in a sanitizer build.
long peakAllowanceKb(long kb) { return addressSpaceLimited() ? kb : 2 * kb + 256 * 1024; }

namespace {

struct Spawned {
    pid_t pid = -1;
    std::string errName;  // the file that receives standard output and error
};

Spawned spawnVqhost(const fs::path& cwd, const std::vector<std::string>& args, const std::vector<std::string>& env,
                    unsigned long long addressSpace) {
    Spawned spawned;
    char errName[] = "/tmp/vqbounded-errXXXXXX";
    const int errFd = mkstemp(errName);
    if (errFd < 0) return spawned;
    spawned.errName = errName;
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<std::string> words{VQ_HOST_BINARY};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> envWords;
    // Matches only entries of the form NAME=..., so a longer variable whose name begins with NAME
    // is kept.
    auto named = [](const std::string& entry, const std::string& name) {
        return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() && entry[name.size()] == '=';
    };
    // Inherited variables named by any change are dropped. Changes holding '=' are appended below,
    // so a bare NAME only removes that variable.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& change) {
            return named(entry, change.substr(0, change.find('=')));
        });
        if (!replaced) envWords.push_back(entry);
    }
    for (const auto& change : env) {
        if (change.find('=') != std::string::npos) envWords.push_back(change);
    }
    std::vector<char*> envp;
    for (auto& w : envWords) envp.push_back(w.data());
    envp.push_back(nullptr);
    const std::string dir = cwd.string();
    const rlimit as{addressSpace, addressSpace};
    // An addressSpace of zero means no limit, and sanitizer builds never get one.
    const bool limitAs = addressSpace != 0 && addressSpaceLimited();

    spawned.pid = fork();
    if (spawned.pid == 0) {
        // In the child, standard input reads /dev/null and both output streams share errFd. A
        // failed set-up step exits 126 and a failed execve exits 127, so the test can tell them
        // apart.
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(errFd, 1) < 0 || dup2(errFd, 2) < 0 || chdir(dir.c_str()) != 0 ||
            (limitAs && setrlimit(RLIMIT_AS, &as) != 0))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent's copy of the descriptor is closed; the file is still reached through errName.
    close(errFd);
    return spawned;
}

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A run ended by a signal maps to 128 + that signal, so SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

BoundedRun runVqhostBounded(const fs::path& cwd, const std::vector<std::string>& args, const RunLimits& limits,
                            const std::vector<std::string>& env) {
    BoundedRun run{{-1, {}}};
    const auto start = std::chrono::steady_clock::now();
    const Spawned spawned = spawnVqhost(cwd, args, env, limits.addressSpace);
    const pid_t pid = spawned.pid;
    // Without a temporary file no child was started, and the result keeps exit code -1.
    if (spawned.errName.empty()) return run;
    // When no signal is requested, signalled starts true and none is ever sent.
    bool signalled = limits.signal == 0;
    auto signalTime = start;
    int status = 0;
    rusage usage{};
    while (pid > 0) {
        // WNOHANG lets the loop check the marker and the clock between waits. usage is filled in
        // when the child is reaped.
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (!signalled && (limits.signalAfter.empty() ||
                           readFileOrEmpty(spawned.errName).find(limits.signalAfter) != std::string::npos)) {
            kill(pid, limits.signal);
            signalled = true;
            signalTime = std::chrono::steady_clock::now();
        }
        // Past the limit the child is killed and reaped, so its status reports SIGKILL and the
        // exit code becomes 137.
        if (secondsSince(start) > limits.seconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Without a signal, signalTime stays at start, so this measures the whole run.
    run.secondsToExit = secondsSince(signalTime);
    run.exitCode = exitCodeOf(status);
    run.peakKb = usage.ru_maxrss;
    run.err = readFileOrEmpty(spawned.errName);
    std::remove(spawned.errName.c_str());
    return run;
}

RunningHost::RunningHost(const fs::path& cwd, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
    const Spawned spawned = spawnVqhost(cwd, args, env, 0);
    pid_ = spawned.pid;
    errName_ = spawned.errName;
    // A failed spawn counts as ended, so neither stop nor the destructor sends a signal to a pid
    // of -1 or 0.
    ended_ = pid_ <= 0;
}

RunningHost::~RunningHost() {
    if (!ended_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (!errName_.empty()) std::remove(errName_.c_str());
}

std::string RunningHost::err() const { return readFileOrEmpty(errName_); }

bool RunningHost::waitFor(const std::function<bool()>& condition, double seconds) const {
    bool ran = true;
    const bool held = pollUntil(
        [&] {
            if (condition()) return true;
            const char state = ended_ ? 0 : processState(pid_);
            // ran turns false when the process is gone (state 0) or a zombie, which ends the
            // polling before the time is up.
            ran = state != 0 && state != 'Z';
            return !ran;
        },
        seconds);
    // held is true both when condition holds and when the process ended; ran tells the two cases
    // apart.
    return held && ran;
}

bool pollUntil(const std::function<bool()>& condition, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (secondsSince(start) < seconds) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last check after the deadline, so a condition met during the final sleep still counts.
    return condition();
}

HostRun RunningHost::stop(int signal, double seconds) {
    HostRun run{-1, {}};
    if (ended_) return run;
    kill(pid_, signal);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
        if (secondsSince(start) > seconds) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This is set even after a forced kill, so the destructor does not signal the reaped pid
    // again.
    ended_ = true;
    run.exitCode = exitCodeOf(status);
    run.err = err();
    return run;
}

std::vector<int> childProcesses(int pid) {
    std::vector<int> children;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename();
        // Only the numeric entries of /proc are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // "pid (name) state ppid ...": the name may hold blanks, so the fields after its ')'.
        const std::string stat = readFileOrEmpty(it->path() / "stat");
        const size_t close = stat.rfind(')');
        char state = 0;
        int parent = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == pid)
            children.push_back(std::stoi(name));
    }
    return children;
}

char processState(int pid) {
    const std::string stat = readFileOrEmpty("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows the last ')', as in childProcesses. A missing or unreadable stat
    // file gives 0.
    const size_t close = stat.rfind(')');
    char state = 0;
    if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %c", &state) != 1) return 0;
    return state;
}

std::map<std::string, std::string> folderContents(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Errors end the walk quietly, so a missing folder gives an empty map.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A file at a/b.txt below folder is keyed "a/b.txt", and the folder a itself maps to
        // "<dir>".
        const std::string name = fs::relative(it->path(), folder).string();
        out[name] = it->is_directory() ? "<dir>" : readFileOrEmpty(it->path());
    }
    return out;
}
