/* Every MIPS I branch and jump, taken and not taken, with work in each delay
 * slot. $v0 collects a sum of marks that only the correct paths add; $v1
 * counts faults (a wrong path, a wrong link address, a lost delay slot
 * write) and must stay 0. Block n adds n in its delay slot and, when the
 * branch is not taken, n << 8 on the fall-through path; the expected total is
 * derived block by block in the host-side expected-value table. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .macro TAKEN2 br, r1, r2, n
    \br   \r1, \r2, 1f
    addiu $v0, $v0, \n
    addiu $v1, $v1, 1
1:
    .endm

    .macro NOTTAKEN2 br, r1, r2, n
    \br   \r1, \r2, 1f
    addiu $v0, $v0, \n
    addiu $v0, $v0, (\n << 8)
1:
    .endm

    .macro TAKEN1 br, r, n
    \br   \r, 1f
    addiu $v0, $v0, \n
    addiu $v1, $v1, 1
1:
    .endm

    .macro NOTTAKEN1 br, r, n
    \br   \r, 1f
    addiu $v0, $v0, \n
    addiu $v0, $v0, (\n << 8)
1:
    .endm

    .data
    .align 2
word_a: .word 0x00050000
word_b: .word 0x00600000

    .text
    .globl guest_main
    .type guest_main, @function
    .ent guest_main
guest_main:
    move  $a3, $ra              /* the calls below clobber $ra */
    move  $v0, $zero
    move  $v1, $zero
    li    $t0, -1
    move  $t1, $zero
    li    $t2, 1
    li    $t3, 0x80000000
    li    $t4, 0x7FFFFFFF
    li    $t5, 1

    TAKEN2    beq, $t2, $t5, 1
    NOTTAKEN2 beq, $t2, $t1, 2
    TAKEN2    beq, $t1, $zero, 3
    TAKEN2    bne, $t0, $t1, 4
    NOTTAKEN2 bne, $t2, $t5, 5
    TAKEN2    bne, $t3, $t4, 6
    TAKEN1    blez, $t1, 7
    TAKEN1    blez, $t0, 8
    TAKEN1    blez, $t3, 9
    NOTTAKEN1 blez, $t2, 10
    NOTTAKEN1 blez, $t4, 11
    TAKEN1    bgtz, $t2, 12
    TAKEN1    bgtz, $t4, 13
    NOTTAKEN1 bgtz, $t1, 14
    NOTTAKEN1 bgtz, $t0, 15
    NOTTAKEN1 bgtz, $t3, 16
    TAKEN1    bltz, $t0, 17
    TAKEN1    bltz, $t3, 18
    NOTTAKEN1 bltz, $t1, 19
    NOTTAKEN1 bltz, $t2, 20
    TAKEN1    bgez, $t1, 21
    TAKEN1    bgez, $t4, 22
    NOTTAKEN1 bgez, $t0, 23
    NOTTAKEN1 bgez, $t3, 24

    /* BLTZAL/BGEZAL link $ra whether or not they branch. */
    move  $ra, $zero
    la    $t6, 2f
    bltzal $t0, sub_a           /* 25: taken, sub_a adds 0x1000 */
    addiu $v0, $v0, 25
2:  subu  $t7, $ra, $t6
    addu  $v1, $v1, $t7

    move  $ra, $zero
    la    $t6, 2f
    bltzal $t2, sub_a           /* 26: not taken */
    addiu $v0, $v0, 26
2:  addiu $v0, $v0, (26 << 8)
    subu  $t7, $ra, $t6
    addu  $v1, $v1, $t7

    move  $ra, $zero
    la    $t6, 2f
    bgezal $t1, sub_a           /* 27: taken on zero */
    addiu $v0, $v0, 27
2:  subu  $t7, $ra, $t6
    addu  $v1, $v1, $t7

    move  $ra, $zero
    la    $t6, 2f
    bgezal $t3, sub_a           /* 28: not taken */
    addiu $v0, $v0, 28
2:  addiu $v0, $v0, (28 << 8)
    subu  $t7, $ra, $t6
    addu  $v1, $v1, $t7

    move  $ra, $zero            /* 29: JAL, sub_b adds 0x2000 */
    la    $t6, 2f
    jal   sub_b
    addiu $v0, $v0, 29
2:  subu  $t7, $ra, $t6
    addu  $v1, $v1, $t7

    j     2f                    /* 30: J */
    addiu $v0, $v0, 30
    addiu $v1, $v1, 1
2:

    la    $t6, 2f               /* 31: JR; its delay slot clears the target */
    jr    $t6
    move  $t6, $zero
    addiu $v1, $v1, 1
2:  addiu $v0, $v0, 31
    addu  $v1, $v1, $t6

    la    $t6, sub_b            /* 32: JALR linking $ra */
    la    $t7, 2f
    move  $ra, $zero
    jalr  $t6
    addiu $v0, $v0, 32
2:  subu  $t8, $ra, $t7
    addu  $v1, $v1, $t8

    la    $t6, sub_c            /* 33: JALR linking $t8, sub_c adds 0x4000 */
    la    $t7, 2f
    jalr  $t8, $t6
    addiu $v0, $v0, 33
2:  subu  $t6, $t8, $t7
    addu  $v1, $v1, $t6

    la    $t6, word_a           /* 34: load in a taken branch's delay slot */
    beq   $zero, $zero, 2f
    lw    $t7, 0($t6)
    addiu $v1, $v1, 1
2:  nop                         /* load delay */
    addu  $v0, $v0, $t7

    la    $t6, word_b           /* 35: load in a not-taken branch's delay slot */
    bne   $zero, $zero, 2f
    lw    $t7, 0($t6)
    nop
    addu  $v0, $v0, $t7
2:

    li    $t6, 5                /* 36: the delay slot clears the tested register */
    bne   $t6, $zero, 2f
    move  $t6, $zero
    addiu $v1, $v1, 1
2:  addiu $v0, $v0, 36
    addu  $v1, $v1, $t6

    li    $t6, 5                /* 37: backward loop, delay slot runs every pass */
3:  addiu $t6, $t6, -1
    bgtz  $t6, 3b
    addiu $v0, $v0, 1000

    la    $t6, word_a           /* 38: a loop that loads in its delay slot: its head commits */
    move  $t7, $zero            /* the load, and the steps before the use take its credit */
    li    $t8, 4
3:  addiu $t8, $t8, -1
    ori   $t9, $zero, 1
    ori   $t9, $t9, 2
    addu  $v0, $v0, $t7
    bgtz  $t8, 3b
    lw    $t7, 0($t6)
    nop

    la    $t6, word_a           /* 39: a loop that runs long before its load, so that it keeps */
    li    $t8, 4                /* knowing no credit is selected; the load's credit runs on */
3:  addiu $t8, $t8, -1          /* past a join */
    ori   $t9, $zero, 1
    ori   $t9, $t9, 2
    xor   $t9, $t9, $t8
    addiu $v0, $v0, 39
    ori   $t9, $t9, 4
    lw    $t7, 0($t6)
    bne   $t8, $t8, 4f          /* never taken: what follows is a join */
    nop
4:  ori   $t9, $zero, 1         /* these run on the credit */
    ori   $t9, $t9, 2
    addu  $v0, $v0, $t7
    bgtz  $t8, 3b
    nop

    jal   l40_loop              /* 40: its own function (one piece): see there */
    nop

    la    $t6, word_a           /* 41: a loop that loads in its delay slot, whose head commits */
    lui   $t5, 0xBFC0           /* that load and then reads the ROM, which the runtime times */
    move  $t7, $zero            /* from what the commit left */
    li    $t8, 3
3:  addiu $t8, $t8, -1
    lw    $t9, 0($t5)
    addiu $v0, $v0, 41
    addu  $v0, $v0, $t7
    bgtz  $t8, 3b
    lw    $t7, 0($t6)
    nop

    lui   $t9, %hi(GUEST_OUT_ADDR)
    addiu $t9, $t9, %lo(GUEST_OUT_ADDR)
    sw    $v0, 0($t9)
    sw    $v1, 4($t9)
    sll   $t6, $v1, 16          /* fold faults in without losing any bit */
    srl   $t7, $v1, 16
    or    $t6, $t6, $t7
    jr    $a3
    xor   $v0, $v0, $t6
    .end guest_main
    .size guest_main, . - guest_main

sub_a:
    jr    $ra
    addiu $v0, $v0, 0x1000

sub_b:
    jr    $ra
    addiu $v0, $v0, 0x2000

sub_c:
    jr    $t8
    addiu $v0, $v0, 0x4000

/* Block 40: the second pass jumps to the line 4 KiB on, which takes the place of the loop's
 * first in the instruction cache: the third pass fetches that line anew. */
l40_loop:
    li    $t8, 3
l40_head:
    addiu $t8, $t8, -1
    li    $t9, 1
    beq   $t8, $t9, l40_far
    addiu $v0, $v0, 40
l40_back:
    bgtz  $t8, l40_head
    nop
    jr    $ra
    nop
    .skip 4096 - (. - l40_head)
l40_far:
    b     l40_back
    nop
