#pragma once
// The guest's view of Java: the JNIEnv and JavaVM records with their function tables, and the
// JNIEnv slot switch. Every table entry is an import stub, so a JNI call reaches the host like
// any import; stubs named "JNI:<slot>" come to dispatchJniSlot.
#include "host/types.h"

// The one JNIEnv and the one JavaVM of the run, as the guest sees them: each record is one word
// holding the address of its function table.
constexpr u32 kJniEnvRecord = 0x21001000;
constexpr u32 kJniEnvTable = 0x21001100;
constexpr u32 kJavaVmRecord = 0x21002000;
constexpr u32 kJavaVmTable = 0x21002100;
// What GetVersion answers: JNI 1.6.
constexpr u32 kJniVersion = 0x00010006;

// Serves a call of JNIEnv slot number slot (the stubs named "JNI:<slot>").
void dispatchJniSlot(u32 slot);

// Builds the JNIEnv (240 slot stubs) and JavaVM (8 slot stubs) tables in the host-data region.
// The JavaVM handlers must be registered first: a stub copies its handler when it is made.
// Calling it again rewrites the same words.
void writeJniTables();

// The standard name of a JNIEnv slot for diagnostics, or "?".
const char* jniSlotName(s32 slot);
