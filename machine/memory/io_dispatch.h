/* I/O register dispatch: accesses to physical 0x1F801000-0x1F803FFF routed by
 * address and width to the devices, after bringing them up to time. */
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
PSX_EXPORT extern uint64_t g_vblank_ack_count;

PSX_EXPORT uint32_t mmio_read32(uint32_t p);
PSX_EXPORT uint32_t mmio_read16(uint32_t p);
PSX_EXPORT uint32_t mmio_read8(uint32_t p);
PSX_EXPORT void mmio_write32(uint32_t p, uint32_t value);
PSX_EXPORT void mmio_write16(uint32_t p, uint32_t value);
PSX_EXPORT void mmio_write8(uint32_t p, uint32_t value);
PSX_EXPORT void interrupt_write_mask_masked(uint32_t value, uint32_t lanes, uint32_t width);
PSX_EXPORT void render_pass_mmio_write(uint32_t p, uint32_t value, uint32_t width);

typedef struct PsxImaskTraceRecord {
    uint32_t old_mask;
    uint32_t new_mask;
    uint32_t func_addr;
    uint32_t last_store_pc;
    uint8_t width_bits;
    uint8_t bit7_set;
    uint8_t bit7_cleared;
    uint8_t in_exception;
} PsxImaskTraceRecord;

#define PSX_IMASK_TRACE_SIZE 4096
PSX_EXPORT const PsxImaskTraceRecord* memory_get_imask_trace(uint32_t* out_index, uint32_t* out_total);
PSX_EXPORT uint32_t memory_get_imask_bit7_set_count(void);
PSX_EXPORT uint32_t memory_get_imask_bit7_clear_count(void);

PSX_END_DECLS

#endif
