/* The BIOS functions the title calls: number in t1, jump to the table's entry. */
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
    bios_call bios_gpu_cwp, 0xA0, 0x4A
    bios_call bios_open_event, 0xB0, 0x08
    bios_call bios_enable_event, 0xB0, 0x0C
    bios_call bios_init_pad, 0xB0, 0x12
    bios_call bios_start_pad, 0xB0, 0x13
    bios_call bios_init_card, 0xB0, 0x4A
    bios_call bios_start_card, 0xB0, 0x4B
    bios_call bios_card_write, 0xB0, 0x4E
    bios_call bios_card_read, 0xB0, 0x4F
    bios_call bios_bu_init, 0xA0, 0x55

    .globl bios_enter_critical_section
bios_enter_critical_section:
    li    $a0, 1
    syscall 0
    jr    $ra
    nop

    .globl bios_exit_critical_section
bios_exit_critical_section:
    li    $a0, 2
    syscall 0
    jr    $ra
    nop
