/* The same jumps from Thumb callers: longjmp must resume them in Thumb state. */
#define NAME(x) thumb_##x
#include "jump.c"
