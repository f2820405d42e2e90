/* One "frame" of 3D for projection capture and motion blending: for each of the N matrices
 * the harness keeps in RAM (N at PROJ_COUNT_ADDR, 1..4; matrix i at PROJ_MATRIX_ADDR + 32 i,
 * nine halfwords then TRX, TRY, TRZ at +20) it loads RT and TR, projects one vertex with
 * RTPS and three with RTPT, each from its own call site, and reads RT11/RT12 and TR back.
 * Outputs per matrix, 8 words from GUEST_OUT_ADDR + 32 i: RTPS SXY2, RTPT SXY0..2, then the
 * control words 0, 5, 6, 7 as the guest sees them afterwards. */
#include "guest_abi.h"

#define PROJ_COUNT_ADDR 0x801F2000
#define PROJ_MATRIX_ADDR 0x801F2020

    .set noreorder
    .set noat

    .text
    .globl guest_main
guest_main:
    addiu $sp, $sp, -24
    sw    $ra, 0($sp)
    sw    $s0, 4($sp)
    sw    $s1, 8($sp)
    sw    $s2, 12($sp)
    mfc0  $t0, $12
    lui   $t1, 0x4000            /* coprocessor 2 usable */
    or    $t0, $t0, $t1
    mtc0  $t0, $12
    nop
    lui   $t0, 160               /* screen offsets 160.0, 120.0 */
    ctc2  $t0, $24
    lui   $t0, 120
    ctc2  $t0, $25
    li    $t0, 300               /* projection plane distance */
    ctc2  $t0, $26

    lui   $t0, %hi(PROJ_COUNT_ADDR)
    lw    $s2, %lo(PROJ_COUNT_ADDR)($t0)
    lui   $s0, %hi(PROJ_MATRIX_ADDR)
    addiu $s0, $s0, %lo(PROJ_MATRIX_ADDR)
    lui   $s1, %hi(GUEST_OUT_ADDR)
    addiu $s1, $s1, %lo(GUEST_OUT_ADDR)
    beq   $s2, $zero, 9f
    nop
1:
    lw    $t0, 0($s0)            /* RT11, RT12 */
    lw    $t1, 4($s0)            /* RT13, RT21 */
    lw    $t2, 8($s0)            /* RT22, RT23 */
    lw    $t3, 12($s0)           /* RT31, RT32 */
    lh    $t4, 16($s0)           /* RT33 */
    ctc2  $t0, $0
    ctc2  $t1, $1
    ctc2  $t2, $2
    ctc2  $t3, $3
    ctc2  $t4, $4
    lw    $t0, 20($s0)
    lw    $t1, 24($s0)
    lw    $t2, 28($s0)
    ctc2  $t0, $5
    ctc2  $t1, $6
    ctc2  $t2, $7

    jal   project_one
    nop
    sw    $v0, 0($s1)
    jal   project_three
    nop
    mfc2  $t0, $12
    mfc2  $t1, $13
    mfc2  $t2, $14
    sw    $t0, 4($s1)
    sw    $t1, 8($s1)
    sw    $t2, 12($s1)
    cfc2  $t0, $0
    cfc2  $t1, $5
    cfc2  $t2, $6
    cfc2  $t3, $7
    sw    $t0, 16($s1)
    sw    $t1, 20($s1)
    sw    $t2, 24($s1)
    sw    $t3, 28($s1)

    addiu $s0, $s0, 32
    addiu $s2, $s2, -1
    bne   $s2, $zero, 1b
    addiu $s1, $s1, 32
9:
    lw    $ra, 0($sp)
    lw    $s0, 4($sp)
    lw    $s1, 8($sp)
    lw    $s2, 12($sp)
    addiu $sp, $sp, 24
    jr    $ra
    li    $v0, 1

/* RTPS of one vertex; SXY2 in $v0. */
project_one:
    lui   $t0, %hi(vertex_one)
    addiu $t0, $t0, %lo(vertex_one)
    lwc2  $0, 0($t0)
    lwc2  $1, 4($t0)
    nop
    .word 0x4A180001             /* RTPS, sf = 1 */
    nop
    mfc2  $v0, $14
    jr    $ra
    nop

/* RTPT of three vertices; the screen positions stay in SXY0..2. */
project_three:
    lui   $t0, %hi(vertex_three)
    addiu $t0, $t0, %lo(vertex_three)
    lwc2  $0, 0($t0)
    lwc2  $1, 4($t0)
    lwc2  $2, 8($t0)
    lwc2  $3, 12($t0)
    lwc2  $4, 16($t0)
    lwc2  $5, 20($t0)
    nop
    .word 0x4A280030             /* RTPT, sf = 1 */
    nop
    jr    $ra
    nop

    .data
vertex_one:
    .half 100, 50
    .word 0
vertex_three:
    .half 0, 0
    .word 0
    .half -100, 40
    .word 0
    .half 60, -80
    .word 0
