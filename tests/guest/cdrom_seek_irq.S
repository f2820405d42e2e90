/* The CD-ROM guest program's exception path: a vector stub to a handler that keeps the
 * interrupted code's scratch registers on its stack, runs cdrom_irq (C) and returns. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl install_cdrom_handler
install_cdrom_handler:
    install_vector_stub vector_stub
    jr    $ra
    nop

vector_stub:
    vector_stub_to handler

handler:
    addiu $sp, $sp, -96
    sw    $at, 0($sp)
    sw    $v0, 4($sp)
    sw    $v1, 8($sp)
    sw    $a0, 12($sp)
    sw    $a1, 16($sp)
    sw    $a2, 20($sp)
    sw    $a3, 24($sp)
    sw    $t0, 28($sp)
    sw    $t1, 32($sp)
    sw    $t2, 36($sp)
    sw    $t3, 40($sp)
    sw    $t4, 44($sp)
    sw    $t5, 48($sp)
    sw    $t6, 52($sp)
    sw    $t7, 56($sp)
    sw    $t8, 60($sp)
    sw    $t9, 64($sp)
    sw    $ra, 68($sp)
    mfhi  $k0
    sw    $k0, 72($sp)
    mflo  $k0
    sw    $k0, 76($sp)
    jal   cdrom_irq
    nop
    lw    $k0, 72($sp)
    nop
    mthi  $k0
    lw    $k0, 76($sp)
    nop
    mtlo  $k0
    lw    $at, 0($sp)
    lw    $v0, 4($sp)
    lw    $v1, 8($sp)
    lw    $a0, 12($sp)
    lw    $a1, 16($sp)
    lw    $a2, 20($sp)
    lw    $a3, 24($sp)
    lw    $t0, 28($sp)
    lw    $t1, 32($sp)
    lw    $t2, 36($sp)
    lw    $t3, 40($sp)
    lw    $t4, 44($sp)
    lw    $t5, 48($sp)
    lw    $t6, 52($sp)
    lw    $t7, 56($sp)
    lw    $t8, 60($sp)
    lw    $t9, 64($sp)
    lw    $ra, 68($sp)
    addiu $sp, $sp, 96
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe
