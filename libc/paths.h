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
std::optional<std::string> mapGuestPath(const std::string& guestPath);

// Reads the guest C string at addr (paths are capped at 4096 bytes) and maps it.
std::optional<std::string> mapGuestPathAt(u32 addr);

// True when "[file]" lines are printed (--trace or --trace-files).
bool fileTracing();
