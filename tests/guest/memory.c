/* Loads and stores of every width and alignment: sign and zero extension,
 * and unaligned words through packed structs (LWL/LWR/SWL/SWR). Offsets are
 * read through volatiles so the accesses survive -O2. */
#include <stdint.h>
#include "guest_abi.h"

struct __attribute__((packed, may_alias)) unaligned_rec {
    uint8_t tag;
    uint32_t word;
    int16_t half;
    uint32_t word2;
};

struct __attribute__((packed, may_alias)) u32_at {
    uint32_t v;
};

struct __attribute__((packed, may_alias)) u16_at {
    uint16_t v;
};

/* Views of the byte buffer that gcc must not assume are unrelated. */
typedef uint32_t __attribute__((may_alias)) alias_u32;
typedef uint16_t __attribute__((may_alias)) alias_u16;
typedef int16_t __attribute__((may_alias)) alias_i16;
typedef int8_t __attribute__((may_alias)) alias_i8;

static uint8_t buf[96] __attribute__((aligned(4)));
static int16_t halves[8];
static int8_t bytes8[8];
static volatile uint32_t offsets[] = {0, 1, 2, 3, 5, 6, 7};
static volatile uint32_t pattern_seed = 0x80FF7F01u;

static uint32_t mix(uint32_t h, uint32_t v) {
    h = (h ^ v) * 0x01000193u;
    return h ^ (h >> 15);
}

uint32_t guest_main(void) {
    uint32_t h = 0x811C9DC5u;
    uint32_t seed = pattern_seed;
    uint32_t i;

    /* bytes with the sign bit set and clear, via byte stores */
    for (i = 0; i < sizeof buf; i++) {
        seed = seed * 1103515245u + 12345u;
        buf[i] = (uint8_t)(seed >> 16) ^ (uint8_t)(i & 1 ? 0x80 : 0x00);
    }

    /* LB vs LBU, LH vs LHU, LW on aligned addresses */
    for (i = 0; i < 16; i++) {
        int8_t sb = (int8_t)buf[i];
        uint8_t ub = buf[i];
        int16_t sh = ((volatile alias_i16*)buf)[i];
        uint16_t uh = ((volatile alias_u16*)buf)[i];
        uint32_t w = ((volatile alias_u32*)buf)[i];
        h = mix(h, (uint32_t)(int32_t)sb);
        h = mix(h, ub);
        h = mix(h, (uint32_t)(int32_t)sh);
        h = mix(h, uh);
        h = mix(h, w);
    }
    /* plain signed arrays: loads that must sign-extend (LB/LH) */
    for (i = 0; i < 8; i++) {
        seed = seed * 69069u + 1u;
        halves[i] = (int16_t)(seed >> 8);
        bytes8[i] = (int8_t)(seed >> 20);
    }
    for (i = 0; i < 8; i++) h = mix(h, (uint32_t)(int32_t)halves[i] + (uint32_t)(int32_t)bytes8[i]);
    guest_out(0, h);
    guest_out(1, (uint32_t)(int32_t)(int8_t)buf[1]);
    guest_out(2, (uint32_t)(int32_t)((volatile alias_i16*)buf)[1]);

    /* unaligned word and half reads/writes at every offset */
    for (i = 0; i < sizeof offsets / sizeof offsets[0]; i++) {
        uint32_t off = offsets[i];
        struct u32_at* w = (struct u32_at*)(buf + 40 + off);
        struct u16_at* s = (struct u16_at*)(buf + 60 + off);
        uint32_t before = w->v;
        h = mix(h, before);
        h = mix(h, s->v);
        w->v = before ^ 0xA5C3E1F0u ^ off;
        s->v = (uint16_t)(s->v + 0x8001u);
        h = mix(h, w->v);
        h = mix(h, ((volatile alias_u32*)buf)[10 + (off >> 2)]);
        h = mix(h, ((volatile alias_u32*)buf)[11 + (off >> 2)]);
    }
    guest_out(3, h);

    /* packed record: every field misaligned, read-modify-write */
    for (i = 0; i < 4; i++) {
        struct unaligned_rec* r = (struct unaligned_rec*)(buf + 72 + offsets[i]);
        r->tag = (uint8_t)(r->tag + 1);
        r->word = r->word * 3u + 0x10001u;
        r->half = (int16_t)(r->half - 0x1234);
        r->word2 ^= r->word;
        h = mix(h, r->tag);
        h = mix(h, r->word);
        h = mix(h, (uint32_t)(int32_t)r->half);
        h = mix(h, r->word2);
    }
    guest_out(4, h);

    /* narrow stores into a word, then sign/zero extend the pieces */
    {
        volatile alias_u32* w = (volatile alias_u32*)buf;
        volatile alias_u16* hw = (volatile alias_u16*)buf;
        volatile uint8_t* b = buf;
        w[0] = 0x01234567u;
        b[1] = 0xF0;
        hw[1] = 0x8ACE;
        guest_out(5, w[0]);
        guest_out(6, (uint32_t)(int32_t)((volatile alias_i8*)buf)[1]);
        guest_out(7, (uint32_t)(int32_t)((volatile alias_i16*)buf)[1]);
        guest_out(8, b[3]);
        h = mix(h, w[0]);
    }

    for (i = 0; i < sizeof buf / 4; i++) h = mix(h, ((alias_u32*)buf)[i]);
    return h;
}
