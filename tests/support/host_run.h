#pragma once
// Running the real vqhost binary in a scratch folder: start-up messages, exit codes, headless
// and timed runs of fixture games and the demo.
#include <filesystem>
#include <string>
#include <vector>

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
};

// The whole content of a file, or an empty string when it cannot be read.
std::string readFileOrEmpty(const std::filesystem::path& file);

// Runs vqhost with args (shell words) in folder cwd, with env (shell assignments) before it.
HostRun runVqhost(const std::filesystem::path& cwd, const std::string& args, const std::string& env = "");
// The "--online --apk ... --data ..." arguments of a fixture APK built with add_test_apk(... DATA).
std::string fixtureGameArgs(const std::string& name);
