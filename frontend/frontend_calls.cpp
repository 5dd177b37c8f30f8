#include "frontend/frontend_calls.h"

FrontendCalls frontendCalls;
bool mouseUsedLast = false;

// Presenters, icon, mixer and input translation join here as their modules are built.
void connectFrontend() {}
