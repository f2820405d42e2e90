/* Projects one vertex with RTPS, stores SXY2 with SWC2 to out[0], then moves the word
 * through a register with LW and SW to out[1]. The projection lands between pixels, so
 * out[1]'s word must keep the precise position the GTE computed. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl guest_main
guest_main:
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

    lui   $t0, %hi(vertex)
    addiu $t0, $t0, %lo(vertex)
    lwc2  $0, 0($t0)             /* VXY0 */
    lwc2  $1, 4($t0)             /* VZ0 */
    nop
    .word 0x4A180001             /* RTPS, sf = 1 */
    nop
    lui   $t1, %hi(GUEST_OUT_ADDR)
    addiu $t1, $t1, %lo(GUEST_OUT_ADDR)
    swc2  $14, 0($t1)            /* out[0] = SXY2 */
    lw    $t2, 0($t1)
    nop
    sw    $t2, 4($t1)            /* out[1] = the same word through a register */
    jr    $ra
    li    $v0, 1

    .data
vertex:
    .half 102, 54
    .word -100
