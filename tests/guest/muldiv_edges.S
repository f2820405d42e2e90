/* HI/LO after the MULT/DIV cases that C leaves undefined or that sit at the
 * edges of the range. Case k stores HI at extra output 2k and LO at 2k+1;
 * the result folds every stored word in order: h = rotl(h, 5) ^ word.
 * The raw three-operand form "div $zero, rs, rt" keeps gas from wrapping
 * the divide in its own zero check. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    /* Two instructions separate each MFHI/MFLO from the next MULT/DIV/MTxx
     * (R3000 HI/LO hazard): the fold below is longer than that. */
    .macro STORE k
    mfhi  $t2
    mflo  $t3
    sw    $t2, (8 * \k)($t9)
    sw    $t3, (8 * \k + 4)($t9)
    sll   $t4, $v0, 5
    srl   $v0, $v0, 27
    or    $v0, $v0, $t4
    xor   $v0, $v0, $t2
    sll   $t4, $v0, 5
    srl   $v0, $v0, 27
    or    $v0, $v0, $t4
    xor   $v0, $v0, $t3
    .endm

    .macro DIVCASE op, a, b, k
    li    $t0, \a
    li    $t1, \b
    \op   $zero, $t0, $t1
    STORE \k
    .endm

    .macro MULCASE op, a, b, k
    li    $t0, \a
    li    $t1, \b
    \op   $t0, $t1
    STORE \k
    .endm

    .text
    .globl guest_main
    .type guest_main, @function
    .ent guest_main
guest_main:
    lui   $t9, %hi(GUEST_OUT_ADDR)
    addiu $t9, $t9, %lo(GUEST_OUT_ADDR)
    move  $v0, $zero

    DIVCASE div,  0x00000007, 0, 0
    DIVCASE div,  0xFFFFFFF9, 0, 1
    DIVCASE div,  0x00000000, 0, 2
    DIVCASE div,  0x80000000, 0, 3
    DIVCASE div,  0x7FFFFFFF, 0, 4
    DIVCASE divu, 0x00000007, 0, 5
    DIVCASE divu, 0x80000000, 0, 6
    DIVCASE divu, 0xFFFFFFFF, 0, 7
    DIVCASE div,  0x80000000, 0xFFFFFFFF, 8
    DIVCASE divu, 0x80000000, 0xFFFFFFFF, 9
    DIVCASE div,  0xFFFFFFF9, 2, 10
    DIVCASE div,  0x00000007, 0xFFFFFFFE, 11
    DIVCASE div,  0xFFFFFFF9, 0xFFFFFFFE, 12
    DIVCASE divu, 0xFFFFFFFF, 2, 13
    MULCASE mult,  0x80000000, 0x80000000, 14
    MULCASE mult,  0x7FFFFFFF, 0x7FFFFFFF, 15
    MULCASE mult,  0x80000000, 0x7FFFFFFF, 16
    MULCASE mult,  0xFFFFFFFF, 0xFFFFFFFF, 17
    MULCASE mult,  0xFFFFFFFF, 0x80000000, 18
    MULCASE multu, 0xFFFFFFFF, 0xFFFFFFFF, 19
    MULCASE multu, 0xFFFFFFFF, 0x80000000, 20
    MULCASE multu, 0x80000000, 0x80000000, 21
    MULCASE mult,  0x12345678, 0x9ABCDEF0, 22

    /* MTHI/MTLO write straight through to MFHI/MFLO */
    li    $t0, 0x12345678
    li    $t1, 0x9ABCDEF0
    mthi  $t0
    mtlo  $t1
    STORE 23

    /* A divide's long wait across two loads: one the bus answers (the scratchpad), then one
     * from RAM */
    li    $t0, 0x12345678
    li    $t1, 3
    lui   $t5, 0x1F80
    divu  $zero, $t0, $t1
    lw    $t6, 0($t5)
    lw    $t7, 0($t9)
    STORE 24

    jr    $ra
    nop
    .end guest_main
    .size guest_main, . - guest_main
