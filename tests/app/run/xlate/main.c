/* The translation fixture: hands a two-character Shift-JIS text to a function and prints
 * the bytes the function received, prints a fixed-width label in RAM after 1,024 calls,
 * and uploads an image to VRAM, reads it back through GPUREAD and prints its CRC-32. */
#include <stdint.h>

#include "bios_calls.h"
#include "layout.h"

#define GP0 (*(volatile uint32_t*)0x1F801810u)
#define GPUREAD GP0
#define GP1 (*(volatile uint32_t*)0x1F801814u)
#define GPUSTAT GP1

static const uint8_t text[] = {XLF_TEXT, 0x00};
static const uint8_t label_source[XLF_LABEL_WIDTH] = {XLF_LABEL};
static const uint16_t image[XLF_IMAGE_W * XLF_IMAGE_H] = {XLF_IMAGE};

static void hex(char* out, const uint8_t* bytes, uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * n] = 0;
}

/* The bytes up to and with the NUL, copied before anything else runs on the stack. */
__attribute__((noinline)) void show_text(const uint8_t* t) {
    uint8_t got[32];
    uint32_t n = 0;
    while (n < sizeof got - 1 && t[n]) {
        got[n] = t[n];
        ++n;
    }
    got[n++] = 0;
    char line[2 * sizeof got + 1];
    hex(line, got, n);
    bios_printf("xlate-fixture: text %s\n", line);
}

__attribute__((noinline)) uint32_t tick(uint32_t i) { return i * 3u + 1u; }

static uint32_t crc32(const uint8_t* p, uint32_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

static void vram_round_trip(void) {
    GP0 = 0xA0000000u;
    GP0 = (XLF_IMAGE_Y << 16) | XLF_IMAGE_X;
    GP0 = (XLF_IMAGE_H << 16) | XLF_IMAGE_W;
    for (uint32_t i = 0; i < XLF_IMAGE_W * XLF_IMAGE_H; i += 2) GP0 = image[i] | (uint32_t)image[i + 1] << 16;
    GP0 = 0xC0000000u;
    GP0 = (XLF_IMAGE_Y << 16) | XLF_IMAGE_X;
    GP0 = (XLF_IMAGE_H << 16) | XLF_IMAGE_W;
    while (!(GPUSTAT & (1u << 27))) {
    }
    uint8_t back[XLF_IMAGE_W * XLF_IMAGE_H * 2];
    for (uint32_t i = 0; i < sizeof back; i += 4) {
        const uint32_t w = GPUREAD;
        back[i] = (uint8_t)w;
        back[i + 1] = (uint8_t)(w >> 8);
        back[i + 2] = (uint8_t)(w >> 16);
        back[i + 3] = (uint8_t)(w >> 24);
    }
    bios_printf("xlate-fixture: image crc %08x\n", crc32(back, sizeof back));
}

void xlate_main(void) {
    volatile uint8_t* label = (volatile uint8_t*)XLF_LABEL_ADDR;
    for (uint32_t i = 0; i < XLF_LABEL_WIDTH; ++i) label[i] = label_source[i];
    show_text(text);
    uint32_t acc = 0;
    for (uint32_t i = 0; i < 1024; ++i) acc += tick(i);
    uint8_t now[XLF_LABEL_WIDTH];
    for (uint32_t i = 0; i < XLF_LABEL_WIDTH; ++i) now[i] = label[i];
    char line[2 * XLF_LABEL_WIDTH + 1];
    hex(line, now, XLF_LABEL_WIDTH);
    bios_printf("xlate-fixture: label %s (%u)\n", line, acc);
    vram_round_trip();
    bios_printf("xlate-fixture: done\n");
    for (;;) {
        if (GPUSTAT == 0xFFFFFFFFu) break;
    }
}
