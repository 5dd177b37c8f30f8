#pragma once
// Guest path mapping. The game keeps its private files under "/data/data/com.tarnix.velkin/"
// and reads its resources from "/sdcard/Tarnix/"; every path a guest file function receives
// passes through mapGuestPath before the host file system is touched. The guest library is a
// user-supplied file, so a path that would leave the save or data folder is refused.
#include <optional>
#include <string>

#include "host/types.h"

// The host path for a guest path, or nothing when the path is refused:
//   ""                                   -> ""  (every host operation on it fails)
//   "/data/data/com.tarnix.velkin/" rest -> saveDir "/" rest   (creates saveDir)
//   "/sdcard/Tarnix/" rest               -> dataDir "/Tarnix/" rest
//   "/sdcard/" rest                      -> saveDir "/" rest   (creates saveDir)
// The bare folders "/data/data/com.tarnix.velkin" and "/sdcard" are saveDir (created), and
// "/sdcard/Tarnix" is dataDir "/Tarnix". Everything else is refused, and so is a rest holding a
// ".." component, a backslash, a ':', a control byte, or a name that Windows would trim into a
// step up ("...", ".. ") or open as a device ("NUL", "com1.txt"). An empty saveDir or dataDir stands for
// the current folder. A refused path creates nothing and prints one "[file]" line when file
// tracing is on.
//
// With PathUse::RenameOrRemove (rename, unlink) the mapped folders themselves are refused as
// well: the bare folders above and a prefix followed by nothing but "/" and "." components.
enum class PathUse { Any, RenameOrRemove };
std::optional<std::string> mapGuestPath(const std::string& guestPath, PathUse use = PathUse::Any);

// The longest guest path taken: a path that does not end within it is refused, not cut.
constexpr size_t kGuestPathCap = 4096;
// Reads the guest C string at addr and maps it.
std::optional<std::string> mapGuestPathAt(u32 addr, PathUse use = PathUse::Any);

// False when no file can be created in the save folder: it is a file, a folder that cannot be
// written, or a folder that does not exist and cannot be made. Probes by creating and removing
// one file, or the missing folders, which the mapping would create on first use.
bool saveFolderWritable();

// True when "[file]" lines are printed (--trace or --trace-files).
bool fileTracing();
