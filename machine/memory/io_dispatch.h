/* I/O register dispatch: accesses to physical 0x1F801000-0x1F803FFF, after bringing the
 * devices up to time, go to the register window attached there (io_ports.h). */
#ifndef VDZ_MACHINE_MEMORY_IO_DISPATCH_H
#define VDZ_MACHINE_MEMORY_IO_DISPATCH_H

#include <stdint.h>

#include "machine/exported.h"

PSX_BEGIN_DECLS

PSX_EXPORT extern uint64_t g_mmio_access_count;
PSX_EXPORT extern uint64_t g_shadow_mmio_hits;
PSX_EXPORT extern uint64_t g_shadow_mmio_watch;
PSX_EXPORT extern uint64_t g_io_openbus_reads;
PSX_EXPORT extern uint64_t g_io_openbus_writes;

PSX_EXPORT uint32_t mmio_read32(uint32_t p);
PSX_EXPORT uint32_t mmio_read16(uint32_t p);
PSX_EXPORT uint32_t mmio_read8(uint32_t p);
PSX_EXPORT void mmio_write32(uint32_t p, uint32_t value);
PSX_EXPORT void mmio_write16(uint32_t p, uint32_t value);
PSX_EXPORT void mmio_write8(uint32_t p, uint32_t value);
PSX_EXPORT void render_pass_mmio_write(uint32_t p, uint32_t value, uint32_t width);

PSX_END_DECLS

#endif
