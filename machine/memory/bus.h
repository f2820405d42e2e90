/* Guest memory bus: every guest load and store of compiled code and the interpreter. */
#ifndef VDZ_MACHINE_MEMORY_BUS_H
#define VDZ_MACHINE_MEMORY_BUS_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

#define PSX_RAM_CAPACITY 0x800000u
#define PSX_SCRATCHPAD_SIZE 0x400u
#define PSX_BIOS_SIZE 0x80000u

PSX_EXPORT extern uint8_t* g_psx_ram;
PSX_EXPORT extern uint32_t g_psx_ram_size;
PSX_EXPORT extern uint32_t g_psx_ram_mask;
PSX_EXPORT extern uint8_t g_psx_scratchpad[PSX_SCRATCHPAD_SIZE];

PSX_EXPORT uint32_t psx_read_word(uint32_t addr);
PSX_EXPORT uint32_t psx_read_half(uint32_t addr);
PSX_EXPORT uint32_t psx_read_byte(uint32_t addr);
PSX_EXPORT void psx_write_word(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_half(uint32_t addr, uint32_t value);
PSX_EXPORT void psx_write_byte(uint32_t addr, uint32_t value);
PSX_EXPORT uint32_t psx_read_word_raw(uint32_t addr);
PSX_EXPORT void psx_host_write_word(uint32_t addr, uint32_t value);

/* Side-effect-free word read of RAM, scratchpad or ROM; 0 for anything else. */
PSX_EXPORT int psx_peek_word(uint32_t addr, uint32_t* out);

/* Clears RAM and scratchpad (tests and start-up before the BIOS is loaded). */
PSX_EXPORT void psx_memory_reset(void);

PSX_END_DECLS

#endif
