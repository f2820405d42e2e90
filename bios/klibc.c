/*
 * Implements string, memory, number parsing, random, sort and search routines using nothing but
 * each other and the caller's compare functions. Searching and token splitting build on k_strchr
 * and the span counters, and the signed and decimal parsers all go through k_strtoul. Two pieces
 * of state outlive a call, the k_strtok position and the k_rand state, and every caller shares
 * them.
 */
#include "klibc.h"

size_t k_strlen(const char* s) {
    size_t n = 0;
    if (!s) return 0;
    while (s[n]) ++n;
    return n;
}

int k_strcmp(const char* a, const char* b) {
    /* A null sorts before a real string and equals another null, so neither pointer is read in
       that case. */
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    while (*a && *a == *b) ++a, ++b;
    /* The difference is taken on unsigned bytes, so 0x80 sorts after 'a' even where char is
       signed. */
    return (unsigned char)*a - (unsigned char)*b;
}

int k_strncmp(const char* a, const char* b, size_t n) {
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    for (; n; --n, ++a, ++b) {
        if (*a != *b) return (unsigned char)*a - (unsigned char)*b;
        if (!*a) break;
    }
    return 0;
}

char* k_strcpy(char* d, const char* s) {
    char* r = d;
    if (!d || !s) return 0;
    while ((*d++ = *s++)) {}
    return r;
}

char* k_strncpy(char* d, const char* s, size_t n) {
    size_t i = 0;
    if (!d || !s) return 0;
    for (; i < n && s[i]; ++i) d[i] = s[i];
    for (; i < n; ++i) d[i] = 0;
    return d;
}

char* k_strcat(char* d, const char* s) {
    if (!d || !s) return 0;
    k_strcpy(d + k_strlen(d), s);
    return d;
}

/* d needs room for its own text, up to n more characters and the terminator, which is written even
   when n is 0. */
char* k_strncat(char* d, const char* s, size_t n) {
    char* p;
    if (!d || !s) return 0;
    p = d + k_strlen(d);
    while (n-- && *s) *p++ = *s++;
    *p = 0;
    return d;
}

char* k_strchr(const char* s, int c) {
    if (!s) return 0;
    for (;; ++s) {
        /* Tested before the end check, so a search for 0 finds the terminator. */
        if (*s == (char)c) return (char*)s;
        if (!*s) return 0;
    }
}

char* k_strrchr(const char* s, int c) {
    const char* last = 0;
    if (!s) return 0;
    for (;; ++s) {
        if (*s == (char)c) last = s;
        if (!*s) return (char*)last;
    }
}

char* k_strpbrk(const char* s, const char* set) {
    if (!s || !set) return 0;
    for (; *s; ++s)
        if (k_strchr(set, *s)) return (char*)s;
    return 0;
}

/* The terminator has to be tested before k_strchr, which would match it at the end of set and let
   the count run past s. */
size_t k_strspn(const char* s, const char* set) {
    size_t n = 0;
    while (s[n] && k_strchr(set, s[n])) ++n;
    return n;
}

size_t k_strcspn(const char* s, const char* set) {
    size_t n = 0;
    while (s[n] && !k_strchr(set, s[n])) ++n;
    return n;
}

static char* s_tok_next;

/* For "a,,b" with "," the calls return "a", "b" and then 0: the delimiter after a token is
   overwritten with 0, and further ones are skipped at the start of the next call. */
char* k_strtok(char* s, const char* delim) {
    char* start;
    if (s) s_tok_next = s;
    if (!s_tok_next) return 0;
    start = s_tok_next + k_strspn(s_tok_next, delim);
    if (!*start) {
        s_tok_next = 0;
        return 0;
    }
    s_tok_next = start + k_strcspn(start, delim);
    if (*s_tok_next)
        *s_tok_next++ = 0;
    else
        s_tok_next = 0;
    return start;
}

char* k_strstr(const char* s, const char* find) {
    size_t n;
    if (!s || !find) return 0;
    n = k_strlen(find);
    for (; *s; ++s)
        if (k_strncmp(s, find, n) == 0) return (char*)s;
    return n == 0 ? (char*)s : 0;
}

int k_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int k_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int k_todigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = k_tolower(c);
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    /* Larger than any usable base, so the d >= base test in k_strtoul stops at a character that is
       no digit. */
    return 9999999;
}

void* k_memcpy(void* d, const void* s, size_t n) {
    unsigned char* dp = (unsigned char*)d;
    const unsigned char* sp = (const unsigned char*)s;
    if (!d || !s) return 0;
    while (n--) *dp++ = *sp++;
    return d;
}

void* k_memset(void* d, int c, size_t n) {
    unsigned char* dp = (unsigned char*)d;
    if (!d) return 0;
    while (n--) *dp++ = (unsigned char)c;
    return d;
}

void* k_memmove(void* d, const void* s, size_t n) {
    unsigned char* dp = (unsigned char*)d;
    const unsigned char* sp = (const unsigned char*)s;
    if (!d || !s) return 0;
    /* With d two bytes above s and n 4, an upward copy would overwrite s[2] before reading it, so
       the loop below runs from the last byte down. The case of d below s relies on k_memcpy
       copying upwards. */
    if (dp <= sp || dp >= sp + n) return k_memcpy(d, s, n);
    while (n--) dp[n] = sp[n];
    return d;
}

int k_memcmp(const void* a, const void* b, size_t n) {
    const unsigned char *x = (const unsigned char*)a, *y = (const unsigned char*)b;
    if (!a || !b) return 0;
    for (; n; --n, ++x, ++y)
        if (*x != *y) return *x - *y;
    return 0;
}

void* k_memchr(const void* s, int c, size_t n) {
    const unsigned char* p = (const unsigned char*)s;
    if (!s) return 0;
    for (; n; --n, ++p)
        if (*p == (unsigned char)c) return (void*)p;
    return 0;
}

void k_bcopy(const void* s, void* d, size_t n) { k_memmove(d, s, n); }
void k_bzero(void* d, size_t n) { k_memset(d, 0, n); }
int k_bcmp(const void* a, const void* b, size_t n) { return k_memcmp(a, b, n); }

static int is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/* With base 0, "0x1F" is read in base 16 as 1 * 16 + 15 = 31 and "017" in base 8 as 15. A value
   too large wraps and is not clamped. */
unsigned long k_strtoul(const char* s, char** end, int base) {
    const char* p = s;
    unsigned long v = 0;
    int any = 0, neg = 0;
    if (!s) return 0;
    while (is_space(*p)) ++p;
    if (*p == '-' || *p == '+') neg = *p++ == '-';
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    for (;; ++p) {
        int d = k_todigit(*p);
        if (d >= base) break;
        v = v * (unsigned long)base + (unsigned long)d;
        any = 1;
    }
    /* When no digit was taken, end points back at s, so a caller can tell that from a parsed 0. */
    if (end) *end = (char*)(any ? p : s);
    return neg ? (unsigned long)0 - v : v;
}

/* "-5" arrives as 0 - 5 in unsigned arithmetic, and the cast turns it into -5. */
long k_strtol(const char* s, char** end, int base) { return (long)k_strtoul(s, end, base); }
int k_atoi(const char* s) { return (int)k_strtol(s, 0, 10); }
long k_atol(const char* s) { return k_strtol(s, 0, 10); }
int k_abs(int v) { return v < 0 ? -v : v; }
long k_labs(long v) { return v < 0 ? -v : v; }

/* The console's generator: the classic linear congruence, 15 bits out. */
static uint32_t s_rand_state = 24;
int k_rand(void) {
    /* From the starting state 24 this wraps to 714574449, whose upper half gives 10903. */
    s_rand_state = s_rand_state * 1103515245u + 12345u;
    return (int)((s_rand_state >> 16) & 0x7FFF);
}
void k_srand(unsigned seed) { s_rand_state = seed; }

static void swap_bytes(unsigned char* a, unsigned char* b, size_t n) {
    while (n--) {
        unsigned char t = *a;
        *a++ = *b;
        *b++ = t;
    }
}

/* Insertion sort: small tables, no recursion on the kernel's small stack. */
void k_qsort(void* base, size_t n, size_t size, int (*cmp)(const void*, const void*)) {
    unsigned char* b = (unsigned char*)base;
    size_t i, j;
    /* Neighbours swap only when strictly out of order, so equal elements keep their order; n of 0
       or 1 compares nothing. */
    for (i = 1; i < n; ++i)
        for (j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; --j)
            swap_bytes(b + (j - 1) * size, b + j * size, size);
}

void* k_bsearch(const void* key, const void* base, size_t n, size_t size, int (*cmp)(const void*, const void*)) {
    /* A match can only lie in lo up to but not including hi, which needs base sorted by the same
       cmp. Among equal elements the one found first by halving is returned, not necessarily the
       lowest. */
    size_t lo = 0, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        const unsigned char* e = (const unsigned char*)base + mid * size;
        int c = cmp(key, e);
        if (c == 0) return (void*)e;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return 0;
}
