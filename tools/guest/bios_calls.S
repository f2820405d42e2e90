/* Stubs for the BIOS function tables; see bios_calls.h. */
    .set noreorder
    .text

.macro bios_call name, table, number
    .globl \name
    .type \name, @function
\name:
    li    $t2, \table
    jr    $t2
    li    $t1, \number
.endm

    bios_call bios_printf, 0xA0, 0x3F
    bios_call bios_puts, 0xA0, 0x3E
    bios_call bios_putchar, 0xA0, 0x3C
    bios_call bios_strlen, 0xA0, 0x1B
    bios_call bios_strcmp, 0xA0, 0x17
    bios_call bios_memcpy, 0xA0, 0x2A
    bios_call bios_init_heap, 0xA0, 0x39
    bios_call bios_malloc, 0xA0, 0x33
    bios_call bios_free, 0xA0, 0x34
    bios_call bios_flush_cache, 0xA0, 0x44
    bios_call bios_gpu_cwp, 0xA0, 0x4A
    bios_call bios_a0_unknown, 0xA0, 0xBE
    bios_call bios_a0_open, 0xA0, 0x00
    bios_call bios_a0_lseek, 0xA0, 0x01
    bios_call bios_a0_read, 0xA0, 0x02
    bios_call bios_a0_write, 0xA0, 0x03
    bios_call bios_a0_close, 0xA0, 0x04
    bios_call bios_cd_read_sector, 0xA0, 0xA5

    bios_call bios_set_rcnt, 0xB0, 0x02
    bios_call bios_get_rcnt, 0xB0, 0x03
    bios_call bios_start_rcnt, 0xB0, 0x04
    bios_call bios_stop_rcnt, 0xB0, 0x05
    bios_call bios_deliver_event, 0xB0, 0x07
    bios_call bios_open_event, 0xB0, 0x08
    bios_call bios_close_event, 0xB0, 0x09
    bios_call bios_wait_event, 0xB0, 0x0A
    bios_call bios_return_from_exception, 0xB0, 0x17
    bios_call bios_set_custom_exit, 0xB0, 0x19
    bios_call bios_test_event, 0xB0, 0x0B
    bios_call bios_enable_event, 0xB0, 0x0C
    bios_call bios_disable_event, 0xB0, 0x0D
    bios_call bios_open_thread, 0xB0, 0x0E
    bios_call bios_close_thread, 0xB0, 0x0F
    bios_call bios_change_thread, 0xB0, 0x10
    bios_call bios_init_pad, 0xB0, 0x12
    bios_call bios_start_pad, 0xB0, 0x13
    bios_call bios_stop_pad, 0xB0, 0x14
    bios_call bios_init_card, 0xB0, 0x4A
    bios_call bios_start_card, 0xB0, 0x4B
    bios_call bios_stop_card, 0xB0, 0x4C
    bios_call bios_card_info, 0xB0, 0x4D
    bios_call bios_card_write, 0xB0, 0x4E
    bios_call bios_card_read, 0xB0, 0x4F
    bios_call bios_new_card, 0xB0, 0x50
    bios_call bios_bu_init, 0xA0, 0x55
    bios_call bios_open, 0xB0, 0x32
    bios_call bios_lseek, 0xB0, 0x33
    bios_call bios_read, 0xB0, 0x34
    bios_call bios_write, 0xB0, 0x35
    bios_call bios_close, 0xB0, 0x36
    bios_call bios_format, 0xB0, 0x41
    bios_call bios_firstfile, 0xB0, 0x42
    bios_call bios_nextfile, 0xB0, 0x43
    bios_call bios_rename, 0xB0, 0x44
    bios_call bios_erase, 0xB0, 0x45
    bios_call bios_krom2rawadd, 0xB0, 0x51
    bios_call bios_get_errno, 0xB0, 0x54
    bios_call bios_get_error, 0xB0, 0x55
    bios_call bios_card_status, 0xB0, 0x5C
    bios_call bios_b0_unknown, 0xB0, 0x5F

    .globl bios_enter_critical_section
bios_enter_critical_section:
    li    $a0, 1
    syscall
    jr    $ra
    nop

    .globl bios_exit_critical_section
bios_exit_critical_section:
    li    $a0, 2
    syscall
    jr    $ra
    nop
