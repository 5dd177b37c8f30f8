#pragma once
// How many processors the process may run on.

// The processors in the process's affinity mask: a run pinned to two cores (taskset, start
// /affinity) counts two, whatever the machine has. Falls back to the system's processor count
// when the mask cannot be read, and to 0 when that is unknown too.
int usableProcessorCount();
