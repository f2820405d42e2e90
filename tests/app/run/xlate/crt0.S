/* Entry from the BIOS's Exec: sp and gp are set, BSS is clear. The fixture never returns. */
    .set noreorder
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    jal   xlate_main
    addiu $sp, $sp, -24
1:  b     1b
    nop
    .size _start, . - _start
