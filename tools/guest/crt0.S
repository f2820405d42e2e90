/* Entry of every guest test program: called like a function by the harness,
 * runs guest_main on its own stack, posts the result to the mailbox and
 * returns to the caller with its registers intact. MIPS I only. */
#include "guest_abi.h"

    .set noreorder
    .set noat
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
    .ent _start
_start:
    /* The caller's s0/s1 go to the save area so they can hold ra/sp. */
    lui   $t0, %hi(GUEST_SAVE_ADDR)
    addiu $t0, $t0, %lo(GUEST_SAVE_ADDR)
    sw    $s0, 0($t0)
    sw    $s1, 4($t0)
    sw    $gp, 8($t0)
    move  $s0, $ra
    move  $s1, $sp

    /* Clear the mailbox so a stale "DONE" from an earlier run cannot pass. */
    lui   $t0, %hi(GUEST_RESULT_ADDR)
    addiu $t0, $t0, %lo(GUEST_RESULT_ADDR)
    addiu $t1, $t0, 8 + 4 * GUEST_OUT_COUNT
1:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    bne   $t0, $t1, 1b
    nop

    lui   $t0, %hi(__bss_start)
    addiu $t0, $t0, %lo(__bss_start)
    lui   $t1, %hi(__bss_end)
    addiu $t1, $t1, %lo(__bss_end)
    beq   $t0, $t1, 3f
    nop
2:  sw    $zero, 0($t0)
    addiu $t0, $t0, 4
    sltu  $t2, $t0, $t1
    bne   $t2, $zero, 2b
    nop
3:
    lui   $sp, %hi(GUEST_STACK_TOP)
    addiu $sp, $sp, %lo(GUEST_STACK_TOP)
    jal   guest_main
    addiu $sp, $sp, -24            /* o32 argument home area for the callee */

    lui   $t0, %hi(GUEST_RESULT_ADDR)
    addiu $t0, $t0, %lo(GUEST_RESULT_ADDR)
    sw    $v0, 4($t0)
    lui   $t1, (GUEST_DONE_MAGIC >> 16)
    ori   $t1, $t1, (GUEST_DONE_MAGIC & 0xFFFF)
    sw    $t1, 0($t0)

    move  $sp, $s1
    move  $ra, $s0
    lui   $t0, %hi(GUEST_SAVE_ADDR)
    addiu $t0, $t0, %lo(GUEST_SAVE_ADDR)
    lw    $s0, 0($t0)
    lw    $s1, 4($t0)
    lw    $gp, 8($t0)
    jr    $ra
    nop
    .end _start
    .size _start, . - _start
