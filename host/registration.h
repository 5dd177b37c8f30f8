#pragma once
// The registration steps of boot: each module enters its handlers by guest name.

// All C library, runtime and JavaVM imports.
void registerImports();
// The OpenGL ES calls.
void registerGL();
// The game class's Java methods.
void registerJava();

// Per-module steps, called by the three above.
void registerHeapHandlers();        // host/heap.cpp
void registerJavaVmHandlers();      // java/javavm.cpp: JVM:6, JVM:4, JVM:5
void registerProcessHandlers();     // libc/process.cpp
void registerStringHandlers();      // libc/string.cpp
void registerQsortHandler();        // libc/qsort.cpp
void registerOutputHandlers();      // libc/output.cpp
void registerArithmeticHandlers();  // libc/aeabi.cpp
void registerSetjmpHandlers();      // libc/setjmp.cpp
void registerThreadHandlers();      // libc/threads.cpp
void registerStdioHandlers();       // libc/stdio_files.cpp
void registerPosixFileHandlers();   // libc/posix_files.cpp
void registerNetworkHandlers();     // libc/network.cpp
void registerGameMethods();         // java/game_methods.cpp
void registerSoundMethods();        // java/sound_methods.cpp
