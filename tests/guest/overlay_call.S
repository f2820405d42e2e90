/* Code loaded at run time: guest_main copies a leaf function above the overlay floor
 * (to 0x80100000) and calls it there, as a game calls an overlay it read from disc.
 * The function folds 0..a0-1 into v0 with v0 = v0 * 33 ^ i; the result is that fold
 * for a0 = 100, which the host test computes itself. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl guest_main
    .type guest_main, @function
    .ent guest_main
guest_main:
    move  $a3, $ra
    lui   $t0, %hi(ovl_src)
    addiu $t0, $t0, %lo(ovl_src)
    lui   $t1, %hi(ovl_end)
    addiu $t1, $t1, %lo(ovl_end)
    lui   $t2, 0x8010
1:  lw    $t3, 0($t0)
    addiu $t0, $t0, 4
    sw    $t3, 0($t2)
    bne   $t0, $t1, 1b
    addiu $t2, $t2, 4
    li    $a0, 100
    lui   $t9, 0x8010
    jalr  $t9
    nop
    jr    $a3
    nop
    .end guest_main
    .size guest_main, . - guest_main

/* Position independent: only relative branches. */
ovl_src:
    move  $v0, $zero
    move  $t0, $zero
2:  sll   $t1, $v0, 5
    addu  $v0, $t1, $v0
    xor   $v0, $v0, $t0
    addiu $t0, $t0, 1
    bne   $t0, $a0, 2b
    nop
    jr    $ra
    nop
ovl_end:
