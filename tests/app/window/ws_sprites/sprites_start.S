/* Entry from the BIOS's Exec: sp and gp are set, BSS is clear. The program never returns.
 * queue_tagged sits at a fixed address right after the entry (0x80010010), so that
 * game.toml can list it in sprite_tag_funcs: the compiled code tags the packet in a0 as
 * the function is entered, then it queues the packet like any other. */
    .set noreorder
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    jal   sprites_main
    addiu $sp, $sp, -24
1:  b     1b
    nop
    .size _start, . - _start

    .globl queue_tagged
    .type queue_tagged, @function
queue_tagged:
    j     queue_packet
    nop
    .size queue_tagged, . - queue_tagged
