/*
 * registerImports asks each handler group in turn to register its imported functions, so one call
 * installs every guest import listed here.
 */
#include "host/registration.h"

void registerImports() {
    registerJavaVmHandlers();
    registerHeapHandlers();
    registerProcessHandlers();
    registerStringHandlers();
    registerQsortHandler();
    registerOutputHandlers();
    registerArithmeticHandlers();
    registerSetjmpHandlers();
    registerThreadHandlers();
    registerStdioHandlers();
    registerPosixFileHandlers();
    registerNetworkHandlers();
}
