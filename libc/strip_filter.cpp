// Placeholder: the filter step is not built yet.
#include "libc/strip_filter.h"

StripFilter stripFilter;
