#include "platform/signals.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#endif

namespace {

// The latest request's signal number; read and written from handlers, so lock-free.
std::atomic<int> requestedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

#ifdef _WIN32

namespace {

HANDLE requestEvent = nullptr;

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI consoleHandler(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            requestedSignal.store(SIGINT);
            break;
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestedSignal.store(SIGTERM);
            break;
        default:
            return FALSE;
    }
    SetEvent(requestEvent);
    return TRUE;
}

}  // namespace

bool installStopHandlers() {
    if (!requestEvent) requestEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return requestEvent && SetConsoleCtrlHandler(consoleHandler, TRUE);
}

int waitForStopRequest() {
    for (;;) {
        if (WaitForSingleObject(requestEvent, INFINITE) != WAIT_OBJECT_0) return 0;
        if (const int signal = requestedSignal.load()) return signal;
    }
}

void restoreDefaultStopHandlers() { SetConsoleCtrlHandler(consoleHandler, FALSE); }

void exitImmediately(int code, const char* text) {
    _write(2, text, static_cast<unsigned>(std::strlen(text)));
    std::_Exit(code);
}

#else

namespace {

// The handler wakes the waiting thread through this pipe: write(2) is async-signal-safe.
int wakeRead = -1;
int wakeWrite = -1;

void stopHandler(int signal) {
    const int savedErrno = errno;
    requestedSignal.store(signal);
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

// The host's own process id, for a forked child to see whether its parent is still the host.
pid_t hostProcess = 0;

bool setStopAction(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    // The interrupted thread's own calls (the game's file operations, SDL's) carry on as if
    // nothing had happened.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// A child that a library forks (SDL shows its message box from one) has none of the host's
// threads: the stop handlers would only wake a watch thread that is not there, and the child
// would ignore SIGINT and SIGTERM. It gets their default actions back, and on Linux it ends with
// the host, so that the box never outlives the run. Only async-signal-safe calls here.
void childAfterFork() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#ifdef __linux__
    // The box has nothing to save: when the host ends, however it ends, so does the child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The host may have ended before the line above took effect.
    if (getppid() != hostProcess) raise(SIGKILL);
#endif
}

}  // namespace

bool installStopHandlers() {
    if (hostProcess == 0) {
        hostProcess = getpid();
        if (pthread_atfork(nullptr, nullptr, childAfterFork) != 0) return false;
    }
    if (wakeRead < 0) {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        for (const int fd : fds) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
        wakeRead = fds[0];
        wakeWrite = fds[1];
    }
    return setStopAction(stopHandler);
}

int waitForStopRequest() {
    for (;;) {
        char byte;
        const ssize_t n = ::read(wakeRead, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return 0;  // the pipe failed: no request can wake this thread again
        if (const int signal = requestedSignal.load()) return signal;
    }
}

void restoreDefaultStopHandlers() { setStopAction(SIG_DFL); }

void exitImmediately(int code, const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(2, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        left -= size_t(n);
    }
    std::_Exit(code);
}

#endif
