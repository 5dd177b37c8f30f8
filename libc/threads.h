#pragma once
// Thread-specific data of the single-threaded guest: one table for the whole run.
#include <map>

#include "host/types.h"

// Key to value (a guest pointer as far as the guest is concerned); entries are never removed.
extern std::map<u32, u32> pthreadKeys;
// The key pthread_key_create hands out next: 1, 2, 3 ..., never reused.
extern u32 nextPthreadKey;
