/*
 * Formats printf-style text one character at a time through a callback, so the same code can serve
 * a terminal or a buffer. k_vformat parses each conversion into a Spec and passes it to number or
 * text, which work out the padding before they emit anything. All output goes through put, which
 * keeps the count that is returned. The buffer variants plug in a callback that drops what does
 * not fit but goes on counting.
 */
#include "kformat.h"

#include <stdint.h>

/* prec is -1 when no precision was given, which differs from an explicit 0; width 0 means no
   padding. */
typedef struct Spec {
    int left, zero, plus, space, alt;
    int width, prec;
} Spec;

typedef struct Out {
    KEmitFn emit;
    void* ctx;
    int count;
} Out;

static void put(Out* o, int ch) {
    o->emit(o->ctx, ch);
    ++o->count;
}

static void pad(Out* o, int ch, int n) {
    while (n-- > 0) put(o, ch);
}

/* Digits of v in base, lowest first; no division helpers from libgcc are needed for 32 bits. */
static int digits(uint32_t v, unsigned base, int upper, char* buf) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int n = 0;
    /* Runs at least once, so 0 yields one digit. The longest result is 11 octal digits for a
       32-bit value, which fits the caller's 12 bytes. */
    do {
        buf[n++] = set[v % base];
        v /= base;
    } while (v);
    return n;
}

static void number(Out* o, const Spec* s, uint32_t mag, int neg, unsigned base, int upper) {
    char buf[12];
    int n = digits(mag, base, upper, buf);
    int prec_zeros = 0, len, i;
    char sign = neg ? '-' : s->plus ? '+' : s->space ? ' ' : 0;
    const char* prefix = "";
    /* An explicit precision of 0 prints no digits for the value 0. */
    if (s->prec == 0 && mag == 0) n = 0;
    if (s->prec > n) prec_zeros = s->prec - n;
    if (s->alt && base == 16 && mag) prefix = upper ? "0X" : "0x";
    /* Octal '#' needs a leading zero: 8 prints as "010", while a plain 0 already has one and gets
       no second. */
    if (s->alt && base == 8 && prec_zeros == 0 && (n == 0 || buf[n - 1] != '0')) prec_zeros = 1;
    len = n + prec_zeros + (sign ? 1 : 0) + (prefix[0] ? 2 : 0);
    /* Zero padding applies only without '-' and without a precision. It goes after the sign, so
       "%05d" of -42 has len 3 and prints "-0042"; spaces go before it. */
    if (!s->left && !(s->zero && s->prec < 0)) pad(o, ' ', s->width - len);
    if (sign) put(o, sign);
    if (prefix[0]) {
        put(o, prefix[0]);
        put(o, prefix[1]);
    }
    if (!s->left && s->zero && s->prec < 0) pad(o, '0', s->width - len);
    pad(o, '0', prec_zeros);
    for (i = n - 1; i >= 0; --i) put(o, buf[i]);
    if (s->left) pad(o, ' ', s->width - len);
}

static void text(Out* o, const Spec* s, const char* str) {
    int n = 0;
    if (!str) str = "(null)";
    while (str[n] && (s->prec < 0 || n < s->prec)) ++n;
    if (!s->left) pad(o, ' ', s->width - n);
    for (int i = 0; i < n; ++i) put(o, str[i]);
    if (s->left) pad(o, ' ', s->width - n);
}

int k_vformat(KEmitFn emit, void* ctx, const char* fmt, va_list ap) {
    Out o = {emit, ctx, 0};
    if (!fmt) return 0;
    while (*fmt) {
        Spec s = {0, 0, 0, 0, 0, 0, -1};
        int longness = 0;
        char c = *fmt++;
        if (c != '%') {
            put(&o, c);
            continue;
        }
        for (;; ++fmt) {
            if (*fmt == '-')
                s.left = 1;
            else if (*fmt == '0')
                s.zero = 1;
            else if (*fmt == '+')
                s.plus = 1;
            else if (*fmt == ' ')
                s.space = 1;
            else if (*fmt == '#')
                s.alt = 1;
            else
                break;
        }
        if (*fmt == '*') {
            s.width = va_arg(ap, int);
            if (s.width < 0) {
                /* A negative '*' width means left-justify in its absolute value: -6 acts like
                   "%-6". */
                s.left = 1;
                s.width = -s.width;
            }
            ++fmt;
        } else {
            while (*fmt >= '0' && *fmt <= '9') s.width = s.width * 10 + (*fmt++ - '0');
        }
        if (*fmt == '.') {
            ++fmt;
            s.prec = 0;
            if (*fmt == '*') {
                s.prec = va_arg(ap, int);
                /* A negative '*' precision counts as not given. */
                if (s.prec < 0) s.prec = -1;
                ++fmt;
            } else {
                while (*fmt >= '0' && *fmt <= '9') s.prec = s.prec * 10 + (*fmt++ - '0');
            }
        }
        while (*fmt == 'l' || *fmt == 'h') {
            /* Only h changes the result; int and long are both 32 bits on the target, so l is
               accepted and has no effect. */
            longness = *fmt == 'h' ? -1 : 1;
            ++fmt;
        }
        c = *fmt;
        /* At the end of the format the pointer stays on the terminator, so a lone trailing '%'
           cannot run past it. */
        if (c) ++fmt;
        switch (c) {
            case 'd':
            case 'i': {
                int32_t v = (int32_t)va_arg(ap, int);
                if (longness < 0) v = (int16_t)v;
                /* Negating in unsigned arithmetic gives the lowest value, -2147483648, its
                   magnitude 2147483648 without signed overflow. */
                number(&o, &s, v < 0 ? (uint32_t)0 - (uint32_t)v : (uint32_t)v, v < 0, 10, 0);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                uint32_t v = (uint32_t)va_arg(ap, unsigned);
                if (longness < 0) v = (uint16_t)v;
                /* Sign flags apply only to signed conversions. */
                s.plus = s.space = 0;
                number(&o, &s, v, 0, c == 'u' ? 10 : c == 'o' ? 8 : 16, c == 'X');
                break;
            }
            case 'p': {
                uint32_t v = (uint32_t)(uintptr_t)va_arg(ap, void*);
                s.plus = s.space = 0;
                s.alt = 0;
                /* Pointers print as eight digits without a prefix, 0x1F80 as "00001f80", unless
                   the format sets a precision. */
                if (s.prec < 0) s.prec = 8;
                number(&o, &s, v, 0, 16, 0);
                break;
            }
            case 'c': {
                char ch[2] = {(char)va_arg(ap, int), 0};
                s.prec = 1;
                /* text would take a zero character for the end of the string and print nothing, so
                   it is padded and emitted here. */
                if (!ch[0]) {
                    if (!s.left) pad(&o, ' ', s.width - 1);
                    put(&o, 0);
                    if (s.left) pad(&o, ' ', s.width - 1);
                } else {
                    text(&o, &s, ch);
                }
                break;
            }
            case 's': text(&o, &s, va_arg(ap, const char*)); break;
            case '%': put(&o, '%'); break;
            case 0: return o.count;
            default:
                /* An unknown conversion is echoed without its flags and width: "%5q" prints "%q". */
                put(&o, '%');
                put(&o, c);
                break;
        }
    }
    return o.count;
}

typedef struct BufCtx {
    char* out;
    unsigned cap, len;
} BufCtx;

static void emit_buf(void* ctx, int ch) {
    BufCtx* b = (BufCtx*)ctx;
    /* Keeps the last byte free for the terminator, and stores nothing when cap is 0 or 1. */
    if (b->len + 1 < b->cap) b->out[b->len] = (char)ch;
    ++b->len;
}

int k_vsnformat(char* out, unsigned cap, const char* fmt, va_list ap) {
    BufCtx b = {out, cap, 0};
    int n = k_vformat(emit_buf, &b, fmt, ap);
    /* With cap 8 and ten characters, seven are stored, the terminator goes to index 7 and the
       result is still 10, so a result of cap or more means truncation. */
    if (cap) out[b.len < cap ? b.len : cap - 1] = 0;
    return n;
}

int k_snformat(char* out, unsigned cap, const char* fmt, ...) {
    va_list ap;
    int n;
    va_start(ap, fmt);
    n = k_vsnformat(out, cap, fmt, ap);
    va_end(ap);
    return n;
}
