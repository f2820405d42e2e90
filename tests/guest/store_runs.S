/* Runs of stores through one base register, which compiled code tests once for the whole
 * run: each case must leave what the stores one by one leave.
 * Cases 1-4 call a compiled function (so the loader has checked it), rewrite its first
 * word with stores through one base, call a function 4 KiB further on (its line takes the
 * rewritten one's place in the instruction cache) and call the rewritten one again:
 *   1. patch_a ends its line, and the run reaches the data line after it: 0x1111, then
 *      0x2222;
 *   2. the run starts in the data line before patch_b's: 0x4444, then 0x3333;
 *   3. the stores go to the data lines on either side of patch_c's as well, more than one
 *      run may span: 0x6666, then 0x7777;
 *   4. the base moves between the stores from the data line before patch_d's to patch_d:
 *      0x0888, then 0x0999.
 *   Each function has a page to itself, where no interpreted code runs before its case.
 *   5. A run of word, halfword and byte stores from -64 to +63 around a base (127 bytes, the
 *      longest a run may write), read back as words.
 *   6. Code copied to a buffer and run there (interpreted, its page marked executed), then
 *      a run writes a second function into the same page, which must return 0x5555.
 *   7. A word stored to RAM, then one to the ROM address whose low bits are the same RAM
 *      offset (which the ROM ignores) and one through the uncached mirror of the next word:
 *      0x5A5A1234, then 0x600DF00D.
 *   8. A run whose middle word is the one value the bus filters, which leaves the run's
 *      shared test for the bus: 0x1357, 0x2000, 0x1357.
 * Extra output k holds the k-th value folded; the result folds them (h = rotl(h, 5) ^ v). */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .macro FOLD reg
    sw    \reg, 0($t9)
    addiu $t9, $t9, 4
    sll   $at, $s7, 5
    srl   $s7, $s7, 27
    or    $s7, $s7, $at
    xor   $s7, $s7, \reg
    .endm

    .text
    .globl guest_main
    .type guest_main, @function
    .ent guest_main
guest_main:
    addiu $sp, $sp, -32
    sw    $ra, 28($sp)
    sw    $s7, 24($sp)
    sw    $s6, 20($sp)
    lui   $t9, %hi(GUEST_OUT_ADDR)
    addiu $t9, $t9, %lo(GUEST_OUT_ADDR)
    move  $s7, $zero

    .macro CALL fn
    jal   \fn
    nop
    FOLD  $v0
    .endm

    /* Calls fn, then leaves its address in t0 and "addiu v0, zero, value" in t1. */
    .macro BEFORE fn, value
    CALL  \fn
    lui   $t0, %hi(\fn)
    addiu $t0, $t0, %lo(\fn)
    lui   $t1, 0x2402
    ori   $t1, $t1, \value
    .endm

    /* Takes fn's line out of the instruction cache with evict, then calls fn again. */
    .macro AFTER evict, fn
    jal   \evict
    nop
    CALL  \fn
    .endm

    /* 1 */
    BEFORE patch_a, 0x2222
    lui   $t2, 0x03E0
    ori   $t2, $t2, 0x0008          /* jr ra */
    sw    $t1, 0($t0)
    sw    $t2, 4($t0)
    sw    $zero, 8($t0)
    sw    $t2, 12($t0)
    AFTER evict_a, patch_a

    /* 2 */
    BEFORE patch_b, 0x3333
    li    $t2, 0x0BADF00D
    sw    $t2, -8($t0)
    sw    $t2, -4($t0)
    sw    $t1, 0($t0)
    AFTER evict_b, patch_b

    /* 3 */
    BEFORE patch_c, 0x7777
    sw    $t1, -4($t0)
    sw    $t1, 0($t0)
    sw    $t1, 128($t0)
    AFTER evict_c, patch_c

    /* 4 */
    BEFORE patch_d, 0x0999
    addiu $t0, $t0, -8
    sw    $t1, 0($t0)
    sw    $t1, 4($t0)
    addiu $t0, $t0, 8
    sw    $t1, 0($t0)
    AFTER evict_d, patch_d

    /* 5 */
    lui   $t0, %hi(span_mid)
    addiu $t0, $t0, %lo(span_mid)
    lui   $t1, 0x1122
    ori   $t1, $t1, 0x3344
    sw    $t1, -64($t0)
    sh    $t1, -60($t0)
    sb    $t1, -58($t0)
    sb    $t1, -57($t0)
    sw    $t1, -4($t0)
    sh    $t1, 0($t0)
    sw    $t1, 60($t0)
    lw    $t3, -64($t0)
    lw    $t4, -60($t0)
    lw    $t5, -4($t0)
    lw    $t6, 0($t0)
    lw    $t7, 60($t0)
    FOLD  $t3
    FOLD  $t4
    FOLD  $t5
    FOLD  $t6
    FOLD  $t7

    /* 6 */
    lui   $s6, 0x8010
    lui   $t0, %hi(leaf_src)
    addiu $t0, $t0, %lo(leaf_src)
    lw    $t1, 0($t0)
    lw    $t2, 4($t0)
    lw    $t3, 8($t0)
    sw    $t1, 0($s6)
    sw    $t2, 4($s6)
    sw    $t3, 8($s6)
    jalr  $s6
    nop
    FOLD  $v0
    lui   $t1, 0x2402
    ori   $t1, $t1, 0x5555          /* addiu v0, zero, 0x5555 */
    lui   $t2, 0x03E0
    ori   $t2, $t2, 0x0008
    sw    $t1, 0x200($s6)
    sw    $t2, 0x204($s6)
    sw    $zero, 0x208($s6)
    addiu $t8, $s6, 0x200
    jalr  $t8
    nop
    FOLD  $v0

    /* 7 */
    lui   $t0, %hi(alias_buf)
    addiu $t0, $t0, %lo(alias_buf)
    lui   $t1, 0x5A5A
    ori   $t1, $t1, 0x1234
    sw    $t1, 0($t0)
    lui   $at, 0x0007
    ori   $at, $at, 0xFFFF
    and   $t3, $t0, $at
    lui   $t2, 0xBFC0
    or    $t3, $t3, $t2
    lui   $t4, 0x0BAD
    ori   $t4, $t4, 0xBEEF
    sw    $t4, 0($t3)
    lui   $t2, 0x2000
    or    $t5, $t0, $t2
    lui   $t6, 0x600D
    ori   $t6, $t6, 0xF00D
    sw    $t6, 4($t5)
    lw    $t3, 0($t0)
    lw    $t4, 4($t0)
    nop
    FOLD  $t3
    FOLD  $t4

    /* 8 */
    lui   $t0, %hi(alias_buf)
    addiu $t0, $t0, %lo(alias_buf)
    li    $t1, 0x1357
    li    $t2, 0x2000
    sw    $t1, 8($t0)
    sw    $t2, 12($t0)
    sw    $t1, 16($t0)
    lw    $t3, 8($t0)
    lw    $t4, 12($t0)
    lw    $t5, 16($t0)
    FOLD  $t3
    FOLD  $t4
    FOLD  $t5

    move  $v0, $s7
    lw    $ra, 28($sp)
    lw    $s6, 20($sp)
    lw    $s7, 24($sp)
    jr    $ra
    addiu $sp, $sp, 32
    .end guest_main
    .size guest_main, . - guest_main

/* Copied, never run where it is (position independent). */
leaf_src:
    addiu $v0, $zero, 0x0777
    jr    $ra
    nop

    /* One page each, code at a line's start with data lines around it, then the functions
     * that take their lines' places in the cache. */
    .balign 4096
    .space 0x74
patch_a:
    addiu $v0, $zero, 0x1111
    jr    $ra
    nop

    .balign 4096
    .space 0x180
patch_b:
    addiu $v0, $zero, 0x4444
    jr    $ra
    nop

    .balign 4096
    .space 0x280
patch_c:
    addiu $v0, $zero, 0x6666
    jr    $ra
    nop
    .balign 128
    .space 128

    .balign 4096
    .space 0x80
patch_d:
    addiu $v0, $zero, 0x0888
    jr    $ra
    nop

    .balign 4096
    .space 0x74
evict_a:
    jr    $ra
    nop
    .balign 256
    .space 0x80
evict_b:
    jr    $ra
    nop
    .balign 256
    .space 0x80
evict_c:
    jr    $ra
    nop
    .balign 4096
    .space 0x80
evict_d:
    jr    $ra
    nop

    .data
    .balign 128
span_lo:
    .space 64
span_mid:
    .space 64
    .balign 128
alias_buf:
    .space 20
