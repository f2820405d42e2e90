/* OpenBIOS: 512 KB of ROM at 0xBFC00000. The reset code runs from ROM; the kernel is
 * stored after it and runs from RAM at 0x80000500, its BSS and boot stack below the
 * kernel heap at 0x8000E000. Anything that does not fit fails the link. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_reset)

MEMORY
{
  rom (rx)   : ORIGIN = 0xBFC00000, LENGTH = 512K
  kram (rwx) : ORIGIN = 0x80000500, LENGTH = 0xDB00
}

SECTIONS
{
  .reset : { KEEP(*(.text.reset)) } > rom

  .kernel : ALIGN(16) {
    __kernel_start = .;
    *(.text .text.*)
    *(.rodata .rodata.* .rodata1)
    *(.data .data.*)
    *(.sdata .sdata.*)
    . = ALIGN(16);
    __kernel_data_end = .;
  } > kram AT > rom
  __kernel_rom = LOADADDR(.kernel);

  .kbss (NOLOAD) : {
    __kernel_bss_start = .;
    *(.sbss .sbss.* .scommon)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __kernel_bss_end = .;
  } > kram
  __kernel_stack_top = 0x8000DFF0;
  ASSERT(__kernel_bss_end <= 0x8000D000, "kernel leaves no room for its boot stack")

  ASSERT(LOADADDR(.kernel) + SIZEOF(.kernel) <= ORIGIN(rom) + LENGTH(rom) - 4,
         "OpenBIOS does not fit in the 512 KB ROM")

  /* The rest of the ROM: filled, closed by the image's mark in the last word. */
  .rompad : {
    FILL(0x00000000);
    . = MAX(ABSOLUTE(.), ORIGIN(rom) + LENGTH(rom) - 4);
    LONG(0x4F42494F);
  } > rom

  /DISCARD/ : {
    *(.comment) *(.pdr) *(.MIPS.abiflags) *(.MIPS.options) *(.reginfo)
    *(.gnu.attributes) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
    *(.mdebug.*) *(.rel.dyn) *(.interp) *(.dynamic) *(.got) *(.got.plt)
  }
}
