#pragma once
// The boot of the guest: address space, CPU 0, every handler registration, the JNIEnv and
// JavaVM tables, the library's load and link, its initialisers, the game hooks and JNI_OnLoad.
// Called once per process by the start-up code, after SDL is up and before the window exists.
// Every failure ends the process; when it returns, the library is ready for its native Init.
#include <vector>

#include "host/types.h"

void bootHost(const std::vector<u8>& libraryBytes);
