// The JavaVM functions the game uses. There is one thread and one JNIEnv for the whole run, so
// getting and attaching both hand out that JNIEnv.
#include "host/adapter.h"
#include "host/memory.h"
#include "host/registration.h"
#include "java/jni.h"

namespace {

// GetEnv(vm, env pointer address, version), where any version is served, and
// AttachCurrentThread(vm, env pointer address, arguments).
u32 handOutEnv(u32, u32 envOut) {
    guestWrite32(envOut, kJniEnvRecord);
    return 0;  // JNI_OK
}

// DetachCurrentThread(vm)
u32 detachCurrentThread() { return 0; }

}  // namespace

void registerJavaVmHandlers() {
    registerHandlers({
        {"JVM:6", adapt<handOutEnv>()},  // GetEnv
        {"JVM:4", adapt<handOutEnv>()},  // AttachCurrentThread
        {"JVM:5", adapt<detachCurrentThread>()},
    });
}
