/*
 * A first-fit allocator over one region, which is filled end to end by blocks with a size and a
 * tag. Stepping by size reaches each block in turn, so the sizes must always add up to the
 * region's end. Freeing only changes the tag; neighbours are merged later, when an allocation or
 * the largest-free query walks the heap. Nothing can be allocated until the region is set up.
 */
#include "heap.h"

#include <stdint.h>

#include "klibc.h"

/* Blocks follow each other from the start of the region; each starts with a header. */
typedef struct Block {
    uint32_t size; /* bytes, header included, a multiple of 8 */
    uint32_t tag;
} Block;

#define TAG_USED 0x4B48A110u
#define TAG_FREE 0x4B48F4EEu
#define HDR ((uint32_t)sizeof(Block))

static struct {
    unsigned char* start;
    unsigned char* end;
} s_heap;

static Block* next_of(Block* b) { return (Block*)((unsigned char*)b + b->size); }

void k_init_heap(void* start, size_t size) {
    /* The start is rounded up and the end down to 8 bytes: start 0x1003 with size 0x20 gives
       0x1008 to 0x1020, one free block of 24 bytes. */
    uintptr_t a = ((uintptr_t)start + 7u) & ~(uintptr_t)7u;
    uintptr_t e = ((uintptr_t)start + size) & ~(uintptr_t)7u;
    s_heap.start = s_heap.end = 0;
    if (!start || e <= a || e - a < 2 * HDR || e - a > 0x7FFFFFF8u) return;
    s_heap.start = (unsigned char*)a;
    s_heap.end = (unsigned char*)e;
    ((Block*)a)->size = (uint32_t)(e - a);
    ((Block*)a)->tag = TAG_FREE;
}

/* Joins each free block with the free blocks after it. */
static void coalesce(void) {
    Block* b = (Block*)s_heap.start;
    while ((unsigned char*)b < s_heap.end) {
        if (b->tag == TAG_FREE) {
            Block* n = next_of(b);
            while ((unsigned char*)n < s_heap.end && n->tag == TAG_FREE) {
                b->size += n->size;
                n = next_of(b);
            }
        }
        b = next_of(b);
    }
}

void* k_malloc(size_t size) {
    uint32_t need;
    Block* b;
    if (!s_heap.start || size > 0x7FFFFFF0u) return 0;
    /* A request of 13 bytes needs 24: 16 after rounding, plus the 8-byte header. */
    need = (uint32_t)((size + 7u) & ~(size_t)7u) + HDR;
    coalesce();
    for (b = (Block*)s_heap.start; (unsigned char*)b < s_heap.end; b = next_of(b)) {
        if (b->tag != TAG_FREE || b->size < need) continue;
        /* Splits only if the rest can hold a header and 8 bytes of data. Otherwise the caller gets
           the whole block, slightly larger than asked. */
        if (b->size - need >= 2 * HDR) {
            Block* rest = (Block*)((unsigned char*)b + need);
            rest->size = b->size - need;
            rest->tag = TAG_FREE;
            b->size = need;
        }
        b->tag = TAG_USED;
        return b + 1;
    }
    return 0;
}

/* The header of p when p is a block handed out and still in use. */
static Block* used_block(void* p) {
    Block* b = (Block*)p - 1;
    /* The range is tested before the tag is read, so a pointer from outside the heap is turned
       away without touching memory in front of it. */
    if (!s_heap.start || (unsigned char*)p < s_heap.start + HDR || (unsigned char*)p >= s_heap.end) return 0;
    if (((uintptr_t)p & 7u) || b->tag != TAG_USED) return 0;
    return b;
}

void k_free(void* p) {
    Block* b = p ? used_block(p) : 0;
    if (b) b->tag = TAG_FREE;
}

void* k_calloc(size_t n, size_t size) {
    void* p;
    /* Dividing first catches a product that would overflow size_t. */
    if (size && n > 0x7FFFFFF0u / size) return 0;
    p = k_malloc(n * size);
    if (p) k_memset(p, 0, n * size);
    return p;
}

void* k_realloc(void* p, size_t size) {
    Block* b;
    void* q;
    uint32_t have;
    if (!p) return k_malloc(size);
    if (size == 0) {
        k_free(p);
        return 0;
    }
    b = used_block(p);
    if (!b) return 0;
    have = b->size - HDR;
    if (size <= have) return p;
    q = k_malloc(size);
    if (!q) return 0;
    /* Here the new size exceeds have, so the copy fits. If the allocation failed above, the old
       block is still intact and in use. */
    k_memcpy(q, p, have);
    k_free(p);
    return q;
}

/* Reports usable bytes without the header. Merging first makes adjacent free blocks count as one. */
size_t k_heap_largest_free(void) {
    size_t best = 0;
    Block* b;
    if (!s_heap.start) return 0;
    coalesce();
    for (b = (Block*)s_heap.start; (unsigned char*)b < s_heap.end; b = next_of(b))
        if (b->tag == TAG_FREE && b->size - HDR > best) best = b->size - HDR;
    return best;
}
