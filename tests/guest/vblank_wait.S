/* Waits for eight vertical blanks (VBLANK_FRAMES when defined) the way a game's frame
 * loop does: the VBlank interrupt's handler counts them, the main loop only polls the count
 * (and with VBLANK_COUNTDOWN counts its polls down too, with VBLANK_COUNTER_STORE in memory as
 * well; with VBLANK_PASSED_STEP it branches over a step of another register).
 * Result: the count seen when the loop ends. */
#include "guest_abi.h"

#ifndef VBLANK_FRAMES
#define VBLANK_FRAMES 8
#endif

    .set noreorder
    .set noat

    /* The count the handler keeps into t4, and in t5 whether it is still short of the frames */
    .macro read_count
    lw    $t4, %lo(count)($t3)
    nop
    sltiu $t5, $t4, VBLANK_FRAMES
    .endm

    .text
    .globl guest_main
guest_main:
    install_vector_stub vector_stub

    lui   $t0, 0x1F80
    sw    $zero, 0x1070($t0)    /* nothing pending */
    li    $t1, 1
    sw    $t1, 0x1074($t0)      /* I_MASK: VBlank */
    li    $t1, 0x401
    mtc0  $t1, $12              /* interrupts on */
    nop

    lui   $t3, %hi(count)
#ifdef VBLANK_COUNTDOWN
    /* The bounded wait a compiler makes of "for (n = 0; n < limit && !seen; ++n)": a
     * register counts the polls down as well, as in the demo title's compiled main loop. */
    lui   $t6, 0x7FFF
1:
    read_count
    beq   $t5, $zero, 2f
    nop
    bne   $t6, $zero, 1b
    addiu $t6, $t6, -1
2:
#elif defined(VBLANK_PASSED_STEP)
    /* A step the body always branches over: only a step every pass makes rules the wait
     * out as idle. */
    move  $t7, $zero
1:
    read_count
    beq   $t7, $zero, 3f
    nop
    addiu $t8, $t8, 4
3:
    bne   $t5, $zero, 1b
    nop
#elif defined(VBLANK_COUNTER_STORE)
    /* The polls left kept in memory as well, stored on every pass: the loop a store-counter
     * site of the idle skip names (counter_wait). */
    lui   $t6, 0x7FFF
    lui   $t7, %hi(polls_left)
    addiu $t7, $t7, %lo(polls_left)
    .globl counter_wait
counter_wait:
    read_count
    beq   $t5, $zero, 2f
    addiu $t6, $t6, -1
    bne   $t6, $zero, counter_wait
    sw    $t6, 0($t7)
2:
#else
1:
    read_count
    bne   $t5, $zero, 1b
    nop
#endif

    mtc0  $zero, $12            /* interrupts off again */
    nop
    lui   $t0, 0x1F80
    sw    $zero, 0x1074($t0)
    jr    $ra
    move  $v0, $t4

vector_stub:
    vector_stub_to handler

handler:
    count_entry count
    lui   $k1, 0x1F80
    addiu $k0, $zero, -2        /* acknowledge VBlank only */
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .data
count:
    .word 0
polls_left:
    .word 0
