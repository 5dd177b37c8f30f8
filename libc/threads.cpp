// Thread, lock and sleep stand-ins. All guest code runs on the host's main thread and the host
// never starts a guest thread, so there is never anyone to wait for: locks succeed at once, a
// condition wait could only end through another thread and returns with a warning, and sleeps
// return at once because the frame loop sets the game's pace.
#include "libc/threads.h"

#include <cstdio>

#include "host/adapter.h"
#include "host/memory.h"
#include "host/registration.h"

std::map<u32, u32> pthreadKeys;
u32 nextPthreadKey = 1;

namespace {

// Mutexes, their attributes and cond_signal: nothing to do and nothing to touch.
u32 succeedAtOnce() { return 0; }

u32 condWait() {
    std::fprintf(stderr, "WARNING: pthread_cond_wait would block forever (single-threaded host)\n");
    return 0;
}

u32 pthreadSelf() { return 1; }

// The destructor is never called: keys live as long as the run.
u32 keyCreate(u32 keyAddress, u32 /*destructor*/) {
    const u32 key = nextPthreadKey;
    guestWrite32(keyAddress, key);
    ++nextPthreadKey;
    // A value stored under this number before it was handed out does not belong to the new key.
    pthreadKeys[key] = 0;
    return 0;
}

u32 getSpecific(u32 key) { return pthreadKeys[key]; }

u32 setSpecific(u32 key, u32 value) {
    pthreadKeys[key] = value;
    return 0;
}

// A guest sleep never delays the host; nanosleep leaves its remaining-time argument alone.
u32 sleepReturnsAtOnce() { return 0; }

}  // namespace

void registerThreadHandlers() {
    registerHandlers({
        {"pthread_mutex_init", adapt<succeedAtOnce>()},
        {"pthread_mutex_destroy", adapt<succeedAtOnce>()},
        {"pthread_mutex_lock", adapt<succeedAtOnce>()},
        {"pthread_mutex_unlock", adapt<succeedAtOnce>()},
        {"pthread_mutex_trylock", adapt<succeedAtOnce>()},
        {"pthread_mutexattr_init", adapt<succeedAtOnce>()},
        {"pthread_mutexattr_destroy", adapt<succeedAtOnce>()},
        {"pthread_mutexattr_settype", adapt<succeedAtOnce>()},
        {"pthread_cond_signal", adapt<succeedAtOnce>()},
        {"pthread_cond_wait", adapt<condWait>()},
        {"pthread_self", adapt<pthreadSelf>()},
        {"pthread_key_create", adapt<keyCreate>()},
        {"pthread_getspecific", adapt<getSpecific>()},
        {"pthread_setspecific", adapt<setSpecific>()},
        {"nanosleep", adapt<sleepReturnsAtOnce>()},
        {"usleep", adapt<sleepReturnsAtOnce>()},
        {"sleep", adapt<sleepReturnsAtOnce>()},
    });
}
