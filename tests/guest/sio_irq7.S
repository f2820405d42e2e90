/* Interrupt plumbing for sio_pad_card.c: the guest's own exception handler for the serial
 * port's interrupt 7. It counts deliveries, acknowledges the port (CTRL bit 4) and I_STAT
 * bit 7, and returns to the interrupted code. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl irq7_handler_install
irq7_handler_install:
    install_vector_stub vector_stub
    jr    $ra
    nop

    .globl irq_enable
irq_enable:
    li    $t0, 0x401            /* IEc and IM2 */
    mtc0  $t0, $12
    jr    $ra
    nop

    .globl irq_disable
irq_disable:
    mtc0  $zero, $12
    jr    $ra
    nop

vector_stub:
    vector_stub_to handler

handler:
    count_entry irq7_count
    lui   $k1, 0x1F80
    lhu   $k0, 0x104A($k1)      /* SIO CTRL */
    nop
    ori   $k0, $k0, 0x10        /* acknowledge the port's interrupt */
    sh    $k0, 0x104A($k1)
    addiu $k0, $zero, -129      /* acknowledge line 7 only */
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .data
    .globl irq7_count
irq7_count:
    .word 0
