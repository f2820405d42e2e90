/* The guest's console output (the BIOS putchar), kept in a ring and echoed by line. */
#ifndef VDZ_MACHINE_MEMORY_GUEST_TTY_H
#define VDZ_MACHINE_MEMORY_GUEST_TTY_H

#include <stddef.h>
#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT void psx_guest_tty_putchar(int ch);
PSX_EXPORT size_t psx_guest_tty_snapshot(char* buf, size_t max, uint64_t* out_total);
PSX_EXPORT void psx_guest_tty_reset(void);

PSX_END_DECLS

#endif
