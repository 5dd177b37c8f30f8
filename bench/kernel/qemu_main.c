/* The kernel as a static ARM Linux program for qemu-arm; prints its result and time. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

unsigned bench_kernel(unsigned* a, unsigned n, unsigned seed);

int main(int argc, char** argv) {
    unsigned n = argc > 1 ? (unsigned)atoi(argv[1]) : (1u << 20);
    unsigned* a = malloc(n * sizeof *a);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    unsigned r = bench_kernel(a, n, 12345);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%u %.6f\n", r, (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9);
    return 0;
}
