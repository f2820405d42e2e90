/* Root counter 2 interrupts the main loop; the guest's own handler counts the
 * deliveries, acknowledges I_STAT and returns with RFE. Result: 3 deliveries. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl guest_main
guest_main:
    /* the vector stub at 0x80000080 jumps to the handler */
    install_vector_stub vector_stub

    lui   $t0, 0x1F80
    sw    $zero, 0x1070($t0)    /* nothing pending */
    li    $t1, 2000
    sw    $t1, 0x1128($t0)      /* timer 2 target */
    li    $t1, 0x58             /* reset at target, IRQ at target, repeat */
    sw    $t1, 0x1124($t0)
    li    $t1, 0x40
    sw    $t1, 0x1074($t0)      /* I_MASK: timer 2 */
    li    $t1, 0x401
    mtc0  $t1, $12              /* interrupts on */
    nop

    lui   $t3, %hi(count)
1:
    lw    $t4, %lo(count)($t3)
    nop
    sltiu $t5, $t4, 3
    bne   $t5, $zero, 1b
    nop

    mtc0  $zero, $12            /* interrupts off again */
    nop
    lui   $t0, 0x1F80
    sw    $zero, 0x1074($t0)
    sw    $zero, 0x1124($t0)
    lui   $t5, %hi(GUEST_RESULT_ADDR)
    sw    $t4, 8($t5)           /* extra 0: deliveries */
    jr    $ra
    move  $v0, $t4

vector_stub:
    vector_stub_to handler

handler:
    count_entry count
    lui   $k1, 0x1F80
    addiu $k0, $zero, -65       /* acknowledge line 6 only */
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .data
count:
    .word 0
