/* printf, putchar and puts of the A0 table, over the console primitive. */
#include <stdarg.h>

#include "kernel.h"
#include "kformat.h"

static void emit_tty(void* ctx, int ch) {
    (void)ctx;
    k_tty_out(ch);
}

int k_printf(const char* fmt, ...) {
    va_list ap;
    int n;
    va_start(ap, fmt);
    n = k_vformat(emit_tty, 0, fmt, ap);
    va_end(ap);
    return n;
}

int k_sprintf(char* out, const char* fmt, ...) {
    va_list ap;
    int n;
    va_start(ap, fmt);
    n = k_vsnformat(out, 0x7FFFFFFFu, fmt, ap);
    va_end(ap);
    return n;
}

int k_putchar(int ch) {
    k_tty_out(ch & 0xFF);
    return ch & 0xFF;
}

int k_puts(const char* s) {
    if (!s) s = "<NULL>";
    while (*s) k_tty_out(*s++);
    k_tty_out('\n');
    return 1;
}

/* A table entry this kernel does not carry: one tty line, and -1, which no caller can
 * take for success. */
uint32_t k_unknown_call(uint32_t table, uint32_t number, uint32_t ra) {
    k_printf("openbios: unknown call %02X(%02X) from %08X\n", table, number, ra);
    return 0xFFFFFFFFu;
}
