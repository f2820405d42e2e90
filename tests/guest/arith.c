/* Integer ALU mix: add/sub/logic, set-less-than, shifts, 32x32->64 products
 * and 32-bit division. Operands come through volatile reads so -O2 cannot
 * fold the whole program into a constant. */
#include <stdint.h>
#include "guest_abi.h"

/* Runs each operand pair through alu, products and quotients, XORs the three hashes and hands the
   result to guest_out under the pair's index. Two further outputs at n and n + 1 come from a
   wrapping sum, and the return value hashes everything together. Since mix depends on order,
   reordering pairs or steps changes the results. */
static volatile uint32_t operands[][2] = {
    {0x00000000u, 0x00000001u}, {0x00000001u, 0xFFFFFFFFu}, {0x7FFFFFFFu, 0x00000001u}, {0x80000000u, 0xFFFFFFFFu},
    {0x80000000u, 0x7FFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x12345678u, 0x9ABCDEF0u}, {0xDEADBEEFu, 0x00000021u},
    {0x0000FFFFu, 0xFFFF0000u}, {0xFFFFFFF9u, 0x00000002u}, {0x00000007u, 0xFFFFFFFEu}, {0x55AA55AAu, 0x0000001Fu},
    {0x00010000u, 0x00010000u}, {0xCAFEBABEu, 0x00000003u},
};

/* For a fixed h, distinct v give distinct results: XOR, rotation and multiplication by an odd
   constant are all reversible. */
static uint32_t mix(uint32_t h, uint32_t v) {
    h ^= v;
    h = (h << 7) | (h >> 25);
    return h * 0x9E3779B1u + 0x7F4A7C15u;
}

static uint32_t alu(uint32_t a, uint32_t b) {
    int32_t sa = (int32_t)a, sb = (int32_t)b;
    uint32_t h = 0x811C9DC5u;
    h = mix(h, a + b);
    h = mix(h, a - b);
    h = mix(h, a + 0xFFFFCFC7u); /* addiu with a negative immediate */
    h = mix(h, (a & b) ^ (a | b) ^ ~(a | b));
    h = mix(h, (a & 0xF0F0u) | (b ^ 0x8001u));
    /* Packs five comparisons into bits 0 to 4; 0x80000000 with 0x7FFFFFFF gives 0x15, as only the
       signed tests hold. */
    h = mix(h, (uint32_t)(sa < sb) | (uint32_t)(a < b) << 1 | (uint32_t)(sa < -5) << 2 | (uint32_t)(a < 0x8000u) << 3 |
                   (uint32_t)(sb >= 0) << 4);
    /* The mask keeps the count within 0 to 31; shifting by 32 or more is undefined in C. */
    h = mix(h, a << (b & 31));
    h = mix(h, a >> (b & 31));
    h = mix(h, (uint32_t)(sa >> (b & 31)));
    h = mix(h, (a << 3) ^ (a >> 7) ^ (uint32_t)(sa >> 13) ^ (b << 31));
    h = mix(h, a * b);
    return h;
}

static uint32_t products(uint32_t a, uint32_t b) {
    /* Only the high words can differ by signedness: 0xFFFFFFFF squared gives 0 signed, 0xFFFFFFFE
       unsigned. */
    int64_t sp = (int64_t)(int32_t)a * (int32_t)b;
    uint64_t up = (uint64_t)a * b;
    uint32_t h = mix(0, (uint32_t)sp);
    h = mix(h, (uint32_t)((uint64_t)sp >> 32));
    h = mix(h, (uint32_t)up);
    return mix(h, (uint32_t)(up >> 32));
}

static uint32_t quotients(uint32_t a, uint32_t b) {
    uint32_t h = 0;
    if (b == 0) return 0xD1D0u;
    h = mix(h, a / b);
    h = mix(h, a % b);
    /* INT32_MIN / -1 overflows in C; the asm edge program covers it. */
    if (!(a == 0x80000000u && b == 0xFFFFFFFFu)) {
        /* Signed division truncates toward zero: 0xFFFFFFF9 by 2 gives -3 remainder -1, against
           0x7FFFFFFC remainder 1 unsigned. */
        h = mix(h, (uint32_t)((int32_t)a / (int32_t)b));
        h = mix(h, (uint32_t)((int32_t)a % (int32_t)b));
    }
    return h;
}

uint32_t guest_main(void) {
    uint32_t total = 0;
    uint32_t n = sizeof operands / sizeof operands[0];
    uint32_t acc = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t a = operands[i][0], b = operands[i][1];
        uint32_t h = alu(a, b) ^ products(a, b) ^ quotients(a, b);
        guest_out(i, h);
        total = mix(total, h);
        /* wrapping accumulation */
        acc += a * 3u + (b >> 1);
    }
    guest_out(n, acc);
    guest_out(n + 1, (uint32_t)((int32_t)acc / 7) + (acc % 13u));
    return mix(total, acc);
}
