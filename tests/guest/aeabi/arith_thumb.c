/* The same checks from Thumb code: the stubs are entered in ARM state and return by bx lr. */
#define NAME(x) thumb_##x
#include "arith.c"
