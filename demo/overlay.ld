/* The camera overlay: one raw image at its load address, its table of entries first. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(demo_overlay_entries)

SECTIONS
{
  . = 0x80100000;
  .text : {
    KEEP(*(.overlay.entries))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.* .sdata .sdata.*)
  }
  /* Nothing is zeroed for it: an overlay has no bss of its own. */
  .bss : { *(.bss .bss.* .sbss .sbss.* COMMON) }
  ASSERT(SIZEOF(.bss) == 0, "the overlay may not have a bss")
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) }
}
