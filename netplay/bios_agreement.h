/* Whether the players of a match boot the same console: their BIOS images and their boot
 * modes, and how long a boot mismatch may last. Pure functions: no state, no socket. */
#ifndef VDZ_NETPLAY_BIOS_AGREEMENT_H
#define VDZ_NETPLAY_BIOS_AGREEMENT_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* One player's report. */
typedef struct PsxNetplayBiosReport {
    int32_t reported;
    int32_t has_openbios;
    int32_t has_dump;
    int32_t leans_openbios;
    uint32_t crc; /* CRC-32 of the player's dump, 0 = none */
    int32_t dump_ready;
} PsxNetplayBiosReport;

enum { PSX_BIOS_SETTLE_OPENBIOS = 0, PSX_BIOS_SETTLE_DUMP = 1, PSX_BIOS_SETTLE_REFUSED = 2 };
typedef struct PsxNetplayBiosSettlement {
    int32_t kind;
    uint32_t crc;   /* the dump everyone boots, with kind 1 */
    int32_t first;  /* the players that disagree; -1 = none */
    int32_t second;
} PsxNetplayBiosSettlement;

/* "openbios" for kind 0, "scph1001" for kind 1, "" otherwise. */
PSX_EXPORT const char* netplay_bios_token(int kind);
/* Eight lower-case hexadecimal digits; "" for 0. */
PSX_EXPORT void netplay_bios_format_crc(uint32_t crc, char* out, size_t size);
/* Eight hexadecimal digits between blanks (and a line end); 0 for anything else. */
PSX_EXPORT uint32_t netplay_bios_parse_crc(const char* text);
/* The known image's name, else "BIOS %08x". */
PSX_EXPORT void netplay_bios_describe_crc(uint32_t crc, char* out, size_t size);
PSX_EXPORT PsxNetplayBiosSettlement netplay_bios_settle(const PsxNetplayBiosReport* reports, int count);
/* The player's text for a refused settlement; "" for any other. */
PSX_EXPORT void netplay_bios_describe_refusal(const PsxNetplayBiosSettlement* result,
                                              const PsxNetplayBiosReport* reports, int count, char* out, size_t size);

/* The boot flags a match agrees on: BIOS boot and kernel calls through high-level
 * emulation, and the fast boot; each read as zero or not. */
typedef struct PsxNetplayBootMode {
    int kernel_calls;
    int keep_intro;
    int fast_boot;
} PsxNetplayBootMode;
/* Copies the agreed flags into the local mode as 0 or 1; 1 when any flag's truth changed. */
PSX_EXPORT int netplay_boot_mode_settle(const PsxNetplayBootMode* agreed, PsxNetplayBootMode* local);
/* 1 once a mismatch that began at start (0 = none) has lasted limit milliseconds by now;
 * the clock may wrap. */
PSX_EXPORT int netplay_boot_mismatch_final(uint32_t start, uint32_t now, uint32_t limit);

PSX_END_DECLS

#endif
