#pragma once
// Stop requests from outside the process: SIGINT and SIGTERM on POSIX systems; on Windows the
// console's Ctrl+C (as SIGINT) and its Ctrl+Break, close, log-off and shut-down events (as
// SIGTERM). The handlers only record the request and wake the one thread that waits for it;
// everything else (timing, messages, ending the process) happens on that thread.
#include <csignal>

// Installs the handlers; false when the system refuses them (the default actions then stay).
// A child process forked afterwards (by a library) starts with the default actions again and,
// where the system allows, ends when the host ends.
bool installStopHandlers();

// Blocks the calling thread until a stop request arrives and returns its signal number
// (SIGINT or SIGTERM); 0 when waiting itself failed and no request can be seen any more.
int waitForStopRequest();

// Gives the stop requests back their default action, ending the process, so that another
// request ends a run that does not wind down by itself.
void restoreDefaultStopHandlers();

// Writes text to standard error unbuffered, then ends the process with code at once: no
// stream is flushed and nothing registered for exit runs, so it is safe while another thread
// is stuck anywhere, holding any lock.
[[noreturn]] void exitImmediately(int code, const char* text);
