/* The A0 heap: InitHeap, malloc, free, calloc, realloc over one caller-given region
 * (host-testable). */
#ifndef OPENBIOS_HEAP_H
#define OPENBIOS_HEAP_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void k_init_heap(void* start, size_t size);
void* k_malloc(size_t size);
void k_free(void* p);
void* k_calloc(size_t n, size_t size);
void* k_realloc(void* p, size_t size);
/* Bytes in the largest free block (0 without a heap). */
size_t k_heap_largest_free(void);

#ifdef __cplusplus
}
#endif
#endif
