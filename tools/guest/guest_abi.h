/* Mailbox between a guest test program and the harness that runs it.
 * Shared by guest C, guest assembly and host C/C++ (VDZ_GUEST_HOST). */
/* The assembler half holds macros that must keep their lines. */
// clang-format off
#ifndef VDZ_GUEST_ABI_H
#define VDZ_GUEST_ABI_H

#ifdef __ASSEMBLER__
#define GUEST_RESULT_ADDR 0x801F0000
#define GUEST_DONE_MAGIC 0x444F4E45
#define GUEST_LOAD_ADDR 0x80010000
#define GUEST_STACK_TOP 0x801FFF00
#else
#define GUEST_RESULT_ADDR 0x801F0000u
#define GUEST_DONE_MAGIC 0x444F4E45u /* "DONE" */
#define GUEST_LOAD_ADDR 0x80010000u
#define GUEST_STACK_TOP 0x801FFF00u
#endif

/* Word 0: GUEST_DONE_MAGIC once guest_main returned, word 1: its result,
 * words 2..65: extra outputs. crt0 clears all of them before guest_main. */
#define GUEST_MAGIC_ADDR GUEST_RESULT_ADDR
#define GUEST_VALUE_ADDR (GUEST_RESULT_ADDR + 4)
#define GUEST_OUT_ADDR (GUEST_RESULT_ADDR + 8)
#define GUEST_OUT_COUNT 64
/* crt0 keeps the caller's registers here while guest_main runs. */
#define GUEST_SAVE_ADDR (GUEST_RESULT_ADDR + 0x200)

#ifdef __ASSEMBLER__
/* Copies a four-word exception stub to the vector at 0x80000080.
 * Clobbers $t0..$t2; expects .set noreorder (the load delay slots are filled). */
    .macro install_vector_stub stub
    lui   $t0, %hi(\stub)
    addiu $t0, $t0, %lo(\stub)
    lui   $t1, 0x8000
    .irp off, 0, 4, 8, 12
    lw    $t2, \off($t0)
    nop
    sw    $t2, 0x80+\off($t1)
    .endr
    .endm

/* The four-word exception stub install_vector_stub copies: a jump through $k0 to handler. */
    .macro vector_stub_to handler
    lui   $k0, %hi(\handler)
    addiu $k0, $k0, %lo(\handler)
    jr    $k0
    nop
    .endm

/* A handler's first step: adds 1 to the word at label, with the kernel's $k0/$k1 only. */
    .macro count_entry label
    lui   $k1, %hi(\label)
    lw    $k0, %lo(\label)($k1)
    nop
    addiu $k0, $k0, 1
    sw    $k0, %lo(\label)($k1)
    .endm
#endif

#ifndef __ASSEMBLER__
#include <stdint.h>

/* C++ is only ever host code (tests), so it always sees the host view. */
#if defined(VDZ_GUEST_HOST) || defined(__cplusplus)
#include <string.h>
#ifdef __cplusplus
extern "C" {
#endif
extern uint32_t vdz_guest_host_out[GUEST_OUT_COUNT];
#ifdef __cplusplus
}
#endif
static inline void guest_out(uint32_t i, uint32_t v)
{
    if (i < GUEST_OUT_COUNT)
        vdz_guest_host_out[i] = v;
}
#else
/* libguest.c; the cross toolchain's libc headers do not fit -msoft-float. */
#include <stddef.h>
void *memcpy(void *dst, const void *src, size_t n);
void *memmove(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);

static inline void guest_out(uint32_t i, uint32_t v)
{
    if (i < GUEST_OUT_COUNT)
        ((volatile uint32_t *)GUEST_OUT_ADDR)[i] = v;
}
#endif

#ifndef __cplusplus
uint32_t guest_main(void);
#endif
#endif /* !__ASSEMBLER__ */

#endif
// clang-format on
