/* The memory routines gcc may call on its own (structure copies and clears). */
#include "klibc.h"

void* memcpy(void* d, const void* s, size_t n) { return k_memcpy(d, s, n); }
void* memset(void* d, int c, size_t n) { return k_memset(d, c, n); }
void* memmove(void* d, const void* s, size_t n) { return k_memmove(d, s, n); }
int memcmp(const void* a, const void* b, size_t n) { return k_memcmp(a, b, n); }
