/* The same sorts with Thumb comparators: qsort's callback starts them in Thumb state. */
#define NAME(x) thumb_##x
#include "sort.c"
