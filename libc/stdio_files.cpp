// Placeholder: this module's handlers are not built yet.
#include "host/registration.h"

void registerStdioHandlers() {}
