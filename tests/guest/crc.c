/* Bitwise CRC-32 (reflected, polynomial 0xEDB88320) over a generated buffer
 * and over the standard check string. */
#include <stdint.h>
#include "guest_abi.h"

#define SIZE 4096

static uint8_t buffer[SIZE];
static const char check[] = "123456789";
static volatile uint32_t gen_seed = 0x1234ABCDu;

static uint32_t crc32(const uint8_t* p, uint32_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    while (n--) {
        crc ^= *p++;
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t guest_main(void) {
    uint32_t x = gen_seed;
    for (uint32_t i = 0; i < SIZE; i++) {
        /* xorshift32 */
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        buffer[i] = (uint8_t)(x >> 24);
    }
    guest_out(0, crc32((const uint8_t*)check, 9)); /* 0xCBF43926 */
    guest_out(1, crc32(buffer, 1));
    guest_out(2, crc32(buffer + 1, 1023));
    return crc32(buffer, SIZE);
}
