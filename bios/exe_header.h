/* PS-X EXE headers: the checks made before anything is loaded or jumped to, and the
 * execution record Exec takes (host-testable). */
#ifndef OPENBIOS_EXE_HEADER_H
#define OPENBIOS_EXE_HEADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXE_HEADER_SIZE 2048u
#define EXE_RAM_SIZE 0x200000u
#define EXE_KERNEL_END 0x10000u

/* The header from offset 0x10, as Exec receives it; the last five words keep the
 * caller's registers while the program runs. */
typedef struct ExeInfo {
    uint32_t pc0, gp0, t_addr, t_size, d_addr, d_size, b_addr, b_size, s_addr, s_size;
    uint32_t saved_sp, saved_fp, saved_gp, saved_ra, saved_s0;
} ExeInfo;

/* 0 when the header may be loaded and run, else a short reason. */
const char* k_exe_check(const unsigned char* header);
/* Fills info from a checked header. */
void k_exe_info(const unsigned char* header, ExeInfo* info);

#ifdef __cplusplus
}
#endif
#endif
