#pragma once
// Running the real vqhost binary in a scratch folder: start-up messages, exit codes, headless
// and timed runs of fixture games and the demo.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/types.h"

// A fresh folder under /tmp, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a file (creating its folders) below the scratch folder; returns its full path.
    std::filesystem::path write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

struct HostRun {
    int exitCode;
    std::string err;
    // The lines of standard error, without their line feeds.
    std::vector<std::string> lines() const;
    // The lines that start with prefix.
    std::vector<std::string> linesStartingWith(const std::string& prefix) const;
    // True when one whole line is exactly line.
    bool hasLine(const std::string& line) const;
};

// The whole content of a file, or an empty string when it cannot be read.
std::string readFileOrEmpty(const std::filesystem::path& file);
// Width and height of a PNG file that decodes whole; {0, 0} when it is not one or is cut short.
std::pair<u32, u32> pngSize(const std::filesystem::path& file);

// Runs vqhost with args (shell words) in folder cwd, with env (shell assignments) before it.
HostRun runVqhost(const std::filesystem::path& cwd, const std::string& args, const std::string& env = "");
// A run of vqhost under limits, for inputs that used to hang it or eat the machine: an
// address-space limit (what a run may reserve at most), a wall-clock limit after which the run is
// killed, and optionally one signal sent once standard error holds a marker text.
struct RunLimits {
    unsigned long long addressSpace = 6ull << 30;
    double seconds = 100;
    int signal = 0;
    std::string signalAfter;  // sent as soon as this text appears (at once when empty)
};
struct BoundedRun : HostRun {
    bool timedOut = false;       // killed at the time limit
    long peakKb = 0;             // the run's peak resident memory
    double secondsToExit = 0;    // from the signal (or the start) to the end of the run
};
// False in sanitizer builds, whose runtime reserves terabytes of shadow address space at start:
// there the address-space limit is not applied (peak memory is still measured).
bool addressSpaceLimited();
// A peak-memory bound in kB for a run, as measured in this build: sanitizer builds keep shadow
// memory and freed blocks besides what the host itself holds, so there the bound is wider.
long peakAllowanceKb(long kb);
// Runs vqhost with args (no shell: each word as given) in cwd, env entries ("NAME=value") added
// to the environment ("NAME" alone removes that variable). The exit code of a run ended by a
// signal is 128 + the signal, as a shell reports it.
BoundedRun runVqhostBounded(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                            const RunLimits& limits = {}, const std::vector<std::string>& env = {});

// A vqhost run going on while the test acts on it (keys, window captures), started like
// runVqhostBounded's. The run is killed, if it still runs, when the object goes.
class RunningHost {
public:
    RunningHost(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {});
    ~RunningHost();
    RunningHost(const RunningHost&) = delete;
    RunningHost& operator=(const RunningHost&) = delete;
    int pid() const { return pid_; }
    // Standard error so far.
    std::string err() const;
    // Polls condition until it holds (true) or the run ends or seconds pass (false). The time is
    // only a last resort against a hang: conditions are awaited, not timed.
    bool waitFor(const std::function<bool()>& condition, double seconds = 60) const;
    // Sends signal and waits for the end (killed after seconds): the exit code and standard error.
    HostRun stop(int signal, double seconds = 60);

private:
    int pid_ = -1;
    std::string errName_;
    bool ended_ = false;
};

// Polls condition every 10 ms until it holds (true) or seconds pass (false): for what a test
// awaits from another process; the time is only a last resort against a hang.
bool pollUntil(const std::function<bool()>& condition, double seconds = 60);

// The process ids whose parent is pid, as /proc lists them.
std::vector<int> childProcesses(int pid);
// The state letter of a process (R, S, Z, ...), or 0 when there is no such process any more.
char processState(int pid);
// Every file below folder, as relative path -> content ("<dir>" for folders).
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

// The "--online --apk ... --data ..." arguments of a fixture APK built with add_test_apk(... DATA).
std::string fixtureGameArgs(const std::string& name);
// The same as separate words, for runVqhostBounded and RunningHost, followed by more.
std::vector<std::string> fixtureGameWords(const std::string& name, const std::vector<std::string>& more = {});
// "SIGINT" or "SIGTERM", as the host names the two stop signals in its lines.
const char* stopName(int signal);
// Limits for a run that gets signal once its standard error holds marker; the time limit is
// only a last resort against a hang.
RunLimits signalOnce(int signal, const std::string& marker);
