#pragma once
// Host file operations that the C library and std::filesystem do not give portably: opening by
// a UTF-8 path, exclusive creation, a rename that replaces its target in one step, and 64-bit
// stream positions. Paths are byte strings in UTF-8, the encoding of the guest's own paths.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/types.h"

// The host file-system path for a UTF-8 byte string.
std::filesystem::path hostPath(const std::string& path);

// fopen on a UTF-8 path; null on failure.
FILE* openHostFile(const std::string& path, const char* mode);

// Creates path as a new file and opens it with mode ("wb", "ab", "w+b" or "a+b"). Fails (null)
// when anything exists at path already; the check and the creation are one step, so an
// existing file is never truncated.
FILE* createHostFile(const std::string& path, const char* mode);

// Renames from to to. An existing file at to is replaced in the same step, so there is no
// moment at which neither file exists; when the rename fails, the file at to is untouched.
bool replaceHostFile(const std::string& from, const std::string& to);

// Gives the file at from the name to only when nothing exists at to: the check and the naming
// are one step where the file system allows it (a hard link, or a rename that refuses to
// replace). False, with from left in place, when something is at to or the naming failed.
bool nameHostFileIfFree(const std::string& from, const std::string& to);

// Writes size bytes as the whole content of the file at path, never leaving a part of them
// there: they go to a new temporary file beside it (path + ".<process id>-<n>.tmp"), which is
// renamed over path only once every byte is written and the file closed without error. path
// holds its previous content (or nothing) until then, the complete new content after. When
// anything fails the temporary is removed and path is left as it was. Something at path that is
// not a regular file (a folder, a device), or a file this process may not write to, is never
// replaced. A process killed part way may leave the temporary behind, never a partial file at
// path.
enum class FileWrite {
    Written,
    NotCreated,  // the temporary could not be created (no such folder, no permission), or
                 // path is not a regular file or not writable: nothing was written anywhere
    Failed,      // a write, the close or the rename failed
    Exists,      // writeNewFile only: something is at path, which was left as it was
};
FileWrite writeFileReplacing(const std::string& path, const void* data, size_t size);
// As writeFileReplacing, but never replaces anything: when something exists at path, already or
// by the time the complete file is put in place, nothing is written and the result is Exists.
FileWrite writeNewFile(const std::string& path, const void* data, size_t size);

// The whole content of a regular file (symbolic links followed); nothing when path is not one
// (a folder, a FIFO, a device) or cannot be read, and when it holds more than maxBytes (judged
// before anything is allocated). Opening never waits for a writer, and no more is read than the
// file held when it was opened.
std::optional<std::vector<u8>> readRegularFile(const std::string& path, u64 maxBytes = UINT64_MAX);

// 64-bit stream position: -1 on failure.
s64 hostTell(FILE* stream);
// 64-bit seek: true on success.
bool hostSeek(FILE* stream, s64 offset, int whence);
