/* The kernel's assembly: the exception handler and its way back, the call-table
 * dispatchers, the stubs copied to low RAM, and the few routines C cannot express. */
#include "kernel.h"

    .set noreorder
    .set noat
    .text

/* Copied to 0x80000080: the runtime reads the handler address from its first two words. */
    .globl k_vector_stub
    .align 2
k_vector_stub:
    lui   $k0, %hi(k_exception_handler)
    addiu $k0, $k0, %lo(k_exception_handler)
    jr    $k0
    nop

/* Copied to 0xA0, 0xB0 and 0xC0. */
    .globl k_call_stubs
k_call_stubs:
    lui   $t0, %hi(k_a0_dispatch)
    addiu $t0, $t0, %lo(k_a0_dispatch)
    jr    $t0
    nop
    lui   $t0, %hi(k_b0_dispatch)
    addiu $t0, $t0, %lo(k_b0_dispatch)
    jr    $t0
    nop
    lui   $t0, %hi(k_c0_dispatch)
    addiu $t0, $t0, %lo(k_c0_dispatch)
    jr    $t0
    nop

/* t1 selects the function; a0..a3 and the stack pass through untouched. */
.macro table_dispatch name, table, count, site
    .globl \name
\name:
    sltiu $t0, $t1, \count
    beq   $t0, $zero, 1f
    sll   $t0, $t1, 2
    lui   $t2, %hi(\table)
    addu  $t2, $t2, $t0
    lw    $t0, %lo(\table)($t2)
    nop
    beq   $t0, $zero, 1f
    nop
    jr    $t0
    nop
1:  li    $a0, \site
    move  $a1, $t1
    j     k_unknown_call
    move  $a2, $ra
.endm

    table_dispatch k_a0_dispatch, k_a0_table, 0xC0, 0xA0
    table_dispatch k_b0_dispatch, k_b0_table, 0x60, 0xB0
    table_dispatch k_c0_dispatch, k_c0_table, 0x20, 0xC0

/* Every exception: the interrupted state goes to the current thread's TCB, C decides,
 * and the (maybe different) current thread is resumed from its TCB. */
    .globl k_exception_handler
k_exception_handler:
    lui   $k0, 0x8000
    lw    $k0, 0x108($k0)
    nop
    lw    $k0, 0($k0)
    nop
    .irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,28,29,30,31
    sw    $\r, (8 + 4 * \r)($k0)
    .endr
    mfhi  $k1
    sw    $k1, TCB_HI($k0)
    mflo  $k1
    sw    $k1, TCB_LO($k0)
    mfc0  $k1, $12
    nop
    sw    $k1, TCB_SR($k0)
    mfc0  $k1, $13
    nop
    sw    $k1, TCB_CAUSE($k0)
    mfc0  $k1, $14
    nop
    sw    $k1, TCB_PC($k0)
    lui   $sp, %hi(k_exception_stack_top)
    addiu $sp, $sp, %lo(k_exception_stack_top)
    jal   k_exception_dispatch
    nop
    .globl k_return_from_exception
k_return_from_exception:
    lui   $k1, 0x8000
    lw    $k1, 0x108($k1)
    nop
    lw    $k1, 0($k1)
    nop
    lw    $k0, TCB_HI($k1)
    nop
    mthi  $k0
    lw    $k0, TCB_LO($k1)
    nop
    mtlo  $k0
    lw    $k0, TCB_SR($k1)
    nop
    mtc0  $k0, $12
    .irp r, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,28,29,30,31
    lw    $\r, (8 + 4 * \r)($k1)
    .endr
    lw    $k0, TCB_PC($k1)
    nop
    jr    $k0
    rfe

/* The console primitive: one character to the debug UART. The runtime replaces this
 * routine by its own tty. */
    .globl k_tty_out
k_tty_out:
    lui   $t0, 0x1F80
    jr    $ra
    sb    $a0, 0x2023($t0)

/* ChangeThread's system call: the thread resumes at this routine's return. */
    .globl k_change_thread_syscall
k_change_thread_syscall:
    move  $a1, $a0
    li    $a0, 3
    syscall
    jr    $ra
    nop

    .globl k_enter_critical
k_enter_critical:
    li    $a0, 1
    syscall
    jr    $ra
    nop

    .globl k_exit_critical
k_exit_critical:
    li    $a0, 2
    syscall
    jr    $ra
    nop

/* An event handler returns to k_deliver_event_ret (the runtime's event anchor). */
    .globl k_call_event_handler
k_call_event_handler:
    addiu $sp, $sp, -24
    sw    $ra, 20($sp)
    jalr  $a0
    nop
    .globl k_deliver_event_ret
k_deliver_event_ret:
    lw    $ra, 20($sp)
    nop
    jr    $ra
    addiu $sp, $sp, 24

    .globl k_setjmp
k_setjmp:
    sw    $ra, 0($a0)
    sw    $sp, 4($a0)
    sw    $fp, 8($a0)
    .irp i, 0,1,2,3,4,5,6,7
    sw    $s\i, (12 + 4 * \i)($a0)
    .endr
    sw    $gp, 44($a0)
    jr    $ra
    move  $v0, $zero

    .globl k_longjmp
k_longjmp:
    lw    $ra, 0($a0)
    lw    $sp, 4($a0)
    lw    $fp, 8($a0)
    .irp i, 0,1,2,3,4,5,6,7
    lw    $s\i, (12 + 4 * \i)($a0)
    .endr
    lw    $gp, 44($a0)
    jr    $ra
    move  $v0, $a1

/* Invalidates the instruction cache: with the cache isolated, a store clears the tag of
 * its line. The scratch area (4 KB) only matters if the stores reach RAM after all. */
    .globl k_flush_cache
k_flush_cache:
    mfc0  $t0, $12
    li    $t1, -2
    and   $t1, $t0, $t1
    mtc0  $t1, $12
    lui   $t2, 0xFFFE
    li    $t3, 0x804
    sw    $t3, 0x130($t2)
    lui   $t3, 0x0001
    or    $t3, $t1, $t3
    mtc0  $t3, $12
    nop
    nop
    addiu $t5, $a0, 0x1000
1:  sw    $zero, 0($a0)
    addiu $a0, $a0, 16
    bne   $a0, $t5, 1b
    nop
    mtc0  $t1, $12
    nop
    lui   $t3, 0x0001
    ori   $t3, $t3, 0xE988
    sw    $t3, 0x130($t2)
    mtc0  $t0, $12
    jr    $ra
    nop

/* Runs a loaded program: pc(argc, argv) with its own gp and sp; returns its result. */
    .globl k_exec_call
k_exec_call:
    lw    $t0, 16($sp)          /* fifth argument: argv */
    addiu $sp, $sp, -32
    sw    $ra, 28($sp)
    sw    $gp, 24($sp)
    sw    $fp, 20($sp)
    sw    $s0, 16($sp)
    move  $s0, $sp
    move  $t1, $a0
    move  $gp, $a1
    beq   $a2, $zero, 2f
    nop
    move  $sp, $a2
    move  $fp, $a2
2:  move  $a0, $a3
    jalr  $t1
    move  $a1, $t0
    move  $sp, $s0
    lw    $ra, 28($sp)
    lw    $gp, 24($sp)
    lw    $fp, 20($sp)
    lw    $s0, 16($sp)
    jr    $ra
    addiu $sp, $sp, 32

    .globl k_halt
k_halt:
1:  b     1b
    nop

    .bss
    .align 3
k_exception_stack:
    .space 2048 - 16
    .globl k_exception_stack_top
k_exception_stack_top:
    .space 16
