/*
 * Validates the 2048-byte header of a PS-X EXE and unpacks it into the record that starts the
 * program. The check works on the raw bytes and returns the first reason for refusal, and the
 * unpacking expects a header that has passed it.
 */
#include "exe_header.h"

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* KUSEG, KSEG0 or KSEG1 and inside main RAM above the kernel. */
static int user_ram(uint32_t addr) {
    uint32_t seg = addr >> 29;
    uint32_t phys = addr & 0x1FFFFFFFu;
    return (seg == 0 || seg == 4 || seg == 5) && phys >= EXE_KERNEL_END && phys < EXE_RAM_SIZE;
}

static int range_ok(uint32_t addr, uint32_t size) {
    /* The size is compared with the room left above addr, since addr + size could wrap. user_ram
       runs first, which keeps that subtraction from going below zero. */
    return user_ram(addr) && size <= EXE_RAM_SIZE - (addr & 0x1FFFFFFFu);
}

const char* k_exe_check(const unsigned char* h) {
    static const char magic[8] = {'P', 'S', '-', 'X', ' ', 'E', 'X', 'E'};
    uint32_t pc = le32(h + 0x10), load = le32(h + 0x18), size = le32(h + 0x1C);
    uint32_t bss = le32(h + 0x28), bss_size = le32(h + 0x2C);
    for (int i = 0; i < 8; ++i)
        if (h[i] != (unsigned char)magic[i]) return "bad magic";
    if ((load & 3) || !range_ok(load, size)) return "load range outside RAM";
    if (size == 0) return "empty image";
    if ((pc & 3) || !user_ram(pc)) return "entry outside RAM";
    /* Unsigned on purpose: an entry below the load address wraps to a huge offset and fails the
       same test. */
    if ((pc & 0x1FFFFFFFu) - (load & 0x1FFFFFFFu) >= size) return "entry outside the image";
    if (bss_size && !range_ok(bss, bss_size)) return "BSS outside RAM";
    return 0;
}

void k_exe_info(const unsigned char* h, ExeInfo* info) {
    uint32_t* w = (uint32_t*)info;
    /* Relies on the first ten fields of ExeInfo standing in header order, from 0x10 to 0x37. */
    for (int i = 0; i < 10; ++i) w[i] = le32(h + 0x10 + 4 * i);
    info->saved_sp = info->saved_fp = info->saved_gp = info->saved_ra = info->saved_s0 = 0;
}
