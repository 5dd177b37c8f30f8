#pragma once
// The guest's open files: guest FILE records and guest descriptors, each leading to a host C
// stream. The stdio and POSIX file handlers fill these tables; the loader enters the guest's
// standard streams ("__sF") through registerStandardStreams, and the formatted-output handlers
// write to guest streams through writeGuestStream.
#include <cstddef>
#include <cstdio>
#include <map>

#include "host/types.h"

// Size of the guest C library's FILE record, and of the "__sF" block of three such records.
constexpr u32 kGuestFileRecordSize = 84;
constexpr u32 kStdStreamsSize = 3 * kGuestFileRecordSize;

// Guest FILE record address -> host stream (never null in the table).
extern std::map<u32, FILE*> guestFiles;
// Guest descriptor -> host stream. Descriptors start at 10 and are never reused.
extern std::map<s32, FILE*> guestFds;
extern s32 nextGuestFd;
// Guest address of the three standard records; 0 until the loader supplies "__sF".
extern u32 stdStreamsBase;

// Makes the 252 bytes at sfBase the guest's stdin, stdout and stderr records (sfBase + 0, + 84,
// + 168) and records sfBase in stdStreamsBase. The loader calls this on the first "__sF"
// relocation, with its data cursor, then advances the cursor by kStdStreamsSize; later "__sF"
// relocations resolve to stdStreamsBase without calling it again.
void registerStandardStreams(u32 sfBase);

// The host stream behind a guest FILE record, or null when the record is unknown.
FILE* hostStreamOf(u32 guestFile);
// True for the guest's stdout and stderr records (the guest's console).
bool isGuestConsoleStream(u32 guestFile);
// Writes n bytes to a guest stream as fwrite on that stream would: the console records go to
// the host's standard error untagged, other records to their host file. Returns n, or -1 for an
// unknown record or a short write.
long writeGuestStream(u32 guestFile, const void* data, size_t n);
// Seeks a host stream as the guest's fseek and lseek ask: whence 0, 1 and 2 are SEEK_SET,
// SEEK_CUR and SEEK_END; any other whence, like a failed seek, answers false.
bool seekGuestWhence(FILE* f, s64 offset, u32 whence);
