#include <cstdio>

#include "host/dispatch.h"
#include "java/jni.h"

void dispatchJniSlot(u32 slot) {
    std::fprintf(stderr, "[jni] UNIMPLEMENTED JNIEnv slot %d (%s)\n", int(slot), "?");
    setGuestResult(0);
}

void writeJniTables() {}
