/* Where guest code can run: main RAM (its first RAM-size bytes) and the BIOS ROM, through
 * KUSEG, KSEG0 or KSEG1, word-aligned. Save states check every PC they carry against it
 * before a byte is applied: a PC elsewhere (I/O space, KSEG2, an unmapped hole) has no
 * code to dispatch and would end the session at the first instruction. */
#ifndef VDZ_MACHINE_MEMORY_CODE_ADDRESS_H
#define VDZ_MACHINE_MEMORY_CODE_ADDRESS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

/* 1 when pc is word-aligned and lies in main RAM or the BIOS ROM. */
PSX_EXPORT int psx_code_address_ok(uint32_t pc);

PSX_END_DECLS

#endif
