/* Quicksort and insertion sort over the same LCG data; both results must be
 * sorted and identical. Exercises loops, swaps, recursion and memcpy. */
#include <stdint.h>
#include "guest_abi.h"

#define COUNT 200

static int32_t data_q[COUNT];
static int32_t data_i[COUNT];
static volatile uint32_t lcg_seed = 0x2545F491u;

static void quicksort(int32_t* v, int32_t lo, int32_t hi) {
    while (lo < hi) {
        int32_t pivot = v[lo + (hi - lo) / 2];
        int32_t i = lo, j = hi;
        while (i <= j) {
            while (v[i] < pivot) i++;
            while (v[j] > pivot) j--;
            if (i <= j) {
                int32_t t = v[i];
                v[i] = v[j];
                v[j] = t;
                i++;
                j--;
            }
        }
        /* recurse into the smaller half to bound the stack */
        if (j - lo < hi - i) {
            quicksort(v, lo, j);
            lo = i;
        } else {
            quicksort(v, i, hi);
            hi = j;
        }
    }
}

static void insertion_sort(int32_t* v, uint32_t n) {
    for (uint32_t i = 1; i < n; i++) {
        int32_t x = v[i];
        uint32_t j = i;
        while (j > 0 && v[j - 1] > x) {
            v[j] = v[j - 1];
            j--;
        }
        v[j] = x;
    }
}

uint32_t guest_main(void) {
    uint32_t seed = lcg_seed;
    for (uint32_t i = 0; i < COUNT; i++) {
        seed = seed * 1664525u + 1013904223u;
        /* signed values with duplicates: the low bits are coarse */
        data_q[i] = (int32_t)(seed & 0xFFFF0FFFu) >> 4;
    }
    memcpy(data_i, data_q, sizeof data_q);

    quicksort(data_q, 0, COUNT - 1);
    insertion_sort(data_i, COUNT);

    uint32_t sorted = 1;
    uint32_t h = 0;
    for (uint32_t i = 0; i < COUNT; i++) {
        if (i > 0 && data_q[i - 1] > data_q[i]) sorted = 0;
        h = (h << 5 | h >> 27) ^ (uint32_t)data_q[i];
    }
    guest_out(0, sorted);
    guest_out(1, memcmp(data_q, data_i, sizeof data_q) == 0);
    guest_out(2, (uint32_t)data_q[0]);
    guest_out(3, (uint32_t)data_q[COUNT / 2]);
    guest_out(4, (uint32_t)data_q[COUNT - 1]);
    return h;
}
