/* The torture run compiled as ARM code. */
#define MODE arm
#define NAME torture_arm
#include "torture_body.h"
