/* Entry from the BIOS's Exec: sp and gp are set, BSS is clear. The program never returns. */
    .set noreorder
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    jal   fmv_main
    addiu $sp, $sp, -24
1:  b     1b
    nop
    .size _start, . - _start
