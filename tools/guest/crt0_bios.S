/* Entry of guest programs the BIOS starts with Exec: records the registers Exec set up
 * (sp in extra output 60, gp in 61), leaves BSS as the BIOS left it, runs guest_main on
 * the BIOS-given stack, posts the result and returns to Exec. */
#include "guest_abi.h"

    .set noreorder
    .set noat
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    lui   $t0, %hi(GUEST_RESULT_ADDR)
    addiu $t0, $t0, %lo(GUEST_RESULT_ADDR)
    addiu $t1, $t0, 8 + 4 * GUEST_OUT_COUNT
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop
    lui   $t0, %hi(GUEST_SAVE_ADDR)
    addiu $t0, $t0, %lo(GUEST_SAVE_ADDR)
    sw    $ra, 0($t0)
    lui   $t0, %hi(GUEST_RESULT_ADDR)
    addiu $t0, $t0, %lo(GUEST_RESULT_ADDR)
    sw    $sp, 8 + 4 * 60($t0)
    sw    $gp, 8 + 4 * 61($t0)
    jal   guest_main
    addiu $sp, $sp, -24
    lui   $t0, %hi(GUEST_RESULT_ADDR)
    addiu $t0, $t0, %lo(GUEST_RESULT_ADDR)
    sw    $v0, 4($t0)
    lui   $t1, (GUEST_DONE_MAGIC >> 16)
    ori   $t1, $t1, (GUEST_DONE_MAGIC & 0xFFFF)
    sw    $t1, 0($t0)
    lui   $t0, %hi(GUEST_SAVE_ADDR)
    addiu $t0, $t0, %lo(GUEST_SAVE_ADDR)
    lw    $ra, 0($t0)
    addiu $sp, $sp, 24
    jr    $ra
    nop
    .size _start, . - _start
