/* Instruction cache model and pipeline stalls. */
#ifndef VDZ_MACHINE_CPU_ICACHE_H
#define VDZ_MACHINE_CPU_ICACHE_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern int g_psx_icache_active;
PSX_EXPORT void psx_icache_attach_ram(uint8_t* ram, uint32_t size);
PSX_EXPORT void psx_icache_reset(void);
/* A store while SR isolates the cache: it lands in the cache, never in RAM. */
PSX_EXPORT void psx_icache_isc_store(uint32_t cache_control, uint32_t addr, uint32_t value);
/* Fetches the instruction word at pc through the cache, charging its cost. */
PSX_EXPORT uint32_t psx_icache_fetch(uint32_t pc);

PSX_END_DECLS

#endif
