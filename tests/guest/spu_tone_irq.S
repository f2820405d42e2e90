/* The SPU tone's interrupt side: the vector stub, the handler that counts sound-RAM
 * interrupts and re-arms the SPU, and the status-register switch. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl spu_tone_install_handler
spu_tone_install_handler:
    install_vector_stub vector_stub
    jr    $ra
    nop

    .globl spu_tone_interrupts
spu_tone_interrupts:
    mtc0  $a0, $12
    nop
    jr    $ra
    nop

vector_stub:
    vector_stub_to handler

handler:
    count_entry spu_irq_count
    lui   $k1, 0x1F80
    ori   $k0, $zero, 0xC000    /* SPUCNT bit 6 clear: acknowledge */
    sh    $k0, 0x1DAA($k1)
    ori   $k0, $zero, 0xC040    /* and arm again */
    sh    $k0, 0x1DAA($k1)
    addiu $k0, $zero, -513      /* acknowledge line 9 only */
    sw    $k0, 0x1070($k1)
    mfc0  $k0, $14
    nop
    jr    $k0
    rfe

    .data
    .globl spu_irq_count
spu_irq_count:
    .word 0
