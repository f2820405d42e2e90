/* Guest memory as plugins and the title's compiled code reach it, beyond the loads and
 * stores render_gl/seams/mod_guest.h already declares. Inside a host-output scope (a
 * netplay view plan running a host-output plugin's hook) reads peek without side effects,
 * stores vanish and allocations are refused. */
#ifndef VDZ_MODRT_MOD_GUEST_MEMORY_H
#define VDZ_MODRT_MOD_GUEST_MEMORY_H

#include <stdint.h>

#include "machine/exported.h"
#include "render_gl/seams/mod_guest.h"

PSX_BEGIN_DECLS

PSX_EXPORT uint32_t psx_mod_read_byte(uint32_t address);
PSX_EXPORT void psx_mod_write_byte(uint32_t address, uint32_t value);
/* Stores an instruction word and marks its page as changed code. */
PSX_EXPORT void psx_mod_write_code_word(uint32_t address, uint32_t word);
/* Zeroed bytes from the 1 MB mod arena, or the 8 MB GPU-DMA arena; 0 when refused. */
PSX_EXPORT uint32_t psx_mod_alloc_guest_memory(uint32_t size, uint32_t alignment);
PSX_EXPORT uint32_t psx_mod_alloc_gpu_dma_memory(uint32_t size, uint32_t alignment);
/* The GPU's displayed picture size. */
PSX_EXPORT uint32_t psx_mod_display_width(void);
PSX_EXPORT uint32_t psx_mod_display_height(void);

PSX_END_DECLS

#endif
