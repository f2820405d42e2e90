/* Projects a vertex list with the GTE (RTPS) through the coprocessor moves and
 * leaves each vertex's screen XY and Z as extra outputs 2i and 2i+1. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl guest_main
guest_main:
    addiu $sp, $sp, -16
    sw    $s0, 0($sp)
    sw    $s1, 4($sp)
    sw    $s2, 8($sp)
    mfc0  $t0, $12
    lui   $t1, 0x4000            /* coprocessor 2 usable */
    or    $t0, $t0, $t1
    mtc0  $t0, $12
    nop

    li    $t0, 0x1000            /* rotation: 1.0 on the diagonal */
    ctc2  $t0, $0
    ctc2  $zero, $1
    ctc2  $t0, $2
    ctc2  $zero, $3
    ctc2  $t0, $4
    li    $t0, 40                /* translation */
    ctc2  $t0, $5
    li    $t0, -25
    ctc2  $t0, $6
    li    $t0, 600
    ctc2  $t0, $7
    lui   $t0, 160               /* screen offsets 160.0, 120.0 */
    ctc2  $t0, $24
    lui   $t0, 120
    ctc2  $t0, $25
    li    $t0, 300               /* projection plane distance */
    ctc2  $t0, $26

    lui   $s0, %hi(vertices)
    addiu $s0, $s0, %lo(vertices)
    lui   $s1, %hi(GUEST_RESULT_ADDR + 8)
    addiu $s1, $s1, %lo(GUEST_RESULT_ADDR + 8)
    li    $s2, 8
1:
    lwc2  $0, 0($s0)             /* VXY0 */
    lwc2  $1, 4($s0)             /* VZ0 */
    nop
    .word 0x4A180001             /* RTPS, sf = 1 */
    nop
    mfc2  $t2, $14               /* SXY2 */
    mfc2  $t3, $19               /* SZ3 */
    nop
    sw    $t2, 0($s1)
    swc2  $19, 4($s1)            /* the same Z through SWC2 */
    addiu $s0, $s0, 8
    addiu $s2, $s2, -1
    bne   $s2, $zero, 1b
    addiu $s1, $s1, 8

    lw    $s0, 0($sp)
    lw    $s1, 4($sp)
    lw    $s2, 8($sp)
    addiu $sp, $sp, 16
    jr    $ra
    li    $v0, 8

    .data
vertices:
    .half   0,    0
    .word   0
    .half 100,   50
    .word  -100
    .half -200,  80
    .word   300
    .half  300, -300
    .word   -580
    .half 1000, 1000
    .word  -590
    .half  -50, -50
    .word  2000
    .half  7,  9
    .word  -600
    .half 32767, -32768
    .word  100
