#pragma once
// The guest's printf formats, formatted on the host: every formatted-output call of the guest
// (log, printf and sprintf families, fprintf) produces its text here.
#include <string>

#include "host/dispatch.h"

// Formats the guest format text with arguments taken from args (a guest va_list, or the call's
// registers and stack); args is left after the last argument consumed. Conversions outside the
// supported set are copied literally and consume nothing. Never fails: the only way out is the
// fault of an argument read from an unmapped page.
std::string formatGuest(const std::string& format, GuestVarArgs& args);
