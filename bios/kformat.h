/* The kernel's printf formatting, apart from where the characters go (host-testable). */
#ifndef OPENBIOS_KFORMAT_H
#define OPENBIOS_KFORMAT_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*KEmitFn)(void* ctx, int ch);

/* Formats like printf: flags "-0+ #", width and precision (also '*'), the length
 * modifiers h and l, and the conversions d i u o x X c s p %. Returns the count. */
int k_vformat(KEmitFn emit, void* ctx, const char* fmt, va_list ap);

/* Into a buffer, always terminated when cap > 0; returns the untruncated count. */
int k_vsnformat(char* out, unsigned cap, const char* fmt, va_list ap);
int k_snformat(char* out, unsigned cap, const char* fmt, ...);

#ifdef __cplusplus
}
#endif
#endif
