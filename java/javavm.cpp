// The JavaVM functions the game uses. There is one thread and one JNIEnv for the whole run, so
// getting and attaching both hand out that JNIEnv.
#include "host/adapter.h"
#include "host/memory.h"
#include "host/registration.h"
#include "java/jni.h"

namespace {

// GetEnv(vm, env pointer address, version): any version is served.
u32 getEnv(u32, u32 envOut) {
    guestWrite32(envOut, kJniEnvRecord);
    return 0;  // JNI_OK
}

// AttachCurrentThread(vm, env pointer address, arguments)
u32 attachCurrentThread(u32, u32 envOut) {
    guestWrite32(envOut, kJniEnvRecord);
    return 0;
}

// DetachCurrentThread(vm)
u32 detachCurrentThread() { return 0; }

}  // namespace

void registerJavaVmHandlers() {
    registerHandlers({
        {"JVM:6", adapt<getEnv>()},
        {"JVM:4", adapt<attachCurrentThread>()},
        {"JVM:5", adapt<detachCurrentThread>()},
    });
}
