/* The ROM's own code: reset and the boot-time exception vector. Everything else is
 * copied to RAM and runs there. */
#include "kernel.h"

    .set noreorder
    .set noat

.macro store_pair off, value
    li    $t1, \value
    sw    $t1, \off($t0)
.endm

    .section .text.reset, "ax", @progbits
    .globl _reset
_reset:
    lui   $t0, 0x0040               /* boot vectors, interrupts off */
    mtc0  $t0, $12
    nop
    mtc0  $zero, $13
    lui   $t0, 0x1F80
    .irp pair, "0x1000,0x1F000000", "0x1004,0x1F802000", "0x1008,0x0013243F", "0x100C,0x00003022", \
               "0x1010,0x0013243F", "0x1014,0x200931E1", "0x1018,0x00020843", "0x101C,0x00070777", \
               "0x1020,0x00031125", "0x1060,0x00000B88"
    store_pair \pair
    .endr
    lui   $t2, 0xFFFE
    li    $t1, 0x0001E988
    sw    $t1, 0x130($t2)

    lui   $t0, 0x8000               /* low kernel words */
    addiu $t1, $t0, 0x500
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop

    la    $t0, __kernel_rom         /* the kernel, ROM to RAM */
    la    $t1, __kernel_start
    la    $t2, __kernel_data_end
2:  lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t1)
    addiu $t1, $t1, 4
    bne   $t1, $t2, 2b
    nop

    la    $t1, __kernel_bss_start   /* kernel BSS, boot stack and kernel heap */
    li    $t2, K_HEAP_END
3:  sw    $zero, 0($t1)
    addiu $t1, $t1, 4
    bne   $t1, $t2, 3b
    nop

    la    $sp, __kernel_stack_top
    la    $t0, k_kernel_main
    jr    $t0
    nop

    .org 0x180
_boot_exception:                    /* nothing may fault this early */
4:  b     4b
    nop
