#pragma once
// Screenshots: the current frame as the software presenter composes it (hotbar layout, menu
// highlight and fitting overlay included), at the render size, as an RGBA PNG with the top row
// first. The F12 key, the headless frame dumps and the injected shots all use it.
#include <string>
#include <vector>

#include "host/types.h"
#include "platform/files.h"

// Writes the frame to path; false, with path left as it was, when it could not be encoded,
// written in full or put in place (see writeFileReplacing).
bool saveScreenshotPng(const std::string& path);
// The same frame as a PNG file's bytes, to be written by the caller; empty when it cannot be
// encoded.
std::vector<u8> encodeScreenshotPng();

// Writes w x h RGBA pixels (top row first) to path as a PNG, with the same checks.
bool writePngFile(const std::string& path, const std::vector<u32>& pixels, s32 w, s32 h);
