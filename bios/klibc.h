/* The kernel's C library: the string, memory and conversion routines of the A0 table.
 * Plain C without the machine, so the same code also builds for host tests. */
#ifndef OPENBIOS_KLIBC_H
#define OPENBIOS_KLIBC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t k_strlen(const char* s);
int k_strcmp(const char* a, const char* b);
int k_strncmp(const char* a, const char* b, size_t n);
char* k_strcpy(char* d, const char* s);
/* Writes exactly n bytes, zeros after the text; an s of n or more characters leaves d without a
   terminator. */
char* k_strncpy(char* d, const char* s, size_t n);
char* k_strcat(char* d, const char* s);
char* k_strncat(char* d, const char* s, size_t n);
char* k_strchr(const char* s, int c);
char* k_strrchr(const char* s, int c);
char* k_strpbrk(const char* s, const char* set);
/* s must point to a string; a null set counts as matching nothing. */
size_t k_strspn(const char* s, const char* set);
size_t k_strcspn(const char* s, const char* set);
/* Pass the string on the first call and 0 after that. The string is modified, and starting a new
   one drops the position in the old. */
char* k_strtok(char* s, const char* delim);
char* k_strstr(const char* s, const char* find);
int k_toupper(int c);
int k_tolower(int c);
int k_todigit(int c);
void* k_memcpy(void* d, const void* s, size_t n);
void* k_memset(void* d, int c, size_t n);
void* k_memmove(void* d, const void* s, size_t n);
int k_memcmp(const void* a, const void* b, size_t n);
void* k_memchr(const void* s, int c, size_t n);
/* Source first and destination second, the reverse of k_memmove, with the same handling of
   overlap. */
void k_bcopy(const void* s, void* d, size_t n);
void k_bzero(void* d, size_t n);
int k_bcmp(const void* a, const void* b, size_t n);
long k_strtol(const char* s, char** end, int base);
/* end may be null; leading white space and one sign are skipped before the digits. */
unsigned long k_strtoul(const char* s, char** end, int base);
int k_atoi(const char* s);
long k_atol(const char* s);
int k_abs(int v);
long k_labs(long v);
int k_rand(void);
void k_srand(unsigned seed);
/* Cost grows with the square of n at worst: 100 elements in reverse order take 4,950 swaps. */
void k_qsort(void* base, size_t n, size_t size, int (*cmp)(const void*, const void*));
void* k_bsearch(const void* key, const void* base, size_t n, size_t size, int (*cmp)(const void*, const void*));

#ifdef __cplusplus
}
#endif
#endif
