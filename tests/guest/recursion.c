/* Deep call chains: naive Fibonacci, small Ackermann values and a mutually
 * recursive pair, so that stack frames and $ra survive nesting. */
#include <stdint.h>
#include "guest_abi.h"

static volatile uint32_t inputs[] = {18, 2, 3, 3, 3, 25};

static uint32_t fib(uint32_t n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

static uint32_t ackermann(uint32_t m, uint32_t n) {
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}

static uint32_t collatz_odd(uint32_t n, uint32_t steps);

static uint32_t collatz_even(uint32_t n, uint32_t steps) {
    if (n == 1) return steps;
    return (n & 1) ? collatz_odd(n, steps) : collatz_even(n >> 1, steps + 1);
}

static uint32_t collatz_odd(uint32_t n, uint32_t steps) { return collatz_even(3 * n + 1, steps + 1); }

uint32_t guest_main(void) {
    uint32_t f = fib(inputs[0]);
    uint32_t a1 = ackermann(inputs[1], inputs[2]);
    uint32_t a2 = ackermann(inputs[3], inputs[4]);
    uint32_t c = collatz_even(inputs[5], 0);
    guest_out(0, f);
    guest_out(1, a1);
    guest_out(2, a2);
    guest_out(3, c);
    return f * 31u + a1 * 7u + a2 + (c << 20);
}
