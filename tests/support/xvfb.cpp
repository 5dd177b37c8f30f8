#include "support/xvfb.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

pid_t serverPid = -1;
std::string serverDisplay;

void stopServer() {
    if (serverPid <= 0) return;
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
}

std::string startServer() {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const pid_t pid = fork();
    if (pid < 0) return "";
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "3200x2400x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    // Xvfb writes the display number and a line feed once it accepts connections.
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return "";
    }
    serverPid = pid;
    atexit(stopServer);
    return ":" + number;
}

}  // namespace

// Leaks inside the system libraries that window tests load (D-Bus through SDL's video subsystem,
// Mesa's software driver and its LLVM): not ours to fix, and reported at every exit otherwise.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libGLX_mesa.so\n";
}

// Mesa gives each of its threads dynamic TLS blocks. The sanitizer runtime guesses such a
// block's bounds from the 16 bytes before it when its address ends in 0x010, and in a sanitizer
// build those bytes are the allocator's chunk header: the leak check at exit then scans a bogus
// range near address zero and crashes after every test has passed. The blocks stay reachable
// without the interception (through each thread's descriptor), so the leak check loses nothing.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

std::string sharedXvfbDisplay() {
    static std::once_flag once;
    std::call_once(once, [] {
        serverDisplay = startServer();
        if (!serverDisplay.empty()) setenv("DISPLAY", serverDisplay.c_str(), 1);
        // Keep Mesa's libraries loaded until exit: once unloaded, what they still hold is
        // reported with no module name, and no suppression can tell it from our own leaks.
        for (const char* library : {"libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    });
    return serverDisplay;
}
