/* System calls through the guest's own exception vector, and the critical-section
 * calls the runtime answers itself. The vector stub jumps to a handler that counts
 * its entries and returns after the SYSCALL with RFE in the jump's delay slot.
 * Result: entries * 100 + first EnterCriticalSection * 10 + second one.
 * Extra 0: the entry count; extra 1: SR & 0x401 after ExitCriticalSection. */
#include "guest_abi.h"

    .set noreorder
    .set noat

    .text
    .globl guest_main
guest_main:
    addiu $sp, $sp, -16
    sw    $ra, 12($sp)
    sw    $s0, 8($sp)
    sw    $s1, 4($sp)

    /* copy the four-word vector stub to 0x80000080 */
    install_vector_stub vector_stub

    li    $a0, 0x10
    syscall
    li    $a0, 0x11
    syscall
    li    $a0, 0x12
    syscall

    li    $t0, 0x401            /* interrupts on: IEc and IM2 */
    mtc0  $t0, $12
    nop
    li    $a0, 1                /* EnterCriticalSection: returns the old IEc */
    syscall
    move  $s0, $v0
    li    $a0, 1
    syscall
    move  $s1, $v0
    li    $a0, 2                /* ExitCriticalSection */
    syscall
    mfc0  $t1, $12
    nop
    andi  $t1, $t1, 0x401

    lui   $t3, %hi(counter)
    lw    $t4, %lo(counter)($t3)
    nop
    lui   $t5, %hi(GUEST_RESULT_ADDR)
    sw    $t4, 8($t5)           /* extra 0 */
    sw    $t1, 12($t5)          /* extra 1 */

    li    $t6, 100
    multu $t4, $t6
    mflo  $v0
    sll   $t7, $s0, 3
    addu  $v0, $v0, $t7
    sll   $t7, $s0, 1
    addu  $v0, $v0, $t7         /* + first * 10 */
    addu  $v0, $v0, $s1

    lw    $s1, 4($sp)
    lw    $s0, 8($sp)
    lw    $ra, 12($sp)
    addiu $sp, $sp, 16
    jr    $ra
    nop

vector_stub:
    vector_stub_to handler

handler:
    count_entry counter
    mfc0  $k0, $14
    nop
    addiu $k0, $k0, 4
    jr    $k0
    rfe

    .data
counter:
    .word 0
