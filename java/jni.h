#pragma once
// The guest's view of Java: JNIEnv and JavaVM slot calls.
#include "host/types.h"

// Serves a call of JNIEnv slot number slot (the stubs named "JNI:<slot>").
void dispatchJniSlot(u32 slot);

// Builds the JNIEnv (240 slot stubs) and JavaVM (8 slot stubs) tables in the host-data region.
void writeJniTables();
