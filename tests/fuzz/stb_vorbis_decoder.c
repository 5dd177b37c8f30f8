/* The Ogg Vorbis decoder's implementation, compiled into the sound fuzzer with its
   instrumentation (the host links the packaged library instead). */
#include <stb_vorbis.h>
