/* qsort as compiled C calls it: records sorted by key with a comparator that counts its calls,
   notes the two addresses it is handed, and then scribbles over both arguments, which must
   never reach the array. */
typedef unsigned int u32;
typedef int (*compare_fn)(const void *, const void *);
typedef void (*qsort_fn)(void *, u32, u32, compare_fn);

#ifndef NAME
#define NAME(x) x
#endif

struct rec {
    int key;
    int tag;
};

static volatile u32 calls, firstA, firstB, addressesMoved;
static qsort_fn innerSort;
static volatile u32 innerCalls, innerUnsorted;

static int NAME(by_key)(const void *a, const void *b) {
    struct rec *x = (struct rec *)a, *y = (struct rec *)b;
    int r = (x->key > y->key) - (x->key < y->key);
    if (calls == 0) {
        firstA = (u32)a;
        firstB = (u32)b;
    } else if ((u32)a != firstA || (u32)b != firstB) {
        addressesMoved = 1;
    }
    calls++;
    x->key = y->key = 0x7FFFFFFF;
    x->tag = y->tag = -1;
    return r;
}

static int NAME(by_int)(const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    innerCalls++;
    return (x > y) - (x < y);
}

/* Sorts a small array of its own with qsort before every comparison: a sort one depth down. */
static int NAME(by_key_nested)(const void *a, const void *b) {
    int inner[3] = {3, 2, 1};
    innerSort(inner, 3, sizeof inner[0], NAME(by_int));
    if (inner[0] != 1 || inner[1] != 2 || inner[2] != 3) innerUnsorted++;
    return NAME(by_key)(a, b);
}

void NAME(sort_records)(qsort_fn q, struct rec *base, u32 n) {
    calls = addressesMoved = firstA = firstB = 0;
    q(base, n, sizeof *base, NAME(by_key));
}

void NAME(sort_records_nested)(qsort_fn q, struct rec *base, u32 n) {
    calls = addressesMoved = firstA = firstB = innerCalls = innerUnsorted = 0;
    innerSort = q;
    q(base, n, sizeof *base, NAME(by_key_nested));
}

u32 NAME(sort_calls)(void) { return calls; }
u32 NAME(sort_first_a)(void) { return firstA; }
u32 NAME(sort_first_b)(void) { return firstB; }
u32 NAME(sort_addresses_moved)(void) { return addressesMoved; }
u32 NAME(sort_inner_calls)(void) { return innerCalls; }
u32 NAME(sort_inner_unsorted)(void) { return innerUnsorted; }
/* The comparator itself, for callers that pass it to qsort directly. */
u32 NAME(sort_comparator)(void) { return (u32)NAME(by_key); }
