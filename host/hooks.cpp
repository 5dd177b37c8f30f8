#include "host/hooks.h"

std::vector<ThumbHook> thumbHooks;

void runThumbHook(u32) {}
