/* Guest test programs: one image at the usual PS-X EXE load address. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

PHDRS
{
  image PT_LOAD;
}

SECTIONS
{
  . = 0x80010000;

  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  } :image

  .rodata : { *(.rodata .rodata.*) } :image
  .data : { *(.data .data.*) } :image
  /* The usual MIPS small-data pointer: Exec loads it into $gp from the header. */
  _gp = ALIGN(16) + 0x7FF0;
  .sdata : { *(.sdata .sdata.*) } :image

  . = ALIGN(4);
  __bss_start = .;
  .sbss : { *(.sbss .sbss.* .scommon) } :image
  .bss : { *(.bss .bss.* COMMON) } :image
  . = ALIGN(4);
  __bss_end = .;

  /DISCARD/ : {
    *(.comment) *(.pdr) *(.MIPS.abiflags) *(.MIPS.options) *(.reginfo)
    *(.gnu.attributes) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
    *(.mdebug.*) *(.rel.dyn) *(.interp) *(.dynamic) *(.got) *(.got.plt)
  }
}
