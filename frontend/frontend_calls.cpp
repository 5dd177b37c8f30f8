#include "frontend/frontend_calls.h"

FrontendCalls frontendCalls;

// Presenters, icon, mixer and input translation join here as their modules are built.
void connectFrontend() {}
