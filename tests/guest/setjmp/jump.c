/* Non-local jumps as compiled C makes them. The stubs come in as pointers, so the compiler does
   not know setjmp returns twice: the state that matters after the second return lives in
   volatile locals, as portable C requires anyway. */
typedef unsigned int u32;
typedef int (*setjmp_fn)(u32 *);
typedef void (*longjmp_fn)(u32 *, int);
typedef int (*descend_fn)(longjmp_fn, u32 *, int, int);
typedef int (*compare_fn)(const void *, const void *);
typedef void (*qsort_fn)(void *, u32, u32, compare_fn);

#ifndef NAME
#define NAME(x) x
#endif

/* Counts frames that ran on after a longjmp should have left them; stays 0. */
static volatile u32 resumedFrames;
static volatile u32 spAtFirstReturn, spAtSecondReturn;

static u32 stackPointer(void) {
    u32 sp;
    __asm__ volatile("mov %0, sp" : "=r"(sp));
    return sp;
}

/* Goes `levels` real frames further down, then jumps. */
__attribute__((noinline)) int NAME(descend)(longjmp_fn lj, u32 *buf, int levels, int value) {
    if (levels == 0)
        lj(buf, value);
    else
        NAME(descend)(lj, buf, levels - 1, value);
    resumedFrames++;
    return levels;
}

/* setjmp, then a longjmp from `levels` frames below through `down` (ARM or Thumb). Returns
   setjmp's second result, -1 if the jump came back, -2 if setjmp returned a third time. */
int NAME(jump_from_depth)(setjmp_fn sj, longjmp_fn lj, u32 *buf, descend_fn down, int levels, int value) {
    volatile int stage = 0;
    int r = sj(buf);
    u32 sp = stackPointer();
    if (stage == 0) {
        stage = 1;
        spAtFirstReturn = sp;
        if (r != 0) return -3;
        down(lj, buf, levels, value);
        return -1;
    }
    if (stage++ != 1) return -2;
    spAtSecondReturn = sp;
    return r;
}

u32 NAME(resumed_frames)(void) { return resumedFrames; }
u32 NAME(sp_at_first_return)(void) { return spAtFirstReturn; }
u32 NAME(sp_at_second_return)(void) { return spAtSecondReturn; }

/* Jumps across qsort's callback, which runs one call depth deeper. */
static u32 *crossBuf;
static setjmp_fn crossSetjmp;
static longjmp_fn crossLongjmp;
static descend_fn crossDescend;
static volatile int insideResult;

/* Out of the comparator to a setjmp made outside the sort. */
static int NAME(jump_out_compare)(const void *a, const void *b) {
    crossLongjmp(crossBuf, 7);
    return 0;
}

/* Fills the buffer inside the comparator; its frame is gone once the comparator returns. */
static int NAME(setjmp_compare)(const void *a, const void *b) {
    crossSetjmp(crossBuf);
    return 0;
}

/* setjmp and longjmp both inside the comparator: an ordinary jump at that depth. */
static int NAME(jump_inside_compare)(const void *a, const void *b) {
    insideResult = NAME(jump_from_depth)(crossSetjmp, crossLongjmp, crossBuf, crossDescend, 3, 9);
    return 0;
}

int NAME(jump_out_of_comparator)(setjmp_fn sj, longjmp_fn lj, qsort_fn q, u32 *buf) {
    volatile int stage = 0;
    int items[2] = {2, 1};
    crossBuf = buf;
    crossLongjmp = lj;
    int r = sj(buf);
    if (stage++ == 0) {
        q(items, 2, sizeof items[0], NAME(jump_out_compare));
        return -1;
    }
    return r;
}

int NAME(jump_into_finished_comparator)(setjmp_fn sj, longjmp_fn lj, qsort_fn q, u32 *buf) {
    int items[2] = {2, 1};
    crossBuf = buf;
    crossSetjmp = sj;
    q(items, 2, sizeof items[0], NAME(setjmp_compare));
    lj(buf, 3);
    return -1;
}

int NAME(jump_inside_comparator)(setjmp_fn sj, longjmp_fn lj, qsort_fn q, u32 *buf, descend_fn down) {
    int items[2] = {2, 1};
    crossDescend = down;
    crossBuf = buf;
    crossSetjmp = sj;
    crossLongjmp = lj;
    insideResult = 0;
    q(items, 2, sizeof items[0], NAME(jump_inside_compare));
    return insideResult;
}
