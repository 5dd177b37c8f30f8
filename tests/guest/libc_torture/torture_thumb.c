/* The torture run compiled as Thumb code. */
#define MODE thumb
#define NAME torture_thumb
#include "torture_body.h"
